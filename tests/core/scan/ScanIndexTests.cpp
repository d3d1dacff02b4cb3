/*
 * Runs the on-disk scan index against temporary folders and reads the SQLite files back through
 * separate connections. A writer is created for a root, takes rows singly or in batches, also from
 * several threads, commits them in steps, and ends with finish(), which marks the index complete,
 * or discard(), which removes its files. A storage failure met while writing is kept and raised by
 * finish(). Free space usually comes from an injected reader, so the limits can be tested without
 * filling a disk. The last tests follow the leases that keep an index file open and locked while
 * it is in use.
 */
#include "core/foundation/FileError.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndex.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

DiskNodePtr node(const QString& path, bool directory, qint64 allocated, bool package = false, bool synthetic = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = QFileInfo(path).fileName(),
                             .isDirectory = directory, .isPackage = package, .logicalSize = allocated / 2,
                             .allocatedSize = allocated, .fileCount = directory ? 0 : 1, .isSynthetic = synthetic});
}

// Reads the first column of the first row as a number, or gives -1 when the query has no row. The
// connection is its own, so while a writer is busy it sees only committed rows.
qint64 countRows(const QString& path, const QString& sql)
{
    SQLiteDatabase db(path, true, true);
    auto st = db.prepare(sql);
    st.bind({});
    return st.step() ? st.int64(0) : -1;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Reports the same free space for whatever path is asked. An empty value gives a default
// VolumeCapacity, which the index takes as free space unknown.
CapacityReader fixedFree(std::optional<qint64> free)
{
    return [free](const QString&) { return free ? VolumeCapacity(*free * 2 + 1, *free, *free) : VolumeCapacity(); };
}

class ScanIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The index folder is named but not created, so a writer has to make it itself; only the
        // tree folder exists from the start.
        folder = temp.path() + "/data/Indexes";
        root = temp.path() + "/tree";
        QDir().mkpath(root);
    }
    QTemporaryDir temp;
    QString folder;
    QString root;
};

