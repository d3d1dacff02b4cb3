/*
 * Draws small line symbols by name and turns them into icons, label pixmaps and button icons. A
 * table maps each name to a function that strokes shapes on a 16 by 16 grid; paintInBox scales the
 * painter to that grid and sets pen and brush, paint looks the name up and runs the drawing, and
 * icon renders the result to pixmaps in a normal and a disabled form. The label and button helpers
 * go through icon, and those that take a theme role do so from a callback registered under one
 * shared key.
 */
#include "ui/theme/Symbols.hpp"

#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QtMath>

#include <functional>
#include <map>

namespace qv::Symbols {
namespace {

// Every drawing works in a 16 × 16 box with strokes of 1.4 units.
using Drawing = std::function<void(QPainter&)>;

void drive(QPainter& p, bool external)
{
    p.drawRoundedRect(QRectF(1.5, 5, 13, 7), 1.8, 1.8);
    // A point drawn with the round-capped pen comes out as a dot as wide as the stroke; other
    // drawings use drawPoint for the same purpose.
    p.drawPoint(QPointF(12, 8.5));
    p.drawLine(QPointF(3.5, 8.5), QPointF(8, 8.5));
    if (external) {
        p.drawLine(QPointF(4, 3), QPointF(12, 3));
    }
}

// A circle of the set's usual size, for the "…circle" symbols.
void ring(QPainter& p) { p.drawEllipse(QPointF(8, 8), 6.3, 6.3); }

// A solid body with the strokes of marks cut out of it, for filled symbols
// whose inner marks must stay visible on any background.
void knockout(QPainter& p, const QPainterPath& body, const QPainterPath& marks)
{
    // Built from the current pen, so the cut has the width, caps and joins the marks would have as
    // strokes.
    QPainterPathStroker stroker(p.pen());
    const QColor color = p.pen().color();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The marks become holes, not a second colour, so whatever lies behind the symbol shows
    // through them.
    p.drawPath(body.subtracted(stroker.createStroke(marks)));
    p.restore();
}

QPainterPath polyline(std::initializer_list<QPointF> points)
{
    // An empty list gives an empty path. The path stays open; closedPath builds on it to close the
    // outline.
    QPainterPath path;
    for (const QPointF& point : points) {
        if (path.elementCount() == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

// A four-pointed sparkle of radius r.
QPainterPath sparkle(QPointF c, qreal r)
{
    // Curves bent towards the centre, but not to it, so the star keeps a body.
    const qreal k = r * 0.18;
    // For r = 5.5 the control points lie 0.99 from the centre on both axes; the four curves run
    // clockwise from the top tip.
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(QPointF(c.x() + k, c.y() - k), QPointF(c.x() + r, c.y()));
    path.quadTo(QPointF(c.x() + k, c.y() + k), QPointF(c.x(), c.y() + r));
    path.quadTo(QPointF(c.x() - k, c.y() + k), QPointF(c.x() - r, c.y()));
    path.quadTo(QPointF(c.x() - k, c.y() - k), QPointF(c.x(), c.y() - r));
    return path;
}

void docOutline(QPainter& p)
{
    p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5),
                             QPointF(3.5, 14.5)}));
    p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
}

void trashCan(QPainter& p)
{
    p.drawLine(QPointF(2, 4), QPointF(14, 4));
    p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 2), QPointF(10, 2), QPointF(10, 4)}));
    p.drawPolyline(QPolygonF({QPointF(3.5, 4), QPointF(4.5, 14), QPointF(11.5, 14), QPointF(12.5, 4)}));
}

