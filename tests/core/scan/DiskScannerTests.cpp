/*
 * Runs DiskScanner over real trees in a temporary folder and checks that its three outputs agree:
 * the node tree in memory, the rows of the SQLite index, and the counts with their skipped paths.
 * The fixture writes the files, hands the scanner an index factory and reads the finished index
 * back with SQL. Errors, memory readings, walk orders and Trash locations are injected through the
 * environment, so a test does not depend on the machine's state for them. The configuration
 * belongs to the fixture, so a field changed between two scans of one test stays changed for the
 * later one.
 */
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/scan/DiskScanner.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

using namespace qv;

namespace {

// googletest makes a new fixture object for each test, so no test sees another's files. The
// scanned tree and the index folder are siblings, which keeps a scan from measuring its own index.
class DiskScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        tree = temp.path() + "/tree";
        // The folder is named here but not created; SummaryScanKeepsNoIndex depends on its
        // absence.
        indexes = temp.path() + "/data/Indexes";
        QDir().mkpath(tree);
        configuration = ScanConfiguration::defaults();
    }

    // Callers pass nested names without making the folders first and leave that to writeFile. A
    // failed assertion here leaves this helper alone; the calling test is marked failed but runs
    // on.
    void file(const QString& relative, qint64 bytes)
    {
        ASSERT_TRUE(qvtest::writeFile(tree + "/" + relative, QByteArray(int(bytes), 'x')));
    }

    // The returned function captures this and reads indexes when called, so it must not outlive
    // the fixture. The fixed volume capacity keeps the real disk's free space from influencing a
    // test.
    DiskScanner::IndexFactory factory(ScanIndex::BeforeRecord hook = {})
    {
        return [this, hook](const QString& root) {
            return std::make_unique<ScanIndex>(root, indexes, hook, ScanIndex::StorageLimits{},
                                               [](const QString&) { return VolumeCapacity(1LL << 41, 1LL << 40, 1LL << 40); });
        };
    }

    // Each call uses a new scanner and the configuration as it stands at that moment, so fields
    // must be set before calling.
    ScanResult scan(const QString& root, DiskScanner::Environment environment = {},
                    DiskScanner::ProgressSink progress = {}, std::stop_token stop = {})
    {
        DiskScanner scanner(std::move(environment));
        return scanner.scan(root, configuration, factory(), std::move(progress), stop);
    }

    // Hidden files are listed too, so a leftover under a dotted name would show. A missing folder
    // also gives an empty list.
    QStringList indexFiles() const { return QDir(indexes).entryList(QDir::Files | QDir::Hidden); }

    // Returns the first column of the first row, or -1 if the query yields no row, so a missing
    // entry cannot pass for a count or size of 0.
    static qint64 value(const QString& index, const QString& sql)
    {
        SQLiteDatabase db(index, true, true);
        auto st = db.prepare(sql);
        st.bind({});
        return st.step() ? st.int64(0) : -1;
    }

    // Looks at direct children and returns null if the name is absent. The node passed in must not
    // be null, which matters where calls are nested: each inner result is dereferenced by the next
    // call.
    static DiskNodePtr child(const DiskNodePtr& node, const QString& name)
    {
        for (const auto& c : node->children) {
            if (c->name == name) {
                return c;
            }
        }
        return nullptr;
    }

    QTemporaryDir temp;
    QString tree;
    QString indexes;
    ScanConfiguration configuration;
};