TEST_F(ScanIndexTest, NewIndexHasTheSchemaModeAndAnUpperCaseUuidName)
{
    // 1LL << 40 bytes is 1 TiB, far above the 256 MiB reserve, so the free space of the test
    // machine plays no part.
    ScanIndex index(root, folder, {}, {}, fixedFree(1LL << 40));
    const QFileInfo info(index.path());
    EXPECT_EQ(info.absolutePath(), folder);
    ASSERT_TRUE(info.fileName().endsWith(".sqlite"));
    // The 7 characters of .sqlite are cut off; what is left must parse as a UUID and stay the same
    // when upper-cased.
    const QString stem = info.fileName().chopped(7);
    EXPECT_FALSE(QUuid(stem).isNull());
    EXPECT_EQ(stem, stem.toUpper());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(index.path()).constData(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions: 0600 lets the owner alone read
    // and write the index, which lists the paths of the scanned files.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    index.record(*node(root + "/a.bin", false, 4096));
    index.finish();

    SQLiteDatabase db(index.path(), true, true);
    const auto sql = db.query<QString>("SELECT sql FROM sqlite_master WHERE name IN ('entries','children','metadata') "
                                       "ORDER BY name",
                                       {}, [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
    ASSERT_EQ(sql.size(), 3u);
    // The index sorts on the last 48 characters of the parent. A query has to use the same
    // substr() expression for SQLite to pick it, and to compare the full parent as well, since two
    // long paths can share a tail.
    EXPECT_EQ(sql[0], "CREATE INDEX children ON entries(substr(parent, -48), allocated DESC, name)");
    EXPECT_EQ(sql[1], "CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL,\n"
                      "  directory INTEGER NOT NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL,\n"
                      "  allocated INTEGER NOT NULL, files INTEGER NOT NULL, modified REAL, created REAL, "
                      "estimated INTEGER NOT NULL, unreadable INTEGER NOT NULL)");
    EXPECT_EQ(sql[2], "CREATE TABLE metadata(complete INTEGER NOT NULL, volume TEXT)");
    EXPECT_EQ(countRows(index.path(), "SELECT complete FROM metadata"), 1);
    EXPECT_EQ(countRows(index.path(), "SELECT count(*) FROM metadata"), 1);
    EXPECT_EQ(countRows(index.path(), "SELECT count(*) FROM metadata WHERE volume IS NOT NULL"), 1);
    EXPECT_EQ(countRows(index.path(), "SELECT user_version FROM pragma_user_version"), 0);
}

TEST_F(ScanIndexTest, RowsBecomeVisibleInBatchesOf500WhileTheIndexIsIncomplete)
{
    std::vector<std::pair<qint64, qint64>> seen; // (recorded so far, rows visible to a reader)
    std::unique_ptr<ScanIndex> index;
    QString path;
    index = std::make_unique<ScanIndex>(
        root, folder,
        [&](qint64 recorded) {
            // At 499 rows nothing is committed, at 500 the first batch is, and at 1234 two batches
            // make 1000 rows visible; complete stays 0 until finish().
            if (recorded == 499 || recorded == 500 || recorded == 1234) {
                seen.push_back({recorded, countRows(path, "SELECT count(*) FROM entries")});
                EXPECT_EQ(countRows(path, "SELECT complete FROM metadata"), 0);
            }
        },
        ScanIndex::StorageLimits{}, fixedFree(1LL << 40));
    // The callback reads path, which is known only once the writer exists, so it is set before the
    // first row is handed in.
    path = index->path();
    ScanIndex::Batch batch;
    for (int i = 0; i < 1300; ++i) {
        const std::string path = (root + "/f" + QString::number(i)).toStdString();
        batch.add(path, "f", false, false, 1, 4096, 1, std::nullopt, 12.5, false);
        // 97 does not divide 500, so commits fall in the middle of a handed-over batch: the first
        // comes 15 rows into the sixth one, after 5 * 97 = 485.
        if (batch.size() == 97) {
            index->record(std::move(batch));
            batch = {};
        }
    }
    index->record(std::move(batch));
    index->finish();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(qint64(499), qint64(0)));
    EXPECT_EQ(seen[1], std::make_pair(qint64(500), qint64(500)));
    EXPECT_EQ(seen[2], std::make_pair(qint64(1234), qint64(1000)));
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries"), 1300);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries WHERE modified IS NULL AND created = 12.5"), 1300);
}

TEST_F(ScanIndexTest, FinishedIndexHoldsEveryRowInItsOwnFileAndTheLatestRowOfARepeatedPath)
{
    QString path;
    {
        ScanIndex index(root, folder, {}, {}, fixedFree(1LL << 40));
        path = index.path();
        // Rows arrive out of path order in batches from several walkers; one
        // path comes several times, within batches and across them.
        std::vector<std::thread> walkers;
        for (int w = 0; w < 4; ++w) {
            // w is captured by value because the loop changes it while the thread runs. The index
            // is shared, so record() must accept calls from several threads at once.
            walkers.emplace_back([&, w] {
                ScanIndex::Batch batch;
                for (int i = 2999; i >= 0; --i) {
                    const std::string path = (root + "/w" + QString::number(w) + "/f" + QString::number(i)).toStdString();
                    batch.add(path, "f", false, false, i, 4096 + i, 1, 100.0 + i, std::nullopt, false);
                    // Only the first walker repeats this path, so the order of its 120 rows is
                    // known: allocated grows from 25 at i = 2975 to 3000 at i = 0, and the last
                    // one must win.
                    if (w == 0 && i % 25 == 0) {
                        batch.add((root + "/again").toStdString(), "again", false, false, 1, 3000 - i, 1,
                                  std::nullopt, std::nullopt, false);
                    }
                    if (batch.size() == 1000) {
                        index.record(std::move(batch));
                        batch = {};
                    }
                }
                index.record(std::move(batch));
            });
        }
        for (std::thread& walker : walkers) {
            walker.join();
        }
        index.finish();

        // Finished: the log is folded into the file while the writer is still open.
        const QFileInfo log(path + "-wal");
        EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size();
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries"), 4 * 3000 + 1);
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries WHERE allocated = 4096 + logical "
                                 "AND modified = 100.0 + logical AND created IS NULL AND files = 1"),
                  4 * 3000);
        EXPECT_EQ(countRows(path, "SELECT allocated FROM entries WHERE name = 'again'"), 3000);
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries WHERE parent = '" + root + "/w2'"), 3000);
        EXPECT_EQ(countRows(path, "PRAGMA page_size"), 8192);
        SQLiteDatabase reader(path, true, true);
        EXPECT_EQ(reader.query<QString>("PRAGMA integrity_check", {},
                                        [](SQLiteStatement& st) { return st.text(0).value_or(QString()); }),
                  std::vector<QString>{"ok"});
    }
    // Once the writer and the readers are closed, the database file is alone in the folder,
    // without -wal or -shm beside it.
    EXPECT_EQ(filesIn(folder), QStringList{QFileInfo(path).fileName()});
}

