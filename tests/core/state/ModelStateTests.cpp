// Construction, tabs, chart memory, theme and the work-in-progress answer.

#include "ModelFixture.hpp"
#include "support/ModelTestAccess.hpp"

#include <QSignalSpy>

using namespace qv;
using namespace qvtest;

using ModelState = ModelTest;

TEST_F(ModelState, StartsIdleWithItsInitialChoices)
{
    AppState model;
    EXPECT_EQ(model.shell().tab(), AppTab::home);
    EXPECT_EQ(model.navigation().visualization(), Visualization::topSizes);
    EXPECT_EQ(model.navigation().groupMode(), GroupMode::byFolder);
    EXPECT_EQ(model.navigation().renderDepth(), 7);
    EXPECT_TRUE(model.shell().inspectorVisible());
    EXPECT_EQ(model.shell().themeID(), "paper");
    EXPECT_FALSE(model.session().isScanning());
    EXPECT_FALSE(model.session().isCheckingScanStorage());
    EXPECT_FALSE(model.monitor().isSampling());
    EXPECT_TRUE(model.session().volumes().empty()) << "construction must not enumerate volumes";
    EXPECT_EQ(model.viewportKey(), "none||topSizes|byFolder");
    EXPECT_TRUE(model.canSafelyRestart());
}

TEST_F(ModelState, ThemeIsReadFromAndWrittenToTheDefaults)
{
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {{nullptr, "paper"}, {"ocean", "ocean"}, {"no-such-theme", "no-such-theme"}};
    for (const auto& c : cases) {
        UserDefaults defaults;
        if (c.stored) {
            defaults.setValue("themeID", QString(c.stored));
        } else {
            defaults.remove("themeID");
        }
        defaults.sync();
        AppState model;
        EXPECT_EQ(model.shell().themeID(), c.expected) << (c.stored ? c.stored : "(none)");
    }
    {
        AppState model;
        model.setThemeID("forest");
    }
    EXPECT_EQ(UserDefaults().value("themeID").toString(), "forest");
}

TEST_F(ModelState, TabSwitchesStartAndStopTheMonitorOnTheStorageVolume)
{
    AppState model;
    VolumeInfo external{"ext", "Stick", "/media/stick", 100, 50, false, true};
    VolumeInfo internal{"int", "Disk", "/srv/disk", 1000, 500, true};
    model.refreshVolumes([&] { return std::vector<VolumeInfo>{external, internal}; });
    model.monitor().setVolumePath("/elsewhere");

    QSignalSpy tabSpy(&model.shell(), &ShellState::tabChanged);
    model.setTab(AppTab::home);
    EXPECT_EQ(tabSpy.count(), 0) << "setting the current tab does nothing";

    model.setTab(AppTab::monitor);
    EXPECT_TRUE(model.monitor().isSampling());
    EXPECT_EQ(model.monitor().volumePath(), "/srv/disk");

    model.setTab(AppTab::apps);
    EXPECT_FALSE(model.monitor().isSampling()) << "leaving the Monitor screen stops sampling";
}

TEST_F(ModelState, MonitorFallsBackToRootWithoutAStorageVolume)
{
    AppState model;
    model.monitor().setVolumePath("/elsewhere");
    model.setTab(AppTab::monitor);
    EXPECT_EQ(model.monitor().volumePath(), "/");
}

TEST_F(ModelState, ShowSearchAlwaysRaisesTheFocusRequest)
{
    AppState model;
    model.showSearch();
    model.showSearch();
    EXPECT_EQ(model.shell().tab(), AppTab::search);
    EXPECT_EQ(model.shell().searchFocusRequest(), 2);
}

TEST_F(ModelState, ViewportMemoryIsBoundedAndIgnoresStaleKeys)
{
    std::vector<DiskNodePtr> folders;
    for (int i = 0; i < 201; ++i) {
        folders.push_back(folder(QString("/data/d%1").arg(i), {file(QString("/data/d%1/f").arg(i), 1)}));
    }
    AppState model;
    model.apply(resultFor(folder("/data", folders)), false); // no index: no reads
    model.rememberViewport("stale|key|treemap|byFolder", {1, 1});
    EXPECT_TRUE(model.navigation().viewportPositions().isEmpty()) << "a key that is no longer shown is not stored";

    for (int i = 0; i < AppState::kViewportMemoryLimit; ++i) {
        model.navigate(folders[size_t(i)], true);
        model.rememberViewport(model.viewportKey(), {double(i), 0});
    }
    ASSERT_EQ(model.navigation().viewportPositions().size(), AppState::kViewportMemoryLimit);

    model.navigate(folders[5], true);
    model.rememberViewport(model.viewportKey(), {-1, -1});
    EXPECT_EQ(model.navigation().viewportPositions().size(), AppState::kViewportMemoryLimit) << "a known key is replaced";
    EXPECT_EQ(model.navigation().viewportPositions().value(model.viewportKey()), QPointF(-1, -1));

    model.navigate(folders[200], true);
    model.rememberViewport(model.viewportKey(), {9, 9});
    EXPECT_EQ(model.navigation().viewportPositions().size(), 1) << "a new key beyond the limit starts afresh";
    EXPECT_TRUE(model.viewportKey().endsWith("|/data/d200|topSizes|byFolder"));
}

