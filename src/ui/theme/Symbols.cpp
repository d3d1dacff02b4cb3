#include "ui/theme/Symbols.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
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
    p.drawPoint(QPointF(12, 8.5));
    p.drawLine(QPointF(3.5, 8.5), QPointF(8, 8.5));
    if (external) {
        p.drawLine(QPointF(4, 3), QPointF(12, 3));
    }
}

const std::map<QString, Drawing>& drawings()
{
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
             shield.cubicTo(14, 9.5, 11.5, 13, 8, 14.8);
             shield.cubicTo(4.5, 13, 2, 9.5, 2, 3.4);
             shield.closeSubpath();
             p.drawPath(shield);
             p.drawRect(QRectF(5.8, 7.5, 4.4, 3.5));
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
             p.drawArc(QRectF(2, 2, 12, 12), 60 * 16, 300 * 16);
             p.drawPolyline(QPolygonF({QPointF(10, 1.8), QPointF(11.2, 3.1), QPointF(9.6, 4.6)}));
         }},
        {QStringLiteral("trash"),
         [](QPainter& p) {
             p.drawLine(QPointF(2, 4), QPointF(14, 4));
             p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 2), QPointF(10, 2), QPointF(10, 4)}));
             p.drawPolyline(QPolygonF({QPointF(3.5, 4), QPointF(4.5, 14), QPointF(11.5, 14), QPointF(12.5, 4)}));
         }},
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
             p.drawPolyline(QPolygonF({QPointF(2, 10.5), QPointF(2, 2), QPointF(10.5, 2)}));
         }},
        {QStringLiteral("doc"),
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5),
                                      QPointF(3.5, 14.5)}));
             p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
         }},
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
                p.setBrush(color);
            }
        }
        if (it != drawings().end()) {
            it->second(p);
        } else {
            p.setBrush(color);
            p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
        }
    });
}

void showOn(QLabel* label, const QString& name, const QColor& color, int size)
{
    label->setPixmap(icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
}

void paintInBox(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight,
                const std::function<void(QPainter&)>& draw)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 16.0, side / 16.0);
    QPen pen(color, 1.4 * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.restore();
}

QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    for (const QPointF& point : points) {
        if (path.elementCount() == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    if (!has(name)) {
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull()) {
            return themed;
        }
    }
    QIcon result;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, name, QRectF(0, 0, size, size), color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace qv::Symbols
