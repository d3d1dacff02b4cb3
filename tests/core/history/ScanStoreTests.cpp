// The saved-scan history: schema, saving and reading back trees, retention,
// unfinished and newer databases, deletion and the user messages.

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/history/ScanStore.hpp"
#include "core/scan/DiskNode.hpp"

#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The name is the last part of the path, so "/Applications/A.app" is named "A.app" and "/" gets an
// empty name. Sizes and estimate flags are taken as passed: the helper does not add up the
// children, so each test must give a folder a fitting size itself.
DiskNodePtr storedNode(const QString& path, qint64 size, bool folder = false, std::vector<DiskNodePtr> children = {},
                 bool synthetic = false, bool estimated = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = folder, .logicalSize = size, .allocatedSize = size,
                             .allocationIsEstimated = estimated, .fileCount = 1,
                             .modified = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC),
                             .children = std::move(children), .isSynthetic = synthetic});
}

// The counts, the skipped path and the volume figures are fixed and do not describe the tree that
// is passed in. Index path and coverage keep their defaults; a test that needs them sets them on
// the returned result before saving.
ScanResult resultOf(const DiskNodePtr& root, const QDateTime& finished)
{
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = root;
    result.startedAt = finished.addSecs(-5);
    result.finishedAt = finished;
    result.filesWalked = 4;
    result.foldersWalked = 2;
    result.skippedCount = 1;
    result.skippedPaths = {"/secret"};
    result.volumeName = "Disk";
    result.volumeCapacity = 1000;
    result.volumeFree = 400;
    return result;
}

