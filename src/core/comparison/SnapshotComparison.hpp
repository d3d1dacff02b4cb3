#pragma once
// The result of comparing two comparison points: one row per folder.
//
// Two points are comparable only when they measured the same root path on the
// same, known volume. A comparison is partial unless both came from a complete
// index that left nothing unmeasured that may hold data (ScanSnapshot::
// mayMissData: a link, a socket or a file's other name never counts; an
// unreadable folder, another volume or the safety limit does); otherwise a
// folder missing on one side may just not have been measured, so only
// folders present on both sides are reported and no total change is given. Rows are ranked by the size of the change
// (then by path) and cut to 100 per kind; `counts` keeps the uncut numbers.
//
//   SnapshotComparison c = SnapshotComparison::compare(baseline, current);  // any thread

#include <QHashFunctions>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace qv {

// Raw values are capitalised words.
enum class FolderChangeKind { added, removed, changed };

namespace FolderChangeKinds {
inline constexpr std::array<FolderChangeKind, 3> all{FolderChangeKind::added, FolderChangeKind::removed,
                                                     FolderChangeKind::changed};
QString rawValue(FolderChangeKind kind);
// Exact match ("Added"); any other string, "added" included, gives none.
std::optional<FolderChangeKind> fromRawValue(const QString& raw);
} // namespace FolderChangeKinds

// One row of a comparison; identity is `path`.
struct FolderDelta {
    QString path;
    // Bytes in the older point.
    qint64 before = 0;
    // Bytes in the newer point.
    qint64 after = 0;
    qint64 delta = 0;
    FolderChangeKind kind = FolderChangeKind::changed;
};

struct ScanSnapshot;

struct SnapshotComparison {
    static constexpr size_t kRowsPerKind = 100;

    // Pure; runs on any thread. Reads rootPath, volumeID, completeIndex,
    // skippedCount, unmeasuredCount, totalAllocated and folderSizes of both sides.
    static SnapshotComparison compare(const ScanSnapshot& older, const ScanSnapshot& newer);
    // Larger |delta| first, then path ascending: a strict total order over the
    // rows of one comparison, whose paths are all distinct.
    static bool ranked(const FolderDelta& a, const FolderDelta& b);

    bool isPartial = false;
    qint64 sharedFolderCount = 0;
    std::optional<qint64> totalChange;
    std::vector<FolderDelta> rows;
    std::map<FolderChangeKind, qint64> counts;
};

} // namespace qv
