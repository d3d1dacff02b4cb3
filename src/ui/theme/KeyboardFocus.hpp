#pragma once
// How every control shows and takes the keyboard: one focus ring, 2 points
// in the theme's accent, drawn just outside the control that holds the
// keyboard focus and following its corners, the control reached by the keys
// scrolled into view in every scroll area it lies in (one taller than the
// area that rings a part of itself brings that part in itself); and Return
// or Enter pressing a focused button as Space does.
//
// install() sets both up once for the whole application; every window gets
// them, its sheets and alerts included. A control whose keys act on a part
// of it (a list's current row, a chart's selected item) draws the ring round
// that part itself: it says so with drawsOwnRing() and paints with
// paintRing(), or has the ring laid round the part by attachRing(). GUI
// thread only.

#include "ui/theme/Theme.hpp"

#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

namespace qv::KeyboardFocus {

constexpr qreal kRingWidth = 2;

void install();

// The ring inside rect, with the rect's corner radius.
void paintRing(QPainter& painter, const QRectF& rect, qreal radius, const Theme& theme);
// The corner radius of the ring round a control (6 unless set): a capsule
// asks for a large one.
void setRingRadius(QWidget* widget, qreal radius);
// The shared ring leaves the widget alone: it draws its own.
void drawsOwnRing(QWidget* widget);
// Lays the ring over a part of the widget (in its coordinates) while the
// widget holds the focus; refreshRing() after the part moved.
void attachRing(QWidget* widget, qreal radius, std::function<QRectF()> area);
void refreshRing(QWidget* widget);

// The control the shared ring goes round now, or null.
QWidget* ringedWidget();

// Widgets made after the window was built join the end of its Tab order:
// puts the stops inside block back where block stands, after the last stop
// before it, keeping their own order.
void keepTabStopsInPlace(QWidget& block);

} // namespace qv::KeyboardFocus
