// The Developer Storage screen: paging, content states, the hide controls
// of the finding detail and the Projects & Worktrees sheet.

#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/state/AppState.hpp"
#include "ui/developer/DeveloperFindingDetail.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/developer/ProjectStorageSheet.hpp"
#include "ui/managed/SQLiteBloatSheet.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/SQLiteDatabase.hpp"

#include "support/AppFontGuard.hpp"
#include "support/DrawnText.hpp"
#include "support/HeldGit.hpp"
#include "support/FixtureTools.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

// Every folder made here weighs 4096 bytes whatever its children weigh, so the totals of a tree
// built from it do not add up; tests that check sizes build their own nodes. The name is the last
// part of the path: "/scan/app" gives "app".
DiskNodePtr folder(const QString& path, std::vector<DiskNodePtr> children = {})
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = true, .logicalSize = 4096, .allocatedSize = 4096, .fileCount = 1,
                             .children = std::move(children)});
}

// One quick win holding `count` items, which the screen lists as `count` separate findings. Its
// paths, size and itemCount are filled along with the items so that they agree: for 3 items the
// size is 1000 + 1001 + 1002 = 3003. With 0 the win is empty, and a caller can put in its own
// item.
QuickWin nodeModules(int count)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.ruleID = "node.nodeModules";
    w.title = "node_modules";
    w.owner = "npm";
    w.category = DeveloperCategory::dependencies;
    w.consequence = CleanupConsequence::uniqueArtifact;
    for (int i = 0; i < count; ++i) {
        // The number is padded to three digits, so item 7 lives in p007. The paths stay distinct
        // and sort by text in the same order as by number up to 999, enough for the 450 of the
        // paging test.
        const QString path = QStringLiteral("/scan/p%1/node_modules").arg(i, 3, 10, QLatin1Char('0'));
        w.items.push_back(QuickWinItem{path, "node_modules", 1000 + i, 1000, false, 3, std::nullopt});
        w.paths << path;
        w.size += 1000 + i;
    }
    w.itemCount = count;
    return w;
}

// An AppState with a finished two-folder scan applied by hand, so tests can set quick wins without
// scanning a disk. The members go away in reverse order: the state, with the store in it, before
// the clock and the folder that the store uses. The clock function holds `this`, so a Screen must
// stay where it was made.
struct Screen {
    QTemporaryDir dir;
    // The store asks for the time through a function that returns this field, so a test moves the
    // store's clock by assigning to it. It starts at a fixed moment, which lets snooze ends be
    // compared to the second.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::unique_ptr<AppState> state;
    Screen()
    {
        state = std::make_unique<AppState>(std::make_unique<RecommendationVisibilityStore>(
            dir.path(), [this] { return now; }));
        // An empty volume list keeps the disks of the machine running the test out of the state.
        state->services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
        ScanResult result;
        result.id = QUuid::createUuid();
        result.root = folder("/scan", {folder("/scan/a")});
        result.finishedAt = QDateTime::currentDateTimeUtc();
        state->apply(result, false);
        // A discovery still running could replace the quick wins a test sets next, so the
        // constructor waits for it to end. The check is an EXPECT because the fatal ASSERT macros
        // return from the function, which a constructor does not allow.
        EXPECT_TRUE(waitUntil([&] { return !state->analyses().isDiscoveringOpportunities(); }));
    }
    // To be called after a test changes the quick wins or what is hidden. Hidden findings are
    // worked out in the background, so the order counts: wait for that, deliver the events it
    // posted, then refresh. A refresh made first could list the state from before the change.
    void settle(DeveloperStorageView& view)
    {
        EXPECT_TRUE(waitUntil([&] { return !state->analyses().isApplyingVisibility(); }));
        QApplication::processEvents();
        view.refresh();
    }
};

// A real scan of home, its findings discovered.
bool scanned(AppState& state, const QString& home)
{
    // Waits in two stages, since findings are discovered from a scan result that must exist first.
    // If the scan does not finish within its 60 seconds, the second wait of up to 30 seconds is
    // skipped and the result is false.
    state.startScan(home, {.exactFolder = true, .acceptStorageWarning = true});
    return waitUntil([&] { return state.session().scan() && !state.session().isScanning(); }, 60000) &&
           waitUntil([&] { return !state.analyses().isDiscoveringOpportunities(); }, 30000);
}

// The screen at the window's smallest size, listing the scan's findings.
bool shown(AppState& state, DeveloperStorageView& view)
{
    // Returns false when the visibility pass did not end in time. The refresh is made in either
    // case, so a failing caller still has a current list to look at.
    view.resize(1024, 640);
    view.show();
    const bool settled = waitUntil([&] { return !state.analyses().isApplyingVisibility(); });
    view.refresh();
    return settled;
}

// A Node project committed to Git (with its .gitignore when one is given),
// its node_modules of `bytes` made after the commit; the node_modules path.
QString nodeCheckout(const QString& root, const QByteArray& ignore, int bytes)
{
    EXPECT_TRUE(qvtest::writeFile(root + "/package.json", "{}"));
    // Empty bytes mean no .gitignore at all, not an empty file. Git then has no rule in the
    // checkout that covers node_modules.
    if (!ignore.isEmpty()) {
        EXPECT_TRUE(qvtest::writeFile(root + "/.gitignore", ignore));
    }
    EXPECT_TRUE(qvtest::git(root, {"init", "-q", "-b", "main"}));
    EXPECT_TRUE(qvtest::git(root, {"add", "."}));
    EXPECT_TRUE(qvtest::git(root, {"commit", "-q", "-m", "first"}));
    // Written last because `git add .` would otherwise commit the folder when there is no
    // .gitignore. This way it is untracked in both cases, and only the ignore rule decides Git's
    // answer.
    EXPECT_TRUE(qvtest::writeFile(root + "/node_modules/left-pad/index.js", QByteArray(bytes, 'j')));
    return root + "/node_modules";
}

