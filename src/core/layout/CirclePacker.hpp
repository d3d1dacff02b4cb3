#pragma once
// Circle packing: places up to 40 circles whose areas are proportional to the
// items' allocated sizes around the centre of a rectangle, without overlap,
// then shrinks and centres the group to fit the rectangle inset by 6 points.
//
// Pure and stateless; any thread. Items keep the caller's order (pass them
// largest first: the first item is the centre circle). Items of 0 bytes or
// less are skipped and do not count towards the 40.
//
//   for (const PackedCircle& c : CirclePacker::pack(children, QRectF(0, 0, w, h)))
//       paint(c.node, c.center, c.radius);

#include "core/scan/DiskNode.hpp"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <vector>

namespace qv {

// One circle: the item's id, a shared reference to the item, its centre and
// radius in the coordinate space of the packing rectangle.
struct PackedCircle {
    QUuid id;
    DiskNodePtr node;
    QPointF center;
    qreal radius = 0;
};

class CirclePacker {
public:
    CirclePacker() = delete;

    // Most circles one packing places.
    static constexpr int maxCircles = 40;
    // Space kept free between neighbouring circles before fitting.
    static constexpr qreal gap = 2;
    // Smallest radius before fitting and after it.
    static constexpr qreal minRadius = 8;
    static constexpr qreal minFittedRadius = 2;
    // Margin left free inside the rectangle.
    static constexpr qreal inset = 6;

    // Circles of the first 40 items of positive size, in item order, fitted
    // into `rect` inset by 6 points. Empty unless `rect` is finite and wider
    // and higher than 2, or when no item has a positive size. Never fails.
    static std::vector<PackedCircle> pack(const std::vector<DiskNodePtr>& nodes, const QRectF& rect);

private:
    // The circles moved and shrunk (never enlarged) so that their bounding
    // box is centred in `rect` and fits inside it; radii stay at least 2.
    // Unchanged when there are none, `rect` is empty, or the box is not a
    // finite positive area.
    static std::vector<PackedCircle> fitToBounds(std::vector<PackedCircle> circles, const QRectF& rect);
};

} // namespace qv
