/*
 * Places circles one at a time in item order, trying points on a widening spiral until one is
 * clear of the circles already placed. The first circle takes the centre, and its radius sets
 * where the spiral starts for the others. The running reach of the group tells how far out a
 * position is sure to be free, which ends the search. The spiral pays no heed to the rectangle's
 * edges, so a last step shrinks and moves the whole group into it.
 */
#include "core/layout/CirclePacker.hpp"

#include "core/layout/LayoutSupport.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr int spiralTries = 80;
constexpr double spiralTurn = 0.7; // radians between tries
constexpr double spiralStep = 6;   // points outwards between tries
constexpr double areaShare = 0.72; // of the rectangle that all circles may cover
constexpr int maxExtraTries = 4000; // bounds the walk past the first 80 tries

bool fits(const std::vector<PackedCircle>& placed, double x, double y, double radius)
{
    for (const PackedCircle& other : placed) {
        const double dx = x - other.center.x();
        const double dy = y - other.center.y();
        // Written as a negated >= so that a NaN distance counts as a collision, not as a free
        // spot.
        if (!(std::hypot(dx, dy) >= other.radius + radius + CirclePacker::gap)) {
            return false;
        }
    }
    return true;
}

// Tries spiral position k for circle i; on success stores it in x, y.
bool trySpiral(const std::vector<PackedCircle>& placed, double cx, double cy, int k, size_t i, double firstRadius,
               double r, double& x, double& y)
{
    // Adding i radians starts each circle's spiral in another direction, so the circles spread
    // around the centre instead of queueing on one side. Try 0 would touch the first circle
    // without the required gap and is normally rejected; try 1, 6 points further out, clears it.
    const double angle = k * spiralTurn + static_cast<double>(i);
    const double distance = k * spiralStep + firstRadius + r;
    const double px = cx + distance * std::cos(angle);
    const double py = cy + distance * std::sin(angle);
    if (!fits(placed, px, py, r)) {
        return false;
    }
    x = px;
    y = py;
    return true;
}

} // namespace

std::vector<PackedCircle> CirclePacker::pack(const std::vector<DiskNodePtr>& nodes, const QRectF& rect)
{
    const double w = rect.width();
    const double h = rect.height();
    if (!(w > 2 && h > 2 && layout_detail::isFinite(rect))) {
        return {};
    }
    std::vector<DiskNodePtr> kept;
    for (const DiskNodePtr& node : nodes) {
        if (kept.size() >= static_cast<size_t>(maxCircles)) {
            break;
        }
        if (node && node->allocatedSize >= 1) {
            kept.push_back(node);
        }
    }
    layout_detail::ByteSum total = 0;
    for (const DiskNodePtr& node : kept) {
        total += node->allocatedSize;
    }
    if (kept.empty() || !(total > 0)) {
        return {};
    }

    const double budget = w * h * areaShare;
    const double cx = rect.left() + w / 2;
    const double cy = rect.top() + h / 2;
    const double step = 2 * std::numbers::pi / static_cast<double>(kept.size());

    std::vector<PackedCircle> circles;
    circles.reserve(kept.size());
    double firstRadius = 0;
    // How far from the centre the placed circles reach; a spiral position
    // beyond it is always free.
    double reach = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const DiskNodePtr& node = kept[i];
        const double n = static_cast<double>(node->allocatedSize);
        // In a 200 by 100 rectangle the budget is 14400, so an item with half of the bytes gets an
        // area of 7200 and a radius of about 47.9. Small items are raised to minRadius, so the
        // areas together can exceed the budget.
        const double r = std::max(std::sqrt(n * budget / static_cast<double>(total) / std::numbers::pi), minRadius);
        double x = cx;
        double y = cy;
        if (i == 0) {
            firstRadius = r;
        } else {
            bool placed = false;
            for (int k = 0; k < spiralTries && !placed; ++k) {
                placed = trySpiral(circles, cx, cy, k, i, firstRadius, r, x, y);
            }
            if (!placed) {
                // No room on the first turns of the spiral: keep walking it out
                // rather than drop the circle on top of the others. Past `reach`
                // every position is free, so the walk is bounded.
                const double freeDistance = reach + r + gap;
                int k = spiralTries;
                for (; k < spiralTries + maxExtraTries && !placed; ++k) {
                    // A placed circle ends within reach of the centre, so a new centre at reach +
                    // r + gap keeps the gap to all of them. From here on no test is needed.
                    if (k * spiralStep + firstRadius + r >= freeDistance) {
                        break;
                    }
                    placed = trySpiral(circles, cx, cy, k, i, firstRadius, r, x, y);
                }
                if (!placed && std::isfinite(freeDistance)) {
                    const double angle = k * spiralTurn + static_cast<double>(i);
                    // The walk may also have ended at its try limit, with the spiral still inside
                    // the group; the larger of the two distances covers both endings.
                    const double distance = std::max(k * spiralStep + firstRadius + r, freeDistance);
                    x = cx + distance * std::cos(angle);
                    y = cy + distance * std::sin(angle);
                    placed = true;
                }
            }
            // Left only for a free distance that is not finite: the centre then goes on a ring 80
            // points out, at the item's own share of the turn.
            if (!placed) {
                x = cx + 80 * std::cos(static_cast<double>(i) * step);
                y = cy + 80 * std::sin(static_cast<double>(i) * step);
            }
        }
        circles.push_back(PackedCircle{node->id, node, QPointF(x, y), r});
        // Must be updated before the next circle is placed, the first one included: with a stale
        // reach, an occupied position would be taken as free.
        reach = std::max(reach, std::hypot(x - cx, y - cy) + r);
    }
    return fitToBounds(std::move(circles), rect.adjusted(inset, inset, -inset, -inset));
}

std::vector<PackedCircle> CirclePacker::fitToBounds(std::vector<PackedCircle> circles, const QRectF& rect)
{
    if (circles.empty() || !(rect.width() > 0) || !(rect.height() > 0)) {
        return circles;
    }
    double minX = circles.front().center.x() - circles.front().radius;
    double minY = circles.front().center.y() - circles.front().radius;
    double maxX = circles.front().center.x() + circles.front().radius;
    double maxY = circles.front().center.y() + circles.front().radius;
    for (const PackedCircle& c : circles) {
        minX = std::min(minX, c.center.x() - c.radius);
        minY = std::min(minY, c.center.y() - c.radius);
        maxX = std::max(maxX, c.center.x() + c.radius);
        maxY = std::max(maxY, c.center.y() + c.radius);
    }
    const double boxWidth = maxX - minX;
    const double boxHeight = maxY - minY;
    // Stops infinite or NaN edges before the divisions below, from where they would spread into
    // every centre and radius.
    if (!(std::isfinite(boxWidth) && std::isfinite(boxHeight) && boxWidth > 0 && boxHeight > 0)) {
        return circles;
    }
    // One factor for both axes keeps the layout's proportions: a box of 400 by 150 going into 188
    // by 88 takes the smaller of 0.47 and 0.59.
    const double scale = std::min({1.0, rect.width() / boxWidth, rect.height() / boxHeight});
    const QPointF boxCenter((minX + maxX) / 2, (minY + maxY) / 2);
    const QPointF target = rect.center();
    for (PackedCircle& c : circles) {
        // The bounding box is centred, not the first circle, which can therefore end up away from
        // the middle.
        c.center = (c.center - boxCenter) * scale + target;
        // At a scale of 0.1 a radius of 8 would become 0.8 and is raised to 2, while the centres
        // keep their scaled distances.
        c.radius = std::max(c.radius * scale, minFittedRadius);
    }
    return circles;
}

} // namespace qv