TEST_F(ScanIndexTest, EachRowKeepsItsOwnValuesWhateverItsNeighbourHeld)
{
    // Neighbouring rows repeat or change each value, and a date goes from known
    // to unknown and back: no row may take a value from the row before it.
    struct Case {
        const char* leaf;
        bool directory, package;
        qint64 logical, allocated, files;
        std::optional<double> modified, created;
        bool estimated;
        const char* stored; // the row as SQL quotes it, after its path
    };
    // r3 and r4 are the same but for the name, r5 has a negative size, and the sizes of r6, 2^40
    // and 2^41, do not fit in 32 bits.
    const std::vector<Case> cases = {
        {"r0", true, false, 10, 4096, 3, std::nullopt, 5.0, false, "1|0|10|4096|3|NULL|5.0|0"},
        {"r1", false, false, 10, 4096, 1, 7.5, 5.0, true, "0|0|10|4096|1|7.5|5.0|1"},
        {"r2", false, true, 0, 0, 1, std::nullopt, std::nullopt, true, "0|1|0|0|1|NULL|NULL|1"},
        {"r3", false, false, 0, 0, 1, 2.25, std::nullopt, false, "0|0|0|0|1|2.25|NULL|0"},
        {"r4", false, false, 0, 0, 1, 2.25, std::nullopt, false, "0|0|0|0|1|2.25|NULL|0"},
        {"r5", true, true, -1, 1, 0, std::nullopt, 2.25, true, "1|1|-1|1|0|NULL|2.25|1"},
        {"r6", false, false, 1LL << 40, 1LL << 41, 1, 1e9, 1e9, false,
         "0|0|1099511627776|2199023255552|1|1000000000.0|1000000000.0|0"},
    };
    // 7 cases times 19 plus the leaf row make 134 rows a batch: 100, then 20, then 14 one by one.
    // The number must not go above 100, as the path pads the repeat to two digits.
    constexpr int kRepeats = 19;
    QString path;
    {
        ScanIndex index(root, folder, {}, {}, fixedFree(1LL << 40));
        path = index.path();
        // Rows go in many to a statement, 100 or 20 at a time, and one by one
        // at the edges: 19 rounds of the cases make each batch use all three,
        // and each value meets every other case at every place in a statement.
        for (int round = 0; round < 2; ++round) { // a second batch starts from nothing bound
            ScanIndex::Batch batch;
            for (int repeat = 0; repeat < kRepeats; ++repeat) {
                for (const Case& c : cases) {
                    // The round and the padded repeat number make path order equal to insertion
                    // order, so row i can be matched with case i modulo 7.
                    const std::string path = (root + "/b" + QString::number(round) + "/"
                                              + QString::number(repeat).rightJustified(2, '0') + "-" + c.leaf)
                                                 .toStdString();
                    batch.add(path, c.leaf, c.directory, c.package, c.logical, c.allocated, c.files, c.modified,
                              c.created, c.estimated);
                }
            }
            // A parent holding a NUL byte is stored whole.
            const std::string odd = (root + "/b" + QString::number(round)).toStdString() + std::string("/x\0y", 4);
            batch.add(odd + "/leaf", "leaf", false, false, 1, 2, 1, std::nullopt, std::nullopt, false);
            index.record(std::move(batch));
        }
        index.finish();
    }
    SQLiteDatabase db(path, true, true);
    // quote() writes a missing date as the text NULL; joining the bare column would turn the whole
    // row into NULL.
    const auto rows = db.query<QString>(
        "SELECT name || '|' || directory || '|' || package || '|' || logical || '|' || allocated || '|' || files "
        "|| '|' || quote(modified) || '|' || quote(created) || '|' || estimated FROM entries WHERE name <> 'leaf' "
        "ORDER BY path",
        {}, [](SQLiteStatement& st) { return st.text(0).value_or(QString()); });
    ASSERT_EQ(rows.size(), 2 * kRepeats * cases.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i % cases.size()];
        EXPECT_EQ(rows[i], QString(c.leaf) + '|' + c.stored);
    }
    // The explicit length of 4 keeps the byte after the NUL, and the comparison goes through hex()
    // because such a parent cannot be written as plain text in the query.
    const QString parentHex = QString::fromLatin1((QFile::encodeName(root + "/b1") + QByteArray("/x\0y", 4)).toHex().toUpper());
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries WHERE hex(parent) = '" + parentHex + "'"), 1);
    // The children index finds each folder's rows by the parent's tail.
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM entries INDEXED BY children WHERE substr(parent, -48) = substr('"
                                 + root + "/b1', -48)"),
              qint64(kRepeats * cases.size()));
    EXPECT_EQ(db.query<QString>("PRAGMA integrity_check", {},
                                [](SQLiteStatement& st) { return st.text(0).value_or(QString()); }),
              std::vector<QString>{"ok"});
}

