// Screenshots of the alerts and of the controls that must stay within reach,
// taken from the screen itself (window frames included) with the main
// window maximised: the "Could not stage item" alert a few seconds after it
// opened, the guardian opened from a tray at the bottom of the screen after
// its refresh, Settings reopened after the main window moved, the
// guided-action sheet with an error, and Ranked Items of a 720-picture
// folder with the inspector open. Disabled in the ordinary run; run them on
// a virtual X server with a window manager at each screen size, in a theme
// named by QV_SCREENSHOT_THEME (paper by default):
//
//   Xvfb :25 -screen 0 1024x640x24 & DISPLAY=:25 openbox &
//   DISPLAY=:25 QT_QPA_PLATFORM=xcb QV_SCREENSHOT_THEME=slate QV_SCREENSHOT_DIR=out
//     build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='WithinReachShots.*'
//   (one command line)

#include "core/managed/GuidedActionCatalog.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/shell/GuardianWindow.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/SettingsWindow.hpp"

#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/ScreenGrab.hpp"
#include "support/ShownApp.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

TEST(WithinReachShots, DISABLED_StagingAlertThreeSecondsLater)
{
    ShownApp a(screenshotTheme(), std::nullopt);
    a.app.state().cleanup().setLastError(QStringLiteral(
        "Old build output: This item no longer exists or cannot be read, so it cannot be added to the Review Queue."));
    settleScreen(3000);
    shootWholeScreen("alert-could-not-stage-item");
}

TEST(WithinReachShots, DISABLED_GuardianFromATrayAtTheBottom)
{
    ShownApp a(screenshotTheme(), std::nullopt);
    const QRect area = a.window->screen()->availableGeometry();
    GuardianWindow* guardian = a.app.guardianWindow();
    guardian->toggleAt(QPoint(area.right() - 120, area.bottom()));
    settleScreen(2000);
    ASSERT_TRUE(guardian->isVisible());
    shootWholeScreen("guardian-bottom-tray");
    guardian->hide();
}

TEST(WithinReachShots, DISABLED_SettingsAfterTheMainWindowMoved)
{
    ShownApp a(screenshotTheme(), std::nullopt);
    a.window->setWindowState(Qt::WindowNoState);
    const QRect area = a.window->screen()->availableGeometry();
    a.window->setMinimumSize(0, 0);
    a.window->resize(area.width() * 2 / 3, area.height() * 2 / 3);
    a.window->move(area.topLeft());
    settleScreen();
    a.app.openSettings();
    settleScreen();
    a.app.settingsWindow()->close();
    a.window->move(area.right() - a.window->frameGeometry().width(), area.bottom() - a.window->frameGeometry().height());
    settleScreen();
    a.app.openSettings();
    shootWholeScreen("settings-after-main-window-moved");
    a.app.settingsWindow()->close();
}

TEST(WithinReachShots, DISABLED_GuidedSheetWithAnError)
{
    ShownApp a(screenshotTheme(), std::nullopt);
    QTemporaryDir dir;
    const QString tool = writeScript(dir.filePath("brew"),
                                     "case \"$*\" in *dry-run*) printf 'Would remove: %s\\n' ~/Library/Caches/a.tgz "
                                     "~/Library/Caches/b.tgz ;; *) for i in 1 2 3 4 5 6; do echo \"Error: could not "
                                     "remove cache entry $i: permission denied\" >&2; done; exit 1 ;; esac");
    GuidedActionSpec spec = GuidedActionCatalog({QString(), {}}).homebrewCleanup();
    spec.trustedPaths = {tool};
    auto* sheet = new GuidedActionSheet(a.app.state(), spec, a.window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    QSignalSpy finished(sheet, &GuidedActionSheet::runFinished);
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        if (b->text().startsWith("Preview")) {
            b->click();
        }
    }
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        if (b->text() == "Run Guided Action") {
            b->click();
        }
    }
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    shootWholeScreen("guided-sheet-error");
    sheet->close();
}

TEST(WithinReachShots, DISABLED_RankedItemsOfA720ItemFolder)
{
    const QString home = QDir::homePath();
    writeFile(home + "/.local/share/Trash/files/alt.jpg", QByteArray(20'000, 'o'));
    writeFile(home + "/.local/share/Trash/info/alt.jpg.trashinfo",
              "[Trash Info]\nPath=" + QFile::encodeName(home) + "/Bilder/alt.jpg\nDeletionDate=2026-01-01T10:00:00\n");
    writeFile(home + "/Dokumente/brief.odt", QByteArray(30'000, 'd'));
    const QString folder = home + "/Bilder/Urlaub";
    for (int i = 1; i <= 720; ++i) {
        writeFile(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                  QByteArray(4096 + (i * 7919) % 40'000, 'x'));
    }
    ShownApp a(screenshotTheme(), std::nullopt);
    AppState& model = a.app.state();
    model.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000));
    model.setTab(AppTab::scan);
    writable(model).navigation().setVisualization(Visualization::topSizes);
    writable(model).shell().setInspectorVisible(true);
    const DiskNodePtr urlaub = LoadedSubtree::find(model.session().scan()->root, folder);
    ASSERT_TRUE(urlaub);
    model.navigate(urlaub, true);
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().hasMoreChildren(); }));
    shootWholeScreen("ranked-items-720");
}
