/*
 * Tests the readers of finished index files: paging through children, turning rows into nodes,
 * folder sizes, volume identity, duplicate groups and the children cursor. Most tests write a
 * small index from literal rows and read it back, some also in the older layout that lacks two
 * columns. The duplicate tests need real files as well, because candidates come from the rows
 * while content is read from disk. One test looks only at the query plans, to keep the statements
 * on their indexes.
 */
#include "IndexFixture.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/FileError.hpp"
#include "core/history/ScanExport.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "support/QueryPlan.hpp"
#include "support/TestSupport.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;
namespace R = qv::ScanIndexReaders;
namespace O = qv::OpportunityReaders;

namespace {

// Turns the outcome of a call into text that one comparison can check. A call that throws nothing,
// or throws another type, gives a text of its own, so neither can pass for the expected message.
template <typename F>
QString sqliteMessage(F&& call)
{
    try {
        call();
    } catch (const SQLiteError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString("other: ") + e.what();
    }
    return "no error";
}

} // namespace

// Gives each test its own folder for index files, deleted with tmp when the test ends.
class ReadersTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString indexes() const { return tmp.path() + "/Indexes"; }
    void SetUp() override { QDir().mkpath(indexes()); }
};

TEST_F(ReadersTest, PagesABigFolderLargestFirstThenByName)
{
    std::vector<IndexRow> rows{{"/data", true, 10'000'000}, {"/data/big", true, 9'000'000}};
    for (int i = 0; i < 1234; ++i) {
        // Sizes repeat every 100 files, so equal sizes must come out in name order.
        rows.push_back({QString("/data/big/f%1.bin").arg(i, 4, 10, QChar('0')), false, 1000 + (i % 100)});
    }
    // A folder among the files makes 1235 children. The file inside it is a grandchild and must
    // not turn up in the listing.
    rows.push_back({"/data/big/sub", true, 5});
    rows.push_back({"/data/big/sub/inner.txt", false, 5});
    const QString index = writeIndex(indexes(), rows);

    std::vector<DiskNodePtr> all;
    std::vector<size_t> pageSizes;
    // Reads 501 rows but advances by 500, so the extra row of one page is read again as the first
    // row of the next.
    for (qint64 offset = 0;; offset += 500) {
        const auto page = R::children(index, "/data/big", 501, offset);
        pageSizes.push_back(page.size());
        // A page reads one row more than it shows; the extra row only says more exist.
        all.insert(all.end(), page.begin(), page.begin() + std::min<size_t>(page.size(), 500));
        // At most 500 rows means there was no extra one, so this was the last page.
        if (page.size() <= 500) {
            break;
        }
    }
    // Offsets 0 and 500 find a full 501 rows, and offset 1000 finds the remaining 1235 - 1000 =
    // 235.
    EXPECT_EQ(pageSizes, (std::vector<size_t>{501, 501, 235}));
    ASSERT_EQ(all.size(), 1235u);
    for (size_t i = 1; i < all.size(); ++i) {
        // Both comparisons are strict, so a row that appeared twice in succession would fail too.
        const bool ordered = all[i - 1]->allocatedSize > all[i]->allocatedSize
            || (all[i - 1]->allocatedSize == all[i]->allocatedSize && all[i - 1]->name < all[i]->name);
        ASSERT_TRUE(ordered) << i;
    }
    // The largest size is 1000 + 99, shared by f0099, f0199 and so on; the name order puts f0099
    // first.
    EXPECT_EQ(all.front()->name, "f0099.bin");
    EXPECT_EQ(all.front()->path, "/data/big/f0099.bin");
    EXPECT_EQ(all.front()->allocatedSize, 1099);
    EXPECT_EQ(all.back()->name, "sub");
    EXPECT_TRUE(all.back()->isDirectory);
    // Nodes come back flat: a folder on a page has neither its children nor a parent attached.
    EXPECT_TRUE(all.back()->children.empty());
    EXPECT_FALSE(all.back()->parent());

    // An offset beyond the last row gives an empty page and no error.
    EXPECT_TRUE(R::children(index, "/data/big", 501, 5000).empty());
    EXPECT_EQ(qvtest::namesOf(R::children(index, "/data", 10, 0)), QStringList{"big"});
    // Every read gives fresh identities.
    EXPECT_NE(R::children(index, "/data", 1, 0)[0]->id, R::children(index, "/data", 1, 0)[0]->id);
}

