/*
 * Builds the application's objects and connects them. state() and updates() create theirs on first
 * call, and start() makes the windows, menus and tray watch once, so a later call just brings the
 * main window forward. A quit request travels through the main window's close and returns as
 * quitAccepted, while a theme change reaches the existing windows through applyTheme. Several
 * callbacks hold the model by reference and must not run after state_ is gone.
 */
#include "ui/shell/QuorvaneApp.hpp"

#include "core/diagnostics/CrashReporter.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/platform/ChooserFolders.hpp"
#include "core/state/AppState.hpp"
#include "core/state/AppUpdateController.hpp"
#include "core/state/FileActions.hpp"
#include "core/monitor/GuardianModel.hpp"
#include "ui/monitor/GuardianView.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/shell/GuardianWindow.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuickLookPreview.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/shell/TrayWatch.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace qv {

QuorvaneApp::QuorvaneApp() : quitGuard_(std::make_unique<QuitGuard>())
{
    // Before the model exists, so the model finds the carried-over values.
    RuntimePaths::preferenceMigration();
    if (UserDefaults().boolValue(QString::fromLatin1(CrashReporter::kDefaultsKey), false)) {
        CrashReporter::install();
    }
}

QuorvaneApp::~QuorvaneApp()
{
    FileActions::setPanel({});
    // setContextMenu() takes no ownership and the menu has no parent, so it is deleted by hand.
    delete trayMenu_;
    // Must go before the members, because the window was built on the quit guard and the model,
    // which are destroyed after this body. The settings and guardian windows are declared after
    // state_ and updates_, so reverse member order already removes them first. If start() never
    // ran, the pointer is null and delete does nothing.
    delete mainWindow_;
}

std::optional<QString> QuorvaneApp::chooseFolderToScan(QWidget* parent)
{
    QFileDialog panel(parent, QStringLiteral("Choose a folder or volume to map."),
                      ChooserFolders::start(ChooserFolders::Kind::scan));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Scan"));
    // Cancelling returns before remember(), so the stored folder stays as it was.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = panel.selectedFiles().constFirst();
    ChooserFolders::remember(ChooserFolders::Kind::scan, chosen);
    return chosen;
}

AppState& QuorvaneApp::state()
{
    if (!state_) {
        state_ = std::make_unique<AppState>();
        // mainWindow_ is read when the panel is asked for, not now: the model is created before
        // the window, and until then the parent is null.
        state_->services().chooseFolderPanel = [this] { return chooseFolderToScan(mainWindow_); };
        state_->setPasteboardWriter([](const QString& path) { DesktopActions::copyPath(path); });
        connect(&state_->shell(), &ShellState::themeIDChanged, this, &QuorvaneApp::applyTheme);
        // No work of the model may still run while the process exits.
        connect(qApp, &QCoreApplication::aboutToQuit, state_.get(), &AppState::shutDown);
    }
    return *state_;
}

AppUpdateController& QuorvaneApp::updates()
{
    if (!updates_) {
        updates_ = std::make_unique<AppUpdateController>();
    }
    return *updates_;
}

