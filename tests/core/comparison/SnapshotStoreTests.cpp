// Saving comparison points: what a save writes, the 30-point limit, a save
// while another runs, and a failed save.

#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/DiskNode.hpp"

#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Sizes are taken as given and not added up from the children, so a caller has to pass a folder
// size that fits them. Logical and allocated size are the same here.
DiskNodePtr snapshotNode(const QString& path, qint64 size, bool folder, std::vector<DiskNodePtr> children = {},
                 bool synthetic = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = folder, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                             .children = std::move(children), .isSynthetic = synthetic});
}

// No index path is set, so a point made from this scan has to take its folders from the nodes in
// memory. The root's 350 is the 300 of src plus the 50 of the synthetic roll-up.
ScanResult inMemoryScan(const QString& root, const QDateTime& finished)
{
    const DiskNodePtr sub = snapshotNode(root + "/src", 300, true, {snapshotNode(root + "/src/a.c", 300, false)});
    const DiskNodePtr rollup = snapshotNode(root + "/〈more〉", 50, true, {}, true);
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = snapshotNode(root, 350, true, {sub, rollup});
    result.finishedAt = finished;
    result.filesWalked = 9;
    result.skippedCount = 2;
    return result;
}

// Waits until the list read at start is published.
bool opened(SnapshotStore& store)
{
    return waitUntil([&] { return store.isReady(); });
}

// The answer arrives through a callback, so the optional keeps "not answered yet" apart from an
// answer of false. True needs both: the callback came, and it reported success.
bool removed(SnapshotStore& store, const ScanSnapshot& point)
{
    std::optional<bool> done;
    store.remove(point, &store, [&](bool ran) { done = ran; });
    return waitUntil([&] { return done.has_value(); }) && *done;
}

// True means that the save was accepted and has ended, not that it succeeded; a failed save also
// returns true here and shows in lastError().
bool saved(SnapshotStore& store, const ScanResult& result)
{
    return store.capture(result) && waitUntil([&] { return !store.isSaving(); });
}

// Counts through a connection of its own, so it checks what is in the file and not the list the
// store publishes. COUNT(*) yields one row even for an empty table, so front() is valid.
int rowCount(const QString& path)
{
    SQLiteDatabase db(path);
    return int(db.query<qint64>("SELECT COUNT(*) FROM snapshots", {},
                                [](SQLiteStatement& s) { return s.int64(0); })
                   .front());
}

} // namespace

// Follows one save to its three results: the published summary, the full payload in the database,
// and the list a second store reads from the same folder.
TEST(SnapshotStore, ASaveWritesThePointAndPublishesItsSummary)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(opened(store));
    // The message is built only when the assertion fails, that is when there is an error to
    // dereference.
    ASSERT_FALSE(store.lastError()) << store.lastError()->toStdString();
    const QDateTime finished = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ASSERT_TRUE(saved(store, inMemoryScan("/data/proj", finished)));

    EXPECT_EQ(store.lastNotice().value_or(""), "Comparison point saved for proj.");
    EXPECT_FALSE(store.lastError());
    ASSERT_EQ(store.snapshots().size(), 1u);
    const ScanSnapshot& summary = store.snapshots().front();
    EXPECT_TRUE(summary.folderSizes.isEmpty()) << "the published list holds summaries";
    // The scan has no index behind it, so its point is marked as not complete.
    EXPECT_EQ(summary.completeIndex, std::optional<bool>(false));
    EXPECT_EQ(summary.skippedCount, std::optional<qint64>(2));

    SQLiteDatabase db(store.databasePath());
    const auto rows = db.query<std::pair<QString, QByteArray>>(
        "SELECT id, payload FROM snapshots", {},
        [](SQLiteStatement& s) { return std::make_pair(*s.text(0), s.blob(1)); });
    ASSERT_EQ(rows.size(), 1u);
    // The row's key is the id in upper case without braces; a lookup by any other spelling would
    // not match this text.
    EXPECT_EQ(rows[0].first, summary.id.toString(QUuid::WithoutBraces).toUpper());
    const std::optional<ScanSnapshot> payload = ScanSnapshot::fromJsonBytes(rows[0].second);
    ASSERT_TRUE(payload);
    // The root keeps its full 350, so the 50 of the roll-up stay in the total although the roll-up
    // has no entry of its own.
    const QHash<QString, qint64> expected{{"/data/proj", 350}, {"/data/proj/src", 300}};
    EXPECT_EQ(payload->folderSizes, expected) << "synthetic roll-ups and files are not folders";
    EXPECT_EQ(payload->createdAt, finished);

    SnapshotStore reopened(dir.path());

    ASSERT_TRUE(opened(reopened));
    ASSERT_EQ(reopened.snapshots().size(), 1u);
    // The whole summary has to come back equal from disk, not just its id.
    EXPECT_EQ(reopened.snapshots().front(), summary);
}

