// Every sidebar screen, the settings window and the sheets, at the three
// window sizes a Linux desktop gives (1024×640, 1280×800, 1440×900), after a
// scan of a small fixture home; saved into QV_SCREENSHOT_DIR for a person to
// look at (disabled in the normal run). Run under a virtual X server of at
// least 1440×900 with a window manager, as this does:
//
//   QV_SHOTS='ScreenSheet.*' tests/screenshots-linux.sh /tmp/sheet

#include "core/cleanup/CleanupQueue.hpp"
#include "core/comparison/SavedComparisons.hpp"
#include "core/evidence/StorageGoal.hpp"
#include "core/state/AppState.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/developer/ProjectStorageSheet.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/managed/ContainerStorageView.hpp"
#include "ui/settings/SupportReportSheet.hpp"
#include "ui/shell/FullDiskAccessSheet.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/ScanStorageDialog.hpp"
#include "ui/shell/SettingsWindow.hpp"

#include "support/AppFixture.hpp"
#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/ScreenGrab.hpp"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::shootScreen;
using qvtest::waitUntil;

namespace {

// Renders the widget itself with QWidget::grab, so the picture holds that widget and its children
// but no other window lying over it, and parts outside the screen or a scroll viewport are drawn
// too. The stages below use shootScreen instead where a sheet has to be seen together with its
// window.
void shoot(QWidget& widget, const QString& name)
{
    // qWait keeps the event loop turning, so pending layouts, repaints and timers get 300 ms to
    // run before the grab; a plain sleep would leave them undone.
    QTest::qWait(300);
    qvtest::settleEvents();
    widget.grab().toImage().save(qvtest::screenshotPath(name + ".png"));
}

// Looks once, without waiting, and takes the first visible dialog of whatever class. Callers
// therefore depend on the sheet being up as soon as the state call returns, and on every earlier
// dialog being closed, or the wrong one would be photographed under the new name. On null they
// skip the picture and the test goes on.
QDialog* openSheetDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The shown sheet of that class, once it is up; null when none came.
template <typename Sheet>
Sheet* shownSheet()
{
    // Stays null when the wait runs out, which is how callers learn that no sheet came. Polling
    // allows for sheets that appear only after a few turns of the event loop, and matching on the
    // class keeps another open dialog from being taken for this one. The pointer is borrowed; the
    // caller closes the sheet but does not delete it.
    Sheet* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* sheet = qobject_cast<Sheet*>(w); sheet && sheet->isVisible()) {
                found = sheet;
                return true;
            }
        }
        return false;
    });
    return found;
}