TEST_F(ReadersTest, ScanOfSlashNeverReturnsItsOwnRow)
{
    // The root has no folder above it, so a listing of "/" could take its row for a child of
    // itself. Only the two real children may appear, larger first.
    const QString index = writeIndex(indexes(), {{"/", true, 300}, {"/etc", true, 100}, {"/vmlinuz", false, 200}});
    EXPECT_EQ(qvtest::namesOf(R::children(index, "/", 10, 0)), (QStringList{"vmlinuz", "etc"}));
}

TEST_F(ReadersTest, FolderGivenThroughASymbolicLinkFindsTheResolvedRows)
{
    const QString real = tmp.path() + "/real";
    QDir().mkpath(real);
    ASSERT_EQ(::symlink(real.toUtf8().constData(), (tmp.path() + "/link").toUtf8().constData()), 0);
    // Rows are written under the resolved path, as a scan stores them. The temporary folder may
    // itself lie behind a link, so the path as given would not do.
    const QString resolved = R::resolvedPath(real);
    const QString index = writeIndex(indexes(), {{resolved, true, 10}, {resolved + "/a.txt", false, 10}});
    EXPECT_EQ(qvtest::namesOf(R::children(index, tmp.path() + "/link", 10, 0)), QStringList{"a.txt"});
}

TEST_F(ReadersTest, RowsBecomeNodes)
{
    // After the path and the folder flag, the package row gives allocated 70, logical 90, the
    // package flag, modified 12.5, the estimated flag and 40 files. The plain row leaves the later
    // fields at their defaults.
    const QString index = writeIndex(indexes(), {{"/r", true, 100},
                                                 {"/r/pkg.app", false, 70, 90, true, 12.5, true, 40},
                                                 {"/r/plain", false, 30}});
    const auto nodes = R::children(index, "/r", 10, 0);
    ASSERT_EQ(nodes.size(), 2u);
    const auto& pkg = nodes[0];
    EXPECT_TRUE(pkg->isPackage);
    EXPECT_FALSE(pkg->isDirectory);
    EXPECT_EQ(pkg->logicalSize, 90);
    EXPECT_EQ(pkg->fileCount, 40);
    EXPECT_TRUE(pkg->allocationIsEstimated);
    EXPECT_FALSE(pkg->isSynthetic);
    ASSERT_TRUE(pkg->modified);
    // Index times count seconds from the start of 2001 in UTC, which is 978,307,200 in Unix time.
    // Adding 12.5 and converting to milliseconds gives 978,307,212,500.
    EXPECT_EQ(pkg->modified->toMSecsSinceEpoch(), qint64(978307212500));
    EXPECT_FALSE(pkg->created);
    EXPECT_FALSE(nodes[1]->allocationIsEstimated);
    // A row without a time yields an empty optional, not the reference date.
    EXPECT_FALSE(nodes[1]->modified);
}

TEST_F(ReadersTest, OldFormatReadsEveryNodeAsEstimatedAndHasNoVolume)
{
    const QString index = writeIndex(indexes(), {{"/r", true, 20}, {"/r/a", false, 20}}, true, std::nullopt,
                                     IndexFormat::withoutEstimatedAndVolume);
    const auto nodes = R::children(index, "/r", 10, 0);
    ASSERT_EQ(nodes.size(), 1u);
    // The older layout cannot say whether a size was measured, so the reader takes the cautious
    // answer and marks it estimated.
    EXPECT_TRUE(nodes[0]->allocationIsEstimated);
    EXPECT_FALSE(R::volumeIdentity(index));
    EXPECT_EQ(R::folderSizes(index).value("/r"), 20);

    const QString current = writeIndex(indexes(), {{"/r", true, 1}}, true, QString("VOL-UUID-1"));
    EXPECT_EQ(R::volumeIdentity(current), QString("VOL-UUID-1"));
    // The current layout has the volume column, but nothing was stored in it. That must read as
    // absent, just as a missing column does.
    const QString noVolume = writeIndex(indexes(), {{"/r", true, 1}});
    EXPECT_FALSE(R::volumeIdentity(noVolume));
}

