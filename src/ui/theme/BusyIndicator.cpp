/*
 * Draws eight spokes around the centre and moves their fade one place on every 80 ms tick, a full
 * turn in 640 ms. Show and hide events start and stop the timer; the step survives hiding, so the
 * turn resumes where it stopped.
 */
#include "ui/theme/BusyIndicator.hpp"

#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace qv {

BusyIndicator::BusyIndicator(int side, QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setFixedSize(side, side);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 8;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent*) { timer_->start(); }
void BusyIndicator::hideEvent(QHideEvent*) { timer_->stop(); }

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal outer = width() / 2.0 - 1;
    const qreal inner = outer * 0.45;
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < 8; ++i) {
        QColor color = base;
        // Spoke step_ is faintest (0.15) and the one before it solid: at step 3, spoke 2 gives (2
        // - 3 + 8) % 8 = 7, so 1.0.
        color.setAlphaF(0.15 + 0.85 * (((i - step_ + 8) % 8) / 7.0));
        painter.setPen(QPen(color, qMax(1.5, width() / 9.0), Qt::SolidLine, Qt::RoundCap));
        const qreal a = qDegreesToRadians(45.0 * i - 90);
        painter.drawLine(QPointF(c.x() + inner * qCos(a), c.y() + inner * qSin(a)),
                         QPointF(c.x() + outer * qCos(a), c.y() + outer * qSin(a)));
    }
}

} // namespace qv