TEST_F(DiskScannerTest, TreeTotalsMatchTheIndexRowsAndHardLinksCountOnce)
{
    file("a.txt", 5000);
    file("docs/b.txt", 9000);
    file("docs/deep/c.bin", 100);
    file(".hidden", 10);
    file("docs/.DS_Store", 10);
    // b.txt and b-link.txt are two names of one inode, so 9000 bytes must be counted once. The
    // link to docs on the next line must not be followed, or everything in docs would be measured
    // again.
    ASSERT_EQ(::link(QFile::encodeName(tree + "/docs/b.txt"), QFile::encodeName(tree + "/docs/b-link.txt")), 0);
    ASSERT_TRUE(QFile::link(tree + "/docs", tree + "/docs-link"));
    QDir().mkpath(tree + "/empty");

    const ScanResult result = scan(tree);
    ASSERT_TRUE(result.indexPath);
    const QString index = *result.indexPath;
    EXPECT_EQ(result.filesWalked, 4) << "a.txt, .hidden, b.txt once, c.bin";
    EXPECT_EQ(result.foldersWalked, 4) << "root, docs, deep, empty";
    EXPECT_EQ(result.root->fileCount, 4);
    EXPECT_EQ(value(index, "SELECT count(*) FROM entries WHERE directory=0"), 4);
    // Package rows are left out of such sums because files inside a package have rows of their
    // own; adding both would count them twice.
    EXPECT_EQ(value(index, "SELECT sum(allocated) FROM entries WHERE directory=0 AND package=0"),
              result.root->allocatedSize);
    EXPECT_EQ(value(index, "SELECT sum(logical) FROM entries WHERE directory=0 AND package=0"),
              result.root->logicalSize);
    // This makes 14110: the second name of b.txt and the 10 bytes of .DS_Store add nothing.
    EXPECT_EQ(result.root->logicalSize, 5000 + 9000 + 100 + 10);
    EXPECT_EQ(value(index, "SELECT allocated FROM entries WHERE name='docs'"), child(result.root, "docs")->allocatedSize);
    // A folder's files column covers its whole subtree: b.txt and deep/c.bin.
    EXPECT_EQ(value(index, "SELECT files FROM entries WHERE name='docs'"), 2);
    EXPECT_EQ(value(index, "SELECT complete FROM metadata"), 1);
    // Skipped: the second hard link, the link to a folder, .DS_Store.
    EXPECT_EQ(result.skippedCount, 3);
    EXPECT_EQ(result.coverage->otherExcludedCount, 3);
    EXPECT_TRUE(result.skippedPaths.contains(tree + "/docs-link"));
    EXPECT_EQ(value(index, "SELECT count(*) FROM entries WHERE name='docs-link' OR name='.DS_Store'"), 0);
    // The root row is last and every row lies below the root.
    EXPECT_EQ(value(index, "SELECT count(*) FROM entries WHERE path='" + QFileInfo(tree).canonicalFilePath()
                                + "' AND rowid=(SELECT max(rowid) FROM entries)"),
              1);
    // The result is still in scope and holds the retention, so its index must count as leased.
    ASSERT_TRUE(result.indexRetention);
    EXPECT_TRUE(ScanIndex::isLeased(index));
}

TEST_F(DiskScannerTest, HiddenEntriesAreLeftOutWhenAsked)
{
    file("a.txt", 10);
    file(".cache/x", 10);
    file(".hidden", 10);
    // Leaving out .cache takes the file x inside it along, so a.txt is the one file and the root's
    // one child.
    configuration.includeHidden = false;
    const ScanResult result = scan(tree);
    EXPECT_EQ(result.filesWalked, 1);
    EXPECT_EQ(result.root->children.size(), 1u);
}

TEST_F(DiskScannerTest, SymlinkedRootIsStoredUnderItsResolvedPath)
{
    file("sub/f", 10);
    const QString link = temp.path() + "/link";
    ASSERT_TRUE(QFile::link(tree, link));
    const ScanResult result = scan(link);
    // The tree keeps the path the caller gave, while the index stores the resolved one.
    EXPECT_EQ(result.root->path, link);
    const QString real = QFileInfo(tree).canonicalFilePath();
    // The three rows are the root, sub and f. The next query counts rows at or below the real
    // path, and getting 3 again shows that none was stored under the link.
    EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries"), 3);
    EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE path='" + real + "' OR path LIKE '" + real
                                          + "/%'"),
              3);
}