TEST_F(ReadersTest, EveryReaderRefusesAnUnfinishedIndex)
{
    const QString running = writeIndex(indexes(), {{"/r", true, 1}, {"/r/a", false, 1}}, false);
    // A finished index whose metadata row is then deleted: no row at all has to count as
    // incomplete, the same as a row that says so.
    const QString noMetadataRow = writeIndex(indexes(), {{"/r", true, 1}});
    {
        SQLiteDatabase db(noMetadataRow);
        db.execute("DELETE FROM metadata;");
    }
    O::QuickWinRules rules;
    // Accepts any arguments and finds nothing. It gives quickWins a callable to hold, although the
    // reader should refuse the index before it matters.
    rules.detect = [](auto&&...) { return std::vector<QuickWin>{}; };
    // Wraps readers with different parameters and results in one signature, so that a single loop
    // can put them all through both files.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> readers{
        {"children", [](const QString& p) { R::children(p, "/r", 10, 0); }},
        {"quickWins", [&](const QString& p) { O::quickWins(p, true, rules); }},
        {"duplicateGroups", [](const QString& p) { O::duplicateGroups(p, 1); }},
        {"volumeIdentity", [](const QString& p) { R::volumeIdentity(p); }},
        {"folderSizes", [](const QString& p) { R::folderSizes(p); }},
        {"projectLocations", [](const QString& p) { R::projectLocations(p, [](auto&&...) {}); }},
    };
    for (const auto& [name, read] : readers) {
        for (const QString& index : {running, noMetadataRow}) {
            EXPECT_EQ(sqliteMessage([&] { read(index); }), "Scan index is incomplete") << name;
        }
    }
}

TEST_F(ReadersTest, OpensReadOnlyLeavingModeAndCompanionsAlone)
{
    const QString index = writeIndex(indexes(), {{"/r", true, 10}, {"/r/a", false, 10}});
    // A reader must not touch the file: a writable open would reset the mode
    // to 0600 and, closing last, checkpoint and delete the "-wal" file.
    ASSERT_EQ(::chmod(QFile::encodeName(index).constData(), 0644), 0);
    // An empty "-wal" is enough to notice a deletion, and it holds no frames that could change
    // what the readers see.
    ASSERT_TRUE(writeFile(index + "-wal", QByteArray()));
    R::children(index, "/r", 10, 0);
    R::folderSizes(index);
    O::duplicateGroups(index, 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(index).constData(), &st), 0);
    // The mask strips the file type bits, leaving the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(QFile::exists(index + "-wal"));
}

TEST_F(ReadersTest, MissingOrExclusivelyLockedFileFailsWithFileErrors)
{
    // Gives the code of a FileError and nothing for any other outcome, so a call that succeeds or
    // throws another type fails the comparison.
    auto code = [](const std::function<void()>& call) -> std::optional<FileError::Code> {
        try {
            call();
        } catch (const FileError& e) {
            return e.code();
        } catch (...) {
        }
        return std::nullopt;
    };
    EXPECT_EQ(code([&] { R::children(indexes() + "/missing.sqlite", "/", 1, 0); }),
              FileError::Code::fileReadUnknown);

    const QString index = writeIndex(indexes(), {{"/r", true, 1}});
    // Another holder (a separate open file description, as another process
    // would have) deleting the file holds the exclusive lock.
    const int fd = ::open(QFile::encodeName(index).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes the test fail at once if the lock is taken, where a plain request would wait.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(code([&] { R::folderSizes(index); }), FileError::Code::fileLocking);
    ::close(fd);
    // Closing the descriptor released the lock, so the same call now succeeds and the file itself
    // was not at fault.
    EXPECT_NO_THROW(R::folderSizes(index));
}

TEST_F(ReadersTest, FolderSizesTakeFolderRowsOnly)
{
    // A package is stored with the folder flag off, so Thing.app is left out just like the plain
    // file.
    const QString index = writeIndex(indexes(), {{"/r", true, 300},
                                                 {"/r/sub", true, 200},
                                                 {"/r/sub/x.bin", false, 200},
                                                 {"/r/Thing.app", false, 100, -1, true}});
    const auto sizes = R::folderSizes(index);
    EXPECT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes.value("/r"), 300);
    EXPECT_EQ(sizes.value("/r/sub"), 200);
    // An index without a single folder row gives an empty map and no error.
    EXPECT_TRUE(R::folderSizes(writeIndex(indexes(), {{"/r/a", false, 1}})).isEmpty());
}

