// Saving comparison points: what a save writes, the 30-point limit, a save
// while another runs, and a failed save.

#include "core/comparison/SnapshotStore.hpp"
#include "core/platform/ReferenceDate.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/SQLiteDatabase.hpp"

#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

DiskNodePtr node(const QString& url, qint64 size, bool folder, std::vector<DiskNodePtr> children = {},
                 bool synthetic = false)
{
    return DiskNode::create(QUuid::createUuid(), url, url.section('/', -1), folder, false, size, size, 1,
                            std::nullopt, std::nullopt, std::move(children), synthetic, false);
}

ScanResult inMemoryScan(const QString& root, const QDateTime& finished)
{
    const DiskNodePtr sub = node(root + "/src", 300, true, {node(root + "/src/a.c", 300, false)});
    const DiskNodePtr rollup = node(root + "/〈more〉", 50, true, {}, true);
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = node(root, 350, true, {sub, rollup});
    result.finishedAt = finished;
    result.filesWalked = 9;
    result.skippedCount = 2;
    return result;
}

bool saved(SnapshotStore& store, const ScanResult& result)
{
    QFuture<void> done = store.capture(result);
    return waitUntil([&] { return done.isFinished() && !store.isSaving(); });
}

int rowCount(const QString& path)
{
    SQLiteDatabase db(path);
    return int(db.query<qint64>("SELECT COUNT(*) FROM snapshots", {},
                                [](SQLiteStatement& s) { return s.int64(0); })
                   .front());
}

} // namespace

TEST(SnapshotStore, ASaveWritesThePointAndPublishesItsSummary)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_FALSE(store.lastError()) << store.lastError()->toStdString();
    const QDateTime finished = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ASSERT_TRUE(saved(store, inMemoryScan("/data/proj", finished)));

    EXPECT_EQ(store.lastNotice().value_or(""), "Comparison point saved for proj.");
    EXPECT_FALSE(store.lastError());
    ASSERT_EQ(store.snapshots().size(), 1u);
    const ScanSnapshot& summary = store.snapshots().front();
    EXPECT_TRUE(summary.folderSizes.isEmpty()) << "the published list holds summaries";
    EXPECT_EQ(summary.completeIndex, std::optional<bool>(false));
    EXPECT_EQ(summary.skippedCount, std::optional<qint64>(2));

    SQLiteDatabase db(store.databasePath());
    const auto rows = db.query<std::pair<QString, QByteArray>>(
        "SELECT id, payload FROM snapshots", {},
        [](SQLiteStatement& s) { return std::make_pair(*s.text(0), s.blob(1)); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, summary.id.toString(QUuid::WithoutBraces).toUpper());
    const std::optional<ScanSnapshot> payload = ScanSnapshot::fromJsonBytes(rows[0].second);
    ASSERT_TRUE(payload);
    const QHash<QString, qint64> expected{{"/data/proj", 350}, {"/data/proj/src", 300}};
    EXPECT_EQ(payload->folderSizes, expected) << "synthetic roll-ups and files are not folders";
    EXPECT_EQ(payload->createdAt, finished);

    SnapshotStore reopened(dir.path());
    ASSERT_EQ(reopened.snapshots().size(), 1u);
    EXPECT_EQ(reopened.snapshots().front(), summary);
}

TEST(SnapshotStore, KeepsTheNewestThirtyPoints)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(saved(store, inMemoryScan(QString("/data/p%1").arg(i), base.addSecs(i))));
    }
    EXPECT_EQ(rowCount(store.databasePath()), 30);
    ASSERT_EQ(store.snapshots().size(), 30u);
    EXPECT_EQ(store.snapshots().front().rootName, "p30");
    EXPECT_EQ(store.snapshots().back().rootName, "p1");

    SnapshotStore reopened(dir.path());
    ASSERT_EQ(reopened.snapshots().size(), 30u);
    EXPECT_EQ(reopened.snapshots().back().rootName, "p1") << "the oldest point went in the save";
}