TEST_F(ScanIndexTest, DiscardLeavesNoFilesAndFinishThenFails)
{
    ScanIndex index(root, folder, {}, {}, fixedFree(1LL << 40));
    index.record(*node(root + "/a", false, 10));
    // discard() removes the database with its side files while the object lives on; afterwards
    // finish() reports a missing file and further rows are dropped.
    index.discard();
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(",").toStdString();
    try {
        index.finish();
        FAIL() << "finish after discard must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileNoSuchFile);
    }
    index.record(*node(root + "/b", false, 10)); // ignored, no crash
}

TEST_F(ScanIndexTest, StorageLimitsRefuseWithTheirTextsAndLeaveNoFile)
{
    const QString budget = QString::fromUtf8(
        "Quorvane\u2019s scan records have reached their storage limit. Choose Manage saved scans to see dates and "
        "index sizes, then delete an old scan you no longer need. Unused indexes are cleaned up automatically after "
        "deletion. Your original files and saved comparison points are unchanged.");
    const QString reserve = "The scan stopped because less than 256 MB of working disk space is available. Free "
                            "space and retry. Existing saved scans and your files are unchanged.";
    QDir().mkpath(folder);
    // Sparse files have the size but take up almost no disk space. 6 + 1 + 1 GiB, with the -wal
    // and -shm files counted, is exactly the 8 GiB budget, and reaching it is already enough to be
    // refused.
    ASSERT_TRUE(qvtest::makeSparseFile(folder + "/old.sqlite", 6LL << 30));
    ASSERT_TRUE(qvtest::makeSparseFile(folder + "/old.sqlite-wal", 1LL << 30));
    ASSERT_TRUE(qvtest::makeSparseFile(folder + "/other.sqlite-shm", 1LL << 30));
    ASSERT_TRUE(qvtest::makeSparseFile(folder + "/notes.txt", 5LL << 30)); // not an index file
    QDir().mkpath(folder + "/sub");
    ASSERT_TRUE(qvtest::makeSparseFile(folder + "/sub/deep.sqlite", 5LL << 30)); // subfolders are not counted

    const auto health = ScanIndex::storageHealth(folder, {}, fixedFree(1LL << 40));
    EXPECT_EQ(health.indexBytes, 8LL << 30);
    EXPECT_EQ(health.indexBudgetBytes, 8LL << 30);
    EXPECT_EQ(health.freeBytes, 1LL << 40);
    EXPECT_EQ(health.reserveBytes, 256LL << 20);

    // A shortage of space is reported ahead of a full budget, and unknown free space does not
    // count as a shortage, which leaves the budget to decide.
    const struct {
        const char* label;
        std::optional<qint64> free;
        QString want;
    } cases[] = {
        {"budget full, plenty of space", 1LL << 40, budget},
        {"budget full and space short: reserve wins", 1000, reserve},
        {"budget full, free space unknown", std::nullopt, budget},
    };
    for (const auto& c : cases) {
        const QStringList before = filesIn(folder);
        try {
            ScanIndex index(root, folder, {}, {}, fixedFree(c.free));
            ADD_FAILURE() << c.label << ": creation should fail";
        } catch (const ScanIndex::StorageError& error) {
            EXPECT_EQ(error.description(), c.want) << c.label;
        }
        EXPECT_EQ(filesIn(folder), before) << c.label;
    }

    // Below the budget, unknown free space passes; short space alone fails with the reserve.
    ASSERT_TRUE(QFile::remove(folder + "/old.sqlite"));
    EXPECT_NO_THROW(ScanIndex(root, folder, {}, {}, fixedFree(std::nullopt)));
    EXPECT_THROW(ScanIndex(root, folder, {}, {}, fixedFree(1000)), ScanIndex::StorageError);
}

