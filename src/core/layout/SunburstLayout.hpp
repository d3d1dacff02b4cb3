#pragma once
// Sunburst layout: gives every item of the tree below a folder, down to a
// depth limit, an arc of a ring. The folder is the centre (depth 0), its
// children share the first ring, their children the second, each in
// proportion to its allocated size.
//
// Pure and stateless; any thread. Children keep the order of
// `DiskNode::children`. Bounded: at most 24 children of positive size per
// item and at most 1,024 slices in all; the widest items are opened first,
// so a cut leaves only the narrowest arcs without their contents.
//
//   auto slices = SunburstLayout::slices(root, depth);
//   const DiskNodePtr hit = ChartHitTest::sunburst(point, size, slices);

#include "core/scan/DiskNode.hpp"

#include <QSizeF>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace qv {

// One arc: fractions of a full turn, clockwise from 12 o'clock, and the ring
// number (0 for the chart's root).
struct SunburstSlice {
    QUuid id;
    DiskNodePtr node;
    double start = 0;
    double end = 0;
    int depth = 0;
};

// Where the rings lie in a view: the centre disc's radius, then `levels`
// rings of one width each out to the outer edge. Ring d (1 or more) runs
// from inner(d) to outer(d); the last 1.5 points of each are a gap.
struct SunburstRings {
    static constexpr double gap = 1.5;
    double centre = 0;
    double width = 0;
    int levels = 1;
    double inner(int depth) const { return std::max(centre + (depth - 1) * width, 6.0); }
    double outer(int depth) const { return centre + depth * width - gap; }
};

class SunburstLayout {
public:
    SunburstLayout() = delete;

    static constexpr int maxChildren = 24;
    static constexpr int maxSlices = 1024;

    // The slices of `root` (0 to 1, depth 0) and of its shown descendants down
    // to `maxDepth`, in depth-first pre-order. A null root gives no slices; a
    // root of 0 bytes or a `maxDepth` of 0 or less gives the root's slice
    // alone. Children of 0 bytes or less get no slice and do not count
    // towards the 24.
    static std::vector<SunburstSlice> slices(const DiskNodePtr& root, int maxDepth);

    // The greatest slice depth, but at least 1 (also with no slices): the
    // number of rings outside the centre disc.
    static int levels(const std::vector<SunburstSlice>& slices);

    // Width of one ring in a view of `size`: the chart leaves 20 points free
    // around its outer edge and the centre disc is one ring wide. Zero or
    // negative when the short side is 40 points or less.
    static qreal ringWidth(const QSizeF& size, const std::vector<SunburstSlice>& slices);

    // The centre disc is one ring wide, but never narrower than this radius
    // while the rings keep at least half the room: with many levels a ring
    // is too thin a disc for the folder's name and size to be read.
    static constexpr double minimumCentreRadius = 56;

    // The disc and the rings in a view of `size`: the disc one ring wide
    // (ringWidth) or, when that is less than minimumCentreRadius, that
    // radius (at most half the room) with the rings sharing the rest.
    // Width zero or negative when there is no room.
    static SunburstRings rings(const QSizeF& size, const std::vector<SunburstSlice>& slices);

    // Diameter of the centre label's disc: the `natural` diameter its text
    // asks for, but never past the centre disc (less the gap between rings),
    // so it covers no ring and a click on it can only land where nothing is
    // hit. Without rings (no slice below the root, or no room) the label may
    // take the short side less the 20-point margin.
    static qreal centreDiameter(const QSizeF& size, const std::vector<SunburstSlice>& slices, qreal natural);
};

} // namespace qv