// An examination that runs until it is asked to stop (bounded, so a view that
// never asks fails the test instead of hanging it).
struct StopProbe {
    // Guards the two flags while the worker runs. The wait gives the mutex up, so the test's
    // thread can ask hasStarted() during the examination.
    std::mutex mutex;
    // The `_any` kind is needed because only it has waits that take a stop token and wake by
    // themselves when a stop is requested.
    std::condition_variable_any wake;
    bool started = false;
    // Tests read this without the lock, after the view is destroyed. That relies on the view's
    // destructor waiting for the examination to end, which is part of what they check.
    bool sawStop = false;

    static ProjectRepositories::Examine examine(const std::shared_ptr<StopProbe>& probe)
    {
        return [probe](const ProjectCheckout::Location&, const QString&, const ProjectRepositories::Examination&,
                       std::stop_token stop) -> CleanupItem {
            std::unique_lock lock(probe->mutex);
            probe->started = true;
            // The predicate is always false, so a stray wake-up does not end the wait. Only a stop
            // request or the 20 seconds do, and the next line tells the two apart: after a timeout
            // no stop was requested, sawStop stays false and the test fails.
            probe->wake.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; });
            probe->sawStop = stop.stop_requested();
            // Ends the examination as a cancelled one, so no CleanupItem has to be invented for a
            // result the test does not look at.
            throw CancellationError();
        };
    }
    bool hasStarted()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

} // namespace

TEST(DeveloperStorageView, PagesFourHundredFiftyFindingsByTwoHundred)
{
    Screen s;
    s.state->setQuickWins({nodeModules(450)});
    DeveloperStorageView view(*s.state);
    s.settle(view);
    // The count covers all findings, not the rows made so far. The button offers the smaller of a
    // page and the rest: 450 - 200 leaves 250, so it says 200; after one press 450 - 400 leaves
    // 50.
    EXPECT_EQ(view.countText(), "450 findings");
    EXPECT_EQ(view.shownRows(), 200);
    EXPECT_EQ(view.moreText(), "Show 200 More");
    ASSERT_TRUE(view.detail());
    EXPECT_EQ(view.detail()->finding().id(), view.findings().front().id()) << "the first finding is selected";

    view.moreButton()->click();
    EXPECT_EQ(view.shownRows(), 400);
    EXPECT_EQ(view.moreText(), "Show 50 More");
    view.setSort(DeveloperStorageModel::Sort::name);
    EXPECT_EQ(view.shownRows(), 400) << "another sort order keeps the number shown";
    view.moreButton()->click();
    EXPECT_EQ(view.shownRows(), 450);
    EXPECT_EQ(view.moreText(), "");
    // All 450 findings are in this category, so the filter drops none of them. The fall from 450
    // rows to 200 shows that choosing a category starts again at the first page, unlike a change
    // of sort order.
    view.setCategory(DeveloperCategory::dependencies);
    EXPECT_EQ(view.shownRows(), 200);

    s.state->setQuickWins({nodeModules(1)});
    s.settle(view);
    EXPECT_EQ(view.countText(), "1 finding");
}

TEST(DeveloperStorageView, SaysWhyNothingIsListed)
{
    Screen s;
    // A quick win of the personal category exists in the state but gives no row on this screen.
    // The empty state must therefore speak of nothing found, and name the scanned folder as the
    // likely reason.
    QuickWin downloads;
    downloads.id = QUuid::createUuid();
    downloads.ruleID = "personal.downloads";
    downloads.category = DeveloperCategory::personal;
    downloads.items = {QuickWinItem{"/scan/Downloads", "Downloads", 10, 10, false, 1, std::nullopt}};
    downloads.paths = {"/scan/Downloads"};
    downloads.size = 10;
    s.state->setQuickWins({downloads});
    DeveloperStorageView view(*s.state);
    s.settle(view);
    EXPECT_EQ(view.emptyTitle(), "Nothing found");
    EXPECT_TRUE(view.emptyMessage().contains("Only /scan was examined"));
    EXPECT_TRUE(view.contentButton("Scan Home Folder"));

    s.state->setQuickWins({nodeModules(3)});
    s.settle(view);
    // The three items are about 1000 bytes each, far below this minimum. Findings exist but the
    // filter removes them, so the message blames the filters and offers to clear them.
    view.setMinimum(DeveloperStorageModel::MinimumSize::gb10);
    EXPECT_EQ(view.emptyMessage(), "No findings match these filters.");
    ASSERT_TRUE(view.contentButton("Clear Filters"));
    view.contentButton("Clear Filters")->click();
    EXPECT_EQ(view.shownRows(), 3);

    // One choice for the whole rule, with neither a volume nor an end date, hides all three of its
    // findings. The title must now differ from "Nothing found", because the findings are there and
    // only out of sight.
    ASSERT_TRUE(s.state->recommendations().hideCategory("node.nodeModules", "node_modules", std::nullopt, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return s.state->analyses().hiddenRecommendations().size() == 3; }));
    s.settle(view);
    EXPECT_EQ(view.emptyTitle(), "No findings shown");
    ASSERT_TRUE(view.contentButton("Show Hidden"));
    EXPECT_TRUE(view.contentButton("Manage Hidden…"));
    view.contentButton("Show Hidden")->click();
    EXPECT_EQ(view.shownRows(), 3);
    ASSERT_TRUE(view.detail() && view.detail()->finding().hiddenBy);
    ASSERT_TRUE(view.detail()->showAgainButton());
}