// A home with something for every screen: projects with their environments
// and build output, duplicate files, caches, and a long-named file.
void buildSheetsHome(const QString& home)
{
    qvtest::buildAppFixture(home + "/computer", home);
    // The same 700,000 bytes go to three paths, which gives the Duplicates screen one group of
    // three identical files.
    const QByteArray photo(700'000, 'p');
    for (const char* name : {"Pictures/beach.jpg", "Pictures/Backup/beach.jpg", "Downloads/beach (1).jpg"}) {
        qvtest::writeFile(home + "/" + name, photo);
    }
    // The scan stage finds this file by its "distro" prefix to select it for the inspector, so a
    // new name here needs the same change there.
    qvtest::allocatedFile(home + "/Downloads/distro-22.04-desktop-amd64-installer-image.iso", 40'000'000);
    // The node_modules folder here, rusty/target and .cache/pip are later staged by the ends of
    // their paths. Moving one of them changes the number of staged items that the test waits for.
    qvtest::allocatedFile(home + "/code/webapp/node_modules/left-pad/index.js", 3'000'000);
    qvtest::writeFile(home + "/code/webapp/package.json", "{}");
    qvtest::allocatedFile(home + "/code/tool/.venv/lib/python3.11/site-packages/big.so", 9'000'000);
    qvtest::writeFile(home + "/code/tool/.venv/pyvenv.cfg", "home = /usr/bin\n");
    qvtest::writeFile(home + "/code/tool/pyproject.toml", "[project]\nname='tool'\n");
    qvtest::allocatedFile(home + "/code/rusty/target/debug/rusty", 12'000'000);
    qvtest::writeFile(home + "/code/rusty/Cargo.toml", "[package]\nname='rusty'\n");
    qvtest::allocatedFile(home + "/.cache/pip/http/wheel.bin", 5'000'000);
    qvtest::writeFile(home + "/notes/tiny.txt", "fifteen bytes!\n");
    qvtest::git(home + "/code/webapp", {"init", "-q"});
    // A linked worktree, so the Projects & Worktrees sheet groups two checkouts.
    qvtest::git(home + "/code/webapp", {"add", "package.json"});
    // The commit has to exist before the next call, because git worktree add needs a commit to
    // check out. Only package.json was added, so node_modules stays untracked.
    qvtest::git(home + "/code/webapp", {"commit", "-q", "-m", "start"});
    // With no branch given, git makes one named after the last part of the path, webapp-fix. This
    // must run before the next line puts files in that folder, since git refuses a target that
    // exists and is not empty.
    qvtest::git(home + "/code/webapp", {"worktree", "add", "-q", "../webapp-fix"});
    qvtest::allocatedFile(home + "/code/webapp-fix/node_modules/left-pad/index.js", 2'000'000);
    qvtest::writeFile(home + "/code/tool/.gitignore", ".venv\n");
    qvtest::git(home + "/code/tool", {"init", "-q"});
}

} // namespace

