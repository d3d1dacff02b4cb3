/*
 * Draws the mark, a rounded tile with two stroked letters, designed on a 128-unit square.
 * geometry() fits that square into the offered size and paint() maps the glyph paths through the
 * result; paintEvent() merely passes the widget's size, so paint() serves other painters too.
 */
#include "ui/shell/QuorvaneMark.hpp"

#include "ui/theme/Drawing.hpp"

#include <QPainter>

namespace qv {

QuorvaneMark::QuorvaneMark(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

QColor QuorvaneMark::tileColor() { return QColor::fromRgb(0x0C1220); }
QColor QuorvaneMark::strokeColor() { return QColor::fromRgb(0xFF845E); }

QuorvaneMark::Geometry QuorvaneMark::geometry(const QSizeF& offered)
{
    // The shorter side sets the scale and the tile is centred. An offer of 200x100 gives a scale
    // of 0.78125, a 100x100 tile at (50, 0) and a stroke of about 7.
    const qreal s = qMin(offered.width(), offered.height()) / 128.0;
    const qreal side = 128.0 * s;
    Geometry g;
    g.scale = s;
    g.tile = QRectF((offered.width() - side) / 2, (offered.height() - side) / 2, side, side);
    g.cornerRadius = 30.0 * s;
    g.strokeWidth = 9.0 * s;
    return g;
}

QPainterPath QuorvaneMark::firstGlyph()
{
    // A "Q": a closed bowl (x 23…64, y 34…86) with its tail reaching the
    // box's lower right corner (64, 94).
    QPainterPath path;
    path.addEllipse(QRectF(23, 34, 41, 52));
    path.moveTo(49, 77);
    path.lineTo(64, 94);
    return path;
}

QPainterPath QuorvaneMark::secondGlyph()
{
    // A "V": one open stroke from the top left through the bottom point to
    // the top right of its box (x 68…113, y 35…92).
    QPainterPath path;
    path.moveTo(68, 35);
    path.lineTo(90.5, 92);
    path.lineTo(113, 35);
    return path;
}

void QuorvaneMark::paint(QPainter& painter, const QSizeF& offered)
{
    const Geometry g = geometry(offered);
    // An empty offer has nothing to draw.
    if (g.scale <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Drawing::roundedRect(g.tile, g.cornerRadius), tileColor());

    QTransform transform;
    transform.translate(g.tile.left(), g.tile.top());
    transform.scale(g.scale, g.scale);
    QPen first(strokeColor(), g.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    first.setMiterLimit(10);
    // The path is transformed, not the painter: the pen width is already scaled, and a scaled
    // painter would apply the factor twice.
    painter.strokePath(transform.map(firstGlyph()), first);
    QPen second(strokeColor(), g.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    second.setMiterLimit(10);
    painter.strokePath(transform.map(secondGlyph()), second);
    painter.restore();
}

void QuorvaneMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()));
}

} // namespace qv
