#pragma once
// The whole nested treemap of one shown folder as a flat list of tiles, so
// the view lays out once per size or data change and then only paints and
// hit-tests against this list.
//
// Each level shows at most the 120 largest children of its folder plus one
// roll-up item for the rest; a folder tile nests its own level under a
// 22-point header when it is deep enough and large enough. Pure; any thread.
//
//   auto tiles = TreemapScene::build(root, QSizeF(800, 560), TreemapScene::clampDepth(state.renderDepth()));
//   DiskNodePtr hit = TreemapScene::hitTest(tiles, pointer);

#include "core/scan/DiskNode.hpp"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace qv {

struct TreemapTile {
    enum class Label { none, name, nameAndSize };
    DiskNodePtr node;
    // In the coordinates of the whole view (origin top-left).
    QRectF rect;
    // 0 for the children of the shown folder.
    int depth = 0;
    // The tile shows a header and its children's level below it.
    bool nests = false;
    // What a tile that does not nest writes into itself.
    Label label = Label::none;
};

namespace TreemapScene {

inline constexpr int kLevelCap = 120;
inline constexpr int kLevelSlack = 120;
inline constexpr qreal kHeaderHeight = 22;
inline constexpr qreal kInset = 2;

// The chart depth as the treemap uses it: 1 to 3.
int clampDepth(int renderDepth);

// The items of one level: the node's children bounded to the 120 largest
// (in the order charts draw, LargerFirst) plus, when any were left out, one
// synthetic roll-up placed by its size. The roll-up is named from the count
// and "more items"; its id derives from the folder's id, so it stays the
// same from one layout to the next.
std::vector<DiskNodePtr> levelItems(const DiskNodePtr& folder);

// Every tile of every level, each level's tiles after the tile that holds
// them. Empty without a root or for a size of 1 point or less.
std::vector<TreemapTile> build(const DiskNodePtr& root, const QSizeF& size, int maxDepth);

// The deepest tile under the point (later tiles win), or null.
const TreemapTile* hitTest(const std::vector<TreemapTile>& tiles, const QPointF& point);

} // namespace TreemapScene

} // namespace qv