// Turns the callback form of persist into a plain call. The callback writes to locals by
// reference, so the wait has to come before the return. An empty value means the store reported
// that nothing was saved.
std::optional<qint64> save(ScanStore& store, const ScanResult& result)
{
    std::optional<qint64> id;
    // A failed save calls back with an empty id, so the id alone cannot tell "failed" from "not
    // answered yet". This flag can.
    bool done = false;
    store.persist(result, [&](std::optional<qint64> saved) {
        id = saved;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return id;
}

// The store opens on its writer; the history is there once it is ready.
bool opened(ScanStore& store) { return waitUntil([&] { return store.isReady(); }); }

// Opens its own connection for the length of the expression, so the number comes from the file and
// not from the state of a ScanStore.
int userVersion(const QString& path) { return SQLiteDatabase(path).userVersion(); }

// Whole seconds in UTC, so a finish time can be compared for equality after a trip through the
// database. The tests shift it by a few seconds to put scans in order.
const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

} // namespace

TEST(ScanStore, ANewDatabaseHasTheCurrentSchemaAndNoScans)
{
    QTemporaryDir dir;
    ScanStore store(dir.path());
    ASSERT_TRUE(opened(store));
    EXPECT_TRUE(store.isAvailable());
    EXPECT_FALSE(store.lastError());
    EXPECT_TRUE(store.history().empty());
    // 5 is the schema this store writes. The test with a newer database uses 6, one above it, so
    // both numbers have to move when the schema does.
    EXPECT_EQ(userVersion(store.databasePath()), 5);
    SQLiteDatabase db(store.databasePath());
    // sqlite_master lists tables and indexes alike, so one query covers both. The loop below only
    // asks whether each expected name is present; other entries, such as ones SQLite adds itself,
    // do no harm.
    const auto names = db.query<QString>("SELECT name FROM sqlite_master ORDER BY name", {},
                                         [](SQLiteStatement& s) { return *s.text(0); });
    for (const char* expected : {"idx_nodes_children", "nodes", "scans"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

TEST(ScanStore, ASavedTreeReadsBackWithRebuiltPathsAndOrder)
{
    QTemporaryDir dir;
    ScanStore store(dir.path());
    // Equal sizes come back by name, whatever their saved order; a child's
    // estimate rolls up; the synthetic roll-up keeps its label.
    const DiskNodePtr root = storedNode("/", 900, true,
                                  {storedNode("/Applications", 300, true, {storedNode("/Applications/A.app", 300, false)}),
                                   storedNode("/opt", 300, true, {storedNode("/opt/x", 300, false, {}, false, true)}),
                                   storedNode("/〈2 more〉", 200, false, {}, true), storedNode("/zeta", 100)});
    ScanResult result = resultOf(root, kBase);
    // The three counts differ from each other, so two values swapped while saving or loading would
    // show up in the comparisons below.
    result.coverage = ScanCoverage{1, 2, 3, {"/media/usb"}};
    // Saving without waiting for the store to be ready is allowed: the request is still carried
    // out, and save returns after its callback.
    const std::optional<qint64> id = save(store, result);
    ASSERT_TRUE(id);
    ASSERT_EQ(store.history().size(), 1u);
    const PersistedScan& saved = store.history().front();
    EXPECT_EQ(saved.id, *id);
    EXPECT_EQ(saved.rootPath, "/");
    EXPECT_EQ(saved.skippedSample, QStringList{"/secret"});
    EXPECT_EQ(saved.coverage, result.coverage);
    EXPECT_FALSE(saved.indexPath);

    const std::optional<ScanResult> loaded = store.loadResult(saved);
    ASSERT_TRUE(loaded);
    // Loading makes a result with an id of its own; the id given at scan time does not come back.
    EXPECT_NE(loaded->id, result.id);
    EXPECT_FALSE(loaded->indexPath);
    EXPECT_FALSE(loaded->indexRetention);
    EXPECT_EQ(loaded->finishedAt, kBase);
    EXPECT_EQ(loaded->coverage, result.coverage);
    std::vector<QString> paths;
    for (const DiskNodePtr& child : loaded->root->children) {
        paths.push_back(child->path);
    }
    // Sizes run 300, 300, 200, 100, so the name decides only between the first two. Children of
    // "/" must come back as "/opt" and not "//opt", which is the special case when a path is
    // rebuilt from its parent.
    const std::vector<QString> expected{"/Applications", "/opt", "/〈2 more〉", "/zeta"};
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(loaded->root->children[1]->allocationIsEstimated) << "estimate rolls up from /opt/x";
    EXPECT_TRUE(loaded->root->allocationIsEstimated);
    // The counterpart to the two checks above: the estimate climbs from /opt/x to /opt and the
    // root, but must not spread sideways to a sibling folder.
    EXPECT_FALSE(loaded->root->children[0]->allocationIsEstimated);
    EXPECT_TRUE(loaded->root->children[2]->isSynthetic);
    EXPECT_EQ(loaded->root->children[0]->children.front()->path, "/Applications/A.app");
    // The link upwards has to lead to the very node that lists this child, not to an equal copy of
    // it.
    EXPECT_EQ(loaded->root->children[0]->children.front()->parent(), loaded->root->children[0]);
}

TEST(ScanStore, KeepsTheTenNewestSavesByFinishTime)
{
    QTemporaryDir dir;
    ScanStore store(dir.path());
    // Two scans share the oldest finish time: the smaller id goes first.
    for (int i = 0; i < 11; ++i) {
        // The finish times are 1, 1, 2, 3 and so on up to 10 seconds after the base. The eleventh
        // save pushes the store over its limit of ten, and s0 and s1 tie for oldest; s0 was saved
        // first, so it has the smaller id and goes.
        const QDateTime finished = kBase.addSecs(i == 0 ? 1 : i);
        ASSERT_TRUE(save(store, resultOf(storedNode(QString("/data/s%1").arg(i), 10, true), finished)));
    }
    ASSERT_EQ(store.history().size(), 10u);
    EXPECT_EQ(store.history().front().rootPath, "/data/s10");
    EXPECT_FALSE(store.mostRecent("/data/s0")) << "oldest finish time, smaller id";
    EXPECT_TRUE(store.mostRecent("/data/s1"));
    EXPECT_FALSE(store.mostRecent("/data/s1/")) << "paths match exactly";
    SQLiteDatabase db(store.databasePath());
    // Each saved tree here is a single folder, so ten different scan ids in the nodes table means
    // one tree for each scan that was kept.
    EXPECT_EQ(db.query<qint64>("SELECT COUNT(DISTINCT scan_id) FROM nodes", {},
                               [](SQLiteStatement& s) { return s.int64(0); })
                  .front(),
              10)
        << "pruned scans take their nodes with them";
}

TEST(ScanStore, UnfinishedSavesAreDroppedWhenTheStoreOpens)
{
    QTemporaryDir dir;
    {
        // The inner scope closes this store before the next block writes to the same database file
        // directly.
        ScanStore store(dir.path());
        ASSERT_TRUE(save(store, resultOf(storedNode("/data/kept", 10, true), kBase)));
    }
    {
        SQLiteDatabase db(dir.filePath("tessmoor.sqlite"));
        // Writes a scan whose last column, complete, is 0, as if saving had stopped halfway. Its
        // finish time lies far after the base time, so it would head the history if it were not
        // dropped.
        db.run("INSERT INTO scans (root_path, root_name, started_at, finished_at, files_walked, folders_walked, "
               "skipped_count, logical_size, allocated_size, volume_name, volume_capacity, volume_free, complete) "
               "VALUES ('/data/half', 'half', 0, 99999999999, 0, 0, 0, 0, 0, '', 0, 0, 0)");
        // last_insert_rowid() belongs to the connection and gives the scan row just inserted, so
        // this statement must follow that one directly on the same connection.
        db.run("INSERT INTO nodes (scan_id, node_id, parent_id, name, is_directory, is_package, is_synthetic, "
               "logical_size, allocated_size, file_count) VALUES (last_insert_rowid(), 0, NULL, 'half', 1, 0, 0, 0, "
               "0, 0)");
    }
    ScanStore store(dir.path());
    ASSERT_TRUE(opened(store));
    ASSERT_EQ(store.history().size(), 1u);
    EXPECT_EQ(store.history().front().rootPath, "/data/kept");
    SQLiteDatabase db(store.databasePath());
    // The one row left is the root of /data/kept; the node of the unfinished scan went together
    // with its scan.
    EXPECT_EQ(db.query<qint64>("SELECT COUNT(*) FROM nodes", {}, [](SQLiteStatement& s) { return s.int64(0); })
                  .front(),
              1);
}

TEST(ScanStore, ADatabaseFromANewerVersionLeavesTheStoreUnavailableAndUntouched)
{
    QTemporaryDir dir;
    {
        SQLiteDatabase db(dir.filePath("tessmoor.sqlite"));
        db.execute("CREATE TABLE scans(id INTEGER); PRAGMA user_version = 6;");
    }
    ScanStore store(dir.path());
    // Ready means that the attempt to open has ended, not that it worked. The store becomes ready
    // here and is unavailable all the same.
    ASSERT_TRUE(opened(store));
    EXPECT_FALSE(store.isAvailable());
    EXPECT_EQ(store.lastError().value_or(""),
              "Scan history is unavailable: SQLite: This database was created by a newer Quorvane version");
    EXPECT_EQ(userVersion(dir.filePath("tessmoor.sqlite")), 6);

    // The callback still runs on an unavailable store, with an empty id; otherwise the wait inside
    // save would time out.
    EXPECT_FALSE(save(store, resultOf(storedNode("/data/x", 10, true), kBase)));
    // Empty until the callback has run, so "not answered yet" and "answered with false" stay
    // apart.
    std::optional<bool> deleted;
    store.deleteScan(PersistedScan{}, [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }));
    EXPECT_FALSE(*deleted);
    // The refused requests have replaced the longer message from opening with this short one.
    EXPECT_EQ(store.lastError().value_or(""), "Scan history is unavailable.");

    // Cleared first, so that the last check can show that deleteAndMaintain leaves the shared
    // error alone.
    store.setLastError(std::nullopt);
    std::optional<QString> failure;
    bool done = false;
    store.deleteAndMaintain(PersistedScan{}, std::nullopt, [&](auto, std::optional<QString> error) {
        failure = error;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(failure.value_or(""), "Scan history is unavailable.");
    EXPECT_FALSE(store.lastError()) << "the failure goes to the caller only";
}

TEST(ScanStore, DeletingASavedScanRemovesItsRowsAndItsIndexFile)
{
    QTemporaryDir dir;
    ScanStore store(dir.path());
    const QString index = QDir(store.indexesDirectory()).filePath("0F5E4C1A-0000-4000-8000-000000000001.sqlite");
    ASSERT_TRUE(writeFile(index, "index"));
    ScanResult result = resultOf(storedNode("/data/a", 10, true), kBase);
    result.indexPath = index;
    ASSERT_TRUE(save(store, result));
    ASSERT_TRUE(save(store, resultOf(storedNode("/data/b", 10, true), kBase.addSecs(1))));
    // A copy, because the deletion below changes the history this scan was found in.
    const PersistedScan doomed = *store.mostRecent("/data/a");
    EXPECT_EQ(doomed.indexPath.value_or(""), index);

    std::optional<ScanIndexCleanup::CleanupResult> cleaned;
    std::optional<QString> failure;
    // An empty failure is the good outcome, so it cannot serve as the sign that the callback has
    // run.
    bool done = false;
    store.deleteAndMaintain(doomed, std::nullopt, [&](auto result, auto error) {
        cleaned = result;
        failure = error;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The message after << is evaluated only when the check fails, which is when failure holds a
    // value; so the dereference does not touch an empty optional.
    EXPECT_FALSE(failure) << failure->toStdString();
    EXPECT_FALSE(store.mostRecent("/data/a"));
    EXPECT_EQ(store.history().size(), 1u);
    EXPECT_FALSE(QFile::exists(index)) << "the released index file is freed although it is new";
}

TEST(ScanStore, ACancelledReadStopsWithCancellation)
{
    QTemporaryDir dir;
    ScanStore store(dir.path());
    ASSERT_TRUE(save(store, resultOf(storedNode("/data/a", 10, true, {storedNode("/data/a/f", 10)}), kBase)));
    std::stop_source stop;
    // The stop is requested before the read begins, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(store.loadResult(store.history().front(), stop.get_token()), CancellationError);

    PersistedScan gone = store.history().front();
    // Only one scan was saved, so an id 100 higher has no rows. That gives an empty result and no
    // exception, unlike the cancelled read above.
    gone.id += 100;
    EXPECT_FALSE(store.loadResult(gone)) << "a saved scan without rows reads as nothing";
}

TEST(ScanStore, FailureMessagesFollowTheWordsOfTheCause)
{
    // The cause is recognised by words inside a longer text, with or without a prefix such as
    // "SQLite step failed". Two causes contain the word "disk", the full disk and the malformed
    // image, so that word alone cannot decide. The last entry matches none of the known causes and
    // gets the general message.
    const struct {
        const char* description;
        const char* message;
    } cases[] = {
        {"SQLite step failed: database or disk is full",
         "There is not enough free space to update scan history. Free space and try again."},
        {"SQLite step failed: database is locked", "Scan history is busy. Close other copies of the app and try again."},
        {"attempt to write a readonly database", "Scan history is not writable. Check the app data folder permissions."},
        {"database disk image is malformed",
         "The history database needs recovery. Keep it for support; do not delete it."},
        {"constraint failed",
         "A database error occurred. Your existing history has been kept; contact support if retrying fails."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanStore::failureMessage(c.description), c.message) << c.description;
    }
}