TEST(FindingDetail, HideControlsRecordTheirChoices)
{
    Screen s;
    const QuickWin win = nodeModules(1);
    // The pane is built straight from a finding, with no list around it. The item's path is not on
    // the disk, which does not matter here: identities come from the reader replaced below.
    const DeveloperFinding finding{win, win.items.front(), std::nullopt};
    auto& store = s.state->recommendations();
    std::atomic<int> reads = 0; // counted on the worker thread
    // Starts empty, as when a path's identity cannot be read. Hiding a single item must still work
    // then, while hiding on one volume must not; the test gives it a value only for the last step.
    std::optional<RecommendationItemIdentity> identity;
    s.state->services().identityReader = [&](const QString&) {
        ++reads;
        return identity;
    };
    DeveloperFindingDetail detail(*s.state, finding);
    ASSERT_TRUE(detail.hideButton());
    QStringList menu;
    for (QAction* action : detail.hideButton()->menu()->actions()) {
        menu << action->text();
    }
    // The two group headings are actions of the menu too, so they appear in this list. The second
    // one is built from the win's title.
    EXPECT_EQ(menu, (QStringList{"This item", "Snooze for 1 Week", "Snooze for 1 Month", "Ignore This Item",
                                 "All node_modules", "Ignore on This Volume", "Ignore Everywhere"}));

    // The seconds are the days times 86,400: 7 gives 604,800 and 30 gives 2,592,000, so the month
    // in the menu is thirty days. No days means ignoring without an end, and the seconds are then
    // not used.
    const struct {
        std::optional<int> days;
        qint64 seconds;
    } snoozes[] = {{7, 604'800}, {30, 2'592'000}, {std::nullopt, 0}};
    for (const auto& snooze : snoozes) {
        const int before = reads;
        detail.hideItem(snooze.days);
        // The identity is read off the GUI thread; the choice lands after it.
        const auto recorded = [&] {
            // From the second round on, the store already holds the choice of the round before.
            // Counting the read is not enough, as the choice is recorded after it, so the end date
            // is compared as well; it differs from one round to the next.
            if (reads != before + 1 || store.preferences().isEmpty()) {
                return false;
            }
            const RecommendationPreference& p = store.preferences().front();
            return snooze.days ? p.until && s.now.secsTo(*p.until) == snooze.seconds : !p.until;
        };
        ASSERT_TRUE(waitUntil(recorded));
        const RecommendationPreference& p = store.preferences().front();
        EXPECT_EQ(p.scope, RecommendationPreference::Scope::item);
        EXPECT_EQ(p.path, win.items.front().path);
        if (snooze.days) {
            ASSERT_TRUE(p.until);
            EXPECT_EQ(s.now.secsTo(*p.until), snooze.seconds);
        } else {
            EXPECT_FALSE(p.until);
        }
    }
    EXPECT_EQ(store.preferences().size(), 1) << "each choice for the item replaced the one before";

    // On this volume, with no readable identity: refused with the message.
    const int before = reads;
    // The reader still gives no identity. For an item that was accepted, but a choice tied to a
    // volume has nothing to tie to, so an error is set and the one preference already stored is
    // left alone.
    detail.hideCategory(true);
    ASSERT_TRUE(waitUntil([&] { return reads == before + 1 && store.lastError().has_value(); }));
    EXPECT_EQ(store.lastError(),
              "This volume could not be identified, so nothing was hidden. Choose Ignore Everywhere instead.");
    EXPECT_EQ(store.preferences().size(), 1);

    // Everywhere reads no identity; on this volume records the volume.
    s.now = s.now.addSecs(1);
    // The clock is moved on before each further choice, so that each has a later time than the one
    // before. The checks read the newest choice from the front of the list.
    detail.hideCategory(false);
    EXPECT_EQ(reads, before + 1);
    EXPECT_EQ(store.preferences().front().scope, RecommendationPreference::Scope::category);
    EXPECT_FALSE(store.preferences().front().volumeUUID);
    // The reader returns this variable on a worker thread. Changing it here is sound because the
    // last read has been waited for above and the choice for everywhere started none.
    identity = RecommendationItemIdentity{QString("VOL-9"), 1, 2};
    s.now = s.now.addSecs(2);
    detail.hideCategory(true);
    // The item's choice, the rule hidden everywhere and the rule hidden on this volume stand side
    // by side: 1 + 1 + 1 = 3. Only a new choice with the same target replaces an older one.
    ASSERT_TRUE(waitUntil([&] { return store.preferences().size() == 3; }));
    EXPECT_EQ(store.preferences().front().volumeUUID, QString("VOL-9"));
}

TEST(ProjectsSheet, GroupsWorktreesUnderTheirRepositoryAndExaminesWithGit)
{
    // Inside the home folder: the cleanup policy protects everything else.
    QTemporaryDir dir(QDir::homePath() + "/repos-XXXXXX");
    // Git reports worktrees by their resolved paths, and the checks below compare paths as text. A
    // link somewhere in the home path would make them differ.
    const QString root = QDir(dir.path()).canonicalPath();
    const QString app = root + "/p/app";
    QDir().mkpath(app);
    qvtest::writeFile(app + "/package.json", "{}");
    qvtest::writeFile(app + "/.gitignore", "node_modules/\n");
    ASSERT_TRUE(qvtest::git(app, {"init", "-q", "-b", "main"}));
    ASSERT_TRUE(qvtest::git(app, {"add", "."}));
    ASSERT_TRUE(qvtest::git(app, {"commit", "-q", "-m", "first"}));
    // The worktrees branch off the commit, so each starts with the committed package.json and
    // .gitignore. Anything written into the main checkout afterwards, such as packages/web, exists
    // there only.
    ASSERT_TRUE(qvtest::git(app, {"worktree", "add", "-q", root + "/p/app-feature", "-b", "feature"}));
    ASSERT_TRUE(qvtest::git(app, {"worktree", "add", "-q", root + "/p/app-fix", "-b", "fix"}));
    qvtest::writeFile(app + "/packages/web/package.json", "{}");
    qvtest::writeFile(app + "/packages/web/node_modules/x/index.js", "x");
    qvtest::writeFile(root + "/p/app-fix/package.json", "{}");
    qvtest::writeFile(root + "/p/app-fix/node_modules/y/index.js", "y");
    // Git does not ignore this one in the feature worktree.
    qvtest::writeFile(root + "/p/app-feature/tools/package.json", "{}");
    // A .gitignore deeper in the tree wins over the one above it, and the exclamation mark takes
    // the ignore rule back. So two of the three node_modules folders are ignored and this one is
    // not.
    qvtest::writeFile(root + "/p/app-feature/tools/.gitignore", "!node_modules/\n");
    qvtest::writeFile(root + "/p/app-feature/tools/node_modules/z/index.js", "z");

    // A scan without an index: the sheet reads the checkouts from the tree.
    const auto file = [](const QString& path, qint64 size) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .logicalSize = size, .allocatedSize = size, .fileCount = 1});
    };
    const auto dirNode = [](const QString& path, qint64 size, std::vector<DiskNodePtr> children) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = true, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                                 .children = std::move(children)});
    };
    ScanResult scan;
    scan.id = QUuid::createUuid();
    // The tree mirrors the folders made on disk but with sizes chosen by hand, as the real files
    // hold a byte each. The main checkout has .git as a folder and the linked worktrees have it as
    // a file, as Git lays them out.
    scan.root = dirNode(root + "/p", 30'000'000, {
        dirNode(app, 10'000'000, {
            dirNode(app + "/.git", 10'000, {}),
            dirNode(app + "/packages", 4'000'000, {dirNode(app + "/packages/web", 4'000'000, {
                file(app + "/packages/web/package.json", 4096),
                dirNode(app + "/packages/web/node_modules", 4'000'000, {})})})}),
        dirNode(root + "/p/app-feature", 2'000'000, {
            file(root + "/p/app-feature/.git", 4096),
            dirNode(root + "/p/app-feature/tools", 1'000'000, {
                file(root + "/p/app-feature/tools/package.json", 4096),
                dirNode(root + "/p/app-feature/tools/node_modules", 1'000'000, {})})}),
        dirNode(root + "/p/app-fix", 3'000'000, {
            file(root + "/p/app-fix/.git", 4096), file(root + "/p/app-fix/package.json", 4096),
            dirNode(root + "/p/app-fix/node_modules", 500'000, {})})});
    scan.finishedAt = QDateTime::currentDateTimeUtc();

    QTemporaryDir data;
    AppState state(std::make_unique<RecommendationVisibilityStore>(data.path()));
    ProjectStorageSheet sheet(state, scan);
    sheet.examination.currentApp = "/nonexistent/app";
    // Must come before the first wait. The locations are read in the background, and until events
    // are handled the sheet can only show its loading text.
    EXPECT_TRUE(sheet.shownTexts().contains("Reading project locations…"));
    ASSERT_TRUE(waitUntil([&] { return sheet.isLoaded(); }, 30000));
    // Three checkouts but one group, since the worktrees share the repository of the main
    // checkout. Its .git path is expected among the texts below.
    ASSERT_EQ(sheet.groups().size(), 1u);
    sheet.expandAll();
    const QStringList texts = sheet.shownTexts();
    // A missing text gives -1, so a position of 0 or more means the text is shown, and comparing
    // two positions checks the order of the rows.
    const auto at = [&](const QString& text) { return texts.indexOf(text); };
    QStringList all;
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        all << label->text();
    }
    EXPECT_TRUE(all.contains("Scan coverage is limited. Some checkouts, sizes or contents may be missing."));
    EXPECT_GE(at(app + "/.git"), 0) << texts.join("\n").toStdString();
    EXPECT_LT(at(app), at(root + "/p/app-feature"));
    EXPECT_LT(at(root + "/p/app-feature"), at(root + "/p/app-fix"));
    EXPECT_GE(at("packages/web/node_modules"), 0);
    EXPECT_GE(at("4 MB · beside package.json"), 0) << texts.join("\n").toStdString();
    // What is left of the main checkout once its node_modules is taken off: 10,000,000 - 4,000,000
    // = 6,000,000 bytes.
    EXPECT_GE(at("Other scanned contents · 6 MB"), 0) << texts.join("\n").toStdString();

    // Examine every folder: the ignored ones pass, the other is refused.
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        // The sheet itself was never shown, so isVisible() would be false for every button.
        // isVisibleTo() asks whether the button would appear if the sheet did, which leaves out
        // those a row keeps hidden.
        if (button->text() == "Check for cleanup" && button->isVisibleTo(&sheet)) {
            button->click();
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        // All three examinations were started at once and may end in any order, so the wait is for
        // the whole outcome: two rows that passed and one refused.
        const QStringList now = sheet.shownTexts();
        return now.count(ProjectRepositories::kExaminedMessage) == 2 &&
               now.contains("Git could not confirm that this directory is ignored.");
    }, 30000)) << sheet.shownTexts().join("\n").toStdString();
    // The last shown "Add to Review Queue": the row that passed the check.
    const auto shownAdd = [&sheet]() -> QPushButton* {
        // Looks through the buttons anew at each call, because staging changes which ones are
        // shown. The first call finds one of the two rows that passed; after that row is staged,
        // the second call finds the one in packages/web.
        QPushButton* found = nullptr;
        for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
            if (button->text() == "Add to Review Queue" && button->isVisibleTo(&sheet)) {
                found = button;
            }
        }
        return found;
    };
    QPushButton* add = shownAdd();
    ASSERT_TRUE(add);
    add->click();
    EXPECT_TRUE(waitUntil([&] { return sheet.shownTexts().contains("Added to the Review Queue."); }, 30000));
    ASSERT_EQ(state.cleanup().items().size(), 1u);
    EXPECT_TRUE(state.cleanup().items().front().projectRoot.has_value());

    // A folder below a staged one is covered: that is what the row says, not
    // the queue's last message about something else.
    const QString web = app + "/packages/web";
    // Stages the parent of the remaining node_modules folder. The queue then covers that folder
    // without having an item for it, which is the case the next press has to explain.
    ASSERT_TRUE(state.cleanup().stage(CleanupItem::make(web, "web", 4096, CleanupItem::Kind::folder, "test")));
    state.cleanup().setLastError(QStringLiteral("other.bin: This location is protected."));
    QPushButton* again = shownAdd();
    ASSERT_TRUE(again);
    again->click();
    EXPECT_TRUE(state.cleanup().covers(web + "/node_modules"));
    EXPECT_TRUE(waitUntil([&] { return sheet.shownTexts().contains("This path is already covered by the queue."); },
                          30000))
        << sheet.shownTexts().join("\n").toStdString();
    EXPECT_FALSE(sheet.shownTexts().contains("other.bin: This location is protected."));
    // The first node_modules folder and packages/web. The press on the covered row added nothing.
    EXPECT_EQ(state.cleanup().items().size(), 2u);
}

// Closing a view while Git examines a folder must not hold the GUI thread
// until Git is done: the view asks the examination to stop before it waits.
TEST(ProjectsSheet, ClosingStopsARunningExamination)
{
    const auto file = [](const QString& path) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .logicalSize = 4096, .allocatedSize = 4096, .fileCount = 1});
    };
    ScanResult scan;
    scan.id = QUuid::createUuid();
    // These paths need not exist on disk: the sheet finds the checkout from the .git node in the
    // tree, and the probe answers in place of Git.
    scan.root = folder("/scan", {folder("/scan/app", {folder("/scan/app/.git"), file("/scan/app/package.json"),
                                                      folder("/scan/app/node_modules")})});
    scan.finishedAt = QDateTime::currentDateTimeUtc();
    QTemporaryDir data;
    AppState state(std::make_unique<RecommendationVisibilityStore>(data.path()));
    auto probe = std::make_shared<StopProbe>();
    auto sheet = std::make_unique<ProjectStorageSheet>(state, scan);
    sheet->examine = StopProbe::examine(probe);
    ASSERT_TRUE(waitUntil([&] { return sheet->isLoaded(); }));
    sheet->expandAll();
    QPushButton* check = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->text() == "Check for cleanup") {
            check = button;
        }
    }
    ASSERT_TRUE(check) << sheet->shownTexts().join("\n").toStdString();
    check->click();
    // The sheet may only be destroyed once the examination is running. One cancelled before it
    // began would never reach the line that sets sawStop, and the test would fail for the wrong
    // reason.
    ASSERT_TRUE(waitUntil([&] { return probe->hasStarted(); }));
    // Must come back soon after the stop request. If the sheet only waited, the probe would run
    // out its 20 seconds and report that no stop was seen.
    sheet.reset();
    EXPECT_TRUE(probe->sawStop);
}

