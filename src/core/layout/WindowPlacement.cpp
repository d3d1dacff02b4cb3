/*
 * Places and sizes windows with plain rectangle arithmetic; over and fromAnchor first choose a
 * wished position and then pass it through inside, which has the last word.
 */
#include "core/layout/WindowPlacement.hpp"

#include <algorithm>

namespace qv::WindowPlacement {

QRect inside(const QRect& frame, const QRect& area)
{
    if (area.isEmpty()) {
        return frame;
    }
    QRect placed = frame;
    // Right and bottom first, then left and top, which win for a frame too big.
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    return placed;
}

QRect over(const QSize& frame, const QRect& owner, const QRect& area)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(owner.center());
    return inside(placed, area);
}

bool mostlyOver(const QRect& frame, const QRect& owner)
{
    const QRect shared = frame & owner;
    // The products are 64-bit so large frames cannot overflow an int. Exactly half gives false, as
    // do frames that do not touch.
    return 2 * qint64(shared.width()) * shared.height() > qint64(frame.width()) * frame.height();
}

QRect fromAnchor(const QSize& frame, const QPoint& anchor, const QRect& area)
{
    QRect placed(QPoint(anchor.x() - frame.width() / 2, anchor.y()), frame);
    if (!area.isEmpty() && placed.bottom() > area.bottom()) {
        // Above the anchor the frame's bottom row sits on the anchor's own row.
        placed.moveBottom(anchor.y());
    }
    return inside(placed, area);
}

QSize firstSize(const QSize& preferred, const QSize& minimum, const QSize& room)
{
    if (room.isEmpty()) {
        return preferred;
    }
    // The minimum is applied last, so it wins where the room is smaller.
    return preferred.boundedTo(room).expandedTo(minimum);
}

QSize minimumWithin(const QSize& minimum, const QSize& room)
{
    return room.isEmpty() ? minimum : minimum.boundedTo(room);
}

} // namespace qv::WindowPlacement
