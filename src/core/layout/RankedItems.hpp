#pragma once
// The ranked list of the largest loaded items below a shown folder, in three
// scopes. Pure; walks the loaded tree only (never the scan index); any thread.
//
//   auto rows = RankedItems::items(root, RankedScope::filesAnywhere, query);

#include "core/scan/DiskNode.hpp"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace qv {

// Raw values are the picker labels.
enum class RankedScope { thisFolder, filesAnywhere, foldersAnywhere };

namespace RankedItems {

inline constexpr std::array<RankedScope, 3> allScopes{RankedScope::thisFolder, RankedScope::filesAnywhere,
                                                      RankedScope::foldersAnywhere};
// The two tree-wide scopes stop here.
inline constexpr size_t kTreeWideLimit = 60;
// How many levels below the shown folder the tree-wide scopes have loaded.
inline constexpr int kTreeWideDepth = 8;

QString rawValue(RankedScope scope);
// Exact match only; any other text gives none.
std::optional<RankedScope> fromRawValue(const QString& raw);
QString systemImage(RankedScope scope);
QString caption(RankedScope scope);

// thisFolder: the root's children, those that match by the stage's rule
// (ChartFilter::loadedMatches: a folder matches when anything loaded below
// it matches); filesAnywhere: every non-folder loaded below the root,
// pre-order; foldersAnywhere: every folder loaded below it (never the root
// itself), where the loaded items are those of the shown copy and of the
// scan tree's node of the same folder (LoadedSubtree::visitLoaded). Only
// the directory flag tells files from folders, and an item of the two
// tree-wide scopes stays when its own name matches. Then a stable sort
// largest first, and for the tree-wide scopes the first 60. Empty without a
// root. scanTree may be null.
std::vector<DiskNodePtr> items(const DiskNodePtr& root, RankedScope scope, const QString& query,
                               const DiskNodePtr& scanTree = nullptr);

// "N shown": how many items the list shows. The row standing for a large
// folder's unloaded children (FolderPage) is not one of them.
QString countText(const std::vector<DiskNodePtr>& items);

// What the list says when it lists nothing: that the filter matches nothing
// of the scope (query not empty), else that the scope holds nothing loaded.
QString emptyText(RankedScope scope, const QString& query, bool unreadable);

// The size that fills the bar area: the first item's, at least 1.
qint64 scale(const std::vector<DiskNodePtr>& items);
// A row's bar width: size × area ÷ scale, at least 6 and at most the area.
qreal barWidth(qint64 size, qreal areaWidth, qint64 scale);

} // namespace RankedItems

} // namespace qv
