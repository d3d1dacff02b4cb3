#pragma once
// The application entry: runs the one-time start-up work, owns the model and
// the three windows (main, settings, guardian with its tray icon) for the
// life of the process, and wires the quit guard.
//
// Two-step start: construct (preference migration, and the crash reporter
// when the user asked for crash reports; nothing is shown and no model exists
// yet), then start(), which creates the model, the update controller and the
// windows, starts following the desktop's contrast preference and shows the
// main window. Each appearance of the main window lists
// the volumes again and binds the quit guard and the update-check guard to
// the model's live answer, and starts the updater the first time; until the
// first appearance quitting is allowed without a prompt and update checks are
// refused. Nothing else starts by itself: no scan, no update check, and no
// timer but the watch for a tray that was not there at start.

#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/theme/DesktopContrast.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QSystemTrayIcon;
class QMenu;

namespace qv {

class AppState;
class AppUpdateController;
class GuardianWindow;
class QuitGuard;
class SettingsWindow;

class QuorvaneApp : public QObject {
    Q_OBJECT
public:
    QuorvaneApp();
    ~QuorvaneApp() override;

    // Creates the model and windows on first use and shows the main window.
    void start();
    // Closes the main window, which asks the quit guard; the application
    // quits when it allows.
    void requestQuit();

    AppState& state();
    AppUpdateController& updates();
    QuitGuard& quitGuard() const { return *quitGuard_; }
    MainWindow* mainWindow() const { return mainWindow_; }
    SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
    GuardianWindow* guardianWindow() const { return guardianWindow_.get(); }
    MenuCommands* menus() const { return menus_; }
    // The desktop's contrast preference, applied to the main window's content.
    DesktopContrast* desktopContrast() const { return contrast_; }
    void openSettings();
    void showGuardian();

    // The panel of "Scan a Folder…": a folder only, opened where the last
    // folder chosen in it lies (else home), which it then remembers.
    static std::optional<QString> chooseFolderToScan(QWidget* parent);

private:
    void firstAppearance();
    void applyTheme();
    void setUpTray();
    void makeTrayIcon();

    std::unique_ptr<QuitGuard> quitGuard_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<AppUpdateController> updates_;
    QPointer<MainWindow> mainWindow_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<GuardianWindow> guardianWindow_;
    QPointer<MenuCommands> menus_;
    QPointer<DesktopContrast> contrast_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
};

} // namespace qv
