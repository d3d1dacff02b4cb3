#include "core/platform/VolumeCapacity.hpp"
#include "core/platform/VolumeCapacity.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>

#include <sys/statvfs.h>

namespace qv {

VolumeCapacity::VolumeCapacity(std::optional<qint64> total_, std::optional<qint64> free_,
                               std::optional<qint64> important)
{
    if (total_ && *total_ > 0) {
        total = total_;
    }
    const auto fits = [this](std::optional<qint64> value) -> std::optional<qint64> {
        if (total && value && *value >= 0 && *value <= *total) {
            return value;
        }
        return std::nullopt;
    };
    free = fits(free_);
    availableForImportantUsage = fits(important);
}

std::optional<qint64> VolumeCapacity::used() const
{
    if (!isAvailable()) {
        return std::nullopt;
    }
    return *total - *free;
}

VolumeCapacity VolumeCapacity::read(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    struct statvfs info {};
    if (::statvfs(FileNameCodec::encode(path).constData(), &info) != 0) {
        return {};
    }
    const auto bytes = [&](unsigned long long blocks) -> std::optional<qint64> {
        const unsigned long long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
        if (unit != 0 && blocks > static_cast<unsigned long long>(INT64_MAX) / unit) {
            return std::nullopt;
        }
        return static_cast<qint64>(blocks * unit);
    };
    const auto available = bytes(info.f_bavail);
    return VolumeCapacity(bytes(info.f_blocks), available, available);
}

} // namespace qv
