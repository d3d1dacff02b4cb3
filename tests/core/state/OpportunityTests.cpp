// Review opportunities and visibility on the model, and the application,
// leftover and duplicate searches it runs.

#include "ModelFixture.hpp"
#include "support/ModelTestAccess.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace qv;
using namespace qvtest;

using Opportunities = ModelTest;

namespace {

// Builds an opportunity for one rule with an item of size 10 per path, so two paths give a size of
// 20 and an item count of 2. Each item is named after the last part of its path: /h/.npm/_npx
// becomes _npx.
QuickWin opportunityWin(const QString& rule, const QStringList& paths)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.ruleID = rule;
    w.title = rule;
    for (const QString& path : paths) {
        w.items.push_back(QuickWinItem{path, path.section('/', -1), 10, 10, false, 1, std::nullopt});
        w.paths << path;
        w.size += 10;
    }
    w.itemCount = paths.size();
    return w;
}

// Makes a choice to hide recommendations of a rule. Without a path it covers the whole category;
// with one it covers that single item. A volume narrows it further, and then the model has to read
// an item's identity before it can decide. No end time is set, so the choice lasts unless the test
// sets until.
RecommendationPreference hide(const QString& rule, std::optional<QString> path = std::nullopt,
                              std::optional<QString> volume = std::nullopt)
{
    RecommendationPreference p;
    p.id = QUuid::createUuid();
    p.ruleID = rule;
    p.scope = path ? RecommendationPreference::Scope::item : RecommendationPreference::Scope::category;
    p.path = path;
    p.volumeUUID = volume;
    p.created = QDateTime::currentDateTimeUtc();
    return p;
}

// Keeps the stored choices inside the test's own temporary directory, which has to live as long as
// the model that receives the store.
std::unique_ptr<RecommendationVisibilityStore> storeIn(const QTemporaryDir& dir)
{
    return std::make_unique<RecommendationVisibilityStore>(dir.path());
}

} // namespace

TEST_F(Opportunities, VisibilityIsImmediateWhenThereIsNothingToSplit)
{
    QTemporaryDir dir;
    AppState model(storeIn(dir));
    const std::vector<QuickWin> wins{opportunityWin("npm.npx", {"/h/.npm/_npx"})};
    model.setQuickWins(wins);
    // Checked without running the event loop: with no choices to apply, the list must be published
    // before setQuickWins returns.
    ASSERT_EQ(model.analyses().visibleQuickWins().size(), 1u);
    EXPECT_FALSE(model.analyses().isApplyingVisibility());

    RecommendationPreference expired = hide("npm.npx");
    expired.until = QDateTime::currentDateTimeUtc().addSecs(-60);
    model.recommendations().setPreferences({expired});
    // Lets queued work triggered by the new preferences run before the lists are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.analyses().visibleQuickWins().size(), 1u) << "an expired snooze hides nothing";
    EXPECT_TRUE(model.analyses().hiddenRecommendations().empty());

    // This choice is in force and would hide the rule. The empty list set next must still clear
    // both results at once, without waiting for a split of the earlier opportunities.
    model.recommendations().setPreferences({hide("npm.npx")});
    model.setQuickWins({});
    EXPECT_TRUE(model.analyses().visibleQuickWins().empty()) << "emptied at once, whatever runs behind";
    EXPECT_TRUE(model.analyses().hiddenRecommendations().empty());
    EXPECT_FALSE(model.analyses().isApplyingVisibility());
}