void trayBottom(QPainter& p)
{
    // The rim lies at y 9 with a notch down to 11 in the middle. Drawings that use this bring
    // their sides down to the two outer corners, (1.5, 9) and (14.5, 9).
    p.drawPath(closedPath({QPointF(1.5, 9), QPointF(5, 9), QPointF(6, 11), QPointF(10, 11), QPointF(11, 9),
                           QPointF(14.5, 9), QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
}

QPainterPath terminalBody()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    return body;
}

QPainterPath terminalPrompt()
{
    QPainterPath prompt = polyline({QPointF(4.5, 6), QPointF(6.5, 8), QPointF(4.5, 10)});
    // Starts a second stroke; a lineTo here would join the cursor line to the prompt's arrow.
    prompt.moveTo(8, 10);
    prompt.lineTo(11, 10);
    return prompt;
}

QPainterPath xmarkStrokes()
{
    QPainterPath x = polyline({QPointF(5.6, 5.6), QPointF(10.4, 10.4)});
    // Two separate strokes in one path, so the same path can be drawn as lines or cut out of a
    // disc.
    x.moveTo(10.4, 5.6);
    x.lineTo(5.6, 10.4);
    return x;
}

const std::map<QString, Drawing>& drawings()
{
    // Built on the first call and kept for the program's life. Lookups need the exact name, case
    // included, and a name added here is at once known to has, paint and icon.
    static const std::map<QString, Drawing> table{
        {QStringLiteral("internaldrive"), [](QPainter& p) { drive(p, false); }},
        {QStringLiteral("externaldrive"), [](QPainter& p) { drive(p, true); }},
        {QStringLiteral("house"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(1.5, 8), QPointF(8, 2), QPointF(14.5, 8)}));
             p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(3.5, 14), QPointF(12.5, 14), QPointF(12.5, 6.5)}));
             p.drawRect(QRectF(6.5, 9.5, 3, 4.5));
         }},
        {QStringLiteral("tray"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(1.5, 9), QPointF(3.5, 3), QPointF(12.5, 3), QPointF(14.5, 9)}));
             p.drawPath(closedPath({QPointF(1.5, 9), QPointF(5, 9), QPointF(6, 11), QPointF(10, 11), QPointF(11, 9),
                                    QPointF(14.5, 9), QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
         }},
        {QStringLiteral("lock.shield"),
         [](QPainter& p) {
             QPainterPath shield;
             shield.moveTo(8, 1.2);
             shield.lineTo(14, 3.4);
             // The right side runs from the shoulder to the tip at the bottom, and the next curve
             // mirrors it about x = 8.
             shield.cubicTo(14, 9.5, 11.5, 13, 8, 14.8);
             shield.cubicTo(4.5, 13, 2, 9.5, 2, 3.4);
             shield.closeSubpath();
             p.drawPath(shield);
             p.drawRect(QRectF(5.8, 7.5, 4.4, 3.5));
             // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock,
             // so this is the upper half. Its ends lie at 5 + 5 / 2 = 7.5, on the top edge of the
             // lock's body.
             p.drawArc(QRectF(6.5, 5, 3, 5), 0, 180 * 16);
         }},
        {QStringLiteral("chevron.left"),
         [](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(10.5, 2.5), QPointF(5, 8), QPointF(10.5, 13.5)})); }},
        {QStringLiteral("chevron.right"),
         [](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(5.5, 2.5), QPointF(11, 8), QPointF(5.5, 13.5)})); }},
        {QStringLiteral("gearshape"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(8, 8), 4.2, 4.2);
             p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
             for (int i = 0; i < 8; ++i) {
                 const qreal a = qDegreesToRadians(45.0 * i);
                 // Each tooth runs from the rim at 4.2 out to 6.3. For i = 0 that is (12.2, 8) to
                 // (14.3, 8); the step of 45 degrees spreads the eight evenly.
                 p.drawLine(QPointF(8 + 4.2 * qCos(a), 8 + 4.2 * qSin(a)), QPointF(8 + 6.3 * qCos(a), 8 + 6.3 * qSin(a)));
             }
         }},
        {QStringLiteral("sidebar.right"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
             p.drawLine(QPointF(10, 2.5), QPointF(10, 13.5));
         }},
        {QStringLiteral("sidebar.left"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
             p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
         }},
        {QStringLiteral("magnifyingglass"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(6.8, 6.8), 4.5, 4.5);
             p.drawLine(QPointF(10.2, 10.2), QPointF(14.2, 14.2));
         }},
        {QStringLiteral("xmark"),
         [](QPainter& p) {
             p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
             p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
         }},
        {QStringLiteral("folder"),
         [](QPainter& p) {
             p.drawPath(closedPath({QPointF(1.5, 4), QPointF(6, 4), QPointF(7.5, 5.5), QPointF(14.5, 5.5),
                                    QPointF(14.5, 13), QPointF(1.5, 13)}));
         }},
        {QStringLiteral("clock"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
             p.drawPolyline(QPolygonF({QPointF(8, 4.2), QPointF(8, 8), QPointF(10.8, 9.6)}));
         }},
        {QStringLiteral("arrow.clockwise"),
         [](QPainter& p) {
             // Starts at 60 degrees and turns 300 anticlockwise, leaving the gap at the upper
             // right. The start, about (11, 2.8), is where the arrow head below sits.
             p.drawArc(QRectF(2, 2, 12, 12), 60 * 16, 300 * 16);
             p.drawPolyline(QPolygonF({QPointF(10, 1.8), QPointF(11.2, 3.1), QPointF(9.6, 4.6)}));
         }},
        {QStringLiteral("trash"), [](QPainter& p) { trashCan(p); }},
        {QStringLiteral("checkmark"),
         [](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)})); }},
        {QStringLiteral("exclamationmark.triangle"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(8, 1.8), QPointF(14.8, 14), QPointF(1.2, 14)}));
             p.drawLine(QPointF(8, 6), QPointF(8, 10));
             p.drawPoint(QPointF(8, 12.2));
         }},
        {QStringLiteral("square.on.square"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(5, 5, 9, 9), 1.6, 1.6);
             // Only the left and top edges of the rear square, so no line crosses the front one.
             p.drawPolyline(QPolygonF({QPointF(2, 10.5), QPointF(2, 2), QPointF(10.5, 2)}));
         }},
        {QStringLiteral("doc"), [](QPainter& p) { docOutline(p); }},
        {QStringLiteral("square.stack.3d.up"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14, 4.5), QPointF(8, 7.5), QPointF(2, 4.5)}));
             p.drawPolyline(QPolygonF({QPointF(2, 8), QPointF(8, 11), QPointF(14, 8)}));
             p.drawPolyline(QPolygonF({QPointF(2, 11.5), QPointF(8, 14.5), QPointF(14, 11.5)}));
         }},
        {QStringLiteral("calendar"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 3, 12, 11), 1.8, 1.8);
             p.drawLine(QPointF(2, 6.5), QPointF(14, 6.5));
             p.drawLine(QPointF(5, 1.5), QPointF(5, 4));
             p.drawLine(QPointF(11, 1.5), QPointF(11, 4));
         }},
        {QStringLiteral("square.grid.2x2"),
         [](QPainter& p) {
             for (const QPointF at : {QPointF(2, 2), QPointF(9, 2), QPointF(2, 9), QPointF(9, 9)}) {
                 // Tiles of 5 placed at 2 and 9 leave a gap of 2 between them and a margin of 2 at
                 // each side.
                 p.drawRoundedRect(QRectF(at, QSizeF(5, 5)), 1.2, 1.2);
             }
         }},
        {QStringLiteral("clock.arrow.2.circlepath"),
         [](QPainter& p) {
             // Runs from 30 to 330 degrees, so the opening of 60 is centred on the right. The
             // arrow head's corner at (14, 5) lies near the arc's start at about (13.6, 4.8).
             p.drawArc(QRectF(1.5, 1.5, 13, 13), 30 * 16, 300 * 16);
             p.drawPolyline(QPolygonF({QPointF(14.5, 1.5), QPointF(14, 5), QPointF(10.5, 4.5)}));
             p.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(10.5, 9.5)}));
         }},
        {QStringLiteral("clock.arrow.circlepath"),
         [](QPainter& p) {
             // Turning back: the arc opens on the left, its head points down.
             p.drawArc(QRectF(2.5, 2, 12, 12), 200 * 16, -320 * 16);
             // The arc's start, 200 degrees on a radius of 6 around (8.5, 8), is about (2.9,
             // 10.1), just below the tip of this head.
             p.drawPolyline(QPolygonF({QPointF(1, 7.2), QPointF(2.8, 9.6), QPointF(5, 7.6)}));
             p.drawPolyline(QPolygonF({QPointF(8.5, 5), QPointF(8.5, 8), QPointF(10.8, 9.4)}));
         }},
        {QStringLiteral("hammer"),
         [](QPainter& p) {
             p.drawPath(closedPath({QPointF(2, 2.5), QPointF(10.5, 2.5), QPointF(13.8, 4.5), QPointF(10.5, 6.5),
                                    QPointF(2, 6.5)}));
             p.drawRoundedRect(QRectF(6.5, 6.5, 3, 8), 1, 1);
         }},
        {QStringLiteral("doc.on.doc"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(5.5, 4), QPointF(10.5, 4), QPointF(13.5, 7), QPointF(13.5, 14.5),
                                      QPointF(5.5, 14.5)}));
             // The rear page shows only where the front one leaves it free: the line starts on the
             // front page's left edge and ends on its top edge.
             p.drawPolyline(QPolygonF({QPointF(5.5, 12), QPointF(2.5, 12), QPointF(2.5, 1.5), QPointF(8, 1.5),
                                       QPointF(10.5, 4)}));
         }},
        {QStringLiteral("app.badge"),
         [](QPainter& p) {
             // The closing edge from (12.5, 7) back to (9, 3.5) cuts the corner where the badge
             // sits.
             p.drawPath(closedPath({QPointF(9, 3.5), QPointF(4, 3.5), QPointF(1.5, 6), QPointF(1.5, 12),
                                    QPointF(4, 14.5), QPointF(10, 14.5), QPointF(12.5, 12), QPointF(12.5, 7)}));
             // Set after the frame is drawn, or the frame would be filled as well.
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(12.5, 3.5), 2, 2);
         }},
        {QStringLiteral("waveform.path.ecg"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(1, 8.5), QPointF(4.5, 8.5), QPointF(6, 5), QPointF(8, 13),
                                       QPointF(10, 3), QPointF(11.5, 8.5), QPointF(15, 8.5)}));
         }},
        {QStringLiteral("externaldrive.badge.plus"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1, 2.5, 11, 6.5), 1.6, 1.6);
             p.drawPoint(QPointF(9.5, 5.75));
             p.drawLine(QPointF(3, 5.75), QPointF(6.5, 5.75));
             p.drawLine(QPointF(12, 10), QPointF(12, 15));
             p.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 12.5));
         }},
        {QStringLiteral("square.and.arrow.up"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(5.5, 6), QPointF(3, 6), QPointF(3, 14.5), QPointF(13, 14.5),
                                       QPointF(13, 6), QPointF(10.5, 6)}));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
             p.drawPolyline(QPolygonF({QPointF(5.5, 4), QPointF(8, 1.5), QPointF(10.5, 4)}));
         }},
        {QStringLiteral("iphone"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4, 1.5, 8, 13), 2, 2);
             p.drawLine(QPointF(7, 3.6), QPointF(9, 3.6));
         }},
        {QStringLiteral("iphone.gen2"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4, 1.5, 8, 13), 1.6, 1.6);
             p.drawLine(QPointF(7, 3.4), QPointF(9, 3.4));
             p.drawEllipse(QPointF(8, 12.2), 0.8, 0.8);
         }},
        {QStringLiteral("arrow.up.forward.app"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(6.5, 3), QPointF(4.5, 3), QPointF(2.5, 5), QPointF(2.5, 11.5),
                                       QPointF(4.5, 13.5), QPointF(11, 13.5), QPointF(13, 11.5), QPointF(13, 9.5)}));
             p.drawLine(QPointF(7, 9), QPointF(14, 2));
             p.drawPolyline(QPolygonF({QPointF(9.5, 2), QPointF(14, 2), QPointF(14, 6.5)}));
         }},
        {QStringLiteral("xmark.circle"),
         [](QPainter& p) {
             ring(p);
             p.drawPath(xmarkStrokes());
         }},
        {QStringLiteral("xmark.circle.fill"),
         [](QPainter& p) {
             QPainterPath disc;
             // The radius of 7 equals the ring's 6.3 plus half of its 1.4 stroke, so at weight 1
             // the filled and the outlined circle are equally large.
             disc.addEllipse(QPointF(8, 8), 7, 7);
             knockout(p, disc, xmarkStrokes());
         }},
        {QStringLiteral("minus.circle"),
         [](QPainter& p) {
             ring(p);
             p.drawLine(QPointF(5, 8), QPointF(11, 8));
         }},
        {QStringLiteral("checkmark.circle"),
         [](QPainter& p) {
             ring(p);
             p.drawPolyline(QPolygonF({QPointF(5, 8.2), QPointF(7.2, 10.4), QPointF(11, 5.8)}));
         }},
        {QStringLiteral("exclamationmark.circle"),
         [](QPainter& p) {
             ring(p);
             p.drawLine(QPointF(8, 4.6), QPointF(8, 8.8));
             p.drawPoint(QPointF(8, 11.3));
         }},
        {QStringLiteral("questionmark.circle"),
         [](QPainter& p) {
             ring(p);
             QPainterPath hook;
             hook.moveTo(5.9, 6.3);
             // Two curves: over the top from left to right, then back to the middle and down to
             // 9.3, which leaves room for the dot at 11.5.
             hook.cubicTo(5.9, 3.9, 10.1, 3.9, 10.1, 6.3);
             hook.cubicTo(10.1, 7.9, 8, 7.8, 8, 9.3);
             p.drawPath(hook);
             p.drawPoint(QPointF(8, 11.5));
         }},
        {QStringLiteral("arrow.down.circle"),
         [](QPainter& p) {
             ring(p);
             p.drawLine(QPointF(8, 4.5), QPointF(8, 11.2));
             p.drawPolyline(QPolygonF({QPointF(5.4, 8.6), QPointF(8, 11.2), QPointF(10.6, 8.6)}));
         }},
        {QStringLiteral("wrench.and.screwdriver"),
         [](QPainter& p) {
             // Wrench from the top left, its jaw open away from the handle.
             p.drawArc(QRectF(1, 1, 5.5, 5.5), 175 * 16, 280 * 16);
             // Begins on the jaw's circle: 2.75 from its centre (3.75, 3.75) along the diagonal is
             // about (5.7, 5.7).
             p.drawLine(QPointF(5.7, 5.7), QPointF(13.5, 13.5));
             // Screwdriver from the bottom left.
             p.drawPath(closedPath({QPointF(1.8, 12.6), QPointF(4.3, 10.1), QPointF(5.9, 11.7), QPointF(3.4, 14.2)}));
             p.drawLine(QPointF(5.1, 10.9), QPointF(13.5, 2.5));
         }},
        {QStringLiteral("shippingbox"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14, 4.5), QPointF(14, 11.5), QPointF(8, 14.5),
                                      QPointF(2, 11.5), QPointF(2, 4.5)}));
             p.drawPolyline(QPolygonF({QPointF(2, 4.5), QPointF(8, 7.5), QPointF(14, 4.5)}));
             p.drawLine(QPointF(8, 7.5), QPointF(8, 14.5));
             // Joins the middles of two opposite edges of the lid, as a strip of tape would.
             p.drawLine(QPointF(5, 3), QPointF(11, 6));
         }},
        {QStringLiteral("terminal"),
         [](QPainter& p) {
             // The filled terminal has an entry of its own because the general filled form would
             // paint the body in the prompt's colour and hide the prompt.
             p.drawPath(terminalBody());
             p.drawPath(terminalPrompt());
         }},
        {QStringLiteral("terminal.fill"), [](QPainter& p) { knockout(p, terminalBody(), terminalPrompt()); }},
        {QStringLiteral("archivebox"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 3.5), 1, 1);
             p.drawPolyline(QPolygonF({QPointF(2.5, 6), QPointF(2.5, 13.5), QPointF(13.5, 13.5), QPointF(13.5, 6)}));
             p.drawLine(QPointF(6.5, 8.8), QPointF(9.5, 8.8));
         }},
        {QStringLiteral("film"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
             p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, 13.5));
             p.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 13.5));
             for (const qreal y : {5.5, 8.0, 10.5}) {
                 p.drawLine(QPointF(1.5, y), QPointF(4.5, y));
                 p.drawLine(QPointF(11.5, y), QPointF(14.5, y));
             }
         }},
        {QStringLiteral("brain"),
         [](QPainter& p) {
             QPainterPath head;
             head.moveTo(8, 3);
             // One closed outline in six curves, starting and ending in the notch at the top. The
             // left half comes first, down to (8, 12.5), then the right half back up.
             head.cubicTo(6.5, 1.2, 2.5, 1.8, 2.8, 5);
             head.cubicTo(0.8, 6.5, 1, 10.8, 4, 11.3);
             head.cubicTo(4.5, 14, 7.5, 14.6, 8, 12.5);
             head.cubicTo(8.5, 14.6, 11.5, 14, 12, 11.3);
             head.cubicTo(15, 10.8, 15.2, 6.5, 13.2, 5);
             head.cubicTo(13.5, 1.8, 9.5, 1.2, 8, 3);
             p.drawPath(head);
             p.drawLine(QPointF(8, 3), QPointF(8, 12.5));
             // A negative span turns clockwise, so this arc bulges to the right and the next one
             // to the left, both towards the middle line.
             p.drawArc(QRectF(3.5, 6, 3, 3), 90 * 16, -180 * 16);
             p.drawArc(QRectF(9.5, 6, 3, 3), 90 * 16, 180 * 16);
         }},
        {QStringLiteral("mug"),
         [](QPainter& p) {
             p.drawPath(closedPath({QPointF(2, 5), QPointF(11, 5), QPointF(11, 12), QPointF(9.5, 14.5),
                                    QPointF(3.5, 14.5), QPointF(2, 12)}));
             // The right half of an ellipse centred at (11.25, 9), so both ends come out beside
             // the mug's right side at x 11.
             p.drawArc(QRectF(8.5, 6.5, 5.5, 5), -90 * 16, 180 * 16);
             p.drawLine(QPointF(5, 1.5), QPointF(5, 3));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 3));
         }},
        {QStringLiteral("cpu"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4, 4, 8, 8), 1.5, 1.5);
             p.drawRect(QRectF(6.5, 6.5, 3, 3));
             // Three legs on each side, 2 apart and centred on 8; they end on the edge of the case
             // at 4 or 12.
             for (const qreal at : {6.0, 8.0, 10.0}) {
                 p.drawLine(QPointF(at, 1.5), QPointF(at, 4));
                 p.drawLine(QPointF(at, 12), QPointF(at, 14.5));
                 p.drawLine(QPointF(1.5, at), QPointF(4, at));
                 p.drawLine(QPointF(12, at), QPointF(14.5, at));
             }
         }},
        {QStringLiteral("sparkles"),
         [](QPainter& p) {
             p.drawPath(sparkle(QPointF(6.5, 9.5), 5.5));
             p.drawPath(sparkle(QPointF(12.5, 3.5), 2.5));
         }},
        {QStringLiteral("sparkles.rectangle.stack"),
         [](QPainter& p) {
             p.drawLine(QPointF(4, 1.5), QPointF(12, 1.5));
             p.drawLine(QPointF(2.8, 3.6), QPointF(13.2, 3.6));
             p.drawRoundedRect(QRectF(1.5, 5.7, 13, 8.8), 1.8, 1.8);
             p.drawPath(sparkle(QPointF(8, 10.1), 2.8));
         }},
        {QStringLiteral("cylinder.split.1x2"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
             p.drawLine(QPointF(2.5, 3.5), QPointF(2.5, 12.5));
             p.drawLine(QPointF(13.5, 3.5), QPointF(13.5, 12.5));
             // Lower halves only, as the front rims seen from above. The second one's ends lie at
             // 10.5 + 2 = 12.5, where the side lines stop.
             p.drawArc(QRectF(2.5, 6, 11, 4), 180 * 16, 180 * 16);
             p.drawArc(QRectF(2.5, 10.5, 11, 4), 180 * 16, 180 * 16);
         }},
        {QStringLiteral("checklist"),
         [](QPainter& p) {
             for (qreal y : {4.0, 8.0, 12.0}) {
                 p.drawPolyline(QPolygonF({QPointF(1.5, y), QPointF(2.8, y + 1.3), QPointF(5, y - 1.2)}));
                 p.drawLine(QPointF(7.5, y), QPointF(14.5, y));
             }
         }},
        {QStringLiteral("doc.text"),
         [](QPainter& p) {
             docOutline(p);
             p.drawLine(QPointF(5.8, 7.5), QPointF(10.2, 7.5));
             p.drawLine(QPointF(5.8, 10), QPointF(10.2, 10));
             p.drawLine(QPointF(5.8, 12.3), QPointF(8.5, 12.3));
         }},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(5, 4), QPointF(1.5, 8), QPointF(5, 12)}));
             p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(14.5, 8), QPointF(11, 12)}));
             p.drawLine(QPointF(9.5, 2.5), QPointF(6.5, 13.5));
         }},
        {QStringLiteral("globe"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
             p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
             // At 3.2 above or below the centre the outline is about 5.7 from the middle, so lines
             // that reach out 5.4 end at its stroke.
             p.drawLine(QPointF(2.6, 4.8), QPointF(13.4, 4.8));
             p.drawLine(QPointF(2.6, 11.2), QPointF(13.4, 11.2));
         }},
        {QStringLiteral("tray.full"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(1.5, 9), QPointF(3.5, 3), QPointF(12.5, 3), QPointF(14.5, 9)}));
             trayBottom(p);
             p.drawLine(QPointF(5.5, 5.2), QPointF(10.5, 5.2));
             p.drawLine(QPointF(4.8, 7.2), QPointF(11.2, 7.2));
         }},
        {QStringLiteral("tray.and.arrow.down"),
         [](QPainter& p) {
             // The two shoulders stop at x 5 and 11, leaving the middle free for the arrow.
             p.drawPolyline(QPolygonF({QPointF(5, 5.5), QPointF(3, 5.5), QPointF(1.5, 9)}));
             p.drawPolyline(QPolygonF({QPointF(11, 5.5), QPointF(13, 5.5), QPointF(14.5, 9)}));
             trayBottom(p);
             p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
             p.drawPolyline(QPolygonF({QPointF(5.5, 5.5), QPointF(8, 8), QPointF(10.5, 5.5)}));
         }},
        {QStringLiteral("eye"),
         [](QPainter& p) {
             QPainterPath lid;
             lid.moveTo(1.5, 8);
             // A quadratic curve with level ends passes halfway between them and its control
             // point: (8 + 1.5) / 2 = 4.75 at the top. The lid thus spans 4.75 to 11.25 and leaves
             // room for an iris of radius 2.2.
             lid.quadTo(8, 1.5, 14.5, 8);
             lid.quadTo(8, 14.5, 1.5, 8);
             p.drawPath(lid);
             p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
         }},
        {QStringLiteral("doc.text.magnifyingglass"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(11, 6.5), QPointF(11, 4.5), QPointF(8, 1.5), QPointF(2.5, 1.5),
                                       QPointF(2.5, 14.5), QPointF(7, 14.5)}));
             p.drawPolyline(QPolygonF({QPointF(8, 1.5), QPointF(8, 4.5), QPointF(11, 4.5)}));
             p.drawLine(QPointF(4.5, 7), QPointF(7.5, 7));
             p.drawLine(QPointF(4.5, 9.5), QPointF(6.5, 9.5));
             p.drawEllipse(QPointF(10.5, 10.3), 2.6, 2.6);
             p.drawLine(QPointF(12.4, 12.2), QPointF(14.6, 14.4));
         }},
        {QStringLiteral("sparkle.magnifyingglass"),
         [](QPainter& p) {
             p.drawEllipse(QPointF(6.8, 6.8), 5, 5);
             p.drawLine(QPointF(10.4, 10.4), QPointF(14.4, 14.4));
             p.drawPath(sparkle(QPointF(6.8, 6.8), 2.4));
         }},
        {QStringLiteral("music.note"),
         [](QPainter& p) {
             p.drawLine(QPointF(8.5, 12), QPointF(8.5, 1.8));
             QPainterPath flag;
             flag.moveTo(8.5, 1.8);
             flag.cubicTo(9.5, 4.5, 13, 4.5, 12, 8.5);
             p.drawPath(flag);
             // With the brush set earlier, the open flag would be filled too. The head's right
             // edge, 6 + 2.5 = 8.5, is where the stem stands.
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(6, 12.3), 2.5, 2);
         }},
        {QStringLiteral("photo"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.8, 1.8);
             p.drawPolyline(QPolygonF({QPointF(1.5, 12), QPointF(6, 7.5), QPointF(9, 10.5), QPointF(10.8, 8.7),
                                       QPointF(14.5, 12.4)}));
             p.drawEllipse(QPointF(11, 5.8), 1.2, 1.2);
         }},
        {QStringLiteral("app"),
         [](QPainter& p) {
             // A window: rounded frame, title bar, and a block of content.
             p.drawRoundedRect(QRectF(2, 2.5, 12, 11), 2.4, 2.4);
             p.drawLine(QPointF(2, 5.5), QPointF(14, 5.5));
             p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
             p.drawLine(QPointF(5, 10.8), QPointF(9, 10.8));
         }},
        {QStringLiteral("app.dashed"),
         [](QPainter& p) {
             QPen pen = p.pen();
             // Dash lengths count in pen widths: at weight 1 a dash is 2.2 * 1.4 = 3.08 units and
             // a gap 1.6 * 1.4 = 2.24. Round caps would add half a width to each end of a dash and
             // shrink the gap from 1.6 widths to 0.6.
             pen.setCapStyle(Qt::FlatCap);
             pen.setDashPattern({2.2, 1.6});
             p.setPen(pen);
             p.drawRoundedRect(QRectF(2, 2, 12, 12), 3.2, 3.2);
         }},
        {QStringLiteral("arrow.up.forward.square"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 2, 12, 12), 2.6, 2.6);
             p.drawLine(QPointF(5.6, 10.4), QPointF(10.4, 5.6));
             p.drawPolyline(QPolygonF({QPointF(6.6, 5.6), QPointF(10.4, 5.6), QPointF(10.4, 9.4)}));
         }},
        {QStringLiteral("trash.slash"),
         [](QPainter& p) {
             trashCan(p);
             p.drawLine(QPointF(1.5, 1.5), QPointF(14.5, 14.5));
         }},
        {QStringLiteral("checkmark.seal"),
         [](QPainter& p) {
             // A rosette of sixteen points around the check.
             QPolygonF seal;
             for (int i = 0; i < 24; ++i) {
                 const qreal a = qDegreesToRadians(15.0 * i - 90);
                 // Even steps lie on the outer radius and odd ones on the inner, which gives
                 // twelve tips. The -90 puts the first tip at the top, as y grows downwards: i = 0
                 // gives (8, 1.2).
                 const qreal r = i % 2 == 0 ? 6.8 : 5.6;
                 seal << QPointF(8 + r * qCos(a), 8 + r * qSin(a));
             }
             p.drawPolygon(seal);
             p.drawPolyline(QPolygonF({QPointF(5.4, 8.2), QPointF(7.3, 10.1), QPointF(10.8, 6)}));
         }},
        {QStringLiteral("camera.viewfinder"),
         [](QPainter& p) {
             for (const QPointF& c : {QPointF(1.5, 1.5), QPointF(14.5, 1.5), QPointF(14.5, 14.5), QPointF(1.5, 14.5)}) {
                 // Both arms point to the inside of the box: the corner (14.5, 1.5) gets dx = -3.5
                 // and dy = 3.5, hence a line from (11, 1.5) over the corner to (14.5, 5).
                 const qreal dx = c.x() < 8 ? 3.5 : -3.5;
                 const qreal dy = c.y() < 8 ? 3.5 : -3.5;
                 p.drawPolyline(QPolygonF({QPointF(c.x() + dx, c.y()), c, QPointF(c.x(), c.y() + dy)}));
             }
             p.drawRoundedRect(QRectF(4, 5.5, 8, 6), 1.2, 1.2);
             p.drawEllipse(QPointF(8, 8.5), 1.6, 1.6);
             p.drawLine(QPointF(6.5, 4.6), QPointF(9.5, 4.6));
         }},
        {QStringLiteral("scope"),
         [](QPainter& p) {
             // A sight: ring, four ticks reaching in from outside, a centre dot.
             p.drawEllipse(QPointF(8, 8), 4.8, 4.8);
             // The ring's top lies at 8 - 4.8 = 3.2, so a tick from 1 to 4.8 crosses it and stops
             // short of the centre dot, as the other three do.
             p.drawLine(QPointF(8, 1), QPointF(8, 4.8));
             p.drawLine(QPointF(8, 11.2), QPointF(8, 15));
             p.drawLine(QPointF(1, 8), QPointF(4.8, 8));
             p.drawLine(QPointF(11.2, 8), QPointF(15, 8));
             p.drawEllipse(QPointF(8, 8), 1.1, 1.1);
         }},
        {QStringLiteral("chart.line.uptrend.xyaxis"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(2, 1.5), QPointF(2, 14), QPointF(14.5, 14)}));
             p.drawPolyline(QPolygonF({QPointF(4.5, 11), QPointF(7.5, 7.5), QPointF(9.8, 9.5), QPointF(14, 4)}));
         }},
        {QStringLiteral("plus"),
         [](QPainter& p) {
             p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
             p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
         }},
    };
    return table;
}

} // namespace