TEST_F(ScanIndexTest, MissingFolderHasNoIndexBytesAndReadsFreeSpaceAboveIt)
{
    QStringList asked;
    // A folder that does not exist has no volume to ask about, so the search goes up to the
    // nearest existing one and asks once, for temp.path().
    const auto health = ScanIndex::storageHealth(temp.path() + "/not/there/Indexes", {},
                                                 [&](const QString& path) {
                                                     asked << path;
                                                     return VolumeCapacity(100, 40, 40);
                                                 });
    EXPECT_EQ(health.indexBytes, 0);
    EXPECT_EQ(health.freeBytes, 40);
    EXPECT_EQ(asked, QStringList{temp.path()});
}

TEST_F(ScanIndexTest, WithoutAReaderTheFreeSpaceIsTheVolumesOwn)
{
    ScanIndex::setDefaultFreeSpaceReader({});
    const auto health = ScanIndex::storageHealth(temp.path() + "/Indexes", {});
    const auto volume = VolumeCapacity::read(temp.path());
    ASSERT_TRUE(health.freeBytes && volume.free);
    // Other work on the machine may write meanwhile.
    EXPECT_LT(std::abs(*health.freeBytes - *volume.free), qint64(256) << 20);

    // From here calls without a reader of their own see 40 free bytes; that is below the reserve,
    // so the two-argument constructor must refuse.
    ScanIndex::setDefaultFreeSpaceReader([](const QString&) { return VolumeCapacity(100, 40, 40); });
    EXPECT_EQ(ScanIndex::storageHealth(temp.path() + "/Indexes", {}).freeBytes, 40);
    EXPECT_THROW(ScanIndex(temp.path(), temp.path() + "/Indexes"), ScanIndex::StorageError);
}

