/*
 * Turns raw statvfs block counts into byte figures and drops those that contradict each other.
 * read() converts the counts, and the constructor then checks them in order: free against total,
 * then the reserve against both.
 */
#include "core/platform/VolumeCapacity.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>

#include <sys/statvfs.h>

namespace qv {

VolumeCapacity::VolumeCapacity(std::optional<qint64> total_, std::optional<qint64> free_,
                               std::optional<qint64> important, std::optional<qint64> reserved_)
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
    // The reserve must fit in what free leaves, so used() cannot fall below zero: with total 100
    // and free 90, a reserve of 15 is dropped.
    if (free && reserved_ && *reserved_ >= 0 && *reserved_ <= *total - *free) {
        reserved = reserved_;
    }
}

std::optional<qint64> VolumeCapacity::used() const
{
    if (!isAvailable()) {
        return std::nullopt;
    }
    return *total - *free - reserved.value_or(0);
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
        // Tested by division before multiplying, so a product beyond qint64 becomes absent instead
        // of wrapping.
        if (unit != 0 && blocks > static_cast<unsigned long long>(INT64_MAX) / unit) {
            return std::nullopt;
        }
        return static_cast<qint64>(blocks * unit);
    };
    const auto available = bytes(info.f_bavail);
    // The counts are unsigned; subtracting a larger f_bavail would wrap to a huge reserve.
    const auto reserve = info.f_bfree >= info.f_bavail ? bytes(info.f_bfree - info.f_bavail) : std::nullopt;
    return VolumeCapacity(bytes(info.f_blocks), available, available, reserve);
}

} // namespace qv