TEST(SnapshotStore, ASecondSaveWhileOneRunsDoesNothing)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFuture<void> first = store.capture(inMemoryScan("/data/a", now));
    EXPECT_TRUE(store.isSaving());
    QFuture<void> second = store.capture(inMemoryScan("/data/b", now));
    EXPECT_TRUE(second.isFinished());
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && !store.isSaving(); }));
    EXPECT_EQ(rowCount(store.databasePath()), 1);
    ASSERT_EQ(store.snapshots().size(), 1u);
    EXPECT_EQ(store.snapshots().front().rootName, "a");
}

TEST(SnapshotStore, AScanWhoseIndexIsGoneIsNotSaved)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ScanResult result = inMemoryScan("/data/gone", QDateTime::currentDateTimeUtc());
    result.indexURL = dir.filePath("Indexes/missing.sqlite");
    ASSERT_TRUE(saved(store, result));
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->startsWith("Snapshot was not saved: ")) << store.lastError()->toStdString();
    EXPECT_FALSE(store.lastNotice());
    EXPECT_TRUE(store.snapshots().empty());
    EXPECT_EQ(rowCount(store.databasePath()), 0);
}

TEST(SnapshotStore, AnUnreadableSummaryLeavesTheListEmptyWithTheHistoryMessage)
{
    QTemporaryDir dir;
    {
        SQLiteDatabase db(dir.filePath("snapshots.sqlite"));
        db.execute("CREATE TABLE snapshots(id TEXT PRIMARY KEY, created REAL NOT NULL, payload BLOB NOT NULL, "
                   "summary BLOB)");
        db.run("INSERT INTO snapshots VALUES('X', 1.0, x'7b7d', x'6e6f')");
    }
    SnapshotStore store(dir.path());
    EXPECT_TRUE(store.snapshots().empty());
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->startsWith("Snapshot history could not be loaded: "));
}

TEST(SnapshotStore, LoadsAndRemovesPointsWithTheirNotices)
{
    QTemporaryDir dir;
    SnapshotStore store(dir.path());
    ASSERT_TRUE(saved(store, inMemoryScan("/data/proj", QDateTime::currentDateTimeUtc())));
    const ScanSnapshot summary = store.snapshots().front();

    QFuture<std::optional<ScanSnapshot>> loading = store.load(summary);
    ASSERT_TRUE(waitUntil([&] { return loading.isFinished(); }));
    const std::optional<ScanSnapshot> full = loading.result();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->folderSizes.size(), 2) << "the full point carries its folder sizes";

    EXPECT_TRUE(store.remove(summary));
    EXPECT_TRUE(store.snapshots().empty());
    EXPECT_EQ(store.lastNotice().value_or(""),
              "Deleted comparison point for proj. Your files and other saved scans are unchanged.");
    EXPECT_EQ(rowCount(store.databasePath()), 0);
    EXPECT_TRUE(store.remove(summary)) << "a point already gone is no failure";

    loading = store.load(summary);
    ASSERT_TRUE(waitUntil([&] { return loading.isFinished(); }));
    EXPECT_FALSE(loading.result());
    EXPECT_TRUE(store.lastError().value_or("").startsWith("Snapshot comparison could not be loaded: "));
}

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

    ASSERT_TRUE(writeFile(legacy, "[{\"id\": 3}]"));
    {
        SnapshotStore store(dir.path());
        EXPECT_TRUE(store.lastError().value_or("").startsWith("Snapshot history could not be loaded: "));
        EXPECT_TRUE(store.snapshots().empty());
    }
    ASSERT_TRUE(writeFile(legacy, "[" + old.toJsonBytes() + "]"));
    {
        SnapshotStore store(dir.path());
        EXPECT_FALSE(store.lastError());
        ASSERT_EQ(store.snapshots().size(), 1u) << "an unreadable file is tried again at the next start";
        EXPECT_EQ(store.snapshots().front().id, old.id);
    }
    EXPECT_TRUE(QFile::exists(legacy)) << "the earlier file stays where it was";
    {
        SnapshotStore store(dir.path());
        ASSERT_TRUE(store.remove(store.snapshots().front()));
    }
    SnapshotStore again(dir.path());
    EXPECT_TRUE(again.snapshots().empty()) << "imported once only";
}
