#include "ui/shell/MainWindow.hpp"

#include "core/layout/WindowPlacement.hpp"

#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/WindowDecoration.hpp"
#include "ui/theme/KeyboardFocus.hpp"

#include <QApplication>
#include <QCloseEvent>

namespace qv {

MainWindow::MainWindow(AppState& state, QuitGuard& guard, QWidget* parent)
    : QMainWindow(parent), guard_(guard), root_(new RootView(state, this))
{
    KeyboardFocus::install();
    setWindowTitle(QStringLiteral("Quorvane"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    setCentralWidget(root_);
}

void MainWindow::fitFirstSize(const QRect& available)
{
    // The decoration is unknown before the first show.
    const QSize room = available.marginsRemoved(estimatedDecoration(this)).size();
    setMinimumSize(WindowPlacement::minimumWithin(kMinimumSize, room));
    resize(WindowPlacement::firstSize(kDefaultSize, minimumSize(), room));
}

bool MainWindow::event(QEvent* event)
{
    // Sent when a modal sheet or alert starts and stops blocking the window.
    if (event->type() == QEvent::WindowBlocked) {
        root_->setCoveredBySheet(true);
    } else if (event->type() == QEvent::WindowUnblocked) {
        root_->setCoveredBySheet(false);
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows (un-minimising) are not a new appearance.
    if (!event->spontaneous() || !visibleOnce_) {
        visibleOnce_ = true;
        emit appeared();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Over the sheet or alert that is up, if any, so a refusal shows on top.
    QWidget* over = QApplication::activeModalWidget();
    if (guard_.shouldTerminate(over ? over : this)) {
        event->accept();
        emit quitAccepted();
    } else {
        event->ignore();
    }
}

} // namespace qv
