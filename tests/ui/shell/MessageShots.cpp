// Screenshots of the messages that say what happened, taken from the screen
// itself (window frames included) with the main window maximised: a refused
// staging naming an item whose name holds a line feed, an item a staged
// folder already holds, a rescan of a folder that is gone, a web page, an
// item and a folder no browser or file manager opened (the last over
// Settings), the update answer over Settings, and a duplicate group whose
// kept copy was deleted. Disabled in the ordinary run; run at the three
// sizes, in a theme named by QV_SCREENSHOT_THEME (paper by default):
//
//   QV_SCREENSHOT_THEME=slate tests/screenshots-three-sizes.sh 'MessageShots.*' OUTDIR DISPLAY

#include "core/diagnostics/CrashReporter.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/SettingsWindow.hpp"

#include "support/FixtureTools.hpp"
#include "support/ScreenGrab.hpp"
#include "support/SilentDesktop.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qvtest;

namespace messageshots {

QString home() { return QDir::homePath(); }

QMessageBox* shownAlert()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Does what shows an alert, shoots the screen while it is up, and closes it.
void shootAlert(const QString& name, const std::function<void()>& open)
{
    open();
    ASSERT_TRUE(waitUntil([] { return shownAlert() != nullptr; }, 20000)) << name.toStdString();
    shootWholeScreen(name);
    shownAlert()->reject();
    settleEvents();
}

DiskNodePtr child(const DiskNodePtr& folder, const QString& name)
{
    for (const DiskNodePtr& node : folder ? folder->children : std::vector<DiskNodePtr>{}) {
        if (node->name == name) {
            return node;
        }
    }
    return nullptr;
}

} // namespace messageshots

TEST(MessageShots, DISABLED_MessagesThatSayWhatHappened)
{
    using namespace messageshots;
    QDir().mkpath(home() + "/.local/share/Trash/files");
    ASSERT_TRUE(writeFile(home() + "/.ssh/alter\nschluessel", "key"));
    ASSERT_TRUE(writeFile(home() + "/Werk/build/out.o", QByteArray(8192, 'o')));
    const QByteArray report(150'000, 'r');
    ASSERT_TRUE(writeFile(home() + "/Dokumente/Quartalsbericht 2025.pdf", report));
    ASSERT_TRUE(writeFile(home() + "/Downloads/Quartalsbericht 2025.pdf", report));
    ASSERT_TRUE(writeFile(CrashReporter::logDirectory() + "/crash-1767225600.log", "Quorvane crash report"));
    const SilentDesktop desktop;

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    AppState& state = app.state();
    state.setThemeID(qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper"));
    window->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    state.startScan(home(), {.acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan() && !state.session().isScanning(); }, 60000));
    const DiskNodePtr root = state.session().scan()->root;

    shootAlert("alert-staging-refused-line-feed", [&] {
        state.select(child(child(root, ".ssh"), "alter\nschluessel"));
        app.menus()->action("stage")->trigger();
    });
    state.select(child(root, "Werk"));
    app.menus()->action("stage")->trigger();
    ASSERT_TRUE(waitUntil([&] { return state.cleanup().items().size() == 1; }));
    shootAlert("alert-already-in-review-queue", [&] {
        state.select(child(child(root, "Werk"), "build"));
        app.menus()->action("stage")->trigger();
    });
    shootAlert("alert-item-not-shown", [&] {
        state.select(child(child(root, "Dokumente"), "Quartalsbericht 2025.pdf"));
        app.menus()->action("reveal")->trigger();
    });
    shootAlert("alert-web-page-not-opened", [&] { app.menus()->action("support")->trigger(); });

    state.setTab(AppTab::duplicates);
    ASSERT_TRUE(waitUntil([&] { return shownButton(*window, "findDuplicates") != nullptr; }));
    shownButton(*window, "findDuplicates")->click();
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isFindingDuplicates() && !state.analyses().duplicates().empty(); }, 30000));
    ASSERT_TRUE(QFile::remove(home() + "/Dokumente/Quartalsbericht 2025.pdf"));
    state.setTab(AppTab::home);
    settleEvents();
    state.setTab(AppTab::duplicates);
    QTest::qWait(500);
    shootWholeScreen("duplicates-kept-copy-missing");

    shootAlert("alert-scan-failed-folder-gone", [&] { state.startScan(home() + "/Projekte/alt"); });

    // Nothing staged, so an update check may run.
    state.cleanup().clear();
    app.openSettings();
    SettingsWindow* settings = app.settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    shootAlert("alert-folder-not-opened-over-settings",
               [&] { shownButton(*settings, "Show crash logs")->click(); });
    shootAlert("alert-update-answer-over-settings",
               [&] { shownButton(*settings, QString::fromUtf8("Check for Updates\u2026"))->click(); });
}
