/*
 * Works in two separate steps: slices turns the tree into arcs measured in fractions of a turn,
 * and the other methods turn a view size plus those arcs into radii in points. The splitting
 * itself is done by the shared splitInProportion, which reads and builds arcs through
 * SunburstExtent. The deepest slice sets the number of rings, and with it every width.
 */
#include "core/layout/SunburstLayout.hpp"

#include "core/layout/LayoutSupport.hpp"

#include <algorithm>

namespace qv {

namespace {

// Slices run clockwise; a child's arc is its share of the parent's.
struct SunburstExtent {
    static double start(const SunburstSlice& parent) { return parent.start; }
    static double end(const SunburstSlice& slice) { return slice.end; }
    static SunburstSlice child(const SunburstSlice& parent, const DiskNodePtr& node, double cursor, double share)
    {
        // The cursor is where the child begins. A share of 0.25 in a parent from 0.5 to 1, with
        // the cursor at 0.5, ends at 0.625.
        return SunburstSlice{node->id, node, cursor, share * (parent.end - parent.start) + cursor, parent.depth + 1};
    }
};

// The radius the disc and the rings share: the short side's half less the
// 20-point margin.
qreal roomIn(const QSizeF& size) { return std::min(size.width(), size.height()) * 0.5 - 20; }

// One ring's width when the disc is one ring wide too.
qreal evenWidth(qreal room, int levels) { return room / (levels + 1); }

} // namespace

std::vector<SunburstSlice> SunburstLayout::slices(const DiskNodePtr& root, int maxDepth)
{
    std::vector<SunburstSlice> out;
    if (!root) {
        return out;
    }
    layout_detail::splitInProportion<maxChildren, SunburstExtent>(SunburstSlice{root->id, root, 0, 1, 0}, maxDepth,
                                                                  maxSlices, out);
    return out;
}

int SunburstLayout::levels(const std::vector<SunburstSlice>& slices)
{
    int deepest = 1;
    for (const SunburstSlice& slice : slices) {
        deepest = std::max(deepest, slice.depth);
    }
    return deepest;
}

qreal SunburstLayout::ringWidth(const QSizeF& size, const std::vector<SunburstSlice>& slices)
{
    return evenWidth(roomIn(size), levels(slices));
}

// A 600 by 600 view has 280 points of room. With 5 levels an even ring is 46.7 wide, under the
// minimum, so the disc gets 56 and each ring (280 - 56) / 5 = 44.8.
SunburstRings SunburstLayout::rings(const QSizeF& size, const std::vector<SunburstSlice>& slices)
{
    SunburstRings rings;
    rings.levels = levels(slices);
    const qreal room = roomIn(size);
    const qreal w = evenWidth(room, rings.levels);
    if (!(w > 0) || w >= minimumCentreRadius) {
        rings.centre = w;
        rings.width = w;
        return rings;
    }
    rings.centre = std::max(w, std::min(minimumCentreRadius, room / 2));
    rings.width = (room - rings.centre) / rings.levels;
    return rings;
}

qreal SunburstLayout::centreDiameter(const QSizeF& size, const std::vector<SunburstSlice>& slices, qreal natural)
{
    // Asked of the slices themselves, because levels reports 1 even when there is no ring.
    const bool hasRings =
        std::any_of(slices.begin(), slices.end(), [](const SunburstSlice& s) { return s.depth >= 1; });
    const SunburstRings r = rings(size, slices);
    const qreal room =
        hasRings && r.width > 0 ? 2 * r.centre - 2 * SunburstRings::gap : std::min(size.width(), size.height()) - 40;
    return std::max<qreal>(std::min(natural, room), 0);
}

} // namespace qv
