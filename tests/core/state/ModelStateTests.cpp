// Construction, tabs, chart memory, theme and the work-in-progress answer.

#include "ModelFixture.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/managed/GuidedActionService.hpp"
#include "support/ModelTestAccess.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <iostream>
#include <csignal>
#include <condition_variable>
#include <mutex>

using namespace qv;
using namespace qvtest;

using ModelState = ModelTest;

// The fixture has removed any stored theme, so "paper" here is the model's own default.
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
    // The key joins scan, folder path, chart and grouping with bars. Without a scan the first part
    // is "none" and the path is empty, which gives the two bars in a row.
    EXPECT_EQ(model.viewportKey(), "none||topSizes|byFolder");
    EXPECT_TRUE(model.canSafelyRestart());
}

// Covers both directions: a stored theme reaches a new model, and a theme set on a model reaches
// the defaults. An unknown name is kept as it stands rather than replaced by "paper".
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
        // The stored value has to be in place before the model is constructed, as the check reads
        // the theme straight after construction.
        defaults.sync();
        AppState model;
        EXPECT_EQ(model.shell().themeID(), c.expected) << (c.stored ? c.stored : "(none)");
    }
    {
        // The inner scope destroys the model before the defaults are read back, so the theme must
        // have been written by the end of the model's life.
        AppState model;
        model.setThemeID("forest");
    }
    EXPECT_EQ(UserDefaults().value("themeID").toString(), "forest");
}

TEST_F(ModelState, TabSwitchesStartAndStopTheMonitorOnTheStorageVolume)
{
    AppState model;
    // The external volume is listed first on purpose: a model that simply took the first entry
    // would end up on /media/stick and fail the path check below.
    VolumeInfo external{"ext", "Stick", "/media/stick", 100, 50, false, true};
    VolumeInfo internal{"int", "Disk", "/srv/disk", 1000, 500, true};
    ASSERT_TRUE(qvtest::readVolumes(model, [&] { return std::vector<VolumeInfo>{external, internal}; }));
    // A path that belongs to neither volume, so finding /srv/disk later proves that the tab switch
    // set it.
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

namespace {

// A volume read that blocks until let go, shared with the reads' threads,
// which may outlive the test's model.
struct HungReads {
    // Guards only the open flag; the two counters are atomic so that a test can poll them without
    // the lock.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // Raised before the wait, while returned is raised after it, so the difference between the two
    // is the number of reads hanging right now.
    std::atomic<int> entered = 0;
    std::atomic<int> returned = 0;

    void hang()
    {
        ++entered;
        std::unique_lock lock(mutex);
        // The predicate lets a read that arrives after letGo() pass straight through, because open
        // is never set back to false.
        released.wait(lock, [this] { return open; });
        ++returned;
    }
    void letGo()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Several reads may be hanging at once, so all of them are woken.
        released.notify_all();
    }
};

} // namespace

// Reading the volumes runs statfs on every mount, a hung network one too: the
// read waits off the GUI thread, and only the newest read asked for is shown.
TEST_F(ModelState, AVolumeReadThatHangsHoldsNeitherTheWindowNorANewerRead)
{
    // Shared ownership keeps the mutex and the condition alive until the last read has ended, even
    // when that is after the test body. The lambda below therefore captures by value, not by
    // reference.
    auto reads = std::make_shared<HungReads>();
    const VolumeInfo stale{"old", "Gone", "/media/gone", 100, 50, true};
    const VolumeInfo fresh{"int", "Disk", "/srv/disk", 1000, 500, true};
    AppState model;
    model.refreshVolumes([reads, stale] {
        reads->hang();
        return std::vector<VolumeInfo>{stale};
    });
    // Waiting until the first read is inside hang() fixes the order: the read started next is
    // certainly the newer one.
    ASSERT_TRUE(waitUntil([&] { return reads->entered == 1; })) << "the read runs off the GUI thread";
    EXPECT_TRUE(model.isReadingVolumes());
    EXPECT_FALSE(model.session().storageVolume());

    // The window goes on: a later read comes back while the first still hangs.
    ASSERT_TRUE(qvtest::readVolumes(model, [&] { return std::vector<VolumeInfo>{fresh}; }));
    ASSERT_TRUE(model.session().storageVolume());
    EXPECT_EQ(model.session().storageVolume()->path, "/srv/disk");

    reads->letGo();
    // Without this wait the checks below could pass merely because the older result had not
    // arrived yet.
    ASSERT_TRUE(qvtest::settled(model)) << "the older read's result came back";
    EXPECT_EQ(reads->returned, 1);
    EXPECT_EQ(model.session().storageVolume()->path, "/srv/disk") << "an older read never replaces a newer one";
    EXPECT_EQ(model.session().volumes(), std::vector<VolumeInfo>{fresh});
}

