// Screenshots of the Applications and Duplicates screens and of the two
// saved-scan sheets, at 1440×900 and 1024×640, into QV_SCREENSHOT_DIR. Run
// under a virtual X server with --gtest_also_run_disabled_tests: with
// QV_FIXTURE_ROOT the inventory reads that fixture computer, else this one.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/state/AppState.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

void save(QWidget& widget, const QString& name)
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", qvtest::sandboxRoot() + "/screenshots");
    QDir().mkpath(dir);
    widget.grab().toImage().save(dir + "/" + name + ".png");
}

} // namespace

TEST(AppsScreenshot, DISABLED_ApplicationsDuplicatesAndSavedScanSheets)
{
    const QString fixture = qEnvironmentVariable("QV_FIXTURE_ROOT");
    const QString tag = fixture.isEmpty() ? QStringLiteral("machine") : QStringLiteral("fixture");
    const QString realHome = qEnvironmentVariable("QV_REAL_HOME", QDir::homePath());
    AppState model;
    model.services().appInventory = [fixture, realHome](const QString&) {
        if (!fixture.isEmpty()) {
            return AppInventory::discover(AppSources::underRoot(fixture, fixture + "/home/me"));
        }
        return AppInventory::discover(realHome);
    };
    model.services().orphanSearch = [fixture, realHome](const std::vector<InstalledApp>& installed, const QString&, qint64 size,
                                             int days) {
        return OrphanFinder::scan(installed, fixture.isEmpty() ? realHome : fixture + "/home/me", size, days);
    };
    QuitGuard guard;
    MainWindow window(model, guard);
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();

    const QString scanned = qEnvironmentVariable("QV_SCAN_FOLDER", fixture.isEmpty() ? "/usr/share/doc" : fixture);
    model.startScan(scanned, false, true, false);
    ASSERT_TRUE(waitUntil([&] { return model.scan().has_value() && !model.isScanning(); }, 120000));

    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        const QString suffix = QStringLiteral("-%1x%2-").arg(size.width()).arg(size.height()) + tag;
        window.resize(size);
        model.setTab(AppTab::apps);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoadingApps() && !model.isFindingOrphans(); }, 120000));
        save(window, "applications" + suffix);
        model.setTab(AppTab::duplicates);
        model.findDuplicates();
        ASSERT_TRUE(waitUntil([&] { return !model.isFindingDuplicates(); }, 120000));
        save(window, "duplicates" + suffix);
    }
    ScanExportSheet exportSheet(model, *model.scan(), &window);
    exportSheet.show();
    save(exportSheet, "export-sheet-" + tag);
    ScanHistoryView manager(model, &window);
    manager.show();
    waitUntil([&] { return manager.sizesMeasured(); });
    save(manager, "saved-scans-" + tag);
}