// A scan started at a folder whose own name is not UTF-8 (an agent's project,
// a folder picked by hand) names every item below it by its exact bytes.
TEST_F(DiskScannerTest, ARootWhoseNameIsNotUtf8NamesEveryItemByItsBytes)
{
    // The byte 0xff cannot occur in valid UTF-8, so this name survives only if its bytes are
    // carried through decoding and encoding unchanged.
    const QByteArray raw = FileNameCodec::encode(tree) + "/proj-\xff";
    for (const QByteArray& folder : {raw, raw + "/sub", raw + "/sub/deep"}) {
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    }
    for (const QByteArray& path : {raw + "/g", raw + "/sub/deep/f"}) {
        // Plain system calls create the files so that the raw bytes reach the disk without passing
        // through QString.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    const QString root = FileNameCodec::decode(raw);
    // Both modes must name the items alike, with an index and without one.
    for (const bool summary : {false, true}) {
        configuration.summaryOnly = summary;
        const ScanResult result = scan(root);
        ASSERT_TRUE(result.root);
        EXPECT_EQ(result.root->path, root);
        QStringList paths;
        result.root->walk([&](const DiskNode& node) {
            struct stat st {};
            // Encoding a node's path must lead back to an item on disk; a name altered on the way
            // would make lstat fail.
            EXPECT_EQ(::lstat(FileNameCodec::encode(node.path).constData(), &st), 0) << node.path.toStdString();
            // Cutting off the root's length leaves an empty string for the root itself, which is
            // why the expected list starts with one.
            paths << node.path.mid(root.size());
        });
        paths.sort();
        EXPECT_EQ(paths, QStringList({"", "/g", "/sub", "/sub/deep", "/sub/deep/f"})) << summary;
    }
}

TEST_F(DiskScannerTest, RootsThatAreFilesOrUnreadableAreRefusedWithTheirTexts)
{
    file("plain.txt", 3);
    try {
        scan(tree + "/plain.txt");
        FAIL() << "a file root must be refused";
    } catch (const ScanError& error) {
        EXPECT_EQ(error.errorDescription(), tree + "/plain.txt is a file, not a folder. Choose a folder or a volume.");
    }
    DiskScanner::Environment environment;
    auto faults = std::make_shared<ScanFaults>();
    // A fault hook returns the errno to report for a path, or 0 to let the real call go ahead.
    faults->readAttributes = [&](std::string_view path) { return path == tree.toStdString() ? EACCES : 0; };
    environment.faults = faults;
    try {
        // The root is passed with a trailing slash, yet both the hook's comparison and the error
        // text use the path without it, so the slash must be dropped before the first read.
        scan(tree + "/", environment);
        FAIL() << "an unreadable root must be refused";
    } catch (const ScanError& error) {
        EXPECT_EQ(error.kind(), ScanError::Kind::rootUnreadable);
        EXPECT_TRUE(error.errorDescription().startsWith("Quorvane could not read " + tree + ". Check"));
    }
    // A root that is gone, below a folder that is gone, or below a file: it
    // no longer exists, which is no question of permissions.
    file("Projekte/alt/a", 3);
    ASSERT_TRUE(QDir(tree + "/Projekte/alt").removeRecursively());
    // The last case lies below a plain file, where the system reports ENOTDIR rather than ENOENT;
    // it must still be treated as a missing root.
    for (const QString& gone : {tree + "/Projekte/alt", tree + "/Projekte/alt/src", tree + "/plain.txt/sub"}) {
        try {
            scan(gone);
            FAIL() << "a missing root must be refused: " << gone.toStdString();
        } catch (const ScanError& error) {
            EXPECT_EQ(error.kind(), ScanError::Kind::rootMissing) << gone.toStdString();
            EXPECT_EQ(error.errorDescription(), "Quorvane could not read " + gone +
                                                    ". The folder no longer exists; it may have been moved, renamed "
                                                    "or removed. To scan it where it is now, choose it with Scan a "
                                                    "Folder\u2026");
        }
    }
    // None of the refused roots may leave an index behind.
    EXPECT_TRUE(indexFiles().isEmpty());
}

TEST_F(DiskScannerTest, UnreadableFoldersAreCountedAndTheScanFinishes)
{
    file("open/a", 10);
    file("locked/secret", 10);
    file("b", 10);
    auto faults = std::make_shared<ScanFaults>();
    const std::string locked = (tree + "/locked").toStdString();
    const std::string gone = (tree + "/open/a").toStdString();
    // Two different failures are set up: locked can be read but not listed, and open/a vanishes
    // between being listed and being read. That leaves b as the one file walked, and both failures
    // count as unreadable.
    faults->openDirectory = [locked](std::string_view path) { return path == locked ? EACCES : 0; };
    faults->readAttributes = [gone](std::string_view path) { return path == gone ? ENOENT : 0; };
    DiskScanner::Environment environment;
    environment.faults = faults;
    const ScanResult result = scan(tree, environment);
    EXPECT_EQ(result.filesWalked, 1);
    EXPECT_EQ(result.coverage->unreadableCount, 2);
    EXPECT_TRUE(result.skippedPaths.contains(tree + "/locked"));
    EXPECT_TRUE(result.skippedPaths.contains(tree + "/open/a"));
    const DiskNodePtr lockedNode = child(result.root, "locked");
    // The folder that could not be listed stays in the tree with size 0 and keeps its index row,
    // so it remains visible to the user.
    ASSERT_TRUE(lockedNode);
    EXPECT_EQ(lockedNode->allocatedSize, 0);
    EXPECT_TRUE(lockedNode->children.empty());
    EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE name='locked'"), 1);

    // A root that can be read but not listed: an empty root and one unreadable entry.
    faults->openDirectory = [this](std::string_view path) { return path == tree.toStdString() ? EACCES : 0; };
    // The environment shares the faults object, so the replaced hook is in force here. The earlier
    // fault on open/a is still set but is not reached, because the root's listing already fails;
    // hence one skipped entry, the root itself.
    const ScanResult empty = scan(tree, environment);
    EXPECT_EQ(empty.root->allocatedSize, 0);
    EXPECT_TRUE(empty.root->children.empty());
    EXPECT_EQ(empty.skippedCount, 1);
    EXPECT_EQ(empty.skippedPaths, QStringList{tree});
    EXPECT_EQ(empty.coverage->unreadableCount, 1);
}

TEST_F(DiskScannerTest, CancellingMidWalkFailsAndLeavesNoIndexFiles)
{
    for (const char* d : {"a", "b", "c", "d", "e"}) {
        file(QString(d) + "/inner/f", 10);
    }
    std::stop_source cancel;
    auto faults = std::make_shared<ScanFaults>();
    const std::string trigger = (tree + "/c").toStdString();
    // The stop is requested while c is being opened, and returning 0 lets that open succeed. The
    // scan therefore has to notice the token itself instead of ending through a failed call.
    faults->openDirectory = [&, trigger](std::string_view path) {
        if (path == trigger) {
            cancel.request_stop();
        }
        return 0;
    };
    DiskScanner::Environment environment;
    environment.faults = faults;
    // Cancelling must surface as an exception rather than a partial result, and the index begun by
    // then must be gone.
    EXPECT_THROW(scan(tree, environment, {}, cancel.get_token()), CancellationError);
    EXPECT_TRUE(indexFiles().isEmpty()) << indexFiles().join(",").toStdString();
}

TEST_F(DiskScannerTest, MemoryCeilingStopsTheScanWithItsText)
{
    file("a/b", 10);
    DiskScanner::Environment environment;
    // Reports a footprint of 1 TiB, so the ceiling is passed whatever the process really uses.
    environment.footprint = [] { return std::optional<quint64>(1ULL << 40); };
    try {
        scan(tree, environment);
        FAIL() << "the ceiling must stop the scan";
    } catch (const ScanError& error) {
        EXPECT_EQ(error.kind(), ScanError::Kind::memoryLimit);
    }
    EXPECT_TRUE(indexFiles().isEmpty());
}

TEST_F(DiskScannerTest, AnIndexFailureFailsTheScanAndDiscardsTheIndex)
{
    // The remainder i % 4 spreads the 20 files over four folders, d0 to d3, with five files each.
    for (int i = 0; i < 20; ++i) {
        file("d" + QString::number(i % 4) + "/f" + QString::number(i), 10);
    }
    DiskScanner scanner;
    // A type local to this test can come from nowhere but the hook, so catching it proves that the
    // scanner passes the index's exception on unchanged.
    struct Full : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // Throws at a recorded count of 7, in the middle of the work: the tree has 20 files and 5
    // folders to store.
    const auto hook = [](qint64 recorded) {
        if (recorded == 7) {
            throw Full("disk full");
        }
    };
    EXPECT_THROW(scanner.scan(tree, configuration, factory(hook)), Full);
    EXPECT_TRUE(indexFiles().isEmpty());
}

TEST_F(DiskScannerTest, CapsRollUpSmallerFilesAndDeepFoldersBecomeOneNode)
{
    // Sizes run from 100 to 164 bytes, all in a folder four levels down.
    for (int i = 0; i < 65; ++i) {
        file("a/b/c/d/f" + QString::number(i).rightJustified(2, '0'), 100 + i);
    }
    const ScanResult result = scan(tree);
    const DiskNodePtr d = child(child(child(child(result.root, "a"), "b"), "c"), "d");
    ASSERT_TRUE(d);
    // The 65 files become 60 nodes of their own plus one synthetic node for the remaining 5.
    ASSERT_EQ(d->children.size(), 61u);
    DiskNodePtr rollUp;
    qint64 keptLogical = 0;
    qint64 keptAllocated = 0;
    for (const auto& c : d->children) {
        if (c->isSynthetic) {
            rollUp = c;
        } else {
            keptLogical += c->logicalSize;
            keptAllocated += c->allocatedSize;
        }
    }
    ASSERT_TRUE(rollUp);
    EXPECT_EQ(rollUp->name, "5 smaller files");
    EXPECT_EQ(rollUp->path, d->path + QString::fromUtf8("/\u30085 smaller files\u3009"));
    // Rolling up must lose nothing: the synthetic node and the kept ones together give the
    // folder's exact totals.
    EXPECT_EQ(rollUp->logicalSize + keptLogical, d->logicalSize);
    EXPECT_EQ(rollUp->allocatedSize + keptAllocated, d->allocatedSize);
    EXPECT_EQ(rollUp->fileCount, 5);
    EXPECT_EQ(d->fileCount, 65);
    // The cap shapes the tree alone; the index still has a row for each of the 65 files.
    EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE parent LIKE '%/d'"), 65);

    // With a limit of 2, c at level 3 is the first folder to be kept as one node without children.
    // Its totals must equal those of the full walk, and the index still receives the row for d.
    configuration.maxDepth = 2;
    const ScanResult shallow = scan(tree);
    const DiskNodePtr c = child(child(child(shallow.root, "a"), "b"), "c");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->children.empty());
    EXPECT_EQ(c->fileCount, 65);
    EXPECT_EQ(c->logicalSize, d->logicalSize);
    EXPECT_EQ(value(*shallow.indexPath, "SELECT files FROM entries WHERE name='d'"), 65);
    EXPECT_EQ(shallow.foldersWalked, result.foldersWalked);
}