// A hung network mount never answers. Its reads take no thread a scan needs
// however often they are asked for, and quitting does not wait for them.
TEST_F(ModelState, HungVolumeReadsHoldNeitherAScanNorTheQuit)
{
    // The canonical path resolves symbolic links in the temporary folder's path, so that it can be
    // compared with the path of the scanned root.
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 'o')));
    ASSERT_TRUE(writeFile(home + "/Documents/report.pdf", QByteArray(50000, 'r')));

    auto reads = std::make_shared<HungReads>();
    const VolumeInfo disk{"int", "Disk", "/", 1000, 500, true};
    // Held by pointer so that the test can destroy the model while the reads still hang.
    auto model = std::make_unique<AppState>();
    // One ordinary read comes first, so the model already knows a volume before both volume
    // services are swapped for hanging ones.
    ASSERT_TRUE(qvtest::readVolumes(*model, [disk] { return std::vector<VolumeInfo>{disk}; }));
    model->services().volumeProvider = [reads] {
        reads->hang();
        return std::vector<VolumeInfo>{};
    };
    model->services().capacityReader = [reads](const QString&) {
        reads->hang();
        return VolumeCapacity{};
    };
    // More asks than the model's pool has threads, as a window shown again
    // and again and the sidebar's capacity timer make them.
    const int asks = 2 * std::max(4, QThread::idealThreadCount());
    // Each round makes two asks. With four threads the count above is 2 * 4 = 8 rounds, so 16 asks
    // compete for the few reads allowed at once.
    for (int i = 0; i < asks; ++i) {
        model->bootstrap();
        model->refreshStorageCapacity();
    }
    // Only this many reads get in; the remaining asks must wait without holding a thread, or the
    // scan below would find none free.
    ASSERT_TRUE(waitUntil([&] { return reads->entered == AppState::kVolumeReadsAtOnce; }));

    model->startScan(home);
    ASSERT_TRUE(waitUntil([&] { return model->session().scan().has_value(); }, 60000))
        << model->session().scanError().value_or("no scan").toStdString();
    EXPECT_EQ(model->session().scan()->root->path, home);
    EXPECT_EQ(reads->returned, 0) << "the scan ran while every read still hung";

    // Both the shutdown and the destructor have to return while the reads are blocked, since
    // letGo() is called only afterwards.
    model->shutDown();
    model.reset();
    EXPECT_EQ(reads->returned, 0) << "the quit ended while the reads still hung";
    EXPECT_EQ(reads->entered, AppState::kVolumeReadsAtOnce) << "no ask waiting for a read started one after the quit";

    reads->letGo(); // the reads end with no model to hand their results to
    // Waits for the released reads to finish, which shows that they can end after the model has
    // been destroyed.
    ASSERT_TRUE(waitUntil([&] { return reads->returned == reads->entered; }));
}

// No volumes are read here, so the model has no storage volume to offer. The odd starting path
// shows that "/" was set by the tab switch and was not there before.
TEST_F(ModelState, MonitorFallsBackToRootWithoutAStorageVolume)
{
    AppState model;
    model.monitor().setVolumePath("/elsewhere");
    model.setTab(AppTab::monitor);
    EXPECT_EQ(model.monitor().volumePath(), "/");
}

// The request is a counter, not a flag, so the second call is noticed although the search tab is
// already open: two calls give 2, and the later one with a text gives 3.
TEST_F(ModelState, ShowSearchAlwaysRaisesTheFocusRequest)
{
    AppState model;
    model.showSearch();
    model.showSearch();
    EXPECT_EQ(model.shell().tab(), AppTab::search);
    EXPECT_EQ(model.shell().searchFocusRequest(), 2);

    // With a text: the field holds it exactly, and the focus is asked again.
    model.setTab(AppTab::scan);
    // The leading space and the asterisk would be lost if the text were trimmed or cleaned up on
    // its way to the field.
    model.showSearchFor(QStringLiteral(" Café*"));
    EXPECT_EQ(model.shell().tab(), AppTab::search);
    EXPECT_EQ(model.search().text(), QStringLiteral(" Café*"));
    EXPECT_EQ(model.shell().searchFocusRequest(), 3);
}