TEST(FindingDetail, GoingToAnotherFindingStopsARunningExamination)
{
    Screen s;
    // A node_modules folder inside a checkout is examined as its pane opens.
    QTemporaryDir checkout;
    const QString root = QDir(checkout.path()).canonicalPath();
    // An empty .git folder is enough for the pane to take this as a checkout. No real repository
    // is needed, since the probe stands in for Git.
    QDir().mkpath(root + "/.git");
    QDir().mkpath(root + "/node_modules");
    QuickWin win = nodeModules(1);
    win.items.front().path = root + "/node_modules";
    auto probe = std::make_shared<StopProbe>();
    auto detail = std::make_unique<DeveloperFindingDetail>(*s.state, DeveloperFinding{win, win.items.front(),
                                                                                      std::nullopt});
    // Set after the constructor and still in time: the examination does not start before events
    // are handled, and none are between these two statements. The wait for hasStarted() below
    // confirms that the probe is what ran.
    detail->examine = StopProbe::examine(probe);
    ASSERT_TRUE(detail->addButton());
    EXPECT_FALSE(detail->addButton()->isEnabled()) << "not offered before Git has answered";
    EXPECT_EQ(detail->checkNote(), "Checking with Git whether this folder is ignored…");
    ASSERT_TRUE(waitUntil([&] { return probe->hasStarted(); }));
    detail.reset();
    EXPECT_TRUE(probe->sawStop);
}