// The points are one second apart, so their dates give a definite order: p30 is the newest and p0
// the one over the limit. The database is counted as well as the list, because trimming only the
// list would bring p0 back at the next start.
TEST(SnapshotStore, KeepsTheNewestThirtyPoints)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(opened(store));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(saved(store, inMemoryScan(QString("/data/p%1").arg(i), base.addSecs(i))));
    }
    EXPECT_EQ(rowCount(store.databasePath()), 30);
    ASSERT_EQ(store.snapshots().size(), 30u);
    EXPECT_EQ(store.snapshots().front().rootName, "p30");
    EXPECT_EQ(store.snapshots().back().rootName, "p1");

    SnapshotStore reopened(dir.path());

    ASSERT_TRUE(opened(reopened));
    ASSERT_EQ(reopened.snapshots().size(), 30u);
    EXPECT_EQ(reopened.snapshots().back().rootName, "p1") << "the oldest point went in the save";
}

// The point just saved is exempt from the limit even when it has the oldest date. Pruning strictly
// by date would delete it at once, right after a notice saying that it was saved.
TEST(SnapshotStore, AThirtyFirstPointOlderThanTheRestPrunesTheOldestNotItself)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(opened(store));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(saved(store, inMemoryScan(QString("/data/p%1").arg(i), base.addSecs(i))));
    }
    // A reopened scan that finished before every saved point.
    ASSERT_TRUE(saved(store, inMemoryScan("/data/early", base.addSecs(-100))));
    EXPECT_EQ(store.lastNotice().value_or(""), "Comparison point saved for early.");
    EXPECT_EQ(rowCount(store.databasePath()), 30);
    ASSERT_EQ(store.snapshots().size(), 30u);
    // A new point goes to the front of the running list whatever its date; the order by date
    // returns when the list is read again, which is why the same point is last in the reopened
    // store below.
    EXPECT_EQ(store.snapshots().front().rootName, "early");
    EXPECT_EQ(store.snapshots().back().rootName, "p1") << "p0, the oldest other point, went";

    SnapshotStore reopened(dir.path());
    ASSERT_TRUE(opened(reopened));
    ASSERT_EQ(reopened.snapshots().size(), 30u);
    EXPECT_EQ(reopened.snapshots().back().rootName, "early") << "kept, in date order after a restart";
}

// A save runs on after capture() returns, and until it ends another one is refused, not queued: b
// is in neither the database nor the list once a has finished.
TEST(SnapshotStore, ASecondSaveWhileOneRunsDoesNothing)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(opened(store));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(store.capture(inMemoryScan("/data/a", now)));
    EXPECT_TRUE(store.isSaving());
    EXPECT_FALSE(store.capture(inMemoryScan("/data/b", now)));
    ASSERT_TRUE(waitUntil([&] { return !store.isSaving(); }));
    EXPECT_EQ(rowCount(store.databasePath()), 1);
    ASSERT_EQ(store.snapshots().size(), 1u);
    EXPECT_EQ(store.snapshots().front().rootName, "a");
}