// The test needs a limit of at most 200: the loop fills the memory with folders from 0 upwards,
// and folder 200 must still be a new key at the end.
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

    // Navigating changes the folder path in the viewport key, so each round stores a new entry
    // until the memory is exactly full.
    for (int i = 0; i < AppState::kViewportMemoryLimit; ++i) {
        model.navigate(folders[size_t(i)], true);
        model.rememberViewport(model.viewportKey(), {double(i), 0});
    }
    ASSERT_EQ(model.navigation().viewportPositions().size(), AppState::kViewportMemoryLimit);

    // Folder 5 was stored as (5, 0) in the loop. Writing it again at the limit must change the
    // value without growing the memory or clearing it.
    model.navigate(folders[5], true);
    model.rememberViewport(model.viewportKey(), {-1, -1});
    EXPECT_EQ(model.navigation().viewportPositions().size(), AppState::kViewportMemoryLimit) << "a known key is replaced";
    EXPECT_EQ(model.navigation().viewportPositions().value(model.viewportKey()), QPointF(-1, -1));

    // The expected size of 1 shows that the whole memory is emptied for the new key, rather than
    // one old entry being dropped.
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
        // Creates the spy separately from the change, so that it is connected before the store is
        // touched.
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
    // Starting at methodOffset() skips the signals inherited from QObject, such as destroyed, and
    // checks only what AppState declares itself.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        EXPECT_NE(meta.method(i).methodType(), QMetaMethod::Signal) << meta.method(i).methodSignature().constData();
    }
}

TEST_F(ModelState, CanSafelyRestartIsFalseExactlyWhileWorkIsInProgress)
{
    for (const auto& c : busyStates()) {
        // A fresh model for each kind of work: leftover work from one case would otherwise make
        // the next one pass for the wrong reason. The check before begin() confirms that the model
        // starts idle.
        AppState model;
        ASSERT_TRUE(model.canSafelyRestart());
        c.begin(model);
        EXPECT_FALSE(model.canSafelyRestart()) << c.name;
    }

    // Not work in progress: a chart, a tab, a finished result being analysed.
    AppState model;
    model.setTab(AppTab::scan);
    qvtest::writable(model).navigation().setVisualization(Visualization::treemap);
    // The result has no index path and is already finished, so showing it must not count as a scan
    // in progress.
    model.apply(resultFor(folder("/data", {file("/data/a", 10)})), false);
    EXPECT_TRUE(model.canSafelyRestart());
}

// Two different moments clear two different things: apply() drops the comparison baseline but
// keeps the open guide, and only the start of a scan closes the guide.
TEST_F(ModelState, AShownResultForgetsTheBaselineAndANewScanTheOpenGuide)
{
    ScriptedScanner scanner;
    AppState model;
    // Both values are set directly, without a real comparison or opportunity, because only their
    // being present matters here.
    qvtest::writable(model).analyses().setCompareAgainst(ScanSnapshot{});
    qvtest::writable(model).analyses().setReviewingOpportunity(QuickWin{});
    model.apply(resultFor(folder("/data", {file("/data/a", 1)})), false);
    EXPECT_FALSE(model.analyses().compareAgainst());
    EXPECT_TRUE(model.analyses().reviewingOpportunity()) << "showing a result keeps the open guide";

    model.services().scanRunner = scanner.runner();
    model.services().storageHealthLoader = [] { return ScanIndex::StorageHealth{0, 1LL << 33, 1LL << 40, 1LL << 28}; };
    model.startScan(QDir::homePath(), {.acceptStorageWarning = true});
    // The scan begins only after the storage check, so the test waits for the scanning state
    // before it looks at the guide.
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
    // The shutdown has to meet a run that is really under way; a scan stopped before it began
    // would leave finishedCount() at 0.
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));

    model.shutDown(); // the scan is never released: only cancelling ends it
    EXPECT_EQ(scanner.finishedCount(), 1) << "shutDown returns only when no work of the model runs";

    // A request made after the shutdown must be ignored, and shutDown() must bear being called a
    // second time.
    model.startScan("/data/later", {.acceptStorageWarning = true});
    model.shutDown();
    // Delivers queued events, so a start that was only postponed would show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(scanner.startedCount(), 1) << "nothing starts after shutDown";
}