TEST_F(ScanIndexTest, StorageIsCheckedEvery5000RowsAndAFullBudgetStopsRecording)
{
    // The reader runs at each storage check, so noting the row count there records when the checks
    // happen.
    std::vector<qint64> checkedAt;
    qint64 recordedSoFar = 0;
    ScanIndex index(
        root, folder, [&](qint64 recorded) { recordedSoFar = recorded; }, {},
        [&](const QString&) {
            checkedAt.push_back(recordedSoFar);
            return VolumeCapacity(1LL << 41, 1LL << 40, 1LL << 40);
        });
    const auto write = [&](int from, int to) {
        ScanIndex::Batch batch;
        for (int i = from; i < to; ++i) {
            batch.add((root + "/f" + QString::number(i)).toStdString(), "f", false, false, 1, 1, 1, {}, {}, false);
        }
        index.record(std::move(batch));
    };
    write(0, 5000);
    // Let the writer drain, then fill the budget: the check before row 5,001 stops the scan.
    index.preview();
    // 5000 is a multiple of 500, so the last rows are committed without finish(). The wait makes
    // the big file appear after the check at row 1 and before the one at row 5,001.
    while (countRows(index.path(), "SELECT count(*) FROM entries") < 5000) {
        write(0, 0); // nothing; the commit at 5,000 makes them visible
        QThread::yieldCurrentThread();
    }
    ASSERT_TRUE(qvtest::makeSparseFile(folder + "/big.sqlite", 9LL << 30));
    // record() does not throw here although the budget is exceeded; the failure is stored,
    // finish() raises it, and hasFailure() still reports it afterwards.
    write(5000, 6000);
    try {
        index.finish();
        FAIL() << "finish must raise the stored failure";
    } catch (const ScanIndex::StorageError& error) {
        EXPECT_EQ(error.kind(), ScanIndex::StorageError::Kind::budget);
    }
    EXPECT_TRUE(index.hasFailure());
    // One check at creation (before any row was recorded), then before rows 1 and 5,001.
    EXPECT_EQ(checkedAt.size(), 3u);
    index.discard();
    EXPECT_EQ(filesIn(folder), QStringList{"big.sqlite"});
}

TEST_F(ScanIndexTest, PreviewTotalsCountFilesUnderTheirTopLevelItem)
{
    ScanIndex index(root, folder, {}, {}, fixedFree(1LL << 40));
    ScanIndex::Batch batch;
    // docs adds up a.txt and sub/b.txt, 100 + 50 bytes in 2 files. The folder's own row of 150
    // adds nothing, or the item would show 300; likewise the 700-byte App.app, a directory row,
    // does not appear.
    batch.add(*node(root + "/docs/a.txt", false, 100));
    batch.add(*node(root + "/docs/sub/b.txt", false, 50));
    batch.add(*node(root + "/docs", true, 150));
    batch.add(*node(root + "/App.app", true, 700, true));
    batch.add(*node(root + "/loose.bin", false, 120));
    // 70 more items of 1 to 70 bytes bring the number to 72, and the preview keeps the 60 largest:
    // docs, loose.bin, then t69 with 70 bytes down to t12 with 13.
    for (int i = 0; i < 70; ++i) {
        batch.add(*node(root + "/t" + QString::number(i) + "/x", false, 1 + i));
    }
    index.record(std::move(batch));
    // A synthetic node is dropped: its 99999 bytes would otherwise head the preview, and the table
    // keeps 5 + 70 rows.
    index.record(*node(root + "/〈more items〉", false, 99999, false, true));
    index.finish();
    const auto preview = index.preview();
    ASSERT_EQ(preview.size(), 60u);
    EXPECT_EQ(preview[0], (ScanPreview{"docs", 75, 150, 2}));
    EXPECT_EQ(preview[1], (ScanPreview{"loose.bin", 60, 120, 1}));
    EXPECT_EQ(preview[2].name, "t69");
    EXPECT_EQ(preview[59].name, "t12");
    EXPECT_EQ(countRows(index.path(), "SELECT count(*) FROM entries"), 75);
    EXPECT_EQ(countRows(index.path(), "SELECT count(*) FROM entries WHERE name LIKE '%more items%'"), 0);
}

