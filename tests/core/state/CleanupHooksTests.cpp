// Sheets with deferred actions, re-staging failed items, and the rescan that
// follows a cleanup run.

#include "ModelFixture.hpp"

#include "core/cleanup/CleanupSession.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QTemporaryDir>

#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

// Adds files in the test's home folder and hand-built session records, so the follow-up steps can
// be tested without running a cleanup.
struct CleanupHooks : ModelTest {
    QString home() const { return QDir::homePath(); }

    // Uses EXPECT because a fatal ASSERT returns without a value and does not compile in a
    // function that returns one.
    QString makeFile(const QString& relative)
    {
        const QString path = home() + "/" + relative;
        EXPECT_TRUE(writeFile(path, QByteArray(5000, 'x')));
        return path;
    }

    // Builds one item and one result for each path, in the given order. The two are tied together
    // by the item's id, and the name is the last path component: /a/b.bin gives b.bin.
    static CleanupSession session(std::vector<std::pair<QString, CleanupSession::Outcome>> entries)
    {
        CleanupSession s;
        s.id = QUuid::createUuid();
        s.started = QDateTime::currentDateTimeUtc();
        for (const auto& [path, outcome] : entries) {
            CleanupSession::ReviewedItem item;
            item.id = QUuid::createUuid();
            item.name = path.section('/', -1);
            item.path = path;
            item.allocatedSize = 8192;
            item.kind = "file";
            s.items.push_back(item);
            s.results.push_back({item.id, outcome});
        }
        return s;
    }
};

} // namespace

