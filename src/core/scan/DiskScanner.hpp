#pragma once
// Measures one folder or one whole volume into a bounded tree of DiskNodes
// and, unless the scan is a summary, a per-scan index file holding every
// retained entry. Qt-object free: progress goes to a plain callback.
//
//   DiskScanner scanner;
//   std::stop_source cancel;
//   ScanResult result = scanner.scan(path, ScanConfiguration::defaults(), {},
//                                    [](const ScanProgress& p) { … }, cancel.get_token());
//
// scan() blocks its caller (run it on a worker thread). Calls on one scanner
// run one at a time. Walks run on threads of their own: at most workerWidth
// top-level walks, and below them fan-outs while the scan's limiter has a
// slot. onProgress is called from the scan's progress thread about every
// 0.2 s (an application model posts it to its GUI thread), and once more,
// from the calling thread, with the final progress before scan() returns.
//
// Failures: ScanError (root unreadable, not a folder, memory limit), the
// index factory's error, the index's stored failure (storage limits, SQLite),
// FileError from attaching the retention lease, and CancellationError when
// stop is requested. On any failure after the index exists it is discarded:
// no partial index is left behind.

#include "core/scan/ScanConfiguration.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/scan/ScanVolumes.hpp"
#include "core/scan/WalkContext.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace qv {

class DiskScanner {
public:
    using IndexFactory = std::function<std::unique_ptr<ScanIndex>(const QString& root)>;
    using ProgressSink = std::function<void(const ScanProgress&)>;

    // What a scan reads of the system; tests replace parts.
    struct Environment {
        VolumeSources volumes;
        ScanCounter::FootprintReader footprint;   // default: the resident set
        std::shared_ptr<const ScanFaults> faults; // test seam for unreadable items
        // Where the Trash folders are; default: TrashLocations::current() at
        // the start of each scan.
        std::shared_ptr<const TrashLocations> trash;
    };

    DiskScanner() = default;
    explicit DiskScanner(Environment environment) : environment_(std::move(environment)) {}

    ScanResult scan(const QString& root, const ScanConfiguration& configuration = ScanConfiguration::defaults(),
                    IndexFactory makeIndex = {}, ProgressSink onProgress = {}, std::stop_token stop = {});

    // ScanIndex(root) in the data directory's "Indexes" with the default limits.
    static IndexFactory defaultIndexFactory();

    // One file, package or folder as a scan measures it, without what lies
    // inside (a folder or package reads empty); null when it cannot be read
    // or is neither (a link, a device). Blocking: one status read.
    static DiskNodePtr entryNode(const QString& path);

    // Root-level child list and node budgets.
    static constexpr qint64 kVolumeNodeBudget = 200'000;
    static constexpr qint64 kFolderNodeBudget = 180'000;
    static constexpr int kMaxSkippedPaths = 80;

private:
    Environment environment_;
    std::mutex scanMutex_; // one request at a time
};

} // namespace qv
