#pragma once
// The result of comparing two comparison points: one row per folder.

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

struct SnapshotComparison {
    bool isPartial = false;
    qint64 sharedFolderCount = 0;
    std::optional<qint64> totalChange;
    std::vector<FolderDelta> rows;
    std::map<FolderChangeKind, qint64> counts;
};

} // namespace qv
