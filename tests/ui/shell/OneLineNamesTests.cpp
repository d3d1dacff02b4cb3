// A home whose names hold a line feed: a report and its copy, and a folder.
// Every screen that shows one of them, built through the window's own code,
// draws it on one line with a mark where the line feed is; no tooltip, title
// or list row holds the line feed itself.

#include "core/search/SpotlightSearch.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartCanvas.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/duplicates/DuplicatesTab.hpp"
#include "ui/developer/ProjectStorageSheet.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/managed/SimulatorStorageView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"

#include "support/AppFixture.hpp"
#include "support/LinkedHome.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/OneLineNames.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The line feed sits in the middle of the name, so each half has its own text. The search step
// later queries `half.pdf`, which lies wholly after the line feed.
const QString kReport = QStringLiteral("first-half\nsecond-half.pdf");
const QString kFolder = QStringLiteral("upper-part\nlower-part");

// Handling one event often posts others, such as a layout request followed by a paint, so several
// rounds run instead of one. This does not wait for background work; steps that depend on it poll
// with `waitUntil`.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// The visible top-level window of that class, if any.
template <class Window>
Window* shownWindow()
{
    // The application also lists hidden top-level windows, hence the visibility check. The first
    // match wins, and null lets a caller poll until the window opens.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Window*>(w); found && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// An empty fault list would also fit a screen that never draws the name, so by default at least
// one appearance is required as well.
void expectOneLine(QWidget* window, const QString& name, bool mustShow = true)
{
    const OneLineName seen = oneLine(window, name);
    if (mustShow) {
        EXPECT_GE(seen.shown, 1) << "the name is not drawn";
    }
    EXPECT_TRUE(seen.faults.isEmpty()) << seen.faults.join('\n').toStdString();
}

} // namespace

