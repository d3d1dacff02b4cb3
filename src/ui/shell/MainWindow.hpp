#pragma once
// The main window: "Quorvane", 1280 × 800 at first (less on a screen without
// room for it), never smaller than 1024 × 640 unless the screen leaves less
// room than that, holding the RootView. Closing it is a quit request: it asks
// the quit guard first and stays open when the guard refuses.

#include <QMainWindow>

namespace qv {

class AppState;
class QuitGuard;
class RootView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppState& state, QuitGuard& guard, QWidget* parent = nullptr);

    RootView* root() const { return root_; }
    // Shrinks the first size to what the free area holds, title bar and
    // border included, never below the minimum; on a screen smaller than
    // the minimum and its decoration, the minimum shrinks to the free area
    // too: a small screen shows the whole window.
    void fitFirstSize(const QRect& available);

    static constexpr QSize kDefaultSize{1280, 800};
    static constexpr QSize kMinimumSize{1024, 640};

signals:
    // Every time the window appears (the start-up sequence runs on it).
    void appeared();
    // The guard allowed closing: the application should quit.
    void quitAccepted();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QuitGuard& guard_;
    RootView* root_;
    bool visibleOnce_ = false;
};

} // namespace qv
