#include "ui/shell/SettingsWindow.hpp"

#include "ui/theme/ThemeEnvironment.hpp"

#include "core/layout/WindowPlacement.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window), layout_(new QVBoxLayout(this))
{
    setWindowTitle(QStringLiteral("Quorvane Settings"));
    setFixedSize(kSize);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Esc closes it like any other settings window, wherever the focus is.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::setContent(QWidget* content)
{
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        layout_->addWidget(content_);
    }
}

void SettingsWindow::present(const QWidget* owner)
{
    if (!isVisible()) {
        place(owner);
    }
    show();
    raise();
    activateWindow();
}

void SettingsWindow::place(const QWidget* owner)
{
    QScreen* screen = owner ? owner->screen() : nullptr;
    if (placed_ || !screen) {
        screen = QGuiApplication::screenAt(frameGeometry().center());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The decoration is known once the window was shown; before that, room
    // is left for a title bar and a border.
    QMargins decoration(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                        frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (decoration.isNull()) {
        decoration = lastDecoration_;
    }
    if (decoration.isNull()) {
        const int border = 4;
        decoration = QMargins(border, border + style()->pixelMetric(QStyle::PM_TitleBarHeight), border, border);
    }
    const QRect frame = geometry().marginsAdded(decoration);
    // A hidden window's position may be taken for its frame's or for its
    // inside's, depending on the desktop: room for the decoration twice
    // keeps it on screen either way.
    const QRect area = screen->availableGeometry().adjusted(0, 0, -decoration.left() - decoration.right(),
                                                            -decoration.top() - decoration.bottom());
    const QRect target = !placed_ && owner ? WindowPlacement::over(frame.size(), owner->frameGeometry(), area)
                                           : WindowPlacement::inside(frame, area);
    setGeometry(target.marginsRemoved(decoration));
    placed_ = true;
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    const QMargins decoration(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                              frameGeometry().right() - geometry().right(),
                              frameGeometry().bottom() - geometry().bottom());
    if (!decoration.isNull()) {
        lastDecoration_ = decoration;
    }
    QWidget::hideEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