TEST_F(ScanIndexTest, StoredPathsUseTheResolvedRoot)
{
    const QString link = temp.path() + "/link";
    ASSERT_TRUE(QFile::link(root, link));
    const QString real = QFileInfo(root).canonicalFilePath();
    {
        // Opened through the symlink, the index turns paths below the link into paths below its
        // target, so a tree gets the same rows by either name.
        ScanIndex index(link, folder, {}, {}, fixedFree(1LL << 40));
        EXPECT_EQ(index.canonicalRootPath(), real);
        index.record(*node(link + "/sub/file", false, 10));
        index.record(*node(link, true, 10));
        index.record(*node(link + "x/other", false, 10)); // only shares a prefix with the root
        index.finish();
        SQLiteDatabase db(index.path(), true, true);
        const auto rows = db.query<QString>("SELECT path || '|' || parent FROM entries ORDER BY path", {},
                                            [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
        EXPECT_EQ(rows, (std::vector<QString>{link + "x/other|" + link + "x",
                                              real + "|" + QFileInfo(real).absolutePath(),
                                              real + "/sub/file|" + real + "/sub"}));
    }
    {
        // The root / already ends in a slash, so it is a case of its own for cutting prefixes: /
        // is stored as its own parent, and /etc/hosts still counts under etc.
        ScanIndex index("/", folder, {}, {}, fixedFree(1LL << 40));
        index.record(*node("/etc/hosts", false, 10));
        index.record(*node("/", true, 10));
        index.finish();
        SQLiteDatabase db(index.path(), true, true);
        const auto rows = db.query<QString>("SELECT path || '|' || parent FROM entries ORDER BY path", {},
                                            [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
        EXPECT_EQ(rows, (std::vector<QString>{"/|/", "/etc/hosts|/etc"}));
        EXPECT_EQ(index.preview().front().name, "etc");
    }
}

// Counts the links in /proc/self/fd, where Linux shows the open descriptors of this process, that
// point to the file.
int descriptorsOn(const QString& path)
{
    int count = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target) {
            ++count;
        }
    }
    return count;
}

// An flock() lock belongs to the open file description, so this fresh open() conflicts with a lock
// held elsewhere in the same process. LOCK_NB makes it fail at once instead of waiting, and
// closing the descriptor gives up a lock it did get. A file that cannot be opened also gives
// false.
bool exclusiveLockPossible(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

TEST_F(ScanIndexTest, LeasesShareOneLockedDescriptorAndCountPerFile)
{
    const QString file = root + "/index.sqlite";
    ASSERT_TRUE(qvtest::writeFile(file, "x"));
    // Leases are counted by canonical path, so a detour through .. gives the same key.
    const QString key = ScanIndex::leaseKey(root + "/../tree/index.sqlite");
    EXPECT_EQ(key, QFileInfo(file).canonicalFilePath());
    EXPECT_FALSE(ScanIndex::isLeased(file));
    {
        // Held by pointer so that it can be dropped while the token lives on; the token alone must
        // then keep both the registration and the lock.
        auto first = std::make_unique<ScanIndex::Lease>(file);
        auto token = ScanIndex::RetentionToken::make(file);
        first->attach();
        EXPECT_EQ(ScanIndex::leaseCount(key), 2);
        EXPECT_EQ(descriptorsOn(file), 1) << "one descriptor per file per process";
        EXPECT_FALSE(exclusiveLockPossible(file));
        first.reset();
        EXPECT_TRUE(ScanIndex::isLeased(file)) << "dropping one lease keeps the key";
        EXPECT_FALSE(exclusiveLockPossible(file)) << "and the lock";
        {
            ScanIndex::LeaseTableLock lock;
            EXPECT_TRUE(lock.isRegistered(key));
            EXPECT_FALSE(lock.isRegistered(key + "-wal"));
        }
    }
    EXPECT_FALSE(ScanIndex::isLeased(file));
    EXPECT_EQ(descriptorsOn(file), 0);
    EXPECT_TRUE(exclusiveLockPossible(file));
}

TEST_F(ScanIndexTest, AttachFailsOnAMissingFileOrAnotherHoldersExclusiveLock)
{
    const QString missing = root + "/gone.sqlite";
    {
        // Creating a lease registers the path before the file is opened, so it counts even for a
        // missing file. A failed attach() does not undo this; the end of the scope does.
        ScanIndex::Lease lease(missing);
        try {
            lease.attach();
            FAIL() << "attach on a missing file must fail";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), FileError::Code::fileReadUnknown);
        }
        EXPECT_TRUE(ScanIndex::isLeased(missing));
    }
    EXPECT_FALSE(ScanIndex::isLeased(missing));

    const QString file = root + "/held.sqlite";
    ASSERT_TRUE(qvtest::writeFile(file, "x"));
    const int other = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // This separate descriptor plays the other holder: its exclusive lock conflicts with the one a
    // token needs, even inside one process.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    try {
        ScanIndex::RetentionToken token(file);
        FAIL() << "no token while another holder has the file exclusively";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileLocking);
    }
    // The token's constructor registers and attaches in one step, so when it throws nothing may
    // stay registered.
    EXPECT_FALSE(ScanIndex::isLeased(file));
    ::close(other);
}