// A home with three projects under Git, scanned for real: Developer Storage
// offers a node_modules folder for staging only when Git confirms that it
// is ignored. The one Git does not confirm has its button disabled and the
// reason in view under its path, and a folder whose answer changed by the
// time of the press is refused the same way; nothing of either reaches the
// queue.
TEST(FindingDetail, ACacheTheProjectCheckRefusesIsNotOffered)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(home + "/.local/share/Trash/files"));
    ASSERT_TRUE(QDir().mkpath(home + "/.local/share/Trash/info"));
    // The three projects differ only in their ignore rule, so a different answer for one of them
    // can only come from Git.
    const auto project = [&](const QString& name, const QByteArray& ignore) {
        return nodeCheckout(home + "/Projects/" + name, ignore, 9000);
    };
    const QString webapp = project("webapp", {});  // Git tracks nothing that ignores it
    const QString tool = project("tool", "node_modules/\n");
    const QString site = project("site", "node_modules/\n");

    QTemporaryDir data;
    AppState state(std::make_unique<RecommendationVisibilityStore>(data.path()));
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    ASSERT_TRUE(scanned(state, home));

    DeveloperStorageView view(state);
    ASSERT_TRUE(shown(state, view));
    // The folder Git will not confirm is listed like the others. The refusal takes away the
    // staging, not the finding.
    ASSERT_EQ(view.findings().size(), 3u);

    const auto open = [&](const QString& path) -> DeveloperFindingDetail* {
        // A finding's id is its rule and its path joined by a bar. The checks after it return null
        // if another finding is still open or the pane has no button, so that callers stop there
        // instead of testing the wrong pane.
        view.select("node.nodeModules|" + path);
        QApplication::processEvents();
        DeveloperFindingDetail* detail = view.detail();
        if (!detail || detail->finding().item.path != path || !detail->addButton()) {
            return nullptr;
        }
        // Until Git has answered, nothing is offered.
        EXPECT_FALSE(detail->addButton()->isEnabled());
        EXPECT_TRUE(waitUntil([&] {
            return !detail->checkNote().startsWith("Checking with Git");
        }, 30000));
        return detail;
    };
    // The note stands under the item's path, in view as the pane opens.
    const auto noteInView = [&](DeveloperFindingDetail* detail) {
        auto* note = detail->findChild<QLabel*>("checkoutCheck");
        auto* scroll = detail->findChild<QScrollArea*>();
        if (!note || !scroll || !note->isVisibleTo(detail)) {
            return false;
        }
        // The label's place is taken relative to the visible part of the scroll area. The whole
        // rectangle has to lie inside, so a note cut at the edge or reached only by scrolling does
        // not count.
        const QRect shown(note->mapTo(scroll->viewport(), QPoint()), note->size());
        return scroll->viewport()->rect().contains(shown);
    };

    DeveloperFindingDetail* refused = open(webapp);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->addButton()->isEnabled());
    EXPECT_EQ(refused->checkNote(), "Git could not confirm that this directory is ignored.");
    EXPECT_TRUE(noteInView(refused));
    EXPECT_TRUE(state.cleanup().items().empty());

    DeveloperFindingDetail* passed = open(tool);
    ASSERT_TRUE(passed);
    EXPECT_TRUE(passed->addButton()->isEnabled());
    EXPECT_EQ(passed->checkNote(), ProjectRepositories::kExaminedMessage);
    EXPECT_TRUE(noteInView(passed));
    passed->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state.cleanup().items().size() == 1; }, 30000));
    EXPECT_EQ(state.cleanup().items().front().path, tool);
    // The project root is the checkout that holds the folder, not the folder itself.
    EXPECT_EQ(state.cleanup().items().front().projectRoot, home + "/Projects/tool");
    EXPECT_FALSE(passed->addButton()->isEnabled()) << "staged";
    EXPECT_EQ(passed->stagingMessage(), "Added to the Review Queue with its measured size from the scan. Review it "
                                        "before anything moves.");

    // Git stops ignoring the folder after the pane opened: the press is refused.
    DeveloperFindingDetail* changed = open(site);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(changed->addButton()->isEnabled());
    // Git reads ignore rules from the working folder, so removing the file is enough even though
    // it is committed. The button was enabled on the earlier answer, and only a fresh check at the
    // press can notice the change.
    ASSERT_TRUE(QFile::remove(home + "/Projects/site/.gitignore"));
    changed->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return changed->checkNote() == "Git could not confirm that this directory is "
                                                                "ignored."; }, 30000))
        << changed->checkNote().toStdString();
    EXPECT_FALSE(changed->addButton()->isEnabled());
    EXPECT_TRUE(noteInView(changed));
    EXPECT_EQ(changed->stagingMessage(), "");
    // Still the one item staged from the tool project; the refused press left the queue as it was.
    EXPECT_EQ(state.cleanup().items().size(), 1u);
}