TEST_F(DiskScannerTest, PackagesAreMeasuredAsOneItem)
{
    file("Tool.app/Contents/Info.plist", 100);
    file("Tool.app/Contents/MacOS/tool", 3000);
    // The link points back to Contents inside the same package; following it would count the 3100
    // bytes a second time.
    ASSERT_TRUE(QFile::link(tree + "/Tool.app/Contents", tree + "/Tool.app/loop"));
    const ScanResult result = scan(tree);
    const DiskNodePtr package = child(result.root, "Tool.app");
    ASSERT_TRUE(package);
    EXPECT_TRUE(package->isPackage);
    // To the tree a package is an item, not a folder, though on disk it is a directory.
    EXPECT_FALSE(package->isDirectory);
    EXPECT_EQ(package->fileCount, 2);
    EXPECT_EQ(package->logicalSize, 3100);
    EXPECT_EQ(result.skippedCount, 1) << "the link inside the package";
    EXPECT_EQ(value(*result.indexPath, "SELECT package FROM entries WHERE name='Tool.app'"), 1);
    // Folders inside the package still get index rows with their own totals.
    EXPECT_EQ(value(*result.indexPath, "SELECT files FROM entries WHERE name='Contents'"), 2);
}

TEST_F(DiskScannerTest, BudgetShortfallFoldsChildrenIntoMoreItems)
{
    for (int i = 0; i < 6; ++i) {
        file("a/f" + QString::number(i), 5000 * (i + 1)); // distinct block counts
    }
    // A budget of 2 leaves room for the two largest files, f5 and f4; the other four are folded
    // together.
    configuration.retainedNodeBudget = 2;
    const ScanResult result = scan(tree);
    const DiskNodePtr a = child(result.root, "a");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->children.size(), 3u);
    // Their sizes add up to 5000 + 10000 + 15000 + 20000 = 50000 against 30000 for f5, so the
    // folded node takes its place by size at the front, not at the end.
    EXPECT_EQ(a->children[0]->name, "4 more items") << "f0 to f3 together outweigh f5";
    EXPECT_EQ(a->children[1]->name, "f5");
    EXPECT_EQ(a->children[2]->name, "f4");
    EXPECT_EQ(a->fileCount, 6);
}

