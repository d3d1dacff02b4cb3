#include "ui/shell/SettingsWindow.hpp"

#include "ui/shell/WindowDecoration.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "core/layout/WindowPlacement.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window), layout_(new QVBoxLayout(this))
{
    KeyboardFocus::install();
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
    // The decoration is known once the window was shown; before that, room
    // is left for a title bar and a border.
    QMargins around = decoration(this);
    if (around.isNull()) {
        around = lastDecoration_;
    }
    if (around.isNull()) {
        around = estimatedDecoration(this);
    }
    const QRect frame = geometry().marginsAdded(around);
    // Where it was left, while that still lies mostly over the owner; over
    // the owner again once the owner moved away from it.
    const bool overOwner = owner && (!placed_ || !WindowPlacement::mostlyOver(frame, owner->frameGeometry()));
    QScreen* screen = overOwner ? owner->screen() : QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // A hidden window's position may be taken for its frame's or for its
    // inside's, depending on the desktop: room for the decoration twice
    // keeps it on screen either way.
    const QRect area = screen->availableGeometry().adjusted(0, 0, -around.left() - around.right(),
                                                            -around.top() - around.bottom());
    const QRect target = overOwner ? WindowPlacement::over(frame.size(), owner->frameGeometry(), area)
                                   : WindowPlacement::inside(frame, area);
    setGeometry(target.marginsRemoved(around));
    placed_ = true;
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    if (const QMargins around = decoration(this); !around.isNull()) {
        lastDecoration_ = around;
    }
    QWidget::hideEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