// When a scan names an index, the save depends on it. The nodes in memory are still there, but
// they are not used in its place, so nothing is written.
TEST(SnapshotStore, AScanWhoseIndexIsGoneIsNotSaved)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(opened(store));
    ScanResult result = inMemoryScan("/data/gone", QDateTime::currentDateTimeUtc());
    result.indexPath = dir.filePath("Indexes/missing.sqlite");
    // The scan is accepted and the failure comes later, so saved() is true and the error has to be
    // checked separately.
    ASSERT_TRUE(saved(store, result));
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->startsWith("Snapshot was not saved: ")) << store.lastError()->toStdString();
    EXPECT_FALSE(store.lastError()->contains("std::exception")) << "the reader's own message is shown";
    // Asks for at least four characters after the prefix, so that a bare prefix does not pass as a
    // message.
    EXPECT_GT(store.lastError()->size(), QString("Snapshot was not saved: ").size() + 3);
    EXPECT_FALSE(store.lastNotice());
    EXPECT_TRUE(store.snapshots().empty());
    EXPECT_EQ(rowCount(store.databasePath()), 0);
}

// One bad row must not hide the others or be lost: it moves to a table of its own, and the good
// row stays listed.
TEST(SnapshotStore, UnreadableRowsAreSetAsideAndTheOthersListed)
{
    QTemporaryDir dir;
    ScanSnapshot good;
    good.id = QUuid::createUuid();
    good.createdAt = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    good.rootPath = "/data/good";
    good.rootName = "good";
    {
        // The table is made by hand before any store opens the folder, so the store has to cope
        // with rows it did not write. The block closes this connection first.
        SQLiteDatabase db(dir.filePath("snapshots.sqlite"));
        db.execute("CREATE TABLE snapshots(id TEXT PRIMARY KEY, created REAL NOT NULL, payload BLOB NOT NULL, "
                   "summary BLOB)");
        // A newer row whose summary is garbage, one without a summary whose
        // payload is garbage, and one good row.
        db.run("INSERT INTO snapshots VALUES('BAD-SUMMARY', 9e8, x'7b7d', x'6e6f')");
        db.run("INSERT INTO snapshots VALUES('BAD-PAYLOAD', 8e8, x'6e6f', NULL)");
        db.run("INSERT INTO snapshots VALUES(?, 1.0, ?, ?)",
               {SQLiteValue(good.id.toString(QUuid::WithoutBraces).toUpper()), SQLiteValue::blob(good.toJsonBytes()),
                SQLiteValue::blob(good.toJsonBytes())});
    }
    {
        SnapshotStore store(dir.path());
        ASSERT_TRUE(opened(store));
        // Both bad rows have newer dates than the good one, so reading has to go on past them to
        // reach it.
        ASSERT_EQ(store.snapshots().size(), 1u);
        EXPECT_EQ(store.snapshots().front().id, good.id);
        EXPECT_EQ(store.lastError().value_or(""),
                  "2 saved comparison points could not be read and were set aside. The others are listed.");
    }
    SQLiteDatabase db(dir.filePath("snapshots.sqlite"));
    const auto aside = db.query<QString>("SELECT id FROM unreadable_snapshots ORDER BY id", {},
                                         [](SQLiteStatement& s) { return *s.text(0); });
    EXPECT_EQ(aside, (std::vector<QString>{"BAD-PAYLOAD", "BAD-SUMMARY"})) << "kept, not deleted";
    EXPECT_EQ(rowCount(dir.filePath("snapshots.sqlite")), 1);

    // The bad rows have left the snapshots table, so this start finds only the good one and has
    // nothing to report.
    SnapshotStore again(dir.path());
    ASSERT_TRUE(opened(again));
    EXPECT_FALSE(again.lastError()) << "a row set aside is not reported again";
    EXPECT_EQ(again.snapshots().size(), 1u);
}

