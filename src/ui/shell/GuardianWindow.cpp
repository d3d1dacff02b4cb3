#include "ui/shell/GuardianWindow.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace qv {

GuardianWindow::GuardianWindow(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), layout_(new QVBoxLayout(this))
{
    setWindowTitle(QStringLiteral("Quorvane"));
    setAttribute(Qt::WA_TranslucentBackground);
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
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QPoint topLeft(anchor.x() - width() / 2, anchor.y());
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (topLeft.y() + height() > area.bottom()) {
            topLeft.setY(anchor.y() - height());
        }
        topLeft.setX(qBound(area.left(), topLeft.x(), area.right() - width()));
        topLeft.setY(qBound(area.top(), topLeft.y(), area.bottom() - height()));
    }
    move(topLeft);
    show();
    raise();
    activateWindow();
}

void GuardianWindow::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    Drawing::fillAndOutline(painter, QRectF(rect()), 12, theme.paper, theme.line);
}

} // namespace qv
