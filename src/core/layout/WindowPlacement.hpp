#pragma once
// Where a window goes on the screen: never past the edges of the area the
// desktop leaves free (panels and docks excluded). Pure; any thread.
//
//   WindowPlacement::inside({1800, 900, 560, 640}, {0, 0, 1600, 1000})  // {1040, 360, 560, 640}

#include <QRect>

namespace qv::WindowPlacement {

// The frame moved as little as possible so that it lies inside the area. A
// frame wider or taller than the area keeps its top or left edge on the
// area's, so its title bar stays reachable. An empty area changes nothing.
QRect inside(const QRect& frame, const QRect& area);

// A frame of that size centred over the owner's frame, then moved inside the area.
QRect over(const QSize& frame, const QRect& owner, const QRect& area);

// Whether more than half of the frame lies over the owner's frame.
bool mostlyOver(const QRect& frame, const QRect& owner);

// A frame of that size opened from a point (a tray icon's corner): centred
// on it across, below it when the area has room there, else above it; then
// moved inside the area.
QRect fromAnchor(const QSize& frame, const QPoint& anchor, const QRect& area);

// The size a window opens at: its preferred size, shrunk to the room the
// screen leaves, never below its minimum. An empty room changes nothing.
QSize firstSize(const QSize& preferred, const QSize& minimum, const QSize& room);

// The smallest a window may be made on a screen that leaves that room: its
// minimum, less where the screen is smaller, so the whole window stays in
// view. An empty room changes nothing.
//
//   WindowPlacement::minimumWithin({1024, 640}, {1016, 612})  // {1016, 612}
QSize minimumWithin(const QSize& minimum, const QSize& room);

} // namespace qv::WindowPlacement
