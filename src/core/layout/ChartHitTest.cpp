/*
 * Maps a pointer position to the item drawn there by undoing the chart's geometry. For a sunburst,
 * the distance from the centre gives the ring and the angle gives the place in the turn, and both
 * must fall in a slice; a flame chart tests the band rectangles directly.
 */
#include "core/layout/ChartHitTest.hpp"

#include <cmath>
#include <numbers>

namespace qv {

DiskNodePtr ChartHitTest::sunburst(const QPointF& point, const QSizeF& size, const std::vector<SunburstSlice>& slices)
{
    const QPointF center(size.width() / 2, size.height() / 2);
    const double dist = std::hypot(point.x() - center.x(), point.y() - center.y());
    const SunburstRings rings = SunburstLayout::rings(size, slices);
    // The negated comparison also turns away NaN, for which a plain width <= 0 would be false.
    if (!std::isfinite(dist) || !(rings.width > 0)) {
        return nullptr;
    }
    // Counts ring widths from the edge of the centre disc: with a centre of 40 and rings of 20, a
    // distance of 65 gives 1.25, which is depth 2.
    const double r = (dist - rings.centre) / rings.width;
    if (!(std::isfinite(r) && r >= 0 && r < rings.levels)) {
        return nullptr;
    }
    const int d = static_cast<int>(r) + 1;
    if (!(dist <= rings.outer(d))) {
        return nullptr;
    }
    const double fraction = turnFraction(point, center);
    for (auto it = slices.rbegin(); it != slices.rend(); ++it) {
        if (it->depth == d && it->start <= fraction && fraction < it->end) {
            return it->node;
        }
    }
    return nullptr;
}

double ChartHitTest::turnFraction(const QPointF& point, const QPointF& center)
{
    constexpr double turn = 2 * std::numbers::pi;
    // atan2 is zero at 3 o'clock, so a quarter turn moves zero to 12 o'clock. A point straight to
    // the left gives pi + pi / 2, a fraction of 0.75; only the upper left quarter comes out
    // negative.
    double angle = std::atan2(point.y() - center.y(), point.x() - center.x()) + std::numbers::pi / 2;
    if (angle < 0) {
        angle += turn;
    }
    const double fraction = angle / turn;
    // A hair left of 12 o'clock can round up to a whole turn.
    return fraction >= 1 ? 0 : fraction;
}

DiskNodePtr ChartHitTest::flame(const QPointF& point, const QSizeF& size, const std::vector<FlameBand>& bands,
                                int deepest)
{
    const double px = point.x();
    const double py = point.y();
    const double w = size.width();
    const double h = size.height();
    const double row = FlameLayout::rowHeight(h, deepest);
    if (!std::isfinite(px) || !std::isfinite(py) || !(row > 0) || !(w > 0)) {
        return nullptr;
    }
    if (!(px >= 0 && px < w && py >= 0 && py < h)) {
        return nullptr;
    }
    for (auto it = bands.rbegin(); it != bands.rend(); ++it) {
        const QRectF r = FlameLayout::bandRect(*it, w, row);
        // Spelled out because QRectF::contains would also accept the right and bottom edges.
        if (px >= r.left() && px < r.left() + r.width() && py >= r.top() && py < r.top() + r.height()) {
            return it->node;
        }
    }
    return nullptr;
}

} // namespace qv