TEST_F(Opportunities, OnlyTheSplitForTheNewestChoicesIsPublished)
{
    QTemporaryDir dir;
    AppState model(storeIn(dir));
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::atomic<int> reads = 0;
    std::atomic<int> returned = 0;
    // Blocks every identity read until the test releases it, which keeps the first split
    // unfinished while the choices change. Reads that begin after the release pass straight
    // through, because the predicate is already true.
    model.services().identityReader = [&](const QString&) {
        ++reads;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return released; });
        ++returned;
        return std::optional<RecommendationItemIdentity>(RecommendationItemIdentity{QString("VOL"), 1, 1});
    };
    // The choice is limited to a volume, so the split cannot be decided from paths alone and has
    // to call the reader. Left to finish, it would hide both /h/a and /h/b.
    model.recommendations().setPreferences({hide("npm.npx", std::nullopt, QString("VOL"))});
    QCoreApplication::processEvents();
    model.setQuickWins({opportunityWin("npm.npx", {"/h/a", "/h/b"})});
    EXPECT_TRUE(model.analyses().isApplyingVisibility());
    // The old split must really be inside the reader before the choices change; otherwise the test
    // would not cover a result that arrives late.
    ASSERT_TRUE(waitUntil([&] { return reads >= 1; }));

    // The user restores everything but one item while the old split runs.
    model.recommendations().setPreferences({hide("npm.npx", QString("/h/b"))});
    // The new choice names a path and no volume, so it needs no identity read. This wait ends
    // while the reader is still blocked, which shows that the newer split does not queue behind
    // the old one.
    ASSERT_TRUE(waitUntil([&] { return !model.analyses().isApplyingVisibility(); }));
    {
        // The flag is set under the same mutex the reader waits with, so a reader that has just
        // tested it cannot miss the wake-up.
        std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
    // Every read that started has left its wait, so nothing holds the old split back any longer.
    ASSERT_TRUE(waitUntil([&] { return returned == reads; }));
    waitUntil([] { return false; }, 200); // let the stale result arrive and be dropped
    ASSERT_EQ(model.analyses().visibleQuickWins().size(), 1u);
    EXPECT_EQ(model.analyses().visibleQuickWins()[0].paths, QStringList{"/h/a"});
    ASSERT_EQ(model.analyses().hiddenRecommendations().size(), 1u);
    EXPECT_EQ(model.analyses().hiddenRecommendations()[0].item.path, "/h/b");
}

TEST_F(Opportunities, AnUnreadableIndexGivesTheFixedMessageAndATreeGivesItsOwn)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.sqlite");
    ASSERT_TRUE(writeFile(broken, "not a database"));
    const QString home = QDir::homePath();
    // The tree is rooted at the real home path because the Downloads rule is expected to match the
    // folder directly below it. The result has no index path yet, so the first load works from the
    // tree.
    ScanResult result = resultFor(folder(home, {folder(home + "/Downloads", {file(home + "/Downloads/x", 500)})}));

    const AppState::OpportunityLoad fromTree = AppState::loadOpportunities(result);
    ASSERT_EQ(fromTree.wins.size(), 1u);
    EXPECT_EQ(fromTree.wins[0].ruleID, "personal.downloads");
    EXPECT_FALSE(fromTree.message);

    // The tree is still there and would still yield the Downloads opportunity. Once an index path
    // is set, a failed read must give the message and no opportunities, not fall back to the tree.
    result.indexPath = broken;
    const AppState::OpportunityLoad fromIndex = AppState::loadOpportunities(result);
    EXPECT_TRUE(fromIndex.wins.empty());
    EXPECT_EQ(fromIndex.message.value_or(""),
              "Review opportunities could not be loaded. Reopen this scan to retry. Your files are unchanged.");

    // The stop is requested before the call and the index is still the broken one. Cancellation
    // has to come out as an exception, not be turned into the message for an unreadable index.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(AppState::loadOpportunities(result, stop.get_token()), CancellationError);
}

