/*
 * Paints a ring gauge from the stored fraction, colour and caption. The setters only store a value
 * and schedule a repaint; the size is fixed at construction, and both fonts scale from it. Meters
 * turns the raw fraction into the arc and the percentage, so nothing here limits it.
 */
#include "ui/theme/DonutMeter.hpp"

#include "ui/theme/Meters.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>
#include <QtMath>

namespace qv {

DonutMeter::DonutMeter(double fraction, const QColor& ringColor, qreal size, const QString& caption, QWidget* parent)
    : QWidget(parent), fraction_(fraction), ringColor_(ringColor), size_(size), caption_(caption)
{
    // Half a stroke lies outside the circle on each side, so the side grows by one whole stroke,
    // rounded up: a size of 100 gives 109.
    const int side = qCeil(size + kStroke);
    setFixedSize(side, side);
}

void DonutMeter::setFraction(double fraction)
{
    fraction_ = fraction;
    update();
}

void DonutMeter::setRingColor(const QColor& color)
{
    ringColor_ = color;
    update();
}

void DonutMeter::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

QString DonutMeter::percentText() const { return Meters::percentText(fraction_); }

QFont DonutMeter::percentFont() const { return Fonts::system(0.19 * size_, QFont::Bold); }

QFont DonutMeter::captionFont() const
{
    QFont f = Fonts::system(0.1 * size_, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

void DonutMeter::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);

    painter.setPen(QPen(theme.line, kStroke, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(square);

    // Qt angles run counter-clockwise from three o'clock in 1/16 degrees:
    // start at the top (90°) and sweep clockwise (negative span).
    const int span = -qRound(Meters::displayedArc(fraction_) * 360.0 * 16.0);
    painter.setPen(QPen(ringColor_, kStroke, Qt::SolidLine, Qt::RoundCap));
    // A displayed arc of 0.25 gives a span of -1440; the round caps reach half a stroke past each
    // end.
    painter.drawArc(square, 90 * 16, span);

    const QFont pf = percentFont();
    const QFont cf = captionFont();
    const QFontMetricsF pm(pf);
    const QFontMetricsF cm(cf);
    const qreal total = pm.height() + cm.height();
    // The two lines are centred as one block, so the percentage sits above the middle.
    const qreal top = square.center().y() - total / 2;
    painter.setFont(pf);
    painter.setPen(theme.ink);
    painter.drawText(QRectF(square.left(), top, square.width(), pm.height()), Qt::AlignCenter, percentText());
    painter.setFont(cf);
    painter.setPen(theme.faintText);
    // The caption's box is a stroke wider on each side than the square, which leaves its centre
    // unchanged.
    painter.drawText(QRectF(square.left() - kStroke, top + pm.height(), square.width() + 2 * kStroke, cm.height()),
                     Qt::AlignCenter, caption_);
}

} // namespace qv