// Every reader's statement reads through the index meant for it: a folder's
// page straight out of the children index in page order, path lookups through
// the primary key, and at most the table passes the question needs. A sort of
// the whole table per page is what made paging a large scan slow.
TEST_F(ReadersTest, EveryStatementUsesItsIndexWithoutSortingTheTable)
{
    struct Case {
        const char* reader;
        QString sql;
        QStringList mustUse;   // plan lines that must appear (substring match)
        int tablePasses;       // plan lines that read the whole table
    };
    // The children index is built on an expression, not on a plain column, and SQLite prints such
    // a term as <expr> in its plans.
    const QString childrenIndex = "SEARCH entries USING INDEX children (<expr>=?)";
    // The name SQLite gives the index it creates by itself for the table's primary key.
    const QString byPath = "USING INDEX sqlite_autoindex_entries_1 (path=?)";
    // Some statements are built differently when the newer columns are missing, so the plans are
    // checked for both layouts.
    for (const IndexFormat format : {IndexFormat::current, IndexFormat::withoutEstimatedAndVolume}) {
        const std::vector<Case> cases{
            {"children", R::Statement::children(format == IndexFormat::current, format == IndexFormat::current),
             {childrenIndex}, 0},
            // Counted below a size, from where a read stopped, on the same index.
            {"child count", R::Statement::childCount(),
             {"SEARCH entries USING INDEX children (<expr>=? AND allocated<?)"}, 0},
            {"folder sizes", R::Statement::folderSizes(), {"SCAN entries"}, 1},
            // A folder's descendants are one range of the path key.
            {"folder count", R::Statement::folderCount(),
             {"SEARCH entries USING INDEX sqlite_autoindex_entries_1 (path>? AND path<?)"}, 0},
            {"project locations", R::Statement::projectLocations(), {"SEARCH p " + byPath, "SEARCH m " + byPath},
             2},
            // The manifest tests and the parent lookup go through the primary key.
            {"quick wins", O::Statement::quickWins(format == IndexFormat::current, 43, 7),
             {"SCAN e", "SEARCH manifest " + byPath}, 1},
            {"quick win parent", O::Statement::quickWinParent(format == IndexFormat::current),
             {"SEARCH entries " + byPath}, 0},
            // Sizes are grouped in memory: one pass, never one pass per size.
            {"duplicate candidates", O::Statement::duplicateCandidates(false), {"SCAN entries"}, 1},
            {"export", ScanExport::Statement::records(format == IndexFormat::current), {"SCAN entries"}, 1},
        };
        // The plan depends on the tables and indexes of this file, so each layout gets its own
        // index. A few rows will do because only the plan is examined.
        const QString index = writeIndex(indexes(), {{"/r", true, 30}, {"/r/a", false, 20}, {"/r/b", true, 10}},
                                         true, std::nullopt, format);
        // Copied so that a case for one layout can be added to the shared list.
        std::vector<Case> all = cases;
        if (format == IndexFormat::current) {
            // The other names of a file find its measured name through the primary key.
            all.push_back({"duplicate candidates and other names", O::Statement::duplicateCandidates(true),
                           {"SCAN entries", "SCAN n", "SEARCH e " + byPath}, 2});
        }
        for (const Case& c : all) {
            SCOPED_TRACE(c.reader);
            const QStringList plan = queryPlan(index, c.sql);
            const QString shown = plan.join(" | ");
            for (const QString& line : c.mustUse) {
                EXPECT_TRUE(shown.contains(line)) << shown.toStdString();
            }
            // Counts the plan lines that start with SCAN, whether they name the table or an alias.
            // An extra pass therefore fails even when every required line is present.
            EXPECT_EQ(plan.filter(QRegularExpression("^SCAN ")).size(), c.tablePasses) << shown.toStdString();
            // SQLite reports a separate sort or grouping step as a temporary B-tree. Its absence
            // shows that rows already arrive in the order needed.
            EXPECT_FALSE(shown.contains("TEMP B-TREE")) << shown.toStdString();
        }
    }
}

