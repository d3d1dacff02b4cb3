#include "core/scan/ScanConfiguration.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace qv {

const ScanConfiguration& ScanConfiguration::defaults()
{
    static const ScanConfiguration shared = [] {
        ScanConfiguration configuration;
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) {
            const std::uint64_t physical = std::uint64_t(pages) * std::uint64_t(pageSize);
            configuration.memoryCeilingBytes = std::min<std::uint64_t>(physical / 8, 2'000'000'000);
        }
        const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
        configuration.workerWidth = int(std::clamp<long>(processors, 1, 4));
        return configuration;
    }();
    return shared;
}

ScanError::ScanError(Kind kind, QString path) : kind_(kind), path_(std::move(path))
{
    what_ = errorDescription().toStdString();
}

QString ScanError::errorDescription() const
{
    switch (kind_) {
    case Kind::rootUnreadable:
        return "Quorvane could not read " + FileNameCodec::displayable(path_)
            + QString::fromUtf8(". Check the folder\u2019s permissions, or pick another folder with Choose Folder\u2026");
    case Kind::notADirectory:
        return FileNameCodec::displayable(path_) + " is a file, not a folder. Choose a folder or a volume.";
    case Kind::memoryLimit:
        return QStringLiteral("The scan stopped to keep memory use within its safety limit. Try scanning a smaller "
                              "folder. No files were changed.");
    }
    return {};
}

} // namespace qv
