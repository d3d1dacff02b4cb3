/*
 * Builds the nested treemap by recursion but stores it flat. addLevel lays out one folder's items,
 * appends each tile and, when the tile nests, at once appends the level inside it. hitTest relies
 * on that order: walking backwards, it meets inner tiles before the tile that holds them.
 */
#include "core/layout/TreemapScene.hpp"

#include "core/layout/SquarifiedTreemap.hpp"
#include "core/scan/BoundedChildren.hpp"

#include <algorithm>

namespace qv::TreemapScene {

namespace {

// Depth counts from 0 and a tile nests while depth is below maxDepth, so a maxDepth of 1 gives up
// to two levels.
void addLevel(const DiskNodePtr& folder, const QRectF& area, int depth, int maxDepth,
              std::vector<TreemapTile>& into)
{
    const QRectF inner = area.adjusted(kInset, kInset, -kInset, -kInset);
    for (TreemapRect& placed : SquarifiedTreemap::layout(levelItems(folder), inner)) {
        TreemapTile tile;
        tile.node = placed.node;
        tile.rect = placed.rect;
        tile.depth = depth;
        const qreal w = placed.rect.width();
        const qreal h = placed.rect.height();
        tile.nests = depth < maxDepth && placed.node->isDirectory && !placed.node->children.empty() && w > 96 &&
                     h > 64;
        if (!tile.nests && w > 46 && h > 18) {
            tile.label = h > 34 ? TreemapTile::Label::nameAndSize : TreemapTile::Label::name;
        }
        into.push_back(tile);
        if (tile.nests) {
            // The nested level starts under the header. A tile 100 high leaves 78 points, and 74
            // after the inset at the next call.
            const QRectF below(placed.rect.x(), placed.rect.y() + kHeaderHeight, w, h - kHeaderHeight);
            addLevel(placed.node, below, depth + 1, maxDepth, into);
        }
    }
}

} // namespace

int clampDepth(int renderDepth)
{
    return std::clamp(renderDepth, 1, 3);
}

std::vector<DiskNodePtr> levelItems(const DiskNodePtr& folder)
{
    if (!folder) {
        return {};
    }
    BoundedChildren level(kLevelCap, RollUpKind::moreItems, kLevelSlack);
    for (const DiskNodePtr& child : folder->children) {
        level.offer(child);
    }
    return level.finish(folder->path, QUuid::createUuidV5(folder->id, QStringLiteral("treemap roll-up")));
}

std::vector<TreemapTile> build(const DiskNodePtr& root, const QSizeF& size, int maxDepth)
{
    std::vector<TreemapTile> tiles;
    if (!root || !(size.width() > 1) || !(size.height() > 1)) {
        return tiles;
    }
    addLevel(root, QRectF(QPointF(0, 0), size), 0, maxDepth, tiles);
    return tiles;
}

// The result points into the caller's vector and is valid only while that vector is unchanged.
const TreemapTile* hitTest(const std::vector<TreemapTile>& tiles, const QPointF& point)
{
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
        if (it->rect.contains(point)) {
            return &*it;
        }
    }
    return nullptr;
}

} // namespace qv::TreemapScene
