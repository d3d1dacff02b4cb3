// Readers, clean-up and checkout discovery over index files written by the
// real index writer from fixture trees on disk.

#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/scan/FileTypeBreakdown.hpp"
#include "core/scan/GroupedTree.hpp"
#include "core/scan/ProjectCheckout.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexCleanup.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "support/TestSupport.hpp"

#include "DiskTreeFixture.hpp"
#include "IndexFixture.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
namespace R = qv::ScanIndexReaders;
namespace O = qv::OpportunityReaders;

namespace {

// The returned bytes live until the end of the full expression, so constData() can go straight
// into a system call but must not be stored.
QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

// A small walk (no links followed) that builds the tree bottom-up and records
// every node in the index, children before their folder and the root last.
DiskNodePtr walk(ScanIndex& index, const QString& path, const QString& storedPath)
{
    struct stat st {};
    // lstat describes a link itself, not its target. An entry that cannot be read yields null, and
    // the caller leaves it out of both the children and the totals.
    if (::lstat(nativeName(path).constData(), &st) != 0) {
        return nullptr;
    }
    const auto modified = fromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // Splitting "/" on slashes would give an empty name, so the root of the file system is named
    // explicitly.
    const QString name = storedPath == "/" ? "/" : storedPath.section('/', -1);
    std::vector<DiskNodePtr> children;
    qint64 logical = 0, allocated = 0, files = 0;
    // False for a symbolic link even when it points at a folder, so links are recorded as single
    // files and cannot lead the walk into a loop.
    const bool folder = S_ISDIR(st.st_mode);
    if (folder) {
        // Hidden is needed for .git and .build, and System for entries such as broken links.
        // Without NoDotAndDotDot the recursion would enter "." and never end.
        QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& child : names) {
            // The two paths descend in step: the first is read on disk, the second is what the
            // index records. They differ when the root was given through a link.
            if (auto node = walk(index, path + "/" + child, storedPath + "/" + child)) {
                // A folder's totals are the sums over its children; the blocks the folder itself
                // occupies are not added.
                logical += node->logicalSize;
                allocated += node->allocatedSize;
                files += node->fileCount;
                children.push_back(node);
            }
        }
    } else {
        logical = st.st_size;
        // Linux counts st_blocks in units of 512 bytes whatever the file system's block size, so a
        // file holding 8 such blocks has 4096 bytes allocated.
        allocated = qint64(st.st_blocks) * 512;
        files = 1;
    }
    auto node = DiskNode::create({.id = QUuid::createUuid(), .path = storedPath, .name = name, .isDirectory = folder,
                                  .logicalSize = logical, .allocatedSize = allocated, .fileCount = files,
                                  .modified = modified, .children = std::move(children)});
    // The recursive calls above have already recorded the children, which is what puts them ahead
    // of their folder and the root last.
    index.record(*node);
    return node;
}

// Indexes a fixture folder; the result holds the index file and its token.
ScanResult scanFixture(const QString& root, const QString& indexes)
{
    ScanIndex index(root, indexes);
    ScanResult result;
    result.id = QUuid::createUuid();
    // Like the scanner, read the root through its links but record it under
    // the path it was given; the index stores it resolved.
    result.root = walk(index, R::resolvedPath(root), root);
    // Readers refuse the index until this has run, so it has to come after the whole walk.
    index.finish();
    result.indexPath = index.path();
    // As long as a copy of the token lives, clean-up skips this index. A test that wants the file
    // removable must let every ScanResult holding it go.
    result.indexRetention = ScanIndexRetentionToken::make(index.path());
    return result;
}

} // namespace

// The tests write their files under tree, put index files in indexes, and use tmp for links that
// must lie outside both.
class RealIndexTest : public qvtest::DiskTreeTest {};

TEST_F(RealIndexTest, PagesA1234FileFolderReachedThroughALink)
{
    for (int i = 0; i < 1234; ++i) {
        // Sizes 1..4 blocks, so many files tie and come back in name order.
        ASSERT_TRUE(qvtest::writeFile(QString("%1/many/f%2").arg(tree).arg(i, 4, 10, QChar('0')),
                                      QByteArray(4096 * (1 + i % 4), 'x')));
    }
    // The scan below is given the link, while the index stores resolved paths. The reads through
    // "via" therefore work only if the readers resolve the folder they are asked for.
    ASSERT_EQ(::symlink(nativeName(tree).constData(), nativeName(tmp.path() + "/via").constData()), 0);
    const ScanResult scan = scanFixture(tmp.path() + "/via", indexes);

    const QString folder = tmp.path() + "/via/many";
    const auto first = R::children(*scan.indexPath, folder, 501, 0);
    ASSERT_EQ(first.size(), 501u); // 500 shown, the 501st says more exist
    // Files whose number leaves remainder 3 have four blocks, 16,384 bytes, and lead the order.
    // Among them names decide, so f0003 comes before f0007.
    EXPECT_EQ(first[0]->path, R::resolvedPath(tree) + "/many/f0003");
    EXPECT_EQ(first[1]->name, "f0007");

    const QStringList all = qvtest::allChildNames(*scan.indexPath, folder);
    // A list of 1234 names rules out a lost row, and a set of the same size rules out a row
    // returned twice.
    EXPECT_EQ(all.size(), 1234);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 1234);
    EXPECT_EQ(qvtest::namesOf(R::children(*scan.indexPath, tmp.path() + "/via", 10, 0)), QStringList{"many"});

    const auto sizes = R::folderSizes(*scan.indexPath);
    // The folder row in the index must carry the same sum that the walk computed for the node in
    // memory.
    EXPECT_EQ(sizes.value(R::resolvedPath(tree) + "/many"), scan.root->children[0]->allocatedSize);
}