TEST(SnapshotStore, LoadsAndRemovesPointsWithTheirNotices)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(opened(store));
    ASSERT_TRUE(saved(store, inMemoryScan("/data/proj", QDateTime::currentDateTimeUtc())));
    // A copy, because the list it comes from is emptied by the removal below while the summary is
    // still needed for the second removal and the last load.
    const ScanSnapshot summary = store.snapshots().front();

    // The point read back, once it arrives.
    const auto load = [&] {
        // Two levels: the outer optional says whether the callback has come, the inner one whether
        // it brought a point. Returning only the inner one makes a missing answer look like a
        // missing point, but the expectation above has then already failed.
        std::optional<std::optional<ScanSnapshot>> read;
        store.load(summary, &store, [&](std::optional<ScanSnapshot> point) { read = std::move(point); });
        EXPECT_TRUE(waitUntil([&] { return read.has_value(); }));
        return read.value_or(std::nullopt);
    };
    const std::optional<ScanSnapshot> full = load();
    ASSERT_TRUE(full);
    // The root and src. The published summary has none, so a comparison needs this load first.
    EXPECT_EQ(full->folderSizes.size(), 2) << "the full point carries its folder sizes";

    EXPECT_TRUE(removed(store, summary));
    EXPECT_TRUE(store.snapshots().empty());
    EXPECT_EQ(store.lastNotice().value_or(""),
              "Deleted comparison point for proj. Your files and other saved scans are unchanged.");
    EXPECT_EQ(rowCount(store.databasePath()), 0);
    EXPECT_TRUE(removed(store, summary)) << "a point already gone is no failure";

    // Loading a point that is gone brings no point and sets an error, whereas removing one that is
    // gone counts as success.
    EXPECT_FALSE(load());
    EXPECT_TRUE(store.lastError().value_or("").startsWith("Snapshot comparison could not be loaded: "));
}

// The import is tied to its success and not to the file: a failed one is tried again at the next
// start, a successful one is never repeated, and the file is left in place either way.
TEST(SnapshotStore, AnEarlierJsonFileIsImportedOnceAndKept)
{
    QTemporaryDir dir;
    ScanSnapshot old;
    old.id = QUuid::createUuid();
    old.createdAt = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    old.rootPath = "/data/old";
    old.rootName = "old";
    old.folderSizes = {{"/data/old", 10}};
    const QString legacy = dir.filePath("snapshots.json");

    // An array as expected, but its entry can't be read as a point, so the import fails as a whole
    // and the list stays empty.
    ASSERT_TRUE(writeFile(legacy, "[{\"id\": 3}]"));
    {
        SnapshotStore store(dir.path());
        ASSERT_TRUE(opened(store));
        EXPECT_TRUE(store.lastError().value_or("").startsWith("Snapshot history could not be loaded: "));
        EXPECT_TRUE(store.snapshots().empty());
    }
    // Replaces the file before a new store starts; a store reads the folder when it opens, so each
    // step here uses a fresh one.
    ASSERT_TRUE(writeFile(legacy, "[" + old.toJsonBytes() + "]"));
    {
        SnapshotStore store(dir.path());
        ASSERT_TRUE(opened(store));
        EXPECT_FALSE(store.lastError());
        ASSERT_EQ(store.snapshots().size(), 1u) << "an unreadable file is tried again at the next start";
        EXPECT_EQ(store.snapshots().front().id, old.id);
    }
    EXPECT_TRUE(QFile::exists(legacy)) << "the earlier file stays where it was";
    {
        // Deleting the imported point leaves an empty table beside a file that can still be read.
        // If an empty table were the sign to import, the deleted point would return at the next
        // start.
        SnapshotStore store(dir.path());
        ASSERT_TRUE(opened(store));
        ASSERT_TRUE(removed(store, store.snapshots().front()));
    }
    SnapshotStore again(dir.path());
    ASSERT_TRUE(opened(again));
    EXPECT_TRUE(again.snapshots().empty()) << "imported once only";
}
