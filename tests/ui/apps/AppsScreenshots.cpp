// Screenshots of the Applications screen (list, app detail, guided uninstall,
// uninstall review, leftovers review) and the Duplicates screen, and of the
// two saved-scan sheets, at 1440×900 and 1024×640, into QV_SCREENSHOT_DIR.
// Run under a virtual X server with --gtest_also_run_disabled_tests: with
// QV_APPS_FIXTURE=1 the inventory reads a fixture computer built here (with
// duplicate files to find), else this computer's applications.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"
#include "ui/apps/ApplicationsTab.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/AppFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>

using namespace qv;
using qvtest::waitUntil;

namespace {

// Draws the widget itself through grab, so a window covered by another still comes out whole. The
// name gets ".png" added, and a picture of the same name from an earlier run is replaced.
void save(QWidget& widget, const QString& name)
{
    // Handling one batch of events can queue the next (a resize leads to a layout, a layout to a
    // repaint), so one pass could catch the widget half laid out.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", qvtest::sandboxRoot() + "/screenshots");
    QDir().mkpath(dir);
    widget.grab().toImage().save(dir + "/" + name + ".png");
}

// Three copies of one file, a hard link to one of them, and a file of the
// same size with other bytes, for the duplicate search.
void addDuplicates(const QString& home)
{
    // Equal bytes under two file names in three folders, so a search that compared names would
    // miss one copy.
    const QByteArray photo(700'000, 'p');
    for (const char* name : {"Pictures/beach.jpg", "Pictures/Backup/beach.jpg", "Downloads/beach (1).jpg"}) {
        qvtest::writeFile(home + "/" + name, photo);
    }
    ::link(QFile::encodeName(home + "/Pictures/beach.jpg").constData(),
           QFile::encodeName(home + "/Pictures/beach-link.jpg").constData());
    // As long as the photos, so only a look at the bytes tells it apart.
    qvtest::writeFile(home + "/Pictures/other.jpg", QByteArray(700'000, 'o'));
    // A second group of two, larger than the first, so the screen has more than one group to show.
    const QByteArray report(2'500'000, 'r');
    qvtest::writeFile(home + "/Documents/report.pdf", report);
    qvtest::writeFile(home + "/Downloads/report.pdf", report);
}

// The screen on show (the window may keep an earlier one hidden).
ApplicationsTab* applicationsTab(QWidget& window)
{
    // isVisible is false for a widget whose parent is hidden, so a tab on a hidden page is passed
    // over. The result is null when another screen is on show, hence the caller's assertion after
    // setTab.
    for (ApplicationsTab* tab : window.findChildren<ApplicationsTab*>()) {
        if (tab->isVisible()) {
            return tab;
        }
    }
    return nullptr;
}

} // namespace

// Takes the pictures in the order the state builds up: the Duplicates screen before any scan, then
// one scan, then the screens at both sizes, then the two sheets that need the finished scan.
// Missing material, such as no package-managed app, leaves out a picture instead of failing.
TEST(AppsScreenshot, DISABLED_ApplicationsDuplicatesAndSavedScanSheets)
{
    const bool useFixture = qEnvironmentVariableIntValue("QV_APPS_FIXTURE") == 1;
    // Ends each picture's name, so a fixture run and a machine run can share one folder.
    const QString tag = useFixture ? QStringLiteral("fixture") : QStringLiteral("machine");
    // Inside the test's home folder, where the cleanup policy lets leftovers be staged.
    QTemporaryDir fixtureDir(QDir::homePath() + "/computer-XXXXXX");
    const QString fixture = fixtureDir.path();
    const QString fixtureHome = fixture + "/home/me";
    if (useFixture) {
        qvtest::buildAppFixture(fixture, fixtureHome);
        addDuplicates(fixtureHome);
    }
    const QString realHome = qEnvironmentVariable("QV_REAL_HOME", QDir::homePath());
    AppState model;
    // Both searches are replaced before the window exists, so no screen can start one with the
    // default services. The lambdas copy the paths and ignore the home folder they are passed.
    model.services().appInventory = [=](const QString&) {
        if (useFixture) {
            return AppInventory::discover(AppSources::underRoot(fixture, fixtureHome));
        }
        return AppInventory::discover(realHome);
    };
    // Reads the same home as the inventory above; otherwise leftovers would be matched against
    // another computer's applications.
    model.services().orphanSearch = [=](const std::vector<InstalledApp>& installed, const QString&, qint64 size, int days) {
        return OrphanFinder::scan(installed, useFixture ? fixtureHome : realHome, size, days);
    };
    // Declared before the window that refers to it, so it is destroyed after it.
    QuitGuard guard;
    MainWindow window(model, guard);
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();

    window.resize(1024, 640);
    model.setTab(AppTab::duplicates);
    save(window, "duplicates-scan-first-" + tag);

    const QString scanned = qEnvironmentVariable("QV_SCAN_FOLDER", useFixture ? fixtureHome : "/usr/share/doc");
    model.startScan(scanned, {.acceptStorageWarning = true});
    // An assertion, because the export sheet below dereferences this scan.
    ASSERT_TRUE(waitUntil([&] { return model.session().scan().has_value() && !model.session().isScanning(); }, 120000));

    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        // For the larger size in a fixture run this gives "-1440x900-fixture", so the first
        // picture is "applications-1440x900-fixture.png".
        const QString suffix = QStringLiteral("-%1x%2-").arg(size.width()).arg(size.height()) + tag;
        window.resize(size);
        model.setTab(AppTab::apps);
        // The leftovers are searched for apart from the application list, so both must have ended
        // before the pictures are taken.
        ASSERT_TRUE(waitUntil([&] { return !model.applications().isLoadingApps() && !model.applications().isFindingOrphans(); }, 120000));
        ApplicationsTab* tab = applicationsTab(window);
        ASSERT_TRUE(tab);
        tab->setShowingOrphans(false);
        save(window, "applications" + suffix);

        // The detail of a package-managed app, and its guided uninstall.
        for (const InstalledApp& app : model.applications().apps()) {
            // The owner is optional and is tested first. Only the first match is shown; the break
            // below ends the search.
            if (app.owner && app.owner->runsAsGuidedAction()) {
                qvtest::writable(model).applications().setSelectedApp(app);
                save(window, "app-detail-managed" + suffix);
                if (auto* manager = tab->findChild<QPushButton*>("packageManager")) {
                    manager->click();
                    if (auto* sheet = tab->findChild<GuidedActionSheet*>("guidedUninstall")) {
                        save(*sheet, "guided-uninstall" + suffix);
                        sheet->close();
                    }
                }
                break;
            }
        }
        // An app with leftovers: its detail, then the uninstall review.
        for (const InstalledApp& app : model.applications().apps()) {
            if (!app.leftovers.empty()) {
                qvtest::writable(model).applications().setSelectedApp(app);
                save(window, "app-detail" + suffix);
                model.uninstall(app);
                // The review can appear before its items are staged, so this waits for the view
                // and for either an item or an error. The result is not checked: after five
                // seconds the run goes on with what there is.
                waitUntil([&] {
                    return window.findChild<CleanupReview*>() != nullptr &&
                           (!model.cleanup().items().empty() || model.cleanup().lastError());
                }, 5000);
                if (model.cleanup().lastError()) {
                    std::fprintf(stderr, "staging: %s\n", qPrintable(*model.cleanup().lastError()));
                }
                if (auto* review = window.findChild<CleanupReview*>()) {
                    save(*review, "uninstall-review" + suffix);
                    review->close();
                }
                // Empties the queue for the next size; items left from this one would satisfy the
                // wait above at once.
                model.cleanup().clear();
                break;
            }
        }
        tab->setShowingOrphans(true);
        save(window, "leftovers-review" + suffix);
        tab->setShowingOrphans(false);

        model.setTab(AppTab::duplicates);
        model.findDuplicates();
        ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates(); }, 120000));
        save(window, "duplicates" + suffix);
    }
    // The sheets are taken once, after the loop, so their names carry the tag but no size.
    ScanExportSheet exportSheet(model, *model.session().scan(), &window);
    exportSheet.show();
    save(exportSheet, "export-sheet-" + tag);
    ScanHistoryView manager(model, &window);
    manager.show();
    // Without measured sizes the list would be pictured unfinished.
    waitUntil([&] { return manager.sizesMeasured(); });
    save(manager, "saved-scans-" + tag);
}
