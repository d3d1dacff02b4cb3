// The alerts and the results a person reads whole, taken from the screen of
// a virtual X server with a window manager at 1024×640, 1280×800 and
// 1440×900 (disabled in the normal run): deleting a comparison point of a
// folder with a long name, the export's existing file with a 200-character
// name, Cleanup Results after moving a 150-character name and a name holding
// a line feed, and the quit guard over a sheet.
//
//   QV_SHOTS='AlertShots.*' QV_SCREENSHOT_THEME=slate tests/screenshots-linux.sh /tmp/alerts

#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using qvtest::waitUntil;

namespace {

// The window as the screen shows it, with its sheets and alerts.
void shootAlertScreen(QWidget& window, const QString& name)
{
    QTest::qWait(300);
    qvtest::settleEvents();
    const QRect frame = window.frameGeometry();
    window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .save(qvtest::screenshotPath(name + ".png"));
}

// Runs open(), which shows an alert and may wait for it; shoots the screen
// while the alert is up, then answers it with its first button.
void shootNextAlertScreen(QWidget& window, const QString& name, const std::function<void()>& open)
{
    bool done = false;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(20, look);
            return;
        }
        shootAlertScreen(window, name);
        done = true;
        box->reject();
    };
    QTimer::singleShot(0, look);
    open();
    waitUntil([&] { return done; });
    qvtest::settleEvents();
}


} // namespace

TEST(AlertShots, DISABLED_AlertsAndResultsAtThreeSizes)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir().mkpath(home + "/.local/share/Trash/files"));
    const QString project = home + "/Progetti/" + QStringLiteral("archivio_clienti_").repeated(5) + "2026";
    ASSERT_TRUE(QDir().mkpath(project));
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    AppState& state = app.state();
    state.setThemeID(theme);
    ASSERT_TRUE(qvtest::settled(state));
    state.snapshots().capture(qvtest::folderScanOf(project));
    ASSERT_TRUE(waitUntil([&] { return state.snapshots().snapshots().size() == 1; }));

    const QList<QSize> sizes{{1024, 640}, {1280, 800}, {1440, 900}};
    auto tag = [&](QSize size) { return QStringLiteral("-%1x%2-%3").arg(size.width()).arg(size.height()).arg(theme); };
    int run = 0;
    for (const QSize size : sizes) {
        window->resize(size);
        qvtest::settleEvents();

        state.setTab(AppTab::snapshots);
        ASSERT_TRUE(waitUntil([&] { return qvtest::buttonWithText(*window, "Delete") != nullptr; }));
        shootNextAlertScreen(*window, "alert-delete-comparison-point" + tag(size),
                       [&] { qvtest::buttonWithText(*window, "Delete")->click(); });

        const QString exported = QStringLiteral("esportazione_completa_").repeated(9).left(196) + ".csv";
        std::unique_ptr<QMessageBox> exists(ScanExportSheet::existingFileAlert(exported, window));
        exists->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(exists.get()));
        shootAlertScreen(*window, "alert-export-file-exists" + tag(size));
        exists.reset();

        // A cleanup of a long name and a name with a line feed, then its results.
        const QString folder = home + QStringLiteral("/Documenti/run%1/").arg(++run);
        const QString longName = QStringLiteral("Relazione_trimestrale_").repeated(7).left(146) + ".pdf";
        const QString lineFeedName = QStringLiteral("nota\nseconda riga.txt");
        for (const QString& name : {longName, lineFeedName}) {
            ASSERT_TRUE(qvtest::writeFile(folder + name, QByteArray(1'500'000, 'x')));
            ASSERT_TRUE(state.cleanup().stage(CleanupItem::make(folder + name, name, 1'500'000,
                                                                CleanupItem::Kind::file, "Staged for a screenshot")));
        }
        ASSERT_TRUE(state.cleanupModel().moveToTrash(state.cleanup().items()));
        ASSERT_TRUE(waitUntil([&] { return !state.cleanup().isRunning() && state.cleanup().items().empty(); }));
        state.cleanupModel().presentLatestSession();
        QDialog* results = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            results = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return results && results->isVisible();
        }));
        shootAlertScreen(*window, "cleanup-results-long-names" + tag(size));
        results->reject();
        qvtest::settleEvents();

        // A staged item, a sheet open, and Ctrl+Q pressed in the sheet.
        ASSERT_TRUE(qvtest::writeFile(folder + "old.log", QByteArray(4096, 'o')));
        ASSERT_TRUE(state.cleanup().stage(
            CleanupItem::make(folder + "old.log", "old.log", 4096, CleanupItem::Kind::file, "Staged for a screenshot")));
        qvtest::writable(state).shell().setShowStorageExplanation(true);
        QDialog* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return sheet && sheet->isVisible();
        }));
        QTest::qWait(300);
        shootNextAlertScreen(*window, "quit-guard-over-sheet" + tag(size), [&] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Q,
                            Qt::ControlModifier);
        });
        sheet->reject();
        state.cleanup().clear();
        qvtest::settleEvents();
    }
}