TEST_F(CleanupHooks, DeferredActionsWaitForTheSheetInTheWay)
{
    AppState state;
    CleanupModel& model = state.cleanupModel();
    // Each action adds a different power of ten, so the total tells which ones ran: 11 is the
    // first and second, and 1011 adds the fourth without the third.
    int runs = 0;
    model.runAfterModalDismissal([&] { ++runs; });
    EXPECT_EQ(runs, 1) << "with no sheet shown the action runs at once";

    // Both sheets are up at once, to show which one is closed first and that the other stays.
    model.presentSession(CleanupSessionRef{QUuid::createUuid()});
    model.queue().openReview();
    model.runAfterModalDismissal([&] { runs += 10; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(model.presentedSession()) << "the results sheet is closed first";
    EXPECT_TRUE(model.queue().showReview()) << "only one sheet is closed per call";
    // Taking the action hands it to the caller and empties the slot. Nothing runs until the caller
    // invokes it.
    auto action = model.takeAfterSessionDismissal();
    ASSERT_TRUE(action);
    EXPECT_FALSE(model.hasAfterSessionDismissal());
    action();
    EXPECT_EQ(runs, 11);

    model.runAfterModalDismissal([&] { runs += 100; });
    EXPECT_FALSE(model.queue().showReview());
    model.queue().openReview(); // shown again before the shell reported it closed
    model.runAfterModalDismissal([&] { runs += 1000; }); // replaces the first
    EXPECT_EQ(runs, 11);
    model.cleanupReviewDidDismiss();
    EXPECT_EQ(runs, 1011);
    model.cleanupReviewDidDismiss();
    EXPECT_EQ(runs, 1011) << "a deferred action runs once";
}

// Four entries, two restaged: the failed file and the dangling link. The item that was not
// attempted is skipped although its file exists, and gone.bin is skipped because there is nothing
// at its path.
TEST_F(CleanupHooks, OnlyFailedItemsStillInPlaceAreStagedAgain)
{
    const QString failed = makeFile("Downloads/failed.bin");
    const QString notAttempted = makeFile("Downloads/waiting.bin");
    const QString gone = home() + "/Downloads/gone.bin";
    // A link whose target is gone is still in place, and its name is bytes.
    const QString link = home() + "/Downloads/" + FileNameCodec::decode(QByteArray("dangling-\xff"));
    // The target does not exist, so an existence check that follows links, as QFileInfo::exists
    // does, would report this entry as missing.
    ASSERT_EQ(::symlink("/nonexistent/target", FileNameCodec::encode(link).constData()), 0);
    AppState state;
    CleanupModel& model = state.cleanupModel();
    const CleanupSession s = session({{failed, CleanupSession::Outcome::failed},
                                      {notAttempted, CleanupSession::Outcome::notAttempted},
                                      {gone, CleanupSession::Outcome::failed},
                                      {link, CleanupSession::Outcome::failed}});
    // Staged on the queue's pool: the count arrives once staging has answered.
    const auto restaged = [&] {
        std::optional<int> count;
        model.restageFailedItems(s, [&](int staged) { count = staged; });
        EXPECT_TRUE(waitUntil([&] { return count.has_value(); }));
        return count.value_or(-1);
    };
    EXPECT_EQ(restaged(), 2) << model.queue().lastError().value_or("").toStdString();
    ASSERT_EQ(model.queue().items().size(), 2u);
    const CleanupItem& item = model.queue().items().front();
    EXPECT_EQ(item.path, failed);
    EXPECT_EQ(item.allocatedSize, 8192);
    EXPECT_EQ(item.reason, "Retry of an item that did not move in an earlier cleanup session.");
    EXPECT_TRUE(item.identity);
    // Compares the encoded bytes, which are what names the entry on disk.
    EXPECT_EQ(FileNameCodec::encode(model.queue().items().back().path), FileNameCodec::encode(link));
    EXPECT_TRUE(model.queue().showReview()) << "the review sheet is asked for";
    EXPECT_FALSE(state.canSafelyRestart()) << "staged items are work in progress";

    EXPECT_EQ(restaged(), 0) << "an item already queued is skipped";
}

TEST_F(CleanupHooks, PresentLatestSessionNeedsAKnownRun)
{
    AppState state;
    state.cleanupModel().presentLatestSession();
    EXPECT_FALSE(state.cleanupModel().presentedSession());
}

// The folder a rescan covers, as a pure rule; below, the same through the
// application model.
TEST_F(CleanupHooks, RescanFolderComparesPathsWithCase)
{
    // Fills in items but no results, because the rule looks at paths alone. The path also serves
    // as the name.
    auto record = [](QStringList paths) {
        CleanupSession s;
        for (const QString& p : paths) {
            s.items.push_back({QUuid::createUuid(), p, p, 1, QStringLiteral("file"), std::nullopt});
        }
        return s;
    };
    // An empty scanRoot means that no scan is shown. An empty expected value means that the rule
    // finds no folder and the user has to be asked.
    struct Case {
        const char* name;
        QStringList paths;
        std::optional<QString> scanRoot;
        std::optional<QString> expected;
    } const cases[] = {
        {"inside the scan", {"/home/u/projects/a", "/home/u/projects/b/c"}, "/home/u/projects", "/home/u/projects"},
        {"a folder differing in case is another folder", {"/home/u/Projects/a", "/home/u/projects/b/c"},
         "/home/u/projects", "/home/u"},
        {"a root written with a trailing slash", {"/home/u/projects/a"}, "/home/u/projects/", "/home/u/projects"},
        {"outside the scan: shared parent", {"/home/u/a/x", "/home/u/a/y/z"}, "/srv", "/home/u/a"},
        {"no scan", {"/home/u/a/x", "/home/u/b/y"}, std::nullopt, "/home/u"},
        {"prefix without separator is not inside", {"/home/u/abc/x"}, "/home/u/ab", "/home/u/abc"},
        {"only the root shared: ask", {"/home/u/x", "/srv/y"}, std::nullopt, std::nullopt},
        {"no items: the shown scan", {}, "/home/u", "/home/u"},
        {"no items and no scan: ask", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shown root wins if it holds all items; otherwise the folder shared by the items'
        // parents is used. /home/u/a/x and /home/u/a/y/z have the parents /home/u/a and
        // /home/u/a/y, which gives /home/u/a. /home/u/abc/x is not inside /home/u/ab, so its own
        // parent /home/u/abc is used.
        EXPECT_EQ(CleanupModel::rescanFolder(record(c.paths), c.scanRoot), c.expected);
    }
}

TEST_F(CleanupHooks, RescanAfterASessionPicksTheFolder)
{
    const QString base = home() + "/work";
    // The same two paths, /srv/x and /opt/y, appear twice: with / as the shown root that root is
    // scanned, but without a scan a shared / is not enough and the panel opens.
    const struct {
        const char* name;
        std::optional<QString> shownRoot;
        QStringList items;
        std::optional<QString> scanned; // none: the folder panel is shown
    } cases[] = {
        {"all inside the shown root", base, {base + "/a/x", base + "/b/y"}, base},
        {"a folder differing in case is elsewhere", base, {base + "/a/x", home() + "/Work/z"}, home()},
        {"siblings without a shown scan", std::nullopt, {base + "/a/x", base + "/a/y"}, base + "/a"},
        {"only the root in common", std::nullopt, {"/srv/x", "/opt/y"}, std::nullopt},
        {"no items and no scan", std::nullopt, {}, std::nullopt},
        {"a root of / holds every path", QString("/"), {"/srv/x", "/opt/y"}, QString("/")},
    };
    for (const auto& c : cases) {
        AppState model;
        QStringList scanned;
        int panels = 0;
        // Fixed figures, so the storage check before a scan does not depend on the machine's disk.
        model.services().storageHealthLoader = [] {
            return ScanIndex::StorageHealth{0, 1LL << 33, 1LL << 40, 1LL << 28};
        };
        // Ends each scan at once, so no folder is read. The test is about which path was picked,
        // not about a scan result.
        model.services().scanRunner = [&](const QString& root, bool, const auto&, std::stop_token) -> ScanResult {
            throw CancellationError();
        };
        // An empty answer is what a cancelled panel gives, so no scan follows and the count shows
        // whether the user was asked.
        model.services().chooseFolderPanel = [&] {
            ++panels;
            return std::optional<QString>();
        };
        if (c.shownRoot) {
            model.apply(resultFor(folder(*c.shownRoot, {})), false);
        }
        std::vector<std::pair<QString, CleanupSession::Outcome>> entries;
        for (const QString& path : c.items) {
            entries.push_back({path, CleanupSession::Outcome::moved});
        }
        model.cleanupModel().rescanAfterSession(session(entries));
        if (c.scanned) {
            // Read straight after the call with no wait, so the path has to be set before
            // rescanAfterSession returns.
            EXPECT_EQ(model.recoveryScanPath(), c.scanned) << c.name;
            EXPECT_EQ(panels, 0) << c.name;
        } else {
            EXPECT_FALSE(model.session().isCheckingScanStorage()) << c.name;
            EXPECT_EQ(panels, 1) << c.name;
        }
    }
}