// One scan and one window serve all the steps, and their order matters: finding duplicates allows
// the copy to be staged, the staged copy fills the review sheet, and trashing it produces the
// session that the results view shows.
TEST(OneLineNames, EveryScreenDrawsANameWithALineFeedOnOneLine)
{
    const QString home = QDir::homePath();
    const QByteArray report(240'000, 'r');
    ASSERT_TRUE(writeFile(home + "/Documents/" + kReport, report));
    // The same bytes under a second folder are what make the two reports duplicates of each other.
    ASSERT_TRUE(writeFile(home + "/Backup/" + kReport, report));
    ASSERT_TRUE(writeFile(home + "/Projects/" + kFolder + "/data.bin", QByteArray(90'000, 'd')));
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/old.txt", "old"));
    // Over a year untouched, so the Age Map lists the report.
    age(home + "/Documents/" + kReport, 500);
    age(home + "/Backup/" + kReport, 500);

    // The window is built from the model and the guard, so both are declared first; locals are
    // destroyed in reverse order, which takes the window down before them.
    AppState model(indexSearchServices());
    QuitGuard guard;
    MainWindow window(model, guard);
    window.resize(1280, 800);
    window.show();
    model.startScan(home);
    ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
        << model.session().scanError().value_or("").toStdString();
    ASSERT_TRUE(settled(model));
    const DiskNodePtr root = model.session().scan()->root;
    // Looks the folder up in the finished scan and navigates to it. An `ASSERT` in here leaves
    // only the lambda: a folder that cannot be opened is recorded as a failure, and the test body
    // then carries on.
    const auto openFolder = [&](const QString& path) {
        const DiskNodePtr folder = LoadedSubtree::find(root, path);
        ASSERT_TRUE(folder) << path.toStdString();
        model.navigate(folder, true);
        // The focus path is compared as well as the loading flag, because a clear flag alone could
        // still go with the folder that was open before.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return !model.navigation().isLoadingFolder() && model.navigation().focus()
                && model.navigation().focus()->path == path;
        }));
    };
    const QString documents = home + "/Documents";
    const QString reportPath = documents + "/" + kReport;

    // Explore: each chart of the folder that holds the report, the report
    // selected in the inspector.
    model.setTab(AppTab::scan);
    model.showInspector();
    openFolder(documents);
    for (const Visualization chart : Visualizations::all) {
        SCOPED_TRACE(Visualizations::rawValue(chart).toStdString());
        model.chooseChart(chart);
        settle();
        // Looked up under the current focus, so the selected node belongs to the folder being
        // charted.
        model.select(LoadedSubtree::find(model.navigation().focus(), reportPath));
        // Two appearances are awaited, one in the chart and one in the inspector; a single one
        // would not show that both had drawn the name.
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return oneLine(&window, kReport).shown >= 2;
        })) << "the chart and the inspector show the report";
        expectOneLine(&window, kReport);
        // The chart's own tooltip where the pointer rests on the report.
        auto* tab = qobject_cast<ExploreTab*>(window.root()->tabScreen());
        ASSERT_NE(tab, nullptr);
        // The sweep runs only for charts drawn on a canvas; for the others no canvas is found and
        // it is skipped.
        if (auto* canvas = tab->stage()->findChild<ChartCanvas*>()) {
            QStringList tips;
            // Points lie at 4, 12, 20 and so on in both directions, so a shape needs to span about
            // 8 pixels each way to be sure of being hit.
            for (int y = 4; y < canvas->height(); y += 8) {
                for (int x = 4; x < canvas->width(); x += 8) {
                    // `kReport` holds the raw line feed, so a tooltip that shows the mark in its
                    // place does not match and is not collected.
                    if (const QString tip = hoverToolTip(canvas, {x, y}); tip.contains(kReport)) {
                        tips << tip;
                    }
                }
            }
            // The streamed message is evaluated only when the check fails, so `first()` is reached
            // only with a list that has an entry.
            EXPECT_TRUE(tips.isEmpty()) << tips.first().toStdString();
        }
        if (auto* ranked = qobject_cast<TopSizesView*>(tab->stage()->chart())) {
            // The test puts nothing but the report into Documents, so a point near the top of the
            // rows is meant to land on the report's row.
            const QString tip = hoverToolTip(ranked->rows(), {40, 12});
            // The ranked rows are checked the other way round: U+23CE, the mark drawn for the line
            // feed, has to be present in the tooltip.
            EXPECT_TRUE(tip.contains(QChar(0x23CE))) << tip.toStdString();
        }
    }

    // The Explore header of a folder so named, each chart.
    SCOPED_TRACE("a folder so named");
    openFolder(home + "/Projects/" + kFolder);
    for (const Visualization chart : {Visualization::treemap, Visualization::folders, Visualization::topSizes}) {
        SCOPED_TRACE(Visualizations::rawValue(chart).toStdString());
        model.chooseChart(chart);
        settle();
        expectOneLine(&window, kFolder);
    }
    SCOPED_TRACE("the folder's parent");
    // From the parent, the folder's name appears as an entry of the ranking instead of as the open
    // folder.
    openFolder(home + "/Projects");
    model.chooseChart(Visualization::topSizes);
    settle();
    expectOneLine(&window, kFolder);

    // Search over the scan: the rows, their tooltips and the preview.
    SCOPED_TRACE("search");
    model.setTab(AppTab::search);
    model.search().setText(QStringLiteral("half.pdf"));
    model.search().runNow();
    ASSERT_TRUE(waitUntil([&] { return model.search().state() == SpotlightSearch::State::finished; }));
    settle();
    expectOneLine(&window, kReport);

    // Duplicates: the report and its copy, then the copy staged.
    SCOPED_TRACE("duplicates");
    model.setTab(AppTab::duplicates);
    settle();
    window.findChild<QPushButton*>("findDuplicates")->click();
    // The finding flag is also clear before a search begins, so the non-empty result is what
    // proves that one ran.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return !model.analyses().isFindingDuplicates() && !model.analyses().duplicates().empty();
    }, 30000));
    settle();
    expectOneLine(&window, kReport);
    QPushButton* stageExtra = window.findChild<QPushButton*>("stageExtra");
    ASSERT_NE(stageExtra, nullptr);
    stageExtra->click();
    // Staging may finish after the click returns, so the queue is polled; on a timeout the queue's
    // last error is printed.
    ASSERT_TRUE(waitUntil([&] { return !model.cleanup().items().empty(); }))
        << model.cleanup().lastError().value_or("").toStdString();
    settle();
    expectOneLine(&window, kReport);

    // Every screen over this scan: wherever a name shows, it shows on one line.
    for (const AppTab screen : AppTabs::all) {
        SCOPED_TRACE(AppTabs::rawValue(screen).toStdString());
        model.setTab(screen);
        settle();
        // Many screens have no reason to name either item, so only faults count here and an absent
        // name is accepted.
        for (const QString& name : {kReport, kFolder}) {
            const OneLineName seen = oneLine(&window, name);
            EXPECT_TRUE(seen.faults.isEmpty()) << seen.faults.join('\n').toStdString();
        }
    }

    // The review sheet: the name, the path and "Duplicate of …".
    SCOPED_TRACE("review sheet");
    model.cleanup().openReview();
    // The sheet is looked for among the visible top-level windows, and only once it is up is its
    // pointer fetched for the checks.
    ASSERT_TRUE(waitUntil([&] { return shownWindow<CleanupReview>() != nullptr; }));
    settle();
    CleanupReview* review = shownWindow<CleanupReview>();
    const OneLineName reviewed = oneLine(review, kReport);
    EXPECT_GE(reviewed.shown, 3) << "name, path and kept copy";
    EXPECT_TRUE(reviewed.faults.isEmpty()) << reviewed.faults.join('\n').toStdString();

    // The results of the run.
    SCOPED_TRACE("results");
    ASSERT_FALSE(model.cleanup().trashAll(model.cleanup().items()));
    ASSERT_TRUE(waitUntil([&] { return !model.cleanup().isRunning(); }, 30000));
    review->close();
    // The end of the run is not taken as proof that its session is listed. The list is awaited
    // separately, and `front()` below needs it to be non-empty.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return !model.cleanup().sessions().sessions().empty();
    }));
    CleanupSessionResultsView results(model.cleanupModel(), model.cleanup().sessions().sessions().front().id, false);
    results.resize(700, 600);
    results.show();
    settle();
    const OneLineName moved = oneLine(&results, kReport);
    EXPECT_GE(moved.shown, 2) << "name and path";
    EXPECT_TRUE(moved.faults.isEmpty()) << moved.faults.join('\n').toStdString();
}