bool has(const QString& name)
{
    // Follows the same two steps as paint: the exact name, then the name without its last five
    // characters, the length of ".fill". So "folder.fill" is known through "folder", and
    // "xmark.circle.fill" by its own entry. Keep both in step, or icon would choose wrongly
    // between a drawing and a platform icon.
    return drawings().count(name) > 0
        || (name.endsWith(QLatin1String(".fill")) && drawings().count(name.chopped(5)) > 0);
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color, qreal weight)
{
    paintInBox(painter, rect, color, weight, [&](QPainter& p) {
        auto it = drawings().find(name);
        if (it == drawings().end() && name.endsWith(QLatin1String(".fill"))) {
            // A filled variant draws its outline filled.
            it = drawings().find(name.chopped(5));
            if (it != drawings().end()) {
                // Set before the drawing runs, so its closed shapes and paths come out filled;
                // polylines, plain lines and arcs stay strokes, as Qt does not fill them.
                p.setBrush(color);
            }
        }
        if (it != drawings().end()) {
            it->second(p);
        } else {
            // An unknown name still leaves a mark, a dot in the middle, instead of an empty space.
            p.setBrush(color);
            p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
        }
    });
}

void showOn(QLabel* label, const QString& name, const QColor& color, int size)
{
    // A label that earlier showed a symbol in a theme role has a callback under this key; left in
    // place, it could replace the fixed colour at the next theme switch.
    ThemeEnvironment::unfollow(label, "qv.symbol");
    label->setPixmap(icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
}

void showOn(QLabel* label, const QString& name, ThemeRole role, int size, qreal weight)
{
    label->setFixedSize(size, size);
    // The callback draws the symbol again from the theme it is given, since a pixmap keeps the
    // colour it was painted in. The role is a pointer to a member of Theme, so it names a colour
    // field rather than a fixed colour.
    ThemeEnvironment::follow(label, "qv.symbol", [label, name, role, size, weight](const Theme& theme) {
        label->setPixmap(icon(name, theme.*role, size, weight).pixmap(size, size));
    });
}

void iconOn(QAbstractButton* button, const QString& name, ThemeRole role, int size)
{
    // The button gets the whole icon instead of one pixmap, so Qt can pick the faded form when the
    // button is disabled.
    ThemeEnvironment::follow(button, "qv.symbol", [button, name, role, size](const Theme& theme) {
        button->setIcon(icon(name, theme.*role, size));
    });
}

void paintInBox(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight,
                const std::function<void(QPainter&)>& draw)
{
    // The drawing stays square and centred in any rect: 24 by 16 at the origin gives side 16, an
    // offset of (4, 0) and a scale of 1.
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0) {
        // An empty or negative rect draws nothing; a scale of 0 could not be inverted.
        return;
    }
    // The caller's transform, pen, brush and render hints come back at the end, so a drawing may
    // change pen and brush freely.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 16.0, side / 16.0);
    // The width is in box units and scales with the symbol: at weight 1 a side of 32 gives strokes
    // 1.4 * 32 / 16 = 2.8 wide.
    QPen pen(color, 1.4 * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.restore();
}

QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path = polyline(points);
    // Joins the last point to the first, so that corner is rounded like the others instead of
    // showing two line ends.
    path.closeSubpath();
    return path;
}