TEST(FindingDetail, ActionsFollowTheRuleAndItsGuidedActions)
{
    Screen s;
    // Keeps the path and category of a node_modules finding and changes only the rule, the
    // tool-managed flag and the owner. Differences between the panes below therefore come from
    // these.
    const auto findingOf = [](const QString& rule, bool toolManaged) {
        QuickWin w = nodeModules(1);
        w.ruleID = rule;
        w.requiresToolManagedCleanup = toolManaged;
        w.owner = "Owner";
        return DeveloperFinding{w, w.items.front(), std::nullopt};
    };
    const auto texts = [](const QWidget& w) {
        QStringList out;
        for (QPushButton* b : w.findChildren<QPushButton*>()) {
            out << b->text();
        }
        for (QLabel* l : w.findChildren<QLabel*>()) {
            out << l->text();
        }
        return out;
    };
    // Shown when a tool-managed finding has nothing else to offer, as with the Android SDK. Docker
    // has guided actions and Cursor has the database check, so their panes leave the sentence out.
    const QString managed = "Managed by Owner — use its tools. Quorvane will not stage this.";

    DeveloperFindingDetail docker(*s.state, findingOf("docker.raw", true));
    EXPECT_FALSE(docker.addButton());
    EXPECT_EQ(docker.findChildren<QPushButton*>("guidedAction").size(), 2);
    EXPECT_FALSE(texts(docker).contains(managed));

    DeveloperFindingDetail cursor(*s.state, findingOf("ai.cursorStateDB", true));
    EXPECT_FALSE(cursor.addButton());
    // In a Qt button a single ampersand marks a shortcut key, so a visible one is written twice.
    // text() returns both.
    EXPECT_TRUE(texts(cursor).contains("Inspect && Safe Vacuum…"));
    EXPECT_FALSE(texts(cursor).contains(managed));

    DeveloperFindingDetail tuiLog(*s.state, findingOf("ai.codexTUILog", false));
    EXPECT_FALSE(tuiLog.findChild<QPushButton*>("inspectDatabase"));

    DeveloperFindingDetail android(*s.state, findingOf("android.sdk", true));
    EXPECT_TRUE(texts(android).contains(managed));
    EXPECT_TRUE(android.findChildren<QPushButton*>("guidedAction").isEmpty());

    DeveloperFindingDetail pip(*s.state, findingOf("python.pipCache", false));
    ASSERT_TRUE(pip.addButton());
    // Guided actions and staging do not exclude each other: a cache that is not tool-managed has
    // the button and one guided action.
    EXPECT_EQ(pip.findChildren<QPushButton*>("guidedAction").size(), 1);
}

TEST(FindingDetail, ACodexLogFindingOpensTheDatabaseSheet)
{
    Screen s;
    QTemporaryDir dir(qvtest::sandboxRoot() + "/codex-XXXXXX");
    const QString database = dir.path() + "/.codex/logs_2.sqlite";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/.codex"));
    {
        // The connection stays open to the end of the block. SQLite normally removes the -wal file
        // when the last connection closes, and the finding below is about that very file.
        SQLiteDatabase db(database);
        db.execute("PRAGMA journal_mode = WAL;");
        db.execute("CREATE TABLE logs (line TEXT);");
        db.execute("INSERT INTO logs VALUES ('x');");
        ASSERT_TRUE(QFileInfo::exists(database + "-wal"));
        // Starts from a win without items and gets the log file as its only one, so the pane has
        // to work out the database from a path ending in "-wal".
        QuickWin w = nodeModules(0);
        w.ruleID = "ai.codexSQLiteLogs";
        w.requiresToolManagedCleanup = true;
        w.owner = "Codex CLI";
        const QuickWinItem item{database + "-wal", "logs_2.sqlite-wal", 8192, 8192, false, 1, std::nullopt};
        w.items = {item};
        w.paths = {item.path};
        DeveloperFindingDetail detail(*s.state, DeveloperFinding{w, item, std::nullopt});
        EXPECT_FALSE(detail.addButton());
        QPushButton* inspect = detail.findChild<QPushButton*>("inspectDatabase");
        ASSERT_TRUE(inspect);
        EXPECT_EQ(inspect->text(), "Inspect && Safe Vacuum…");
        inspect->click();
        // The sheet is a child of the pane and the click returns while it is open, so it can be
        // found here. It reads the database in the background; the report is there only once
        // isWorking() is false.
        auto* sheet = detail.findChild<SQLiteBloatSheet*>();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
        ASSERT_TRUE(sheet->report().has_value()) << sheet->errorMessage().value_or("").toStdString();
        EXPECT_EQ(sheet->report()->path, database) << "the log's finding inspects its database";
        sheet->close();
    }
}