// The tool sheets that name a folder of the scan: Simulator Storage names the
// scanned folder, Projects & Worktrees each checkout's repository.
TEST(OneLineNames, ToolSheetsDrawTheFoldersTheyNameOnOneLine)
{
    const QString home = QDir::homePath();
    const QString repository = home + "/Proyectos/" + kFolder;
    // `HEAD`, `refs` and `objects` are the minimum by which Git recognises a repository; no commit
    // is needed.
    ASSERT_TRUE(writeFile(repository + "/.git/HEAD", "ref: refs/heads/main\n"));
    ASSERT_TRUE(QDir().mkpath(repository + "/.git/refs/heads") && QDir().mkpath(repository + "/.git/objects"));
    ASSERT_TRUE(writeFile(repository + "/package.json", "{}"));
    ASSERT_TRUE(writeFile(repository + "/node_modules/left-pad/index.js", QByteArray(40'000, 'j')));
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/old.txt", "old"));

    // No main window is made here; each tool sheet is built directly and shown by itself.
    AppState model;
    model.startScan(home);
    ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
        << model.session().scanError().value_or("").toStdString();

    {
        SCOPED_TRACE("Projects & Worktrees");
        ProjectStorageSheet sheet(model, *model.session().scan());
        sheet.resize(900, 700);
        sheet.show();
        // The rows are expanded only after loading has finished, since before that there may be
        // none to open.
        ASSERT_TRUE(waitUntil([&] { return sheet.isLoaded(); }, 30000));
        sheet.expandAll();
        settle();
        expectOneLine(&sheet, kFolder);
    }
    {
        SCOPED_TRACE("Simulator Storage");
        // The supplied function returns an empty report, so the check depends on the folder's name
        // alone and not on simulators installed on the machine.
        SimulatorStorageView simulator(repository, nullptr,
                                       [](std::stop_token) { return SimulatorStorage::Report{}; });
        simulator.resize(900, 700);
        simulator.show();
        settle();
        expectOneLine(&simulator, kFolder);
    }
}
