#pragma once
// Squarified treemap: cuts a rectangle into tiles whose areas are
// proportional to the items' allocated sizes, row by row, each row chosen so
// that its tiles stay as close to square as possible.
//
// Pure and stateless; any thread. Items are measured by `allocatedSize`
// only and keep the order the caller gives (pass them largest first: the
// first item gets the top-left tile). Items of 0 bytes or less get no tile.
//
//   auto tiles = SquarifiedTreemap::layout(children, QRectF(0, 0, 600, 400));
//   for (const TreemapRect& t : tiles) paint(t.node, t.rect);

#include "core/scan/DiskNode.hpp"

#include <QRectF>
#include <QUuid>

#include <span>
#include <vector>

namespace qv {

// One tile: the item's id, a shared reference to the item, and its rectangle
// in the coordinate space of the layout rectangle.
struct TreemapRect {
    QUuid id;
    DiskNodePtr node;
    QRectF rect;
};

class SquarifiedTreemap {
public:
    SquarifiedTreemap() = delete;

    // The tiles of the items of positive size inside `rect`, in layout
    // order, each cut to `rect`; tiles whose cut part has no positive width
    // and height are left out. Empty when no item has a positive size, or
    // unless `rect` is finite and wider and higher than 1. `minArea` is
    // accepted for callers' convenience and drops nothing. Never fails.
    static std::vector<TreemapRect> layout(const std::vector<DiskNodePtr>& nodes, const QRectF& rect,
                                           qreal minArea = 0);

private:
    // Appends unclipped tiles row by row; nodes all have positive sizes.
    static void squarify(const std::vector<DiskNodePtr>& nodes, QRectF rect, std::vector<TreemapRect>& into,
                         qreal minArea);
    // Appends the tiles of one row inside its rectangle (stacked from the
    // top when the rectangle is taller than wide, else side by side).
    static void layoutRow(std::span<const DiskNodePtr> row, const QRectF& rect, std::vector<TreemapRect>& into);
};

} // namespace qv