// In the narrow window with hidden findings shown, a snoozed row's label is
// cut to the row instead of widening it: every row, its size included, stays
// inside the list's visible width, also where the desktop's font runs wide.
TEST(DeveloperStorageView, HiddenRowsKeepTheListWidthInTheNarrowWindow)
{
    const qvtest::AppFontGuard font;
    // Set before the view exists, so its rows are built and measured with the wide font from the
    // start.
    QApplication::setFont(font.wider(140));
    Screen s;
    const QuickWin wins = nodeModules(3);
    s.state->setQuickWins({wins});
    // The end date makes this a snooze and not a hiding for good, which is what gives the rows
    // their "Snoozed until" label.
    ASSERT_TRUE(s.state->recommendations().hideCategory("node.nodeModules", "node_modules", std::nullopt,
                                                        s.now.addDays(30)));
    ASSERT_TRUE(waitUntil([&] { return s.state->analyses().hiddenRecommendations().size() == 3; }));
    DeveloperStorageView view(*s.state);
    // The view stands here without its window, so it gets 1024 by 640 less 220 and 56, which is
    // 804 by 584.
    view.resize(1024 - 220, 640 - 56);
    view.show();
    s.settle(view);
    view.setShowHidden(true);
    s.settle(view);
    // Handling one layout event can post another, for instance when a label is cut and its row is
    // laid out again. Several rounds let the widths come to rest before they are measured.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
    ASSERT_EQ(view.shownRows(), 3);
    for (const DeveloperFinding& finding : view.findings()) {
        ASSERT_TRUE(finding.hiddenBy);
        auto* row = view.findChild<QWidget*>(finding.id());
        ASSERT_TRUE(row);
        QScrollArea* area = nullptr;
        // Climbs from the row to the nearest scroll area around it, since only that one's viewport
        // tells how much of the row can be seen.
        for (QWidget* w = row->parentWidget(); w && !area; w = w->parentWidget()) {
            area = qobject_cast<QScrollArea*>(w);
        }
        ASSERT_TRUE(area);
        const int right = row->mapTo(area->viewport(), QPoint(row->width(), 0)).x();
        EXPECT_LE(right, area->viewport()->width()) << finding.id().toStdString();
        bool snoozedLabel = false;
        for (auto* label : row->findChildren<QLabel*>()) {
            // A label cut to the row may no longer hold its full text, so the tooltip is accepted
            // as well.
            snoozedLabel |= label->text().startsWith("Snoozed until") || label->toolTip().startsWith("Snoozed until");
            EXPECT_LE(label->mapTo(area->viewport(), QPoint(label->width(), 0)).x(), area->viewport()->width())
                << label->text().toStdString();
        }
        EXPECT_TRUE(snoozedLabel);
    }
}

// A node_modules folder that was in no checkout when its finding opened, and
// is in one by the time of the press: the press returns and the pane keeps
// handling events while Git decides (its button off, nothing said yet), then
// it shows Git's answer: the folder Git ignores is staged with the usual
// confirmation, the one it does not is refused with Git's reason in the
// queue's message and no confirmation.
TEST(FindingDetail, APressWaitsForGitOffTheWindowsThread)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", "alt"));
    for (const char* name : {"tool", "webapp"}) {
        const QString root = home + "/Projects/" + name;
        ASSERT_TRUE(qvtest::writeFile(root + "/package.json", "{}"));
        ASSERT_TRUE(qvtest::writeFile(root + "/node_modules/left-pad/index.js", QByteArray(9000, 'j')));
    }
    auto held = std::make_shared<qvtest::HeldGit>();
    QTemporaryDir data;
    AppServices services;
    // The check goes into the services before they are moved into the state, so the state uses the
    // held one from its start.
    services.projectCacheCheck = held->check();
    services.volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    AppState state(std::move(services), std::make_unique<RecommendationVisibilityStore>(data.path()));
    ASSERT_TRUE(scanned(state, home));
    DeveloperStorageView view(state);
    ASSERT_TRUE(shown(state, view));

    // The order matters: the first case leaves one item in the queue, and the second expects to
    // find exactly that one still there.
    const struct {
        const char* name;
        QByteArray ignore; // the checkout's .gitignore; empty: none
        bool staged;
    } cases[] = {
        {"tool", "node_modules/\n", true},
        {"webapp", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = home + "/Projects/" + c.name;
        view.select("node.nodeModules|" + root + "/node_modules");
        QApplication::processEvents();
        DeveloperFindingDetail* detail = view.detail();
        ASSERT_TRUE(detail && detail->addButton());
        ASSERT_TRUE(detail->addButton()->isEnabled()) << "in no checkout: offered at once";
        // Made a checkout after the pane opened.
        if (!c.ignore.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(root + "/.gitignore", c.ignore));
        }
        ASSERT_TRUE(qvtest::git(root, {"init", "-q", "-b", "main"}));
        // Only package.json is added, so node_modules stays untracked in both projects. The
        // .gitignore of the first is not committed either, but Git follows it from the working
        // folder all the same.
        ASSERT_TRUE(qvtest::git(root, {"add", "package.json"}));
        ASSERT_TRUE(qvtest::git(root, {"commit", "-q", "-m", "first"}));
        // Clears what an earlier step may have left, so that an error seen below belongs to this
        // press.
        state.cleanup().dismissError();

        detail->addButton()->click();
        ASSERT_TRUE(waitUntil([&] { return held->held() == 1; }));
        bool ticked = false;
        // A zero timer fires only when the event loop gets a turn. If the press had blocked this
        // thread until Git answered, the flag could not be set while the check is still held.
        QTimer::singleShot(0, detail, [&] { ticked = true; });
        ASSERT_TRUE(waitUntil([&] { return ticked; })) << "the event loop runs while Git holds";
        EXPECT_EQ(held->held(), 1);
        EXPECT_FALSE(detail->addButton()->isEnabled());
        EXPECT_EQ(detail->stagingMessage(), "");
        EXPECT_EQ(state.cleanup().lastError(), std::nullopt);

        held->release();
        if (c.staged) {
            ASSERT_TRUE(waitUntil([&] { return !detail->stagingMessage().isEmpty(); }, 30000));
            EXPECT_EQ(detail->stagingMessage(), "Added to the Review Queue with its measured size from the scan. "
                                                "Review it before anything moves.");
            ASSERT_EQ(state.cleanup().items().size(), 1u);
            EXPECT_EQ(state.cleanup().items().front().path, root + "/node_modules");
            EXPECT_FALSE(detail->addButton()->isEnabled()) << "staged";
        } else {
            ASSERT_TRUE(waitUntil([&] { return state.cleanup().lastError().has_value(); }, 30000));
            // The queue's message names the folder first and then gives the reason. The pane's own
            // staging message stays empty, as nothing was added.
            EXPECT_EQ(state.cleanup().lastError(),
                      QStringLiteral("node_modules: ") + ProjectCacheCheck::kNotIgnored);
            EXPECT_EQ(detail->stagingMessage(), "");
            EXPECT_EQ(state.cleanup().items().size(), 1u) << "only the folder Git ignores";
        }
        // The threads may have ended by now; their addresses are only compared with the current
        // one.
        for (QThread* thread : held->checkedOn()) {
            EXPECT_NE(thread, QThread::currentThread()) << "Git never runs on the window's thread";
        }
        held->close(); // the next press meets the gate again
    }
}

