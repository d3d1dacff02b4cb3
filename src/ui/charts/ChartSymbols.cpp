/*
 * Draws small named symbols with QPainter from a table of drawings keyed by name, and passes other
 * names on to the shared Symbols set. Both has and paint look in the table first, so a name known
 * to both sets gets the drawing given here; icon calls paint on a fresh pixmap. A drawing works in
 * 16-unit coordinates, which Symbols::paintInBox receives together with the target rectangle.
 * Strokes use the pen the painter already holds, and the colour handed to a drawing serves its
 * solid parts.
 */
#include "ui/charts/ChartSymbols.hpp"

#include "ui/theme/Symbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <functional>
#include <map>

namespace qv::ChartSymbols {

namespace {

// Drawings in a 16 × 16 box; `fill` is the symbol colour for solid parts.
using Drawing = std::function<void(QPainter&, const QColor& fill)>;

// An outline through the points, filled with `fill` when one is given.
void outline(QPainter& p, std::initializer_list<QPointF> points, const QColor* fill)
{
    const QPainterPath path = Symbols::closedPath(points);
    // The fill goes down before the stroke, so the outline stays whole on top of it. A null
    // pointer leaves just the stroke.
    if (fill) {
        p.fillPath(path, *fill);
    }
    p.drawPath(path);
}

void folderShape(QPainter& p, const QColor* fill)
{
    outline(p,
            {QPointF(1.5, 4), QPointF(6, 4), QPointF(7.5, 5.5), QPointF(14.5, 5.5), QPointF(14.5, 13.5),
             QPointF(1.5, 13.5)},
            fill);
}

void docShape(QPainter& p, const QColor* fill)
{
    outline(p, {QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5), QPointF(3.5, 14.5)},
            fill);
}

const std::map<QString, Drawing>& drawings()
{
    // Built on the first call and constant from then on, so the iterator that paint takes from it
    // stays valid while the drawing runs.
    static const std::map<QString, Drawing> table{
        {QStringLiteral("square.grid.3x3.fill"),
         [](QPainter& p, const QColor& c) {
             for (int y = 0; y < 3; ++y) {
                 for (int x = 0; x < 3; ++x) {
                     // Squares of 3.6 start every 4.6 units, which leaves gaps of 1: they begin at
                     // 1.5, 6.1 and 10.7, and the last ends at 14.3.
                     p.fillRect(QRectF(1.5 + x * 4.6, 1.5 + y * 4.6, 3.6, 3.6), c);
                 }
             }
         }},
        {QStringLiteral("circle.circle"),
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.drawEllipse(QPointF(8, 8), 3.2, 3.2);
         }},
        {QStringLiteral("flame"),
         [](QPainter& p, const QColor&) {
             QPainterPath path;
             // One run of curves from the tip down the right side to the base, up the left side,
             // into a notch at (7, 7.5) and back to the tip, so the outline meets without closing
             // the path.
             path.moveTo(8, 1.5);
             path.cubicTo(9, 5, 13, 6.5, 13, 10);
             path.cubicTo(13, 13, 10.5, 14.5, 8, 14.5);
             path.cubicTo(5.5, 14.5, 3, 13, 3, 10);
             path.cubicTo(3, 7.5, 5, 6.5, 5.5, 4.5);
             path.cubicTo(6.5, 6, 6.5, 7, 7, 7.5);
             path.cubicTo(7.5, 5.5, 8, 4, 8, 1.5);
             p.drawPath(path);
         }},
        {QStringLiteral("circle.hexagongrid.fill"),
         [](QPainter& p, const QColor& c) {
             p.setBrush(c);
             p.drawEllipse(QPointF(5, 5.5), 2.6, 2.6);
             p.drawEllipse(QPointF(11, 5.5), 2.6, 2.6);
             p.drawEllipse(QPointF(8, 11), 2.6, 2.6);
             // The brush is taken off again, as an outline drawn later with this painter would
             // otherwise be filled too.
             p.setBrush(Qt::NoBrush);
         }},
        {QStringLiteral("point.3.connected.trianglepath.dotted"),
         [](QPainter& p, const QColor& c) {
             // The lines come first, so that the solid dots cover their ends.
             p.drawLine(QPointF(3, 12.5), QPointF(8, 3.5));
             p.drawLine(QPointF(8, 3.5), QPointF(13, 12.5));
             p.drawLine(QPointF(3, 12.5), QPointF(13, 12.5));
             p.setBrush(c);
             for (QPointF at : {QPointF(3, 12.5), QPointF(8, 3.5), QPointF(13, 12.5)}) {
                 p.drawEllipse(at, 1.9, 1.9);
             }
             p.setBrush(Qt::NoBrush);
         }},
        {QStringLiteral("chart.bar.xaxis"),
         [](QPainter& p, const QColor& c) {
             p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
             // The three bars share a bottom edge at 13 (8 + 5, 3 + 10, 6 + 7), 1.5 above the axis
             // line.
             p.fillRect(QRectF(2.5, 8, 3, 5), c);
             p.fillRect(QRectF(6.5, 3, 3, 10), c);
             p.fillRect(QRectF(10.5, 6, 3, 7), c);
         }},
        {QStringLiteral("calendar"),
         [](QPainter& p, const QColor& c) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 2, 2);
             p.drawLine(QPointF(1.5, 6), QPointF(14.5, 6));
             for (int y = 0; y < 2; ++y) {
                 for (int x = 0; x < 3; ++x) {
                     p.fillRect(QRectF(4 + x * 3, 8 + y * 3, 1.6, 1.6), c);
                 }
             }
         }},
        {QStringLiteral("square.stack.3d.up"),
         [](QPainter& p, const QColor&) {
             // Only the top sheet is a whole rhombus; the two under it show their front edges,
             // each 3.5 units lower.
             p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 4.5), QPointF(8, 7.5), QPointF(1.5, 4.5)}));
             p.drawPolyline(QPolygonF({QPointF(1.5, 8), QPointF(8, 11), QPointF(14.5, 8)}));
             p.drawPolyline(QPolygonF({QPointF(1.5, 11.5), QPointF(8, 14.5), QPointF(14.5, 11.5)}));
         }},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"),
         [](QPainter& p, const QColor&) {
             p.drawLine(QPointF(2, 2), QPointF(14, 14));
             p.drawPolyline(QPolygonF({QPointF(2, 7), QPointF(2, 2), QPointF(7, 2)}));
             p.drawPolyline(QPolygonF({QPointF(9, 14), QPointF(14, 14), QPointF(14, 9)}));
         }},
        {QStringLiteral("square.on.square"),
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(5, 5, 9.5, 9.5), 1.5, 1.5);
             // The back square is left open where the front one covers it: its ends stop at 3, two
             // units short of the front square's edge at 5.
             p.drawPolyline(QPolygonF({QPointF(3, 11), QPointF(1.5, 11), QPointF(1.5, 1.5), QPointF(11, 1.5),
                                       QPointF(11, 3)}));
         }},
        {QStringLiteral("doc"), [](QPainter& p, const QColor&) { docShape(p, nullptr); }},
        {QStringLiteral("chevron.down"),
         [](QPainter& p, const QColor&) { p.drawPolyline(QPolygonF({QPointF(2.5, 5.5), QPointF(8, 11), QPointF(13.5, 5.5)})); }},
        {QStringLiteral("doc.fill"), [](QPainter& p, const QColor& c) { docShape(p, &c); }},
        {QStringLiteral("folder.fill"), [](QPainter& p, const QColor& c) { folderShape(p, &c); }},
    };
    return table;
}

} // namespace

bool has(const QString& name)
{
    return drawings().count(name) > 0 || Symbols::has(name);
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color, qreal weight)
{
    auto it = drawings().find(name);
    if (it == drawings().end()) {
        Symbols::paint(painter, name, rect, color, weight);
        return;
    }
    Symbols::paintInBox(painter, rect, color, weight, [&](QPainter& p) { it->second(p, color); });
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    // Twice the pixels at a device pixel ratio of 2: a size of 16 gives a 32 × 32 pixmap that is
    // still addressed as 16 × 16, so the rectangle passed to paint is in logical units.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), color);
    // The painter lets go of the pixmap before the icon takes a copy of it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace qv::ChartSymbols
