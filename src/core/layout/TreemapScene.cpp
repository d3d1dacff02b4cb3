#include "core/layout/TreemapScene.hpp"

#include "core/layout/SquarifiedTreemap.hpp"

#include <QLocale>

#include <algorithm>

namespace qv::TreemapScene {

namespace {

bool largerFirst(const DiskNodePtr& a, const DiskNodePtr& b)
{
    return a->allocatedSize > b->allocatedSize;
}

struct Dropped {
    qint64 bytes = 0;
    qint64 logical = 0;
    qint64 count = 0;
    qint64 items = 0;
    bool estimated = false;
};

void compact(std::vector<DiskNodePtr>& buffer, Dropped& dropped)
{
    std::stable_sort(buffer.begin(), buffer.end(), largerFirst);
    for (size_t i = kLevelCap; i < buffer.size(); ++i) {
        const DiskNode& gone = *buffer[i];
        dropped.bytes += gone.allocatedSize;
        dropped.logical += gone.logicalSize;
        dropped.count += 1;
        dropped.items += std::max<qint64>(gone.fileCount, 1);
        dropped.estimated = dropped.estimated || gone.allocationIsEstimated;
    }
    if (buffer.size() > size_t(kLevelCap)) {
        buffer.resize(kLevelCap);
    }
}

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
    std::vector<DiskNodePtr> buffer;
    Dropped dropped;
    if (!folder) {
        return buffer;
    }
    for (const DiskNodePtr& child : folder->children) {
        buffer.push_back(child);
        if (buffer.size() > size_t(kLevelCap + kLevelSlack)) {
            compact(buffer, dropped);
        }
    }
    if (buffer.size() > size_t(kLevelCap)) {
        compact(buffer, dropped);
    }
    std::stable_sort(buffer.begin(), buffer.end(), largerFirst);
    if (dropped.count == 0) {
        return buffer;
    }
    const QString label = QStringLiteral("more items");
    const QString name = QLocale().toString(dropped.count) + QLatin1Char(' ') + label;
    const QString path = folder->path + QStringLiteral("/〈") + QString::number(dropped.count) + QLatin1Char(' ') +
                        label + QStringLiteral("〉");
    const QUuid id = QUuid::createUuidV5(folder->id, QStringLiteral("treemap roll-up"));
    DiskNodePtr rollUp = DiskNode::create({.id = id, .path = path, .name = name, .logicalSize = dropped.logical,
                                           .allocatedSize = dropped.bytes, .allocationIsEstimated = dropped.estimated,
                                           .fileCount = dropped.items, .isSynthetic = true});
    auto at = std::find_if(buffer.begin(), buffer.end(),
                           [&](const DiskNodePtr& n) { return n->allocatedSize < dropped.bytes; });
    buffer.insert(at, rollUp);
    return buffer;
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
