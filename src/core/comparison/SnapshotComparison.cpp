/*
 * Compares two scans folder by folder and ranks the differences, and converts change kinds to and
 * from text. compare() first settles whether the points are partial and comparable, then walks the
 * older folder map for changed and removed folders and the newer one for added ones. Rows gather
 * in one KindRows per kind, which bounds how many are held, before a final merge and sort.
 */
#include "core/comparison/SnapshotComparison.hpp"

#include "core/comparison/ScanSnapshot.hpp"

#include <algorithm>
#include <cstdlib>

namespace qv::FolderChangeKinds {

QString rawValue(FolderChangeKind kind)
{
    switch (kind) {
    case FolderChangeKind::added: return QStringLiteral("Added");
    case FolderChangeKind::removed: return QStringLiteral("Removed");
    case FolderChangeKind::changed: return QStringLiteral("Changed");
    }
    return {};
}

std::optional<FolderChangeKind> fromRawValue(const QString& raw)
{
    // Searching through rawValue keeps both directions in step; a new kind needs its text there
    // and an entry in `all`.
    for (FolderChangeKind kind : all) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace qv::FolderChangeKinds

namespace qv {

namespace {

// Keeps every row of one kind counted but at most 200 held, cut back to the
// 100 best whenever it fills, so a large map never holds more than that.
struct KindRows {
    qint64 count = 0;
    std::vector<FolderDelta> rows;

    void append(FolderDelta row)
    {
        ++count;
        rows.push_back(std::move(row));
        // With 250 rows of a kind, the 200th triggers a cut to 100, the last 50 make 150 and the
        // final cut leaves 100, while count stays 250. A dropped row already had 100 better ones,
        // so it could not have reached the result.
        if (rows.size() == 2 * SnapshotComparison::kRowsPerKind) {
            cut();
        }
    }

    void cut()
    {
        std::sort(rows.begin(), rows.end(), SnapshotComparison::ranked);
        if (rows.size() > SnapshotComparison::kRowsPerKind) {
            rows.resize(SnapshotComparison::kRowsPerKind);
        }
    }
};

bool partial(const ScanSnapshot& older, const ScanSnapshot& newer)
{
    const auto complete = [](const ScanSnapshot& point) {
        return point.completeIndex.value_or(false) && !point.mayMissData();
    };
    return !(complete(older) && complete(newer));
}

} // namespace

bool SnapshotComparison::ranked(const FolderDelta& a, const FolderDelta& b)
{
    const qint64 left = std::abs(a.delta);
    const qint64 right = std::abs(b.delta);
    if (left != right) {
        return left > right;
    }
    // QHash iterates in no fixed order; without this tie-break, equal changes could swap places or
    // differ in which survive a cut.
    return a.path < b.path;
}

SnapshotComparison SnapshotComparison::compare(const ScanSnapshot& older, const ScanSnapshot& newer)
{
    SnapshotComparison result;
    result.isPartial = partial(older, newer);
    const bool comparable = older.rootPath == newer.rootPath && older.volumeID && newer.volumeID &&
                            *older.volumeID == *newer.volumeID;
    // Only isPartial is filled in here. Two points that both lack a volumeID also end here.
    if (!comparable) {
        return result;
    }
    if (!result.isPartial) {
        result.totalChange = newer.totalAllocated - older.totalAllocated;
    }

    KindRows added;
    KindRows removed;
    KindRows changed;
    const QString& root = older.rootPath;
    // Under root /r, older {/r/a: 10, /r/b: 5} and newer {/r/a: 30, /r/c: 7} give changed +20,
    // added +7, removed -5, in that order; a partial comparison gives only the first.
    for (auto it = older.folderSizes.cbegin(); it != older.folderSizes.cend(); ++it) {
        if (it.key() == root) {
            continue;
        }
        const qint64 before = it.value();
        const auto match = newer.folderSizes.constFind(it.key());
        if (match != newer.folderSizes.cend()) {
            ++result.sharedFolderCount;
            if (match.value() != before) {
                changed.append({it.key(), before, match.value(), match.value() - before, FolderChangeKind::changed});
            }
        } else if (!result.isPartial && before != 0) {
            removed.append({it.key(), before, 0, -before, FolderChangeKind::removed});
        }
    }
    if (!result.isPartial) {
        for (auto it = newer.folderSizes.cbegin(); it != newer.folderSizes.cend(); ++it) {
            if (it.key() != root && it.value() != 0 && !older.folderSizes.contains(it.key())) {
                added.append({it.key(), 0, it.value(), it.value(), FolderChangeKind::added});
            }
        }
    }

    const std::pair<FolderChangeKind, KindRows*> kinds[] = {
        {FolderChangeKind::added, &added}, {FolderChangeKind::removed, &removed}, {FolderChangeKind::changed, &changed}};
    for (const auto& [kind, list] : kinds) {
        list->cut();
        result.rows.insert(result.rows.end(), list->rows.begin(), list->rows.end());
        // A kind without rows gets no key in counts.
        if (list->count > 0) {
            result.counts[kind] = list->count;
        }
    }
    std::sort(result.rows.begin(), result.rows.end(), ranked);
    return result;
}

} // namespace qv