// In the smallest window the list is 360 wide: what each finding is and what
// removing it means, and why the project-cache check refuses one, are shown
// whole on as many lines as they need, inside the row, beside the size.
TEST(DeveloperStorageView, RowCaptionsShowWholeOnTheirLinesInTheSmallestWindow)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", "alt"));
    ASSERT_TRUE(qvtest::writeFile(home + "/Projects/rusty/Cargo.toml", "[package]\nname = \"rusty\"\n"));
    // A folder named target beside a Cargo.toml is what makes this a Rust build finding.
    ASSERT_TRUE(qvtest::writeFile(home + "/Projects/rusty/target/debug/rusty", QByteArray(400'000, 'r')));
    // A checkout whose Git ignores nothing: its node_modules cannot be staged.
    const QString webapp = home + "/Projects/webapp";
    nodeCheckout(webapp, {}, 300'000);

    QTemporaryDir data;
    AppState state(std::make_unique<RecommendationVisibilityStore>(data.path()));
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    ASSERT_TRUE(scanned(state, home));
    DeveloperStorageView view(state);
    ASSERT_TRUE(shown(state, view));
    const QString refused = "node.nodeModules|" + webapp + "/node_modules";
    // The refusal comes from a background check that runs without the row being opened. Its
    // caption is not in the row before that, and the row grows to hold it, so the events after
    // this wait must be handled before measuring.
    ASSERT_TRUE(waitUntil([&] { return !view.rowRefusal(refused).isEmpty(); }, 30000));
    QApplication::processEvents();

    const struct {
        QString finding;
        QString caption; // objectName of the caption's label
        QString text;
    } cases[] = {
        {"rust.targetDir|" + home + "/Projects/rusty/target", "findingKind", "Rust target build folder · Rebuildable cache"},
        {refused, "findingKind", "node_modules · Potentially unique files"},
        {refused, "stagingRefusal", "Cannot be staged: Git could not confirm that this directory is ignored."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto* row = view.findChild<QWidget*>(c.finding);
        ASSERT_TRUE(row);
        auto* caption = row->findChild<ElidingLabel*>(c.caption);
        ASSERT_TRUE(caption && caption->isVisibleTo(row));
        // As drawn: every line of it, nothing cut, inside the label.
        const qvtest::DrawnText drawn = qvtest::drawnText(caption);
        // Lines break at spaces, so joining them with one gives back the full caption. A caption
        // that was cut would come out shorter or with an ellipsis and not match.
        EXPECT_EQ(drawn.lines().join(' '), c.text);
        for (const qvtest::DrawnRun& run : drawn.runs) {
            // Text widths are fractions of a pixel while the label's width is a whole number,
            // hence the half pixel of room.
            EXPECT_LE(run.at.x() + run.width, caption->width() + 0.5) << run.text.toStdString();
            EXPECT_LE(run.at.y(), caption->height()) << run.text.toStdString();
        }
        // The label inside the row, the row inside the list, its size in view.
        const QRect inRow(caption->mapTo(row, QPoint()), caption->size());
        EXPECT_TRUE(row->rect().contains(inRow));
        QScrollArea* list = nullptr;
        for (QWidget* w = row->parentWidget(); w && !list; w = w->parentWidget()) {
            list = qobject_cast<QScrollArea*>(w);
        }
        ASSERT_TRUE(list);
        EXPECT_LE(row->mapTo(list->viewport(), QPoint(row->width(), 0)).x(), list->viewport()->width());
        const auto finding = std::find_if(view.findings().begin(), view.findings().end(),
                                          [&](const DeveloperFinding& f) { return f.id() == c.finding; });
        ASSERT_NE(finding, view.findings().end());
        // The row marks an estimated size with a star, so the expected text is built the same way.
        // Finding it among the drawn lines shows that the captions did not push the size out.
        const QString size = ByteFormat::string(finding->item.allocatedSize) +
                             (finding->item.allocationIsEstimated ? QStringLiteral("*") : QString());
        EXPECT_TRUE(qvtest::drawnText(row).lines().contains(size)) << qvtest::drawnText(row).lines().join(" | ").toStdString();
    }
}