void QuorvaneApp::start()
{
    AppState& model = state();
    if (!mainWindow_) {
        mainWindow_ = new MainWindow(model, *quitGuard_);
        if (const QScreen* screen = mainWindow_->screen()) {
            mainWindow_->fitFirstSize(screen->availableGeometry());
        }
        settingsWindow_ = std::make_unique<SettingsWindow>();
        auto* settingsView = new SettingsView(model, updates());
        // The sheet opens without blocking, so its end is reported through finished, which calls
        // closed. With settingsView as the context, the connection goes away if the view is
        // destroyed first.
        settingsView->openScanHistory = [&model, settingsView](std::function<void()> closed) {
            auto* sheet = new ScanHistoryView(model, settingsView->window());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(sheet, &QDialog::finished, settingsView, [closed] { closed(); });
            sheet->open();
        };
        settingsWindow_->setContent(settingsView);
        guardianWindow_ = std::make_unique<GuardianWindow>();
        auto* guardian = new GuardianModel(guardianWindow_.get());
        guardianWindow_->setContent(new GuardianView(*guardian, &model.cleanup(), [this] {
            mainWindow_->show();
            mainWindow_->raise();
            mainWindow_->activateWindow();
        }));
        setUpTray();
        // Given as a function, so the panel is not built here. The cast selects the QuickLookPanel
        // base, one of the panel's two, and makes that the lambda's return type.
        FileActions::setPanel([] { return static_cast<QuickLookPanel*>(QuickLookPreview::shared()); });
        MenuCommands::Hooks hooks;
        hooks.updates = &updates();
        hooks.openSettings = [this] { openSettings(); };
        hooks.quit = [this] { requestQuit(); };
        // In the View menu whether or not a tray holds the icon: a tray can
        // come and go, and a menu entry is easier to find.
        hooks.showGuardian = [this] { showGuardian(); };
        menus_ = new MenuCommands(model, mainWindow_->menuBar(), mainWindow_, hooks);
        connect(mainWindow_, &MainWindow::appeared, this, &QuorvaneApp::firstAppearance);
        // Queued, so quit() runs from the event loop after the code that emitted the signal has
        // returned.
        connect(mainWindow_, &MainWindow::quitAccepted, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        // Called once all three windows exist, since applyTheme skips a missing one and
        // themeIDChanged reports later changes, not the initial theme.
        applyTheme();
        contrast_ = new DesktopContrast(this);
        // The window is the context object, so the handler is dropped with it and never reaches a
        // deleted root.
        connect(contrast_, &DesktopContrast::increasedContrastChanged, mainWindow_, [this](bool increased) {
            // The desktop has no reduce-transparency setting to follow.
            mainWindow_->root()->setAccessibility(increased, false);
        });
        // Started after connecting, so a change reported during start() already has its handler.
        contrast_->start();
    }
    mainWindow_->show();
    mainWindow_->raise();
}

void QuorvaneApp::firstAppearance()
{
    AppState& model = state();
    model.bootstrap();
    // Replaces the default that lets quitting pass. Both guards ask the same question, so work
    // that blocks quitting also blocks an update check. They are set before startIfNeeded(), so
    // the updater starts with its guard in place. A repeated appearance merely sets the same
    // callbacks again.
    quitGuard_->setCanTerminate([&model] { return model.canSafelyRestart(); });
    updates().setCheckGuard([&model] { return model.canSafelyRestart(); });
    updates().startIfNeeded();
}

void QuorvaneApp::requestQuit()
{
    // Closing the main window asks the guard, and quits when it allows.
    if (mainWindow_) {
        mainWindow_->close();
    } else {
        // Before start() there is no window to close, so nothing is asked.
        QCoreApplication::quit();
    }
}

void QuorvaneApp::openSettings()
{
    if (settingsWindow_) {
        settingsWindow_->present(mainWindow_);
    }
}

void QuorvaneApp::showGuardian()
{
    if (guardianWindow_) {
        const QRect icon = tray_ ? tray_->geometry() : QRect();
        // Anchors the window below the middle of the tray icon: an icon at (1000, 0) sized 24x24
        // gives the point (1011, 23). Without an icon, or where the platform reports no geometry
        // for it, the mouse position is used.
        guardianWindow_->toggleAt(icon.isValid() ? QPoint(icon.center().x(), icon.bottom()) : QCursor::pos());
    }
}

void QuorvaneApp::applyTheme()
{
    // The theme is looked up afresh on each call, and each window is checked, because the signal
    // is connected in state(), before any window is made.
    const Theme& theme = Themes::forID(state().shell().themeID());
    // Sheets and alerts are windows of their own, which take no palette from
    // the main window: the application's palette follows the theme instead.
    QApplication::setPalette(theme.palette());
    if (mainWindow_) {
        // The window's light or dark appearance follows the theme.
        mainWindow_->setPalette(theme.palette());
        ThemeEnvironment::setTheme(mainWindow_, theme);
        mainWindow_->root()->setSceneTheme(theme);
    }
    if (settingsWindow_) {
        settingsWindow_->setPalette(theme.palette());
        ThemeEnvironment::setTheme(settingsWindow_.get(), theme);
    }
    if (guardianWindow_) {
        ThemeEnvironment::setTheme(guardianWindow_.get(), theme);
    }
}

void QuorvaneApp::setUpTray()
{
    // A panel may come up after us (or restart): the icon is made when the
    // tray appears.
    auto* watch = new TrayWatch(this);
    connect(watch, &TrayWatch::appeared, this, &QuorvaneApp::makeTrayIcon);
    watch->start();
}

void QuorvaneApp::makeTrayIcon()
{
    // appeared may come again, for instance after a panel restart; the first icon is kept rather
    // than doubled.
    if (tray_) {
        return;
    }
    tray_ = new QSystemTrayIcon(Symbols::icon(QStringLiteral("internaldrive"), QColor(0x5B, 0x61, 0x70), 22), this);
    tray_->setToolTip(QStringLiteral("Quorvane"));
    trayMenu_ = new QMenu;
    trayMenu_->addAction(QStringLiteral("Open Guardian"), this, [this] { showGuardian(); });
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click. A request for the context menu has its own reason, so opening
        // the menu does not also toggle the window.
        if (reason == QSystemTrayIcon::Trigger) {
            showGuardian();
        }
    });
    tray_->show();
}

} // namespace qv