TEST_F(DiskScannerTest, TopLevelWalksStartInNameOrderAndProgressEndsWithTheRoot)
{
    for (const char* d : {"b", "a", "C"}) {
        file(QString(d) + "/f", 10);
    }
    std::vector<std::string> opened;
    std::mutex mutex;
    auto faults = std::make_shared<ScanFaults>();
    // The lock is needed because the scanner may call the hook from a worker thread.
    faults->openDirectory = [&](std::string_view path) {
        std::lock_guard lock(mutex);
        opened.emplace_back(path);
        return 0;
    };
    DiskScanner::Environment environment;
    environment.faults = faults;
    // One worker makes the order of the opened folders repeatable; with more, it would depend on
    // timing.
    configuration.workerWidth = 1;
    std::vector<ScanProgress> ticks;
    const ScanResult result = scan(tree, environment, [&](const ScanProgress& p) {
        std::lock_guard lock(mutex);
        ticks.push_back(p);
    });
    const std::string base = tree.toStdString();
    // The root is opened first, and C comes before a because the order is by character code, where
    // capitals precede small letters.
    EXPECT_EQ(opened, (std::vector<std::string>{base, base + "/C", base + "/a", base + "/b"}));
    ASSERT_GE(ticks.size(), 2u);
    // All ticks but the last are checked to carry no current path; the last one names the root and
    // must match the finished tree's totals.
    for (size_t i = 0; i + 1 < ticks.size(); ++i) {
        EXPECT_TRUE(ticks[i].currentPath.isEmpty());
        EXPECT_FALSE(ticks[i].stoppedAt);
    }
    EXPECT_EQ(ticks.back().currentPath, tree);
    EXPECT_EQ(ticks.back().bytesSeen, result.root->allocatedSize);
    EXPECT_EQ(ticks.back().filesWalked, 3);
    EXPECT_TRUE(ticks.back().preview.empty());
}

TEST_F(DiskScannerTest, SummaryScanKeepsNoIndex)
{
    file("a/b", 10);
    configuration.summaryOnly = true;
    const ScanResult result = scan(tree);
    EXPECT_TRUE(result.summaryOnly);
    EXPECT_FALSE(result.indexPath);
    EXPECT_FALSE(result.indexRetention);
    // scan() still passes the index factory along, so a missing folder shows that nothing was
    // written through it.
    EXPECT_FALSE(QFileInfo::exists(indexes));
    EXPECT_EQ(result.filesWalked, 1);
}

} // namespace

namespace {

// Builds root/<300 nested 20-character names> one level at a time relative
// to the open parent (the whole path is far longer than PATH_MAX) and puts
// a file at a few depths. Returns the number of files made.
int makeDeepChain(const QString& root, int depth, const std::vector<int>& fileDepths)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int files = 0;
    for (int level = 1; level <= depth; ++level) {
        // A name such as level-001-abcdefghijk has 21 characters, or 22 with its slash.
        const std::string name = QString("level-%1-abcdefghijk").arg(level, 3, 10, QChar('0')).toStdString();
        if (::mkdirat(fd, name.c_str(), 0755) != 0) {
            ::close(fd);
            return -1;
        }
        // The child is opened before its parent is closed, so at most two folders are open at
        // once. Closing the parent before testing next also means that the failure path leaves
        // nothing open.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0) {
            return -1;
        }
        fd = next;
        if (std::find(fileDepths.begin(), fileDepths.end(), level) != fileDepths.end()) {
            // O_EXCL refuses an existing file, so the returned count covers newly created files.
            const int file = ::openat(fd, "data.bin", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (file < 0 || ::write(file, "0123456789", 10) != 10) {
                ::close(fd);
                return -1;
            }
            ::close(file);
            ++files;
        }
    }
    ::close(fd);
    return files;
}