TEST_F(RealIndexTest, DuplicateCandidatesFromARealIndex)
{
    // An ASSERT that fails inside a helper only leaves the helper; this wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(qvtest::writeDuplicateFiles(tree));
    const ScanResult scan = scanFixture(tree, indexes);

    const auto groups = O::duplicateGroups(*scan.indexPath, 65'536);
    ASSERT_EQ(groups.size(), 2u);
    const QString root = R::resolvedPath(tree);
    // Expected paths start from the resolved root because the index stores that form, even if the
    // temporary folder is itself reached through a link.
    EXPECT_EQ(groups[0].files, (QStringList{root + "/a1", root + "/x/a2", root + "/y/z/a3"}));
    EXPECT_EQ(groups[1].files, (QStringList{root + "/b1", root + "/x/b2"}));
    EXPECT_EQ(groups[0].size, 100'000);
}

TEST_F(RealIndexTest, AnIndexStillBeingWrittenIsRefused)
{
    ASSERT_TRUE(qvtest::writeFile(tree + "/a", "a"));
    ScanIndex index(tree, indexes);
    // Records every row but does not call finish(), so the rows are there and only the mark of
    // completeness is lacking.
    walk(index, tree, tree);
    try {
        R::children(index.path(), tree, 10, 0);
        FAIL() << "an unfinished index was read";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "Scan index is incomplete");
    }
    // The same file becomes readable once finished, which shows that the refusal came from its
    // state and not from its contents.
    index.finish();
    EXPECT_EQ(qvtest::namesOf(R::children(index.path(), tree, 10, 0)), QStringList{"a"});
}

TEST_F(RealIndexTest, OlderFilesWithoutTheNewColumnsStillRead)
{
    ASSERT_TRUE(qvtest::writeFile(tree + "/a", QByteArray(10, 'a')));
    const ScanResult scan = scanFixture(tree, indexes);
    const QString path = *scan.indexPath;
    // Rebuild the finished file in the earlier layout.
    {
        // The inner scope closes this writable connection before the readers open the file.
        SQLiteDatabase db(path);
        // CREATE TABLE AS copies columns and rows but neither the primary key nor any index, and
        // the drop removes those of the original. The read below thus has to manage with the plain
        // table and without the newer columns.
        db.execute("CREATE TABLE old AS SELECT path,parent,name,directory,package,logical,allocated,files,modified,"
                   "created FROM entries; DROP TABLE entries; ALTER TABLE old RENAME TO entries;"
                   "DROP TABLE metadata; CREATE TABLE metadata(complete INTEGER NOT NULL);"
                   "INSERT INTO metadata VALUES(1);");
    }
    const auto nodes = R::children(path, tree, 10, 0);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0]->allocationIsEstimated);
    EXPECT_FALSE(R::volumeIdentity(path));
}