// A file this process holds open is attached again only while its path
// still names it: removed, or replaced by another file, a new lease fails
// at once with the file named, however long the older holder keeps it.
TEST_F(ScanIndexTest, AttachFailsWhenThePathNoLongerNamesTheHeldFile)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"removed", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }},
        {"replaced",
         [](const QString& file) {
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(qvtest::writeFile(file, "another"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = root + "/" + c.name + ".sqlite";
        ASSERT_TRUE(qvtest::writeFile(file, "x"));
        // shown keeps the old file open through the change, so the failure below comes from what
        // the path names now and not from a lost descriptor.
        auto shown = ScanIndex::RetentionToken::make(file);
        ScanIndex::RetentionToken again(file); // the path still names it
        c.change(file);
        try {
            ScanIndex::RetentionToken reopened(file);
            FAIL() << "a lease on a path that names another file, or none";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), FileError::Code::fileReadUnknown);
            EXPECT_TRUE(error.description().startsWith(QString::fromUtf8("The file \u201C") + c.name +
                                                       QString::fromUtf8(".sqlite\u201D couldn\u2019t be opened.")))
                << error.description().toStdString();
        }
        // shown and again make 2; the failed lease has taken its own count back, and the key still
        // matches even when the path no longer exists.
        EXPECT_EQ(ScanIndex::leaseCount(ScanIndex::leaseKey(file)), 2) << "the holders keep theirs";
    }
}

TEST_F(ScanIndexTest, WriterHoldsALeaseForItsLifetime)
{
    QString path;
    {
        ScanIndex index(root, folder, {}, {}, fixedFree(1LL << 40));
        path = index.path();
        // The writer leases its file from the constructor on, before a row is recorded, so an
        // exclusive lock cannot be taken on it. Once the writer is destroyed the lock is free, and
        // the finished index can still be opened.
        EXPECT_TRUE(ScanIndex::isLeased(path));
        EXPECT_FALSE(exclusiveLockPossible(path));
        index.finish();
    }
    EXPECT_FALSE(ScanIndex::isLeased(path));
    EXPECT_TRUE(exclusiveLockPossible(path));
    EXPECT_EQ(countRows(path, "SELECT complete FROM metadata"), 1);
}

} // namespace