QIcon icon(const QString& name, const QColor& color, int size, qreal weight)
{
    if (!has(name)) {
        // The platform's icon theme is asked only for names without a drawing. Such an icon comes
        // back as it is, so colour, size and weight have no effect on it; if there is none either,
        // the dot from paint is used.
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull()) {
            return themed;
        }
    }
    QIcon result;
    // Qt's own disabled form only greys the pixmap, which leaves a grey
    // symbol unchanged; a faded one shows that the button does nothing now.
    for (const auto& [mode, opacity] : {std::pair{QIcon::Normal, 1.0}, std::pair{QIcon::Disabled, kDisabledOpacity}}) {
        for (const int scale : {1, 2}) {
            QPixmap pixmap(size * scale, size * scale);
            // At scale 2 a size of 16 makes a pixmap of 32 by 32 pixels, and the ratio lets the
            // painter go on in 16 logical units, so both scales use the same rect below.
            pixmap.setDevicePixelRatio(scale);
            // A new pixmap has undefined contents, so it is cleared before the symbol goes on top.
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setOpacity(opacity);
            paint(painter, name, QRectF(0, 0, size, size), color, weight);
            painter.end();
            result.addPixmap(pixmap, mode);
        }
    }
    return result;
}

} // namespace qv::Symbols
