#pragma once
// Flame layout: gives every item of the tree below a folder, down to a depth
// limit, a horizontal band: depth from top to bottom, allocated size from
// left to right.
//
// Pure and stateless; any thread. Children keep the order of
// `DiskNode::children`. Bounded: at most 30 children of positive size per
// item and at most 1,024 bands in all; the widest items are opened first,
// so a cut leaves only the narrowest bands without their contents.
//
// The band geometry in a view (rows of at least 20 points, 1-point gaps
// beside bands and 3 points between rows) lives here too, and
// ChartHitTest::flame uses it, so the drawing and the pointer always agree.
//
//   const FlameRows flame = FlameLayout::bands(root, depth);
//   const qreal row = FlameLayout::rowHeight(size.height(), flame.depth);
//   for (const FlameBand& b : flame.rows) paint(FlameLayout::bandRect(b, size.width(), row));

#include "core/scan/DiskNode.hpp"

#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <vector>

namespace qv {

// One band: x and width as fractions of the chart's width, and the row
// (0 for the chart's root, at the top).
struct FlameBand {
    QUuid id;
    DiskNodePtr node;
    qreal x = 0;
    qreal width = 0;
    int depth = 0;
};

// The bands in depth-first pre-order and the greatest band depth (0 when
// there are no bands).
struct FlameRows {
    std::vector<FlameBand> rows;
    int depth = 0;
};

class FlameLayout {
public:
    FlameLayout() = delete;

    static constexpr int maxChildren = 30;
    static constexpr int maxBands = 1024;
    static constexpr qreal minRowHeight = 20;

    // The bands of `root` (x 0, width 1, depth 0) and of its shown descendants
    // down to `maxDepth`. A null root gives no bands; a root of 0 bytes or a
    // `maxDepth` of 0 or less gives the root's band alone. Children of 0 bytes
    // or less get no band and do not count towards the 30.
    static FlameRows bands(const DiskNodePtr& root, int maxDepth);

    // Height of one row in a view `viewHeight` high when the deepest band is
    // `deepest`: the rows fill the height, but none is lower than 20 points
    // (deeper rows then fall below the view).
    static qreal rowHeight(qreal viewHeight, int deepest);

    // The band's rectangle in a view `viewWidth` wide with rows `rowHeight`
    // high: 1 point in from each side (at least 1 point wide) and 3 points
    // shorter than the row.
    static QRectF bandRect(const FlameBand& band, qreal viewWidth, qreal rowHeight);
};

} // namespace qv