TEST_F(Opportunities, ApplicationsKeepTheirSelectionAndLeadToTheLeftoverSearch)
{
    AppState model;
    // Each call makes a new id, while the path depends on the name alone. Two installs of Beta
    // therefore share only the path, which is what the selection is later matched by.
    const auto app = [](const QString& name) {
        InstalledApp a;
        a.id = QUuid::createUuid();
        a.path = "/Applications/" + name + ".app";
        a.name = name;
        return a;
    };
    // The worker reads the list while the test replaces it: one lock for both.
    std::mutex mutex;
    std::vector<InstalledApp> installed{app("Alpha"), app("Beta")};
    const auto install = [&](std::vector<InstalledApp> apps) {
        std::lock_guard lock(mutex);
        installed = std::move(apps);
    };
    std::atomic<int> inventories = 0;
    // Counts the runs, so the test can tell a reload from a visit to the tab that uses what is
    // already loaded.
    model.services().appInventory = [&](const QString& home) {
        EXPECT_EQ(home, QDir::homePath());
        ++inventories;
        std::lock_guard lock(mutex);
        return installed;
    };
    std::vector<std::vector<QString>> searchedWith;
    model.services().orphanSearch = [&](const std::vector<InstalledApp>& apps, const QString&, qint64 minSize,
                                        int minAge) {
        EXPECT_EQ(minSize, 2'097'152);
        EXPECT_EQ(minAge, 60);
        // Records the names each search was given, which shows that the leftover search works on
        // the list the inventory has just returned.
        std::vector<QString> names;
        for (const auto& a : apps) {
            names.push_back(a.name);
        }
        std::lock_guard lock(mutex);
        searchedWith.push_back(names);
        return std::vector<OrphanGroup>{OrphanGroup{QUuid::createUuid(), "Gone", QString("com.gone.app"), {}}};
    };

    model.setTab(AppTab::apps);
    // Nothing here asks for the leftover search: opening the tab loads the applications, and that
    // load starts the search. Both conditions are needed, because before the search begins it is
    // not running either.
    ASSERT_TRUE(waitUntil([&] { return !model.applications().orphans().empty() && !model.applications().isFindingOrphans(); }));
    EXPECT_EQ(inventories, 1) << "the first visit to the tab loads the applications";
    ASSERT_TRUE(model.applications().selectedApp());
    EXPECT_EQ(model.applications().selectedApp()->name, "Alpha");
    EXPECT_EQ(searchedWith.back(), (std::vector<QString>{"Alpha", "Beta"}));

    qvtest::writable(model).applications().setSelectedApp(model.applications().apps()[1]);
    // Beta comes back with a new id, so keeping the selection by id would lose it.
    install({app("Gamma"), app("Beta")});
    model.setTab(AppTab::home);
    model.setTab(AppTab::apps);
    model.loadApps();
    // Two inventories in all: returning to the tab and the explicit loadApps together led to a
    // single new run.
    ASSERT_TRUE(waitUntil([&] { return inventories == 2 && !model.applications().isLoadingApps() && !model.applications().isFindingOrphans(); }));
    EXPECT_EQ(model.applications().selectedApp()->name, "Beta") << "kept by bundle path";
    install({app("Gamma")});
    model.loadApps();
    // Also until the leftover search that follows is over: it writes to this test's locals.
    ASSERT_TRUE(waitUntil([&] { return inventories == 3 && !model.applications().isLoadingApps() && !model.applications().isFindingOrphans(); }));
    EXPECT_EQ(model.applications().selectedApp()->name, "Gamma") << "an uninstalled selection moves to the first";
}

TEST_F(Opportunities, StagingLeftoversNamesTheRemovedApplication)
{
    const QString home = QDir::homePath();
    const QString cache = home + "/Library/Caches/com.gone.tool";
    const QString prefs = home + "/Library/Preferences/com.gone.tool.plist";
    // Both leftovers exist on disk, one as a folder with a file in it and one as a plain file, so
    // staging meets real paths of each kind.
    ASSERT_TRUE(writeFile(cache + "/blob", QByteArray(5000, 'x')));
    ASSERT_TRUE(writeFile(prefs, "p"));
    OrphanGroup group{QUuid::createUuid(), "Tool", QString("com.gone.tool"),
                      {{QUuid::createUuid(), cache, "Caches", 8192, std::nullopt},
                       {QUuid::createUuid(), prefs, "Preferences", 4096, std::nullopt}}};
    AppState model;
    model.stageOrphans(group);
    // On failure the model's own error is printed, which tells why an item was refused.
    ASSERT_EQ(model.cleanup().items().size(), 2u) << model.cleanup().lastError().value_or("").toStdString();
    for (const CleanupItem& item : model.cleanup().items()) {
        EXPECT_EQ(item.kind, CleanupItem::Kind::leftover);
        EXPECT_EQ(item.reason, "Leftover from Tool (not installed)");
    }
    EXPECT_EQ(model.cleanup().items()[0].name, "com.gone.tool");
    // The file holds a single byte, so 4096 can only come from the group: staging takes over the
    // recorded size and does not measure again.
    EXPECT_EQ(model.cleanup().items()[1].allocatedSize, 4096);
    // Staging only fills the list; it must not open the review by itself.
    EXPECT_FALSE(model.cleanup().showReview());
}