TEST_F(RealIndexTest, CleanUpRemovesOnlyWhatNobodyHolds)
{
    ASSERT_TRUE(qvtest::writeFile(tree + "/a", "a"));
    QString unreferenced, held, linked;
    // Declared outside the block so that it outlives the three scan results. When the block ends,
    // only the second index still has a token.
    std::shared_ptr<ScanIndexRetentionToken> token;
    {
        const ScanResult one = scanFixture(tree, indexes);
        const ScanResult two = scanFixture(tree, indexes);
        const ScanResult three = scanFixture(tree, indexes);
        unreferenced = *one.indexPath;
        held = *two.indexPath;
        linked = *three.indexPath;
        token = two.indexRetention;
        // A reader's read-only open leaves the "-wal" and "-shm" beside the file.
        R::folderSizes(unreferenced);
    }
    // Makes sure there is a companion to remove; otherwise the later check that it is gone would
    // pass without testing anything.
    ASSERT_TRUE(QFile::exists(unreferenced + "-wal"));
    // A second hard link raises the file's link count to two, which is the reason this index is
    // skipped although no token holds it.
    ASSERT_EQ(::link(nativeName(linked).constData(), nativeName(tmp.path() + "/extra-link").constData()), 0);
    const QString notUuid = indexes + "/backup.sqlite";
    ASSERT_TRUE(QFile::copy(unreferenced, notUuid));
    // Companions are aged too, since one recently changed companion is enough to keep an index.
    // Eight days puts all of them behind the seven-day cutoff.
    for (const QString& base : {unreferenced, held, linked, notUuid}) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (QFile::exists(base + suffix)) {
                qvtest::age(base + suffix, 8 * 86400);
            }
        }
    }

    const auto result = ScanIndexCleanup::cleanIndexes(indexes, {}, QDateTime::currentDateTimeUtc().addDays(-7), {});
    // The first index is the one removed, and the held and linked ones are the two skipped. The
    // copy named backup.sqlite appears in no count because its name is not a UUID.
    EXPECT_EQ(result.removedIndexes, 1);
    EXPECT_EQ(result.skippedIndexes, 2);
    EXPECT_EQ(result.failures, 0);
    EXPECT_GT(result.reclaimedBytes, 0);
    EXPECT_FALSE(QFile::exists(unreferenced));
    EXPECT_FALSE(QFile::exists(unreferenced + "-wal"));
    EXPECT_FALSE(QFile::exists(unreferenced + "-shm"));
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(linked));
    EXPECT_TRUE(QFile::exists(notUuid));
    // The held index is still readable.
    EXPECT_NO_THROW(R::folderSizes(held));
}

TEST_F(RealIndexTest, TypeBreakdownRegroupingAndCheckoutsOfAFixtureTree)
{
    // The clip is larger than everything else written here combined, so Video leads both the
    // breakdown and the regrouped tree. Its upper-case extension must still be recognised.
    ASSERT_TRUE(qvtest::writeFile(tree + "/media/clip.MOV", QByteArray(65536, 'v')));
    ASSERT_TRUE(qvtest::writeFile(tree + "/media/shot.png", QByteArray(4096, 'i')));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/.git/HEAD", "ref: refs/heads/main\n"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/package.json", "{}"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/node_modules/left-pad/index.js", QByteArray(4096, 'j')));
    // Here .git is a file that points elsewhere, while in repo it is a folder. That difference is
    // what linkedMarker reports further down.
    ASSERT_TRUE(qvtest::writeFile(tree + "/worktree/.git", "gitdir: ../repo/.git/worktrees/wt\n"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/worktree/Package.swift", "// swift"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/worktree/.build/debug/app", QByteArray(4096, 'b')));
    // 400 days is past one year but short of two, so this file alone falls in the older band; the
    // rest were written just now.
    qvtest::age(tree + "/media/shot.png", 400 * 86400);
    const ScanResult scan = scanFixture(tree, indexes);

    const FileTypeBreakdown types = FileTypeAnalyzer::analyze(*scan.root);
    // Slices are addressed by the numeric value of the category, hence the casts.
    EXPECT_EQ(types.slices[size_t(FileCategory::video)].count, 1);
    EXPECT_EQ(types.slices[size_t(FileCategory::image)].count, 1);
    EXPECT_EQ(types.slices[size_t(FileCategory::developer)].count, 2); // index.js, Package.swift
    EXPECT_EQ(types.visible().front().category, FileCategory::video);

    const auto byType = GroupedTree::regroup(scan.root, GroupMode::byType, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(byType->children.front()->name, "Video");
    const auto byAge = GroupedTree::regroup(scan.root, GroupMode::byAge, QDateTime::currentDateTimeUtc());
    QStringList bands;
    for (const auto& g : byAge->children) {
        bands << g->name;
    }
    EXPECT_EQ(bands, (QStringList{"Last 7 days", QString::fromUtf8("1\u20132 years")}));

    const QString root = R::resolvedPath(tree);
    const auto fromIndex = ProjectCheckout::inventory(scan);
    // Ends the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(fromIndex.size(), 2u);
    EXPECT_EQ(fromIndex[0].root, root + "/repo");
    EXPECT_FALSE(fromIndex[0].linkedMarker);
    ASSERT_EQ(fromIndex[0].caches.size(), 1u);
    EXPECT_EQ(fromIndex[0].caches[0].path, root + "/repo/node_modules");
    EXPECT_EQ(fromIndex[1].root, root + "/worktree");
    EXPECT_TRUE(fromIndex[1].linkedMarker);
    ASSERT_EQ(fromIndex[1].caches.size(), 1u);
    EXPECT_EQ(fromIndex[1].caches[0].path, root + "/worktree/.build");

    // Works on a copy so that scan keeps its index path. Without one, the inventory has only the
    // node tree to go by and must arrive at the same checkouts and caches.
    ScanResult treeOnly = scan;
    treeOnly.indexPath.reset();
    EXPECT_EQ(ProjectCheckout::inventory(treeOnly), fromIndex);
}