// Removes everything below the open folder fd, name by name (the tree is
// too deep for any path-based removal), and closes fd.
void removeBelow(int fd)
{
    // closedir also closes the descriptor it was given, so the listing works on a duplicate; fd
    // itself is still needed for openat and unlinkat below.
    DIR* dir = ::fdopendir(::dup(fd));
    // The names are collected before anything is deleted, so the folder does not change while it
    // is being read.
    std::vector<std::string> names;
    while (dir) {
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (dir) {
        ::closedir(dir);
    }
    for (const std::string& name : names) {
        // O_DIRECTORY with O_NOFOLLOW lets the open succeed for real folders alone. Files and
        // symbolic links fail here and go to the plain unlink, so a link's target is left
        // untouched.
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            // The call empties the child and closes its descriptor; the folder must be empty
            // before AT_REMOVEDIR can remove it. One descriptor stays open for each level of the
            // recursion.
            removeBelow(child);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::close(fd);
}

int openDescriptors()
{
    // Linux lists the process's descriptors here. The listing itself opens one as well, but that
    // is in every reading alike and cancels out when two readings are subtracted.
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

// Folders far below PATH_MAX open relative to their parents, in the walk and
// in the deep sums below the walk's depth limit alike, and the walk holds a
// bounded number of descriptors however deep it goes.
TEST_F(DiskScannerTest, TreesDeeperThanPathMaxScanWhole)
{
    const std::vector<int> fileDepths{1, 23, 24, 25, 100, 200, 299, 300};
    ASSERT_EQ(makeDeepChain(tree, 300, fileDepths), 8);
    // 300 × 21 = 6300 characters already exceed PATH_MAX, 4096 on Linux, before any slash is
    // counted.
    ASSERT_GT((tree + QString(300 * 21, 'x')).size(), PATH_MAX);

    struct Case {
        const char* name;
        int maxDepth; // below it the deep sums measure
    };
    // A limit of 1000 lies beyond the chain, so the walk covers it all; a limit of 10 leaves the
    // greater part to the deep sums. Both must give the same numbers.
    for (const Case& c : {Case{"walked", 1000}, Case{"deep sums below depth 10", 10}}) {
        SCOPED_TRACE(c.name);
        configuration.maxDepth = c.maxDepth;
        const int before = openDescriptors();
        std::atomic<int> most{0};
        auto faults = std::make_shared<ScanFaults>();
        // Samples the open descriptors whenever a folder is about to be opened, possibly from
        // several workers at once.
        faults->openDirectory = [&](std::string_view) {
            const int open = openDescriptors();
            int seen = most.load();
            // Raises the maximum without a lock. If another thread stores a value first, the
            // failed exchange reloads seen, and the loop ends once the stored value is no smaller
            // than open.
            while (open > seen && !most.compare_exchange_weak(seen, open)) {
            }
            return 0;
        };
        DiskScanner::Environment environment;
        environment.faults = faults;
        const ScanResult result = scan(tree, environment);
        EXPECT_EQ(result.filesWalked, 8);
        EXPECT_EQ(result.skippedCount, 0) << result.skippedPaths.join(", ").toStdString();
        EXPECT_EQ(result.coverage->unreadableCount, 0);
        EXPECT_EQ(result.root->allocatedSize > 0, true);
        // Eight files of ten bytes each.
        EXPECT_EQ(result.root->logicalSize, 80);
        // The 300 levels and the root.
        EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE directory=1"), 301);
        EXPECT_EQ(result.foldersWalked, 301);
        EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE directory=0"), 8);
        EXPECT_EQ(value(*result.indexPath, "SELECT max(length(path)) FROM entries") > PATH_MAX, true);
        // Holding one descriptor per level would reach about 300, so staying below 64 shows that
        // ancestors are closed and not kept open.
        EXPECT_LT(most.load() - before, 64) << "descriptors held at once";
    }
    // The chain has to go before the fixture removes its temporary folder, since that cleanup
    // works by path.
    removeBelow(::open(QFile::encodeName(tree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A hard-linked file is measured under one name whatever order the walks meet
// its names in: a name outside the Trash before one inside, then the first in
// path order. Names met first and displaced later leave the tree (a folder's
// own list, a roll-up, a package) and the index again, so every order gives
// the same tree, rows and counts.
TEST_F(DiskScannerTest, EachHardLinkedFileIsMeasuredUnderOneNameWhateverTheWalkOrder)
{
    // Home-shaped: the scanned root is the home and holds the home Trash.
    const auto hardLink = [this](const QString& from, const QString& to) {
        // link() does not create missing folders, so the target's parent is made first. The source
        // must already have been written.
        QDir().mkpath(QFileInfo(tree + "/" + to).absolutePath());
        ASSERT_EQ(::link(QFile::encodeName(tree + "/" + from), QFile::encodeName(tree + "/" + to)), 0) << to.toStdString();
    };
    // In name order the dotted .local comes before Documents, so the Trash name of a.csv is met
    // first and has to be displaced later.
    file("Documents/a.csv", 200'000);
    file("Documents/b.csv", 200'000);
    hardLink("Documents/a.csv", ".local/share/Trash/files/a-link.csv");
    file(".local/share/Trash/info/a-link.csv.trashinfo", 60);
    file("Musik/shared.bin", 300'000);
    hardLink("Musik/shared.bin", "Projekte/x/shared.bin");
    // A name rolled up among the smaller files of a full folder.
    for (int i = 0; i < 70; ++i) {
        file(QString("a/b/c/d/many/f%1").arg(i, 2, 10, QChar('0')), 9000);
    }
    // At 10 bytes z-link is the smallest entry in many, so while it is present it belongs to the
    // roll-up and must be taken out of it again. Archive comes before a in path order because
    // capitals sort first.
    file("Archive/z", 10);
    hardLink("Archive/z", "a/b/c/d/many/z-link");
    // A name inside a package, met while the root is listed, before any walk.
    file("Tool.app/Contents/tool", 3000);
    // The copy in the package would add 50000 bytes to it, but Archive precedes Tool.app in path
    // order and keeps the file.
    file("Archive/lib.bin", 50'000);
    hardLink("Archive/lib.bin", "Tool.app/Contents/lib.bin");

    // Flattens the tree, both index tables and the counts into lines of text, so that two scans
    // can be compared as a whole and a difference is readable in the failure output.
    const auto dump = [](const ScanResult& result) {
        QStringList lines;
        result.root->walk([&](const DiskNode& node) {
            lines << QString("%1|%2|%3|%4|%5|%6")
                         .arg(node.path, node.name)
                         .arg(node.allocatedSize)
                         .arg(node.logicalSize)
                         .arg(node.fileCount)
                         .arg(node.isSynthetic);
        });
        SQLiteDatabase db(*result.indexPath, true, true);
        // The second query pads its rows with two zeros so that both results have four columns and
        // one loop can read them.
        for (const QString& sql : {QString("SELECT path,logical,allocated,files FROM entries ORDER BY path"),
                                   QString("SELECT path,measured,0,0 FROM other_names ORDER BY path")}) {
            auto st = db.prepare(sql);
            st.bind({});
            while (st.step()) {
                lines << QString("%1|%2|%3|%4")
                             .arg(st.text(0).value_or(""), st.text(1).value_or(""))
                             .arg(st.int64(2))
                             .arg(st.int64(3));
            }
        }
        // Equal sizes keep the order the walks ended in; that tie is not
        // this test's.
        lines.sort();
        // Added after the sort so that the totals stay in the last line.
        lines << QString("files %1 folders %2 skipped %3 other %4")
                     .arg(result.filesWalked)
                     .arg(result.foldersWalked)
                     .arg(result.skippedCount)
                     .arg(result.coverage->otherExcludedCount);
        return lines;
    };

    // width becomes the number of workers, and reversed starts the walks in the opposite name
    // order. The side-by-side order appears twice because its timing can differ from run to run.
    struct Order {
        const char* name;
        int width;
        bool reversed;
    };
    const Order orders[] = {{"one walk at a time, in name order (the Trash first)", 1, false},
                            {"one walk at a time, in reverse name order", 1, true},
                            {"side by side", 4, false},
                            {"side by side, reversed", 4, true},
                            {"side by side again", 4, false}};
    // The first order's dump is the reference for the four that follow.
    QStringList first;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        auto faults = std::make_shared<ScanFaults>();
        faults->reverseWalkOrder = order.reversed;
        DiskScanner::Environment environment;
        environment.faults = faults;
        environment.trash = std::make_shared<const TrashLocations>(tree, tree + "/.local/share");
        configuration.workerWidth = order.width;
        const ScanResult result = scan(tree, environment);

        const DiskNodePtr documents = child(result.root, "Documents");
        ASSERT_TRUE(documents);
        QStringList names;
        for (const DiskNodePtr& node : documents->children) {
            names << node->name;
        }
        names.sort();
        EXPECT_EQ(names, QStringList({"a.csv", "b.csv"})) << "the name outside the Trash is measured";
        const DiskNodePtr trashFiles = child(child(child(child(result.root, ".local"), "share"), "Trash"), "files");
        ASSERT_TRUE(trashFiles);
        // The Trash folder keeps its node but loses its one file and the size that came with it.
        EXPECT_TRUE(trashFiles->children.empty());
        EXPECT_EQ(trashFiles->allocatedSize, 0);
        EXPECT_TRUE(child(child(result.root, "Musik"), "shared.bin"));
        EXPECT_EQ(child(child(result.root, "Projekte"), "x")->fileCount, 0) << "Musik comes first in path order";
        const DiskNodePtr many = child(child(child(child(child(result.root, "a"), "b"), "c"), "d"), "many");
        ASSERT_TRUE(many);
        EXPECT_EQ(many->fileCount, 70);
        // The 70 files give 60 nodes and a roll-up of 10. Had z-link stayed, the roll-up would
        // name 11.
        EXPECT_TRUE(child(many, "10 smaller files")) << "the roll-up holds the 70 files' smallest ten, not z-link";
        const DiskNodePtr tool = child(result.root, "Tool.app");
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->logicalSize, 3000) << "the package keeps only its own file";
        EXPECT_EQ(tool->fileCount, 1);
        EXPECT_EQ(result.skippedCount, 4) << "a-link.csv, Projekte/x/shared.bin, z-link and the package's lib.bin";
        // The four names left out of the tree are not lost; the index stores each of them in
        // other_names.
        EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM other_names"), 4);
        EXPECT_EQ(value(*result.indexPath, "SELECT sum(allocated) FROM entries WHERE directory=0 AND package=0"),
                  result.root->allocatedSize);

        const QStringList lines = dump(result);
        if (first.isEmpty()) {
            first = lines;
        } else {
            EXPECT_EQ(lines.join('\n').toStdString(), first.join('\n').toStdString());
        }
    }
}

// More files with two names than the index takes in one batch: every name
// measured reaches the index, every other name is stored, and the folders
// whose names were displaced lose them in the index as in the tree, in every
// walk order.
TEST_F(DiskScannerTest, ManyHardLinkedFilesSettleInTheIndexAsInTheTree)
{
    // Dividing by 300 spreads the files over seven subfolders, 0 to 6, in both Fotos and Backup.
    constexpr int kFiles = 2100;
    file(".local/share/Trash/info/.keep", 0);
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("Fotos/%1/f%2.jpg").arg(i / 300).arg(i);
        file(name, 100 + i);
        const QString link = QString("Backup/%1/f%2.jpg").arg(i / 300).arg(i);
        QDir().mkpath(QFileInfo(tree + "/" + link).absolutePath());
        ASSERT_EQ(::link(QFile::encodeName(tree + "/" + name), QFile::encodeName(tree + "/" + link)), 0);
    }
    for (const bool reversed : {false, true}) {
        // F sorts after B, so the reversed order starts with Fotos; its names can then be measured
        // first and must be displaced once the Backup names turn up.
        SCOPED_TRACE(reversed ? "Fotos walked first" : "Backup walked first");
        auto faults = std::make_shared<ScanFaults>();
        faults->reverseWalkOrder = reversed;
        DiskScanner::Environment environment;
        environment.faults = faults;
        environment.trash = std::make_shared<const TrashLocations>(tree, tree + "/.local/share");
        configuration.workerWidth = 4;
        const ScanResult result = scan(tree, environment);

        const DiskNodePtr backup = child(result.root, "Backup");
        const DiskNodePtr fotos = child(result.root, "Fotos");
        ASSERT_TRUE(backup && fotos);
        EXPECT_EQ(backup->fileCount, kFiles) << "Backup comes first in path order";
        EXPECT_EQ(fotos->fileCount, 0);
        EXPECT_EQ(fotos->logicalSize, 0);
        EXPECT_EQ(result.root->fileCount, kFiles + 1) << "and the Trash's .keep";
        EXPECT_EQ(result.skippedCount, kFiles);
        EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE directory=0 AND path LIKE '%/Backup/%'"),
                  kFiles);
        EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM entries WHERE directory=0 AND path LIKE '%/Fotos/%'"), 0);
        // Each displaced name must point to the name that was measured in its place.
        EXPECT_EQ(value(*result.indexPath, "SELECT count(*) FROM other_names WHERE path LIKE '%/Fotos/%'"
                                           " AND measured LIKE '%/Backup/%'"),
                  kFiles);
        // The pattern needs a slash after Fotos, so it matches the subfolders but not the row of
        // Fotos itself. Zero here means that the displaced names were taken out of the folders'
        // stored totals too.
        EXPECT_EQ(value(*result.indexPath, "SELECT sum(files) FROM entries WHERE directory=1 AND path LIKE '%/Fotos/%'"),
                  0);
        EXPECT_EQ(value(*result.indexPath, "SELECT sum(logical) FROM entries WHERE directory=1 AND path LIKE '%/Fotos/%'"),
                  0);
        // Backup's own row does not match the pattern either. Its subfolders do not nest, so their
        // sums add up to its total exactly once.
        EXPECT_EQ(value(*result.indexPath, "SELECT sum(logical) FROM entries WHERE directory=1 AND path LIKE '%/Backup/%'"),
                  backup->logicalSize);
        EXPECT_EQ(value(*result.indexPath, "SELECT sum(allocated) FROM entries WHERE directory=0 AND package=0"),
                  result.root->allocatedSize);
    }
}
