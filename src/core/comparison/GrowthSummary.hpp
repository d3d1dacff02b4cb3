#pragma once
// The two rules of the home "What grew?" card: which saved point is the
// baseline of the current scan, and the largest increases with no folder
// listed inside another. Pure; any thread.

#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotComparison.hpp"
#include "core/scan/ScanModels.hpp"

#include <optional>
#include <vector>

namespace qv::GrowthSummary {

// The newest point of the scan's root path (exact text) on the same known
// volume, saved strictly before the scan finished; between equal dates the
// earlier one in `points` (newest first) wins. None without a scan, without a
// volume on either side, or without a match.
std::optional<ScanSnapshot> baseline(const ScanResult* scan, const std::optional<QString>& volumeID,
                                     const std::vector<ScanSnapshot>& points);

// Rows by |delta| (then path), skipping any row whose path equals, contains or
// lies inside a row already taken (names compared exactly, as the disk
// stores them); at most `limit` rows. With
// growthOnly, rows that did not grow are left out first.
std::vector<FolderDelta> topNonOverlapping(std::vector<FolderDelta> rows, int limit, bool growthOnly);

// Whether two paths are the same or one lies inside the other; "/a/Build"
// and "/a/build" are two folders.
bool overlaps(const QString& a, const QString& b);

} // namespace qv::GrowthSummary
