/*
 * Works out the scanner's default limits from the machine and words the scanner's errors. The
 * defaults are built on first use and shared as a const object, so callers adjust a copy.
 * ScanError composes its user-facing text once, at construction, for what(); both public
 * descriptions go through one function, where only the advice for a missing or unreadable root
 * differs by audience.
 */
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
            // With 8 GiB of memory this gives 1,073,741,824 bytes; 16 GiB would give 2,147,483,648
            // and is capped. If either query fails, the ceiling keeps the struct's own default.
            configuration.memoryCeilingBytes = std::min<std::uint64_t>(physical / 8, 2'000'000'000);
        }
        const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
        // A failed query returns -1, which the clamp turns into one worker; 16 processors give 4.
        configuration.workerWidth = int(std::clamp<long>(processors, 1, 4));
        return configuration;
    }();
    return shared;
}

ScanError::ScanError(Kind kind, QString path) : kind_(kind), path_(std::move(path))
{
    // Kept as a member because what() returns a pointer into it and must not throw.
    what_ = errorDescription().toStdString();
}

QString ScanError::errorDescription() const { return description(false); }

QString ScanError::agentDescription() const { return description(true); }

QString ScanError::description(bool forAgent) const
{
    // The path on one line, whatever its name holds.
    const QString path = FileNameCodec::displayable(path_);
    const QString couldNotRead = "Quorvane could not read " + path + ". ";
    switch (kind_) {
    case Kind::rootMissing:
        return couldNotRead +
               (forAgent ? QStringLiteral("It no longer exists; it may have been moved, renamed or removed. Pass "
                                          "the path of a folder that exists.")
                         : QString::fromUtf8("The folder no longer exists; it may have been moved, renamed or "
                                             "removed. To scan it where it is now, choose it with Scan a Folder\u2026"));
    case Kind::rootUnreadable:
        return couldNotRead +
               (forAgent ? QString::fromUtf8("Check the folder\u2019s permissions, or pass another folder.")
                         : QString::fromUtf8("Check the folder\u2019s permissions, or pick another folder with Scan a "
                                             "Folder\u2026"));
    case Kind::notADirectory: return path + " is a file, not a folder. Choose a folder or a volume.";
    case Kind::memoryLimit:
        return QStringLiteral("The scan stopped to keep memory use within its safety limit. Try scanning a smaller "
                              "folder. No files were changed.");
    }
    return {};
}

} // namespace qv