// The model has no catch-all signal: a view of a store connects to the
// store it reaches through the model, which publishes its own changes.
TEST_F(ModelState, StoresReachedThroughTheModelPublishTheirOwnChanges)
{
    AppState model;
    const struct {
        const char* name;
        std::function<std::unique_ptr<QSignalSpy>()> watch;
        std::function<void()> change;
    } cases[] = {
        {"recents", [&] { return std::make_unique<QSignalSpy>(&model.recents(), &RecentScansStore::changed); },
         [&] { model.recents().record("/data/x", "x"); }},
        {"snapshots", [&] { return std::make_unique<QSignalSpy>(&model.snapshots(), &SnapshotStore::changed); },
         [&] { model.snapshots().setSaving(true); }},
        {"monitor", [&] { return std::make_unique<QSignalSpy>(&model.monitor(), &SystemMonitor::changed); },
         [&] { model.monitor().start(); }},
        {"recommendations",
         [&] { return std::make_unique<QSignalSpy>(&model.recommendations(), &RecommendationVisibilityStore::changed); },
         [&] { model.recommendations().setPreferences({}); }},
    };
    for (const auto& c : cases) {
        const auto spy = c.watch();
        c.change();
        EXPECT_GE(spy->count(), 1) << c.name;
    }
    const QMetaObject& meta = AppState::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        EXPECT_NE(meta.method(i).methodType(), QMetaMethod::Signal) << meta.method(i).methodSignature().constData();
    }
}

TEST_F(ModelState, CanSafelyRestartIsFalseExactlyWhileWorkIsInProgress)
{
    for (const auto& c : busyStates()) {
        AppState model;
        ASSERT_TRUE(model.canSafelyRestart());
        c.begin(model);
        EXPECT_FALSE(model.canSafelyRestart()) << c.name;
    }

    // Not work in progress: a chart, a tab, a finished result being analysed.
    AppState model;
    model.setTab(AppTab::scan);
    qvtest::writable(model).navigation().setVisualization(Visualization::treemap);
    model.apply(resultFor(folder("/data", {file("/data/a", 10)})), false);
    EXPECT_TRUE(model.canSafelyRestart());
}

TEST_F(ModelState, AShownResultForgetsTheBaselineAndANewScanTheOpenGuide)
{
    ScriptedScanner scanner;
    AppState model;
    qvtest::writable(model).analyses().setCompareAgainst(ScanSnapshot{});
    qvtest::writable(model).analyses().setReviewingOpportunity(QuickWin{});
    model.apply(resultFor(folder("/data", {file("/data/a", 1)})), false);
    EXPECT_FALSE(model.analyses().compareAgainst());
    EXPECT_TRUE(model.analyses().reviewingOpportunity()) << "showing a result keeps the open guide";

    model.services().scanRunner = scanner.runner();
    model.services().storageHealthLoader = [] { return ScanIndex::StorageHealth{0, 1LL << 33, 1LL << 40, 1LL << 28}; };
    model.startScan(QDir::homePath(), {.acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return model.session().isScanning(); }));
    EXPECT_FALSE(model.analyses().reviewingOpportunity());
    EXPECT_TRUE(model.analyses().duplicates().empty());
    model.cancelScan();
    scanner.release();
}

TEST_F(ModelState, ShuttingDownEndsTheRunningWorkAndStartsNoMore)
{
    ScriptedScanner scanner;
    AppState model;
    model.services().scanRunner = scanner.runner();
    model.services().storageHealthLoader = [] { return ScanIndex::StorageHealth{0, 1LL << 33, 1LL << 40, 1LL << 28}; };
    model.startScan(QDir::homePath(), {.acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));

    model.shutDown(); // the scan is never released: only cancelling ends it
    EXPECT_EQ(scanner.finishedCount(), 1) << "shutDown returns only when no work of the model runs";

    model.startScan("/data/later", {.acceptStorageWarning = true});
    model.shutDown();
    QCoreApplication::processEvents();
    EXPECT_EQ(scanner.startedCount(), 1) << "nothing starts after shutDown";
}
