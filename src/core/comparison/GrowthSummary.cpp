/*
 * Chooses the saved point a scan is measured against and reduces a list of folder changes to the
 * highest ranked rows that do not nest. The functions work on their arguments alone and keep no
 * state.
 */
#include "core/comparison/GrowthSummary.hpp"

#include "core/cleanup/CleanupPaths.hpp"

#include "core/scan/DiskNode.hpp"

#include <algorithm>

namespace qv::GrowthSummary {

std::optional<ScanSnapshot> baseline(const ScanResult* scan, const std::optional<QString>& volumeID,
                                     const std::vector<ScanSnapshot>& points)
{
    if (!scan || !scan->root || !volumeID) {
        return std::nullopt;
    }
    // A pointer into `points` spares copying each candidate; only the winner is copied on return.
    const ScanSnapshot* best = nullptr;
    for (const ScanSnapshot& point : points) {
        if (point.rootPath == scan->root->path && point.volumeID && *point.volumeID == *volumeID &&
            point.createdAt < scan->finishedAt && (!best || point.createdAt > best->createdAt)) {
            best = &point;
        }
    }
    return best ? std::optional<ScanSnapshot>(*best) : std::nullopt;
}

bool overlaps(const QString& a, const QString& b)
{
    return CleanupPaths::isWithin(a, b) || CleanupPaths::isWithin(b, a);
}

std::vector<FolderDelta> topNonOverlapping(std::vector<FolderDelta> rows, int limit, bool growthOnly)
{
    if (growthOnly) {
        std::erase_if(rows, [](const FolderDelta& row) { return row.delta <= 0; });
    }
    // Ranking first makes the greedy pass below favour the larger change: with /a +9, /a/b +7, /c
    // +5 and a limit of 2, the result is /a and /c.
    std::stable_sort(rows.begin(), rows.end(), SnapshotComparison::ranked);
    std::vector<FolderDelta> taken;
    for (FolderDelta& row : rows) {
        if (taken.size() >= size_t(std::max(limit, 0))) {
            break;
        }
        const bool clash = std::any_of(taken.begin(), taken.end(),
                                       [&](const FolderDelta& kept) { return overlaps(row.path, kept.path); });
        // A clashing row does not use up the limit, so a lower ranked one can still fill the
        // place.
        if (!clash) {
            taken.push_back(std::move(row));
        }
    }
    return taken;
}

} // namespace qv::GrowthSummary
