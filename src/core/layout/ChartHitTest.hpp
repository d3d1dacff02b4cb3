#pragma once
// Pointer positions back to chart items, for charts drawn on one canvas.
// Pure and stateless; any thread. Each test derives its geometry from the
// same helpers the drawing uses (SunburstLayout::rings,
// FlameLayout::bandRect), so what is hit is what is drawn.

#include "core/layout/FlameLayout.hpp"
#include "core/layout/SunburstLayout.hpp"

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace qv {

class ChartHitTest {
public:
    ChartHitTest() = delete;

    // The item of the arc under `point` for a sunburst of `slices` drawn in a
    // view of `size` whose origin is its top-left corner; null on the centre
    // disc, outside the outermost ring, in the 1.5-point gap at the outer
    // edge of every ring, on no slice, or for a view too small for rings.
    // Later slices win.
    static DiskNodePtr sunburst(const QPointF& point, const QSizeF& size, const std::vector<SunburstSlice>& slices);

    // The fraction of a full turn of `point` around `center`: 0 at 12
    // o'clock, growing clockwise in a view whose y axis points down, always
    // in [0, 1).
    static double turnFraction(const QPointF& point, const QPointF& center);

    // The item of the band under `point` for a flame chart of `bands` with
    // deepest depth `deepest` drawn in a view of `size` (origin top-left);
    // null in the gaps between bands, outside the view or for non-finite
    // input. Later bands win; rectangles are half-open on their right and
    // bottom edges.
    static DiskNodePtr flame(const QPointF& point, const QSizeF& size, const std::vector<FlameBand>& bands,
                             int deepest);
};

} // namespace qv