// A guided action's tool may run for minutes (its time-out is up to 120 s):
// quitting stops it and does not wait it out, for a clean-up, a preview and
// an uninstall alike. The tool here would sleep for five minutes, in a
// process of its own that must not outlive the quit either.
TEST_F(ModelState, QuittingStopsARunningGuidedActionInsteadOfWaitingForIt)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    const QString sleeperFile = dir.filePath("sleeper");
    // The script writes the sleeper's process id first and its own second. Once the pid file has
    // content, the sleeper file is therefore complete too. The final wait keeps the tool alive as
    // long as its child.
    const QString tool = qvtest::writeScript(dir.filePath("tool"), "sleep 300 &\necho $! > '" + sleeperFile +
                                                                       "'\necho $$ > '" + pidFile + "'\nwait\n");
    // Gone, or ended and waiting to be reaped by whoever adopted it.
    const auto ended = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // No stat file means that the process no longer exists.
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray line = stat.readAll();
        // The state letter follows the command name in parentheses. The name may itself contain a
        // bracket, hence the search from the end. In "42 (sleep) Z 1" the last bracket is at 9,
        // and 9 + 2 = 11 is the Z of a process that has ended but is not yet reaped.
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    // The specs come from the real catalog; the loop replaces their trusted paths, so the script
    // runs in place of the real tools.
    GuidedActionSpec cleanup = GuidedActionCatalog::shared().homebrewCleanup();
    GuidedActionSpec uninstall = GuidedActionCatalog::shared().flatpakUninstall("org.example.Editor", true);
    const struct {
        const char* what;
        GuidedActionSpec spec;
        bool execute;
    } cases[] = {
        {"a clean-up", cleanup, true},
        {"its preview", cleanup, false},
        {"an uninstall", uninstall, true},
    };
    // Copied rather than referenced, because the cases are const and the spec is changed below.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed each round, or the wait below would accept the process ids of the
        // previous case.
        QFile::remove(pidFile);
        QFile::remove(sleeperFile);
        c.spec.trustedPaths = {tool};
        // Far above the two seconds allowed for the quit, so a time-out of the tool cannot be what
        // ends it in time.
        c.spec.timeoutSeconds = 120;
        auto model = std::make_unique<AppState>();
        // Stays alive past the last check, so a callback that does not come cannot be explained by
        // its receiver being gone.
        QObject sheet;
        bool handedBack = false;
        model->runGuidedAction(c.spec, c.execute, &sheet, [&](GuidedActionRun) { handedBack = true; });
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(pidFile).size() > 0; }));
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const pid_t pid = f.readAll().trimmed().toInt();
        // Unreadable text converts to 0, and kill() with process id 0 addresses the test's own
        // process group, which would make the later check meaningless.
        ASSERT_GT(pid, 0);
        QFile s(sleeperFile);
        ASSERT_TRUE(s.open(QIODevice::ReadOnly));
        const pid_t sleeper = s.readAll().trimmed().toInt();
        ASSERT_GT(sleeper, 0);

        QElapsedTimer quitting;
        // Only shutDown() is timed, not the start of the tool or the destruction of the model.
        quitting.start();
        model->shutDown();
        const qint64 elapsed = quitting.elapsed();
        std::cout << "[          ] quit during " << c.what << " ended in " << elapsed << " ms\n";
        EXPECT_LT(elapsed, 2000) << "the quit waited for the tool";
        // Signal 0 sends nothing and only asks whether the process exists. An ended but unreaped
        // process still exists, so the tool must have been reaped by the time shutDown() returns.
        EXPECT_NE(::kill(pid, 0), 0) << "the tool was stopped";
        // The sleeper is the tool's child, not the test's, so whoever adopts it reaps it in its
        // own time. That is why this check polls and also accepts the Z state.
        EXPECT_TRUE(waitUntil([&] { return ended(sleeper); })) << "and what it started";
        model.reset();
        // Runs events still queued after the model is gone, so a late hand-over would set the flag
        // before it is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(handedBack) << "nothing is handed to a sheet at quit";
    }
}
