#include "ui/shell/GuardianWindow.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "core/layout/WindowPlacement.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

namespace qv {

GuardianWindow::GuardianWindow(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), layout_(new QVBoxLayout(this))
{
    KeyboardFocus::install();
    setWindowTitle(QStringLiteral("Quorvane"));
    // Wayland always composites, so the rounded corners can be see-through.
    // An X server without a compositor shows see-through pixels black: there
    // the corners are cut off with a shape instead.
    roundedByShape_ = QGuiApplication::platformName() != QLatin1String("wayland");
    setAttribute(Qt::WA_TranslucentBackground, !roundedByShape_);
    layout_->setContentsMargins(0, 0, 0, 0);
    resize(360, 420);
}

void GuardianWindow::setContent(QWidget* content)
{
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        layout_->addWidget(content_);
        adjustSize();
    }
}

void GuardianWindow::toggleAt(const QPoint& anchor)
{
    if (isVisible()) {
        hide();
        return;
    }
    anchor_ = anchor;
    // At the size its content asks for now; a refresh that brings more
    // blocks grows it, and resizeEvent places it again.
    adjustSize();
    place();
    // Not activated: the popup's grab gives it the keys, and asking X to
    // focus an unmanaged popup made the application inactive a moment later,
    // which closes every popup.
    show();
    raise();
}

void GuardianWindow::place()
{
    QScreen* screen = QGuiApplication::screenAt(anchor_);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    move(WindowPlacement::fromAnchor(size(), anchor_, screen ? screen->availableGeometry() : QRect()).topLeft());
}

void GuardianWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) {
        // Grown (or shrunk) by a refresh: wholly on the screen again.
        place();
    }
    if (roundedByShape_) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
}

void GuardianWindow::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    Drawing::fillAndOutline(painter, QRectF(rect()), kRadius, theme.paper, theme.line);
}

} // namespace qv