// Adds real files to the index folder of the base class. The tree lies beside Indexes, so index
// files do not mix with the files under test.
class DuplicatesTest : public ReadersTest {
protected:
    QString tree() const { return tmp.path() + "/tree"; }
    // Writes the file and returns the row that describes it. Both sizes are the content length,
    // not the blocks used on disk, so the expected sizes hold on any file system.
    IndexRow fileRow(const QString& relative, const QByteArray& content)
    {
        const QString path = tree() + "/" + relative;
        EXPECT_TRUE(writeFile(path, content));
        return {path, false, qint64(content.size()), qint64(content.size())};
    }
    // The real digest, noting the name of every file read in `hashed`.
    QStringList hashed;
    // Guards hashed, because the hasher may be called from more than one thread.
    std::mutex hashedLock;
    O::FileHasher recordingHasher()
    {
        // The inner scope drops the lock before the digest starts, so files can still be hashed
        // side by side. The lambda captures the fixture and must not outlive it.
        return [this](const QString& path, std::stop_token stop) {
            {
                std::lock_guard guard(hashedLock);
                hashed << path.section('/', -1);
            }
            return O::contentDigest(path, stop);
        };
    }
};

TEST_F(DuplicatesTest, GroupsEqualContentMostWastedFirst)
{
    const QByteArray a(100'000, 'A');
    const QByteArray b(100'000, 'B');
    QByteArray c(100'000, 'A');
    // Only the last byte differs, so comparing sizes or the beginning of the files would wrongly
    // join this one to the first group.
    c[99'999] = 'C'; // same size as A, different content
    const QByteArray smallPair(1000, 's');
    std::vector<IndexRow> rows{
        {tree(), true, 0},
        fileRow("b1.bin", b),
        fileRow("a1.bin", a),
        fileRow("sub/a2.bin", a),
        fileRow("b2.bin", b),
        fileRow("z/a3.bin", a),
        fileRow("c.bin", c),
        fileRow("small1", smallPair),
        fileRow("small2", smallPair),
    };
    // Same size as A but not plain files or not allocated: never hashed.
    IndexRow package = fileRow("pkg.app", a);
    package.package = true;
    // The file on disk is a full copy, but its row says nothing is allocated. The row is what must
    // keep it out of the candidates.
    IndexRow sparse = fileRow("sparse.bin", a);
    sparse.allocated = 0;
    rows.push_back(package);
    rows.push_back(sparse);
    const QString index = writeIndex(indexes(), rows);

    // The floor of 65,536 bytes admits the files of 100,000 and leaves out the pair of 1000.
    const auto groups = O::duplicateGroups(index, 65'536, {}, recordingHasher());
    ASSERT_EQ(groups.size(), 2u);
    // Three copies waste two times 100,000 bytes and the other pair wastes 100,000 once, so this
    // group comes first. Its files are in path order, not in the order of the rows.
    EXPECT_EQ(groups[0].files, (QStringList{tree() + "/a1.bin", tree() + "/sub/a2.bin", tree() + "/z/a3.bin"}));
    EXPECT_EQ(groups[0].size, 100'000);
    EXPECT_EQ(groups[0].hash, QString(QCryptographicHash::hash(a, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(groups[1].files, (QStringList{tree() + "/b1.bin", tree() + "/b2.bin"}));
    EXPECT_NE(groups[0].id, groups[1].id);
    // Files may be hashed in any order, so the names are sorted before they are compared.
    hashed.sort();
    // c.bin is in the list although it ends up in no group: it shares its size with the others,
    // and only its content sets it apart.
    EXPECT_EQ(hashed, (QStringList{"a1.bin", "a2.bin", "a3.bin", "b1.bin", "b2.bin", "c.bin"}));

    // Under a lower floor the small pair appears, after the bigger groups.
    const auto withSmall = O::duplicateGroups(index, 1000);
    ASSERT_EQ(withSmall.size(), 3u);
    // One spare copy of 1000 bytes wastes the least and puts the pair last.
    EXPECT_EQ(withSmall[2].size, 1000);
}

// The first file of a group is the one kept, so its order is the paths'
// stored bytes whatever order the scan wrote them in: "B" before "a", and
// U+FF5E (EF BD 9E) before U+1F600 (F0 9F 98 80), which UTF-16 order would
// swap. A size no other file has is never read.
TEST_F(DuplicatesTest, GroupFilesComeInPathByteOrderAndUniqueSizesAreNeverRead)
{
    const QByteArray a(70'000, 'A');
    // In UTF-16 the emoji begins with the unit D83D, which is below FF5E, so comparing QStrings
    // would put it before this character. In UTF-8 the byte EF comes before F0.
    const QString fullwidth = QString::fromUtf8("\xEF\xBD\x9E");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The rows are written out of order, so a sorted result must come from the reader. The last
    // file is one byte longer than the rest and so has no partner.
    const QString index = writeIndex(indexes(), {fileRow(emoji, a), fileRow(fullwidth, a), fileRow("a", a),
                                                 fileRow("B", a), fileRow("alone", QByteArray(70'001, 'A'))});
    const auto groups = O::duplicateGroups(index, 65'536, {}, recordingHasher());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].files, (QStringList{tree() + "/B", tree() + "/a", tree() + "/" + fullwidth,
                                            tree() + "/" + emoji}));
    EXPECT_FALSE(hashed.contains("alone"));
}

TEST_F(DuplicatesTest, UnreadableOrChangedFilesLeaveTheirGroup)
{
    const QByteArray a(70'000, 'A');
    const QString index = writeIndex(indexes(), {fileRow("1", a), fileRow("2", a), fileRow("3", a)});
    // The injected hasher stands in for a file that cannot be read.
    auto failing = [&](const QString& failPaths) {
        // Captures by copy, because failPaths refers to a temporary that is gone once failing()
        // returns.
        return [=](const QString& path, std::stop_token stop) -> std::optional<QString> {
            // The string serves as a set of one-character names: "12" makes both 1 and 2 fail.
            if (failPaths.contains(path.section('/', -1))) {
                return std::nullopt;
            }
            return O::contentDigest(path, stop);
        };
    };
    const auto one = O::duplicateGroups(index, 65'536, {}, failing("2"));
    ASSERT_EQ(one.size(), 1u);
    // The unreadable file drops out, and the remaining two still form a group.
    EXPECT_EQ(one[0].files.size(), 2);
    // With two failures only one file is left, and a single file is no group of duplicates.
    EXPECT_TRUE(O::duplicateGroups(index, 65'536, {}, failing("12")).empty());
    // A file removed since the scan cannot be hashed either.
    QFile::remove(tree() + "/3");
    // With 2 and 3 gone only the first file can still be hashed, although all three rows remain in
    // the index.
    QFile::remove(tree() + "/2");
    EXPECT_TRUE(O::duplicateGroups(index, 65'536).empty());
}

TEST_F(DuplicatesTest, StoppedTokenCancels)
{
    const QByteArray a(70'000, 'A');
    const QString index = writeIndex(indexes(), {fileRow("1", a), fileRow("2", a)});
    std::stop_source source;
    // Stopped before the call begins, so the outcome does not depend on timing. It has to be an
    // exception, because an empty list would read as no duplicates found.
    source.request_stop();
    EXPECT_THROW(O::duplicateGroups(index, 65'536, source.get_token()), CancellationError);
}

TEST(ContentDigest, RefusesWhatIsNotARegularFile)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/f";
    ASSERT_TRUE(writeFile(file, "hello"));
    // The SHA-256 of the five bytes of "hello", in lower-case hex.
    EXPECT_EQ(O::contentDigest(file), QString("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"));
    ASSERT_EQ(::symlink(file.toUtf8().constData(), (tmp.path() + "/l").toUtf8().constData()), 0);
    // The link leads to a file that was just hashed without trouble, so the refusal is about the
    // link itself. Links, folders and missing paths all give an empty result and no exception.
    EXPECT_FALSE(O::contentDigest(tmp.path() + "/l"));
    EXPECT_FALSE(O::contentDigest(tmp.path()));
    EXPECT_FALSE(O::contentDigest(tmp.path() + "/none"));
}

TEST_F(ReadersTest, FilesBelowAFolderLeaveOutPackageContentsAndFolders)
{
    const QString index = writeIndex(indexes(), {
        {"/data", true, 1000},
        {"/data/a.txt", false, 10},
        {"/data/Tool.app", false, 300, -1, true},
        {"/data/Tool.app/Contents", true, 300},
        {"/data/Tool.app/Contents/run", false, 300},
        // Sorts between the package and its contents ('-' before '/').
        {"/data/Tool.app-notes.txt", false, 20},
        {"/data/sub", true, 600},
        {"/data/sub/b.bin", false, 600},
        {"/other/c.txt", false, 5},
    });
    // One open index serves both the walk and the single-row lookups that follow.
    R::OpenIndex open(index);
    QStringList seen;
    R::filesBelow(open, "/data", [&](const DiskNodePtr& node) { seen << node->path; });
    // In path order the notes file comes after the package but before the package's contents. A
    // skip that ended at the first path outside the package would let the contents through.
    EXPECT_EQ(seen, (QStringList{"/data/Tool.app", "/data/Tool.app-notes.txt", "/data/a.txt", "/data/sub/b.bin"}));
    // Must hold before the next line dereferences the result.
    ASSERT_TRUE(R::entry(open, "/data/sub"));
    EXPECT_EQ(R::entry(open, "/data/sub")->allocatedSize, 600);
    EXPECT_FALSE(R::entry(open, "/data/none"));
}

TEST_F(ReadersTest, AChildrenCursorReadsManyFoldersLargestFirstWithinItsBounds)
{
    std::vector<IndexRow> rows{{"/data", true, 5000}, {"/data/x", true, 2000}, {"/data/y", true, 3000}};
    for (int i = 0; i < 10; ++i) {
        // The files of x run from 100 bytes for f0 to 280 for f9, in steps of 20, while those of y
        // all have 300.
        rows.push_back({QString("/data/x/f%1").arg(i), false, 100 + 20 * i});
        rows.push_back({QString("/data/y/g%1").arg(i), false, 300});
    }
    const QString index = writeIndex(indexes(), rows);
    R::ChildrenCursor cursor(index);
    const auto names = [](const std::vector<DiskNodePtr>& nodes) {
        QStringList out;
        for (const auto& n : nodes) {
            out << n->name;
        }
        return out;
    };
    EXPECT_EQ(names(cursor.children("/data/x", 3, 0)), (QStringList{"f9", "f8", "f7"}));
    // The lower bound is inclusive: f5 has exactly 200 bytes and is returned, f4 with 180 is not.
    EXPECT_EQ(names(cursor.children("/data/x", 10, 200)), (QStringList{"f9", "f8", "f7", "f6", "f5"}));
    EXPECT_EQ(cursor.children("/data/y", 20, 0).size(), 10u);
    EXPECT_TRUE(cursor.children("/data/none", 5, 0).empty());
    // A limit of zero gives no rows, although the folder has ten.
    EXPECT_TRUE(cursor.children("/data/x", 0, 0).empty());
}

TEST_F(ReadersTest, AChildrenCursorCountsEveryChildWhereverItsReadStopped)
{
    // Two folders whose last 48 characters match share a key of the children
    // index: each counts its own children only.
    const QString tail = "/projects/web/node_modules/@scope/package/dist/esm";
    // Guards the premise of the test: with a shorter tail the two folders would no longer share a
    // key, and the cases below would prove nothing.
    ASSERT_GE(tail.size(), 48);
    std::vector<IndexRow> rows{{"/data", true, 9000}, {"/data/x", true, 1900}, {"/data/y", true, 3000},
                               {"/a" + tail, true, 700}, {"/b" + tail, true, 900}};
    for (int i = 0; i < 10; ++i) {
        rows.push_back({QString("/data/x/f%1").arg(i), false, 100 + 10 * i});
        rows.push_back({QString("/data/y/g%1").arg(i), false, 300});
    }
    // Seven children here and three under the other folder with the same tail, so a count by the
    // shared key alone would give ten for both.
    for (int i = 0; i < 7; ++i) {
        rows.push_back({QString("/a%1/m%2.js").arg(tail).arg(i), false, 100});
    }
    for (int i = 0; i < 3; ++i) {
        rows.push_back({QString("/b%1/n%2.js").arg(tail).arg(i), false, 300});
    }
    const QString index = writeIndex(indexes(), rows);
    // An index written before the counts were stored: the rows are counted.
    const QString older = writeIndex(indexes(), rows);
    // The connection is a temporary and closes at the end of this statement, before a cursor opens
    // the file.
    SQLiteDatabase(older).execute("DROP TABLE child_counts;");

    struct Case {
        const char* name;
        QString folder;
        int limit;
        qint64 minBytes;
        // What a read returns under the limit and the lower bound; count, below, is the number of
        // children the folder has in all.
        size_t rows;
        qint64 count;
    };
    // Sizes in x go from 100 to 190, so a bound of 150 admits the five files from 150 up, and a
    // bound of 1000 admits none. The count stays at ten in both cases.
    const std::vector<Case> cases{
        {"stopped at the limit", "/data/x", 3, 0, 3, 10},
        {"stopped at the first row too small", "/data/x", 10, 150, 5, 10},
        {"read to the end", "/data/x", 20, 0, 10, 10},
        {"limit reached on the last row", "/data/x", 10, 0, 10, 10},
        {"nothing large enough", "/data/x", 10, 1000, 0, 10},
        {"a shared key, stopped at the limit", "/a" + tail, 2, 0, 2, 7},
        {"a shared key, read to the end", "/b" + tail, 5, 0, 3, 3},
        {"no such folder", "/data/none", 5, 0, 0, 0},
    };
    for (const QString& file : {index, older}) {
        SCOPED_TRACE(file == index ? "stored counts" : "counted rows");
        // One cursor goes through all the cases, so anything it keeps from one folder would show
        // up as a wrong answer for the next.
        R::ChildrenCursor cursor(file);
        for (const Case& c : cases) {
            EXPECT_EQ(cursor.children(c.folder, c.limit, c.minBytes).size(), c.rows) << c.name;
            // The read before this may have stopped early, and the count must still include the
            // rows it did not reach.
            EXPECT_EQ(cursor.childCount(c.folder), c.count) << c.name;
            // Again, with no read before, and then a read that starts afresh.
            EXPECT_EQ(cursor.childCount(c.folder), c.count) << c.name;
            // Reading again after the counts must start from the largest child, not carry on where
            // the earlier read ended.
            EXPECT_EQ(cursor.children(c.folder, c.limit, c.minBytes).size(), c.rows) << c.name;
        }
        // A count of another folder than the one read last.
        cursor.children("/data/x", 2, 0);
        // The last read was of x, so its position must not enter the count for y; x is then
        // counted after y for the same reason.
        EXPECT_EQ(cursor.childCount("/data/y"), 10);
        EXPECT_EQ(cursor.childCount("/data/x"), 10);
    }
}