TEST_F(Opportunities, DuplicatesBelongToTheScanThatWasSearched)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    // 70,000 bytes lie above the 64 KiB limit of 65,536, and the small pair of 1000 bytes lies
    // below it. Both pairs have equal contents, so size alone decides which is reported.
    const QByteArray big(70'000, 'd');
    ASSERT_TRUE(writeFile(root + "/a.bin", big));
    ASSERT_TRUE(writeFile(root + "/b.bin", big));
    ASSERT_TRUE(writeFile(root + "/small1", QByteArray(1000, 's')));
    ASSERT_TRUE(writeFile(root + "/small2", QByteArray(1000, 's')));
    // Describes a file that was really written, with its true length. The search compares
    // contents, so the node and the file on disk have to agree.
    const auto real = [&](const QString& name, qint64 size) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = root + "/" + name, .name = name,
                                 .logicalSize = size, .allocatedSize = size, .fileCount = 1});
    };
    AppState model;
    model.findDuplicates();
    EXPECT_FALSE(model.analyses().isFindingDuplicates()) << "nothing without a scan";

    model.apply(resultFor(folder(root, {real("a.bin", 70'000), real("b.bin", 70'000), real("small1", 1000),
                                        real("small2", 1000)})),
                false);
    model.findDuplicates();
    // The flag is already up when findDuplicates returns, and a restart is refused for as long as
    // the search runs.
    EXPECT_TRUE(model.analyses().isFindingDuplicates());
    EXPECT_FALSE(model.canSafelyRestart());
    ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates(); }));
    ASSERT_EQ(model.analyses().duplicates().size(), 1u) << "files under 64 KiB are never reported";
    EXPECT_EQ(model.analyses().duplicates()[0].files, (QStringList{root + "/a.bin", root + "/b.bin"}));

    // A search that finishes after the shown scan changed leaves the groups alone.
    std::atomic<bool> go = false;
    // Holds the search open until go is set and ignores the stop token, so it delivers its group
    // even if the model has asked it to stop.
    model.services().duplicateSearch = [&](const ScanResult&, qint64, std::stop_token) {
        while (!go) {
            QThread::msleep(5);
        }
        return std::vector<DuplicateGroup>{DuplicateGroup{QUuid::createUuid(), "h", 1, {"/x", "/y"}}};
    };
    const auto before = model.analyses().duplicates();
    model.findDuplicates();
    model.findDuplicates(); // a second call while one runs starts nothing
    // The shown scan changes while the search is still held, so its result belongs to a scan that
    // is no longer shown.
    model.apply(resultFor(folder("/data/other", {})), false);
    go = true;
    ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates(); }));
    ASSERT_EQ(model.analyses().duplicates().size(), 1u);
    // The id is compared because the late result also has exactly one group; the count alone could
    // not tell the two apart.
    EXPECT_EQ(model.analyses().duplicates()[0].id, before[0].id);

    // An exception from the search must end the running state and reach the session's error with a
    // prefix, not escape from the worker.
    model.services().duplicateSearch = [](const ScanResult&, qint64, std::stop_token) -> std::vector<DuplicateGroup> {
        throw std::runtime_error("disk went away");
    };
    model.findDuplicates();
    ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates(); }));
    EXPECT_EQ(model.session().scanError().value_or(""), "Duplicate search failed: disk went away");
}

TEST_F(Opportunities, TheKeeperIsAPromisedCopyThenTheChoiceThenTheFirstFile)
{
    const DuplicateGroup group{QUuid::createUuid(), "abc", 100, {"/d/A", "/d/B", "/d/C"}};
    // Staging A for removal promised that B stays, so B has to be the keeper even though the user
    // chose C. Choosing C would leave B free to be removed and break that promise.
    CleanupItem removal = CleanupItem::make("/d/A", "A", 100, CleanupItem::Kind::duplicate, "dup");
    removal.retainedCopy = QString("/d/B");
    // Concerns files outside the group and must have no influence. It also stands before the
    // matching removal in the first case, so a lookup that stopped at the first staged item would
    // fail.
    CleanupItem unrelated = CleanupItem::make("/e/X", "X", 1, CleanupItem::Kind::duplicate, "dup");
    unrelated.retainedCopy = QString("/e/Y");
    const struct {
        const char* name;
        std::optional<QString> choice;
        std::vector<CleanupItem> staged;
        QString keeper;
    } cases[] = {
        {"a staged removal's kept copy wins", QString("/d/C"), {unrelated, removal}, "/d/B"},
        {"the user's choice", QString("/d/C"), {unrelated}, "/d/C"},
        {"a choice outside the group", QString("/d/Z"), {}, "/d/A"},
        {"no choice", std::nullopt, {}, "/d/A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppState::resolveDuplicateKeeper(group, c.choice, c.staged), c.keeper) << c.name;
    }
    // A choice of a copy that cannot stay (it was moved somewhere protected
    // since) is no choice: the first that can stay is kept.
    DuplicateGroup checked = group;
    // The entries run parallel to files: A and C carry a reason against staying and B has none.
    // The choice of C is therefore passed over, and so is A as the usual first file, which leaves
    // B in both checks.
    checked.cannotStay = {KeptCopyError::Reason::protected_, std::nullopt, KeptCopyError::Reason::protected_};
    EXPECT_EQ(AppState::resolveDuplicateKeeper(checked, QString("/d/C"), {}), "/d/B");
    EXPECT_EQ(AppState::resolveDuplicateKeeper(checked, std::nullopt, {}), "/d/B");
}
