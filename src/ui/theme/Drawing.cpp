/*
 * Builds shapes and text lines for controls that paint themselves. Both painting helpers restore
 * the painter they were given, so the caller's pen, brush and hints survive, and both get their
 * shape from roundedRect.
 */
#include "ui/theme/Drawing.hpp"

#include <QPainter>
#include <QTextLayout>

namespace qv::Drawing {

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    // The outer limit keeps the radius from going negative: 999 on a 30 × 28 rectangle gives 14.
    const qreal r = qMax<qreal>(0, qMin(radius, qMin(rect.width(), rect.height()) / 2));
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
    } else {
        path.addRoundedRect(rect, r, r);
    }
    return path;
}

void fillAndOutline(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& outline,
                    qreal lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) {
        painter.fillPath(roundedRect(rect, radius), fill);
    }
    if (outline.alpha() > 0 && lineWidth > 0) {
        // A stroke is centred on its path, so moving the path in by half the width puts its outer
        // edge on the rectangle. The radius shrinks equally to keep the corners concentric: 8 with
        // a 1-point line becomes 7.5.
        const qreal inset = lineWidth / 2;
        const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(outline, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRect(inner, qMax<qreal>(0, radius - inset)));
    }
    painter.restore();
}

void focusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& accent, qreal lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = lineWidth / 2;
    painter.setPen(QPen(withOpacity(accent, 0.7), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, radius - inset)));
    painter.restore();
}

QColor withOpacity(QColor color, qreal opacity)
{
    // An alpha of 0.5 at opacity 0.5 gives 0.25.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QStringList wrappedLines(const QString& text, const QFont& font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line breaks, so it must be set before the line's start and
        // length are read.
        line.setLineWidth(std::max<qreal>(width, 1));
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(QLatin1Char(' '))) {
            part.chop(1);
        }
        lines << part;
    }
    layout.endLayout();
    return lines;
}

} // namespace qv::Drawing
