#include "ui/shell/SettingsWindow.hpp"

#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>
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

void SettingsWindow::present()
{
    show();
    raise();
    activateWindow();
}

void SettingsWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