// One app instance goes through all the stages, and their order matters: empty screens before the
// first scan, the comparison point before the cleanup, staging before the review, and the second
// scan after the cleanup. GoogleTest skips the DISABLED_ prefix unless disabled tests are asked
// for.
TEST(ScreenSheet, DISABLED_EveryScreenAtThreeSizes)
{
    // On Unix this follows the HOME variable, so HOME decides where the fixture files are written
    // and which folder is later scanned and cleaned.
    const QString home = QDir::homePath();
    buildSheetsHome(home);
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    AppState& state = app.state();
    state.setThemeID(theme);
    const QList<QSize> sizes{{1024, 640}, {1280, 800}, {1440, 900}};
    // Ends each file name with size and theme: 1024 by 640 with "paper" gives "-1024x640-paper",
    // so the first picture is first-run-1024x640-paper.png. Runs with different themes can then
    // share one folder without overwriting each other.
    auto tag = [&](QSize size) { return QStringLiteral("-%1x%2-%3").arg(size.width()).arg(size.height()).arg(theme); };

    // These two pictures show the app without scan data, so they have to be taken before
    // startScan.
    for (const QSize size : sizes) {
        window->resize(size);
        state.setTab(AppTab::home);
        shoot(*window, "first-run" + tag(size));
        state.setTab(AppTab::snapshots);
        shoot(*window, "comparisons-empty" + tag(size));
    }

    state.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    // Both halves are needed: before a result exists "not scanning" alone proves nothing, and a
    // result alone does not say that the scan has ended.
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isDiscoveringOpportunities(); }, 60000));
    if (auto goal = StorageGoal::start(state.cleanupModel().storageVolume(), StorageGoal::kInitialTarget, QDateTime::currentDateTimeUtc())) {
        state.cleanupModel().chooseStorageGoal(*goal);
    }
    // Taken before the cleanup and the added download, so that the comparison at the end has
    // differences to show.
    state.captureSnapshot();
    qvtest::settleEvents();

    for (const QSize size : sizes) {
        window->resize(size);
        for (const AppTab tab : AppTabs::all) {
            state.setTab(tab);
            if (tab == AppTab::scan) {
                qvtest::writable(state).navigation().setVisualization(Visualization::topSizes);
                const DiskNodePtr shown = state.displayedRoot();
                DiskNodePtr file;
                // The walk hands out const references while select takes a shared pointer, hence
                // shared_from_this and the const cast. The walk is not stopped at a match, so with
                // several matches the last one would be selected.
                shown->walk([&](const DiskNode& n) {
                    if (n.name.startsWith("distro")) {
                        file = std::const_pointer_cast<DiskNode>(n.shared_from_this());
                    }
                });
                if (file) {
                    state.select(file);
                }
                qvtest::writable(state).shell().setInspectorVisible(true);
            }
            if (tab == AppTab::duplicates) {
                state.findDuplicates();
                // Unlike the scan waits, this one is not asserted: after 60 seconds the picture is
                // taken with whatever the screen then shows.
                waitUntil([&] { return !state.analyses().isFindingDuplicates(); }, 60000);
            }
            if (tab == AppTab::apps) {
                waitUntil([&] { return !state.applications().isLoadingApps(); }, 60000);
            }
            shoot(*window, "tab-" + AppTabs::rawValue(tab) + tag(size));
            if (tab == AppTab::scan) {
                // The whole row of opportunity cards, also those scrolled out of view.
                if (auto* strip = window->findChild<ReviewOpportunitiesStrip*>()) {
                    if (auto* row = strip->findChild<QScrollArea*>()) {
                        shoot(*row->widget(), "opportunity-cards" + tag(size));
                    }
                }
            }
        }

        state.setTab(AppTab::home);
        qvtest::writable(state).shell().setShowStorageExplanation(true);
        if (QDialog* sheet = openSheetDialog()) {
            shootScreen(*window, "understanding-storage-window" + tag(size));
            shoot(*sheet, "understanding-storage" + tag(size));
            sheet->reject();
        }
        // The flag is put back whether or not a sheet was found, so the next window size starts
        // again from false and can raise it anew.
        qvtest::writable(state).shell().setShowStorageExplanation(false);
        qvtest::writable(state).shell().setShowRecommendationManager(true);
        if (QDialog* sheet = openSheetDialog()) {
            shootScreen(*window, "hidden-suggestions-window" + tag(size));
            sheet->reject();
        }
        qvtest::writable(state).shell().setShowRecommendationManager(false);
        // The other sheets the window opens from its flags.
        const struct {
            const char* name;
            ShellSheet sheet;
        } sheets[] = {
            {"snapshots", ShellSheet::snapshotInventory},
            {"scan-export", ShellSheet::scanExport},
            {"archive", ShellSheet::archive},
            {"simulator-storage", ShellSheet::simulatorStorage},
        };
        for (const auto& each : sheets) {
            state.showSheet(each.sheet);
            if (QDialog* sheet = openSheetDialog()) {
                shootScreen(*window, QString::fromUtf8(each.name) + "-window" + tag(size));
                sheet->reject();
            }
            state.closeSheet(each.sheet);
        }
    }

    // The sheets that need something staged or a second scan, with content:
    // an extra copy staged from the Duplicates screen, build output and a
    // cache beside it.
    state.setTab(AppTab::duplicates);
    qvtest::settleEvents();
    QPushButton* stageExtra = window->findChild<QPushButton*>(QStringLiteral("stageExtra"));
    ASSERT_NE(stageExtra, nullptr) << "the duplicates screen lists the copies";
    stageExtra->click();
    // Matching folders are collected first and staged afterwards, so nothing is staged while the
    // tree is being walked. The tails begin at "/code/webapp/", so the node_modules of webapp-fix
    // does not match.
    std::vector<DiskNodePtr> staged;
    state.session().scan()->root->walk([&](const DiskNode& n) {
        for (const char* tail : {"/code/webapp/node_modules", "/code/rusty/target", "/.cache/pip"}) {
            if (n.isDirectory && n.path.endsWith(QLatin1String(tail))) {
                staged.push_back(std::const_pointer_cast<DiskNode>(n.shared_from_this()));
            }
        }
    });
    for (const DiskNodePtr& node : staged) {
        state.cleanup().stage(*node, QStringLiteral("Rebuildable from the project's own files."));
    }
    // "Stage extra" measures the copy on the queue's pool before it stages.
    ASSERT_TRUE(waitUntil([&] { return state.cleanup().items().size() == 4u; }))
        << state.cleanup().items().size() << " staged; " << state.cleanup().lastError().value_or("").toStdString();

    for (const QSize size : sizes) {
        window->resize(size);
        state.setTab(AppTab::developer);
        qvtest::settleEvents();
        // The doubled ampersand is Qt's escape in button texts: the button shows a single one, but
        // its text property holds two, and the search has to use that form.
        if (QPushButton* open = qvtest::buttonWithText(*window, "Projects && Worktrees…")) {
            open->click();
        }
        if (auto* sheet = shownSheet<ProjectStorageSheet>()) {
            waitUntil([&] { return sheet->isLoaded(); }, 30000);
            sheet->expandAll();
            shootScreen(*window, "projects-worktrees-window" + tag(size));
            sheet->reject();
        } else {
            // ADD_FAILURE marks the test as failed but lets it run on, so one missing sheet does
            // not cost the remaining pictures.
            ADD_FAILURE() << "no Projects & Worktrees sheet";
        }
        // This button may be missing or hidden, and then the picture is left out without a
        // failure.
        if (QPushButton* open = qvtest::buttonWithText(*window, "Containers && Volumes…"); open && open->isVisible()) {
            open->click();
            if (auto* sheet = shownSheet<ContainerStorageView>()) {
                waitUntil([&] { return !sheet->isLoading(); }, 30000);
                shootScreen(*window, "containers-window" + tag(size));
                sheet->reject();
            }
        }

        // Saved scans, reached the way the app offers them: from the sheet
        // that says scan storage is short.
        state.setTab(AppTab::home);
        qvtest::writable(state).session().setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::budget));
        if (auto* storage = shownSheet<ScanStorageDialog>()) {
            shootScreen(*window, "scan-storage-window" + tag(size));
            // Emitting the dialog's signal from here stands in for the user's choice in it and
            // runs whatever the app has connected.
            emit storage->manageSavedScans();
            if (auto* sheet = shownSheet<ScanHistoryView>()) {
                waitUntil([&] { return sheet->sizesMeasured() && !sheet->busy(); }, 30000);
                shootScreen(*window, "saved-scans-window" + tag(size));
                sheet->reject();
            } else {
                ADD_FAILURE() << "no saved scans sheet";
            }
        } else {
            ADD_FAILURE() << "no scan storage sheet";
        }
        qvtest::settleEvents();

        qvtest::writable(state).shell().setNeedsFullDiskAccess(true);
        if (auto* sheet = shownSheet<FullDiskAccessSheet>()) {
            shootScreen(*window, "full-disk-access-window" + tag(size));
            sheet->reject();
        }
        qvtest::settleEvents();

        state.cleanup().openReview();
        if (auto* review = shownSheet<CleanupReview>()) {
            shootScreen(*window, "review-queue-window" + tag(size));
            review->moveButton()->click();
            if (waitUntil([&] { return review->confirmation() != nullptr; })) {
                shootScreen(*window, "review-confirm-window" + tag(size));
                // Closed rather than confirmed: the four items must still be staged for the next
                // size and for the real run further down.
                review->confirmation()->close();
            }
            review->reject();
        } else {
            ADD_FAILURE() << "no review sheet";
        }
        qvtest::settleEvents();
    }

    // The run itself: its results inside the review, then the results sheet
    // the Developer screen opens again later.
    state.cleanup().openReview();
    if (auto* review = shownSheet<CleanupReview>()) {
        review->moveButton()->click();
        // The button is null until the confirmation is up, and the next line dereferences it, so a
        // timeout has to end the test here.
        ASSERT_TRUE(waitUntil([&] { return review->confirmMoveButton() != nullptr; }));
        review->confirmMoveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return review->showsResults(); }, 60000));
        // The run uses up the staged items and so happens once; the window still has the last size
        // from the loop above, which is why that tag fits.
        shootScreen(*window, "review-results-window" + tag(sizes.back()));
        review->reject();
    }
    qvtest::settleEvents();
    for (const QSize size : sizes) {
        window->resize(size);
        state.setTab(AppTab::developer);
        qvtest::settleEvents();
        if (QPushButton* open = qvtest::buttonWithText(*window, "Cleanup Results…")) {
            open->click();
        }
        if (auto* sheet = shownSheet<CleanupSessionResultsSheet>()) {
            shootScreen(*window, "cleanup-results-window" + tag(size));
            sheet->reject();
        } else {
            ADD_FAILURE() << "no cleanup results sheet";
        }
        qvtest::settleEvents();
    }

    // The review opened again with nothing staged.
    state.cleanup().clear();
    for (const QSize size : sizes) {
        window->resize(size);
        state.cleanup().openReview();
        if (auto* review = shownSheet<CleanupReview>()) {
            shootScreen(*window, "review-empty-window" + tag(size));
            review->reject();
        } else {
            ADD_FAILURE() << "no review sheet";
        }
        qvtest::settleEvents();
    }

    // A later scan of the same home against the comparison point saved
    // after the first: what the cleanup moved, and a new download.
    qvtest::allocatedFile(home + "/Downloads/talk-recording.mkv", 25'000'000);
    // Until the new scan delivers, the first result may still be the current one. Waiting for a
    // different id keeps the test from going on with the old scan.
    const QUuid firstScan = state.session().scan()->id;
    state.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan() && state.session().scan()->id != firstScan && !state.session().isScanning(); }, 120000));
    state.setTab(AppTab::snapshots);
    qvtest::settleEvents();
    auto* comparisons = window->findChild<SavedComparisonsTab*>();
    ASSERT_NE(comparisons, nullptr);
    // The button is looked up afresh on each poll, and a null result simply means waiting longer.
    // The click below can then use its own lookup without a check.
    ASSERT_TRUE(waitUntil([&] {
        QPushButton* compare = qvtest::buttonWithText(*comparisons, "Compare with current scan");
        return !comparisons->model().preparingCurrent() && compare && compare->isEnabled();
    }, 30000));
    qvtest::buttonWithText(*comparisons, "Compare with current scan")->click();
    ASSERT_TRUE(waitUntil([&] { return comparisons->model().comparison().has_value(); }, 30000));
    for (const QSize size : sizes) {
        window->resize(size);
        shoot(*window, "comparison-dashboard" + tag(size));
        // Grabs the list's content widget, so cards below the visible part of the window are in
        // the picture as well.
        shoot(*comparisons->listContent(), "comparison-dashboard-card" + tag(size));
    }

    app.openSettings();
    if (SettingsWindow* settings = app.settingsWindow()) {
        // Settings are shot once at their own size, so the name carries only the theme, as in
        // settings-paper.png.
        shoot(*settings, "settings-" + theme);
        if (QPushButton* open = qvtest::buttonWithText(*settings, "Preview support report…")) {
            open->click();
            if (auto* sheet = shownSheet<SupportReportSheet>()) {
                shootScreen(*sheet, "support-report-" + theme);
                sheet->reject();
            }
        }
        if (QPushButton* open = qvtest::buttonWithText(*settings, "Manage saved scans…")) {
            open->click();
            if (auto* sheet = shownSheet<ScanHistoryView>()) {
                waitUntil([&] { return sheet->sizesMeasured() && !sheet->busy(); }, 30000);
                shootScreen(*sheet, "settings-saved-scans-" + theme);
                sheet->reject();
            }
        }
        settings->close();
    }
}
