/*
 * Lays out a folder tree as bands measured in fractions of the chart's width, then turns each band
 * into a rectangle using a row height derived from the greatest depth found.
 */
#include "core/layout/FlameLayout.hpp"

#include "core/layout/LayoutSupport.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Bands run left to right; a child is as wide as its share of the parent.
struct FlameExtent {
    static qreal start(const FlameBand& parent) { return parent.x; }
    static qreal end(const FlameBand& band) { return band.x + band.width; }
    static FlameBand child(const FlameBand& parent, const DiskNodePtr& node, qreal cursor, double share)
    {
        return FlameBand{node->id, node, cursor, share * parent.width, parent.depth + 1};
    }
};

} // namespace

FlameRows FlameLayout::bands(const DiskNodePtr& root, int maxDepth)
{
    FlameRows out;
    if (!root) {
        return out;
    }
    layout_detail::splitInProportion<maxChildren, FlameExtent>(FlameBand{root->id, root, 0, 1, 0}, maxDepth,
                                                              maxBands, out.rows);
    for (const FlameBand& band : out.rows) {
        out.depth = std::max(out.depth, band.depth);
    }
    return out;
}

qreal FlameLayout::rowHeight(qreal viewHeight, int deepest)
{
    // Depths count from 0, so a deepest band of 3 means 4 rows: a view 400 high gives each 100.
    return std::max(viewHeight / (deepest + 1), minRowHeight);
}

QRectF FlameLayout::bandRect(const FlameBand& band, qreal viewWidth, qreal rowHeight)
{
    // A band 0.001 wide in an 800-point view would come to 0.8 − 2 = −1.2, hence the floor of 1.
    return QRectF(band.x * viewWidth + 1, band.depth * rowHeight + 1, std::max(band.width * viewWidth - 2, 1.0),
                  rowHeight - 3);
}

} // namespace qv
