// The invariants of a scan tree and of its index (DiskNode.hpp,
// ScanIndex.hpp): what a scan makes keeps them, the check names the one a
// tree or an index breaks, and where the asserts are compiled in a broken
// tree stops the program.

#include "core/foundation/SQLiteDatabase.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/scan/BoundedChildren.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/FolderPage.hpp"
#include "core/scan/GonePaths.hpp"
#include "core/scan/HardLinkNames.hpp"
#include "core/scan/TreeInvariants.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

// Builds a file node whose name is the last component of its path. A fresh UUID each time means
// two leaves with the same path still differ by id, so comparisons in these tests go by path, name
// or size.
DiskNodePtr leaf(const QString& path, qint64 allocated, qint64 logical)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .logicalSize = logical, .allocatedSize = allocated, .fileCount = 1});
}

// Sets the logical size 100 bytes below the allocated one, so b.odt at 8192 has 8092 logical
// bytes, the figure the tests below pass when they withdraw it. Below 100 allocated bytes the
// logical size would turn negative.
DiskNodePtr leaf(const QString& path, qint64 allocated) { return leaf(path, allocated, allocated - 100); }

// A folder holding children in the given order, its sizes theirs plus extra.
DiskNodePtr dir(const QString& path, std::vector<DiskNodePtr> children, qint64 extraAllocated = 0,
                qint64 extraLogical = 0)
{
    // The totals start from the extras, so any nonzero extra makes this one folder read more than
    // its children. Folders above add up this folder's stated sizes, extra included, so they stay
    // consistent and the break sits in a single place.
    qint64 logical = extraLogical;
    qint64 allocated = extraAllocated;
    qint64 files = 0;
    for (const DiskNodePtr& child : children) {
        logical += child->logicalSize;
        allocated += child->allocatedSize;
        files += child->fileCount;
    }
    // The children are moved into the node only after the loop has read their sizes. Their order
    // is kept as given and never sorted, which lets a caller build a folder that is out of order.
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = true, .logicalSize = logical, .allocatedSize = allocated,
                             .fileCount = files, .children = std::move(children)});
}

// A home as a bounded scan keeps it: a folder with a roll-up and one past
// the depth below it, a loaded page ending in the entry for the rest, the
// Trash. cacheExtra and deepExtraLogical break invariant 1 on purpose.
DiskNodePtr home(std::vector<DiskNodePtr> documents = {}, qint64 cacheExtra = 0, qint64 deepExtraLogical = 0)
{
    const QString h = "/home/u";
    // An empty list stands for the default documents, so a home with an empty Documents folder
    // can't be asked for. The default has a.odt and c.odt both at 4096, so the name decides
    // between them.
    if (documents.empty()) {
        documents = {leaf(h + "/Documents/Steuer 2023.pdf", 81920), leaf(h + "/Documents/b.odt", 8192),
                     leaf(h + "/Documents/a.odt", 4096), leaf(h + "/Documents/c.odt", 4096)};
    }
    const QString thumbnails = h + "/.cache/thumbnails";
    // This folder states sizes and three files but has no children, like one the scan measured
    // without keeping what is in it. The unbroken case expects 0 with it in the tree, so a folder
    // without children must not be held to a sum of zero.
    const DiskNodePtr closed = DiskNode::create({.id = QUuid::createUuid(), .path = thumbnails + "/x/y/z", .name = "z",
                                                 .isDirectory = true, .logicalSize = 5000, .allocatedSize = 12288,
                                                 .fileCount = 3});
    const QString trash = h + "/.local/share/Trash";
    // The children of each folder stand largest first: Documents sums to 81920 + 8192 + 4096 +
    // 4096 = 98304, .cache to 40960 + 20480 + 12288 + 4096 = 77824, .local to 4096. With 4096
    // extra, .cache reaches 81920 and still stays behind Documents, so the extra breaks the sums
    // without touching the order. The placeholder in Downloads is larger than setup.iso and yet
    // stands last, which the check has to accept.
    return dir(h, {dir(h + "/Downloads", {leaf(h + "/Downloads/setup.iso", 65536),
                                          FolderPage::placeholder(h + "/Downloads", 90000, 200704, 40)}),
                   dir(h + "/Documents", std::move(documents)),
                   dir(h + "/.cache",
                       {dir(thumbnails, {leaf(thumbnails + "/big.png", 40960),
                                         makeRollUpNode(thumbnails, RollUpKind::smallerFiles,
                                                        {.bytes = 20480, .logical = 900, .count = 5, .items = 5}),
                                         dir(thumbnails + "/x", {dir(thumbnails + "/x/y", {closed}, 0, deepExtraLogical)}),
                                         leaf(thumbnails + "/small.png", 4096)})},
                       cacheExtra),
                   dir(h + "/.local", {dir(h + "/.local/share", {dir(trash, {dir(trash + "/files",
                                                                          {leaf(trash + "/files/old.txt", 4096)})})})})});
}

TEST(TreeInvariants, TheCheckNamesTheInvariantATreeBreaks)
{
    const QString d = "/home/u/Documents";
    // Pairs a tree with the number of the invariant it breaks, where 0 means that none is broken.
    // Each broken tree differs from the sound one in a single respect, so the number expected
    // isn't blurred by a second break.
    const struct Case {
        const char* name;
        DiskNodePtr tree;
        int broken;
    } cases[] = {
        {"sizes summed, roll-up and page end included, one order", home(), 0},
        {"a folder reading more than its children", home({}, 4096), 1},
        {"a logical size off, four levels down", home({}, 0, 7), 1},
        {"a smaller file before a larger",
         home({leaf(d + "/b.odt", 8192), leaf(d + "/Steuer 2023.pdf", 81920)}), 2},
        {"equal sizes out of name order",
         home({leaf(d + "/Steuer 2023.pdf", 81920), leaf(d + "/c.odt", 4096), leaf(d + "/a.odt", 4096)}), 2},
        {"the page's end before a row",
         home({leaf(d + "/Steuer 2023.pdf", 81920), FolderPage::placeholder(d, 10, 4096, 1), leaf(d + "/a.odt", 4096)}),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is dereferenced next, so a null one has to end the test here.
        ASSERT_TRUE(c.tree);
        EXPECT_EQ(TreeInvariants::broken(*c.tree), c.broken);
    }
}

TEST(TreeInvariants, ANameTakenOutMustHaveLeftTheTree)
{
    // The default home holds b.odt but neither b-link.odt nor anything below /srv, so of the three
    // names only the kept one can be found in it.
    const DiskNodePtr tree = home();
    const std::string kept = "/home/u/Documents/b.odt";
    const std::string gone = "/home/u/Documents/b-link.odt";
    const std::string outside = "/srv/b.odt";
    // Names that the tree doesn't hold are fine, including one that lies outside the scanned root
    // altogether.
    EXPECT_EQ(TreeInvariants::broken(*tree, {HardLinkNames::Name{gone, 100, 4096}, HardLinkNames::Name{outside, 1, 1}}), 0);
    // One name that is still in the tree is enough to give 3, even beside one that has gone. The
    // sizes passed don't matter for that: the name says 100 logical bytes while the node has 8092.
    EXPECT_EQ(TreeInvariants::broken(*tree, {HardLinkNames::Name{gone, 100, 4096}, HardLinkNames::Name{kept, 100, 8192}}), 3);
    // What withdrawNames makes of it keeps every invariant.
    const DiskNodePtr withdrawn = withdrawNames(tree, {HardLinkNames::Name{kept, 8092, 8192}});
    // Passing the withdrawn name to the check again also proves that its node has gone, beyond the
    // sums and the order being right.
    EXPECT_EQ(TreeInvariants::broken(*withdrawn, {HardLinkNames::Name{kept, 8092, 8192}}), 0);
    // The loss has to reach the root: 8192 bytes leave Documents and every folder above it.
    EXPECT_EQ(withdrawn->allocatedSize, tree->allocatedSize - 8192);
}

// Where the asserts are compiled in (the sanitizer pass), withdrawing names
// from a tree that breaks an invariant stops the program there; the build
// without asserts pays nothing and goes on.
TEST(TreeInvariantsDeathTest, ABrokenTreeStopsTheProgramWhereAssertsAreOn)
{
    // The excess of 4096 bytes is in .cache, while the name withdrawn below is in Documents. The
    // break therefore lies outside the folder that loses a file.
    const DiskNodePtr broken = home({}, 4096);
    const std::vector<HardLinkNames::Name> names{HardLinkNames::Name{"/home/u/Documents/b.odt", 8092, 8192}};
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    // Without asserts the withdrawal still returns a tree, and the excess in .cache is carried
    // over into it, so the check goes on reporting 1.
    const DiskNodePtr withdrawn = withdrawNames(broken, names);
    ASSERT_TRUE(withdrawn);
    EXPECT_EQ(TreeInvariants::broken(*withdrawn), 1);
#else
    // In this style GoogleTest starts the test binary afresh for the child process instead of
    // going on from a plain fork, which is unreliable once other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against what the dying process writes to stderr. It ties the test to
    // the wording of the assert: the function's name has to come first, the mention of the header
    // after it.
    EXPECT_DEATH(withdrawNames(broken, names), "withdrawNames.*invariant of DiskNode.hpp");
#endif
}

// A real home, scanned: the tree and the index keep their invariants, and so
// does the tree with a cleaned-up file pruned from it; an index changed
// behind the scan's back is caught.
TEST(TreeInvariants, AScannedHomeAndItsIndexKeepThem)
{
    QTemporaryDir temp;
    const QString h = temp.path() + "/home";
    // A failed ASSERT inside a lambda leaves only the lambda. The failure is recorded, but the
    // test goes on with the next file.
    const auto put = [&](const QString& relative, int bytes) {
        ASSERT_TRUE(qvtest::writeFile(h + "/" + relative, QByteArray(bytes, 'x')));
    };
    // link() creates no folders, so the target's parent is made first. The source must already
    // have been written by put.
    const auto hardLink = [&](const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(h + "/" + to).absolutePath());
        ASSERT_EQ(::link(QFile::encodeName(h + "/" + from), QFile::encodeName(h + "/" + to)), 0);
    };
    put("Documents/Steuer 2023.pdf", 90000);
    put("Documents/a.odt", 3000);
    put("Documents/b.odt", 3000);
    hardLink("Documents/a.odt", ".local/share/Trash/files/a.odt");
    put(".local/share/Trash/info/a.odt.trashinfo", 80);
    hardLink("Documents/b.odt", "Archiv/b.odt");
    // Gives t00.png to t69.png with 100 to 3550 bytes, t01 having 150 and t65 having 3350. The
    // number is padded to two digits, so name order is also number order where sizes on disk are
    // equal.
    for (int i = 0; i < 70; ++i) {
        put(QString(".cache/thumbnails/large/set/t%1.png").arg(i, 2, 10, QChar('0')), 100 + 50 * i);
    }
    hardLink(".cache/thumbnails/large/set/t00.png", "Bilder/t00.png");

    DiskScanner::Environment environment;
    // Names the Trash inside the temporary home, so the scan of this tree doesn't depend on the
    // Trash of whoever runs the test.
    environment.trash = std::make_shared<const TrashLocations>(h, h + "/.local/share");
    DiskScanner scanner(environment);
    const QString indexes = temp.path() + "/data/Indexes";
    // The scanner gets a function that makes the index for the root it is handed. The capacity
    // callback answers with fixed figures, so the free space of the machine running the test plays
    // no part.
    const ScanResult result = scanner.scan(h, ScanConfiguration::defaults(), [&](const QString& root) {
        return std::make_unique<ScanIndex>(root, indexes, ScanIndex::BeforeRecord{}, ScanIndex::StorageLimits{},
                                           [](const QString&) { return VolumeCapacity(1LL << 41, 1LL << 40, 1LL << 40); });
    });
    ASSERT_TRUE(result.indexPath);
    EXPECT_EQ(TreeInvariants::broken(*result.root), 0);
    EXPECT_EQ(TreeInvariants::brokenInIndex(*result.indexPath), 0);

    GonePaths gone;
    // Each size pair follows from the files written above: 90000 bytes take 22 blocks of 4096,
    // which is 90112, and 150 or 3350 bytes take one block.
    gone.add(h + "/Documents/Steuer 2023.pdf", {90000, 90112, 1});
    gone.add(h + "/.cache/thumbnails/large/set/t01.png", {150, 4096, 1});
    gone.add(h + "/.cache/thumbnails/large/set/t65.png", {3350, 4096, 1}); // in the roll-up
    // Pruning returns a tree of its own; the scanned one is still needed below for the comparison
    // of sizes.
    const DiskNodePtr pruned = gone.prune(result.root);
    EXPECT_EQ(TreeInvariants::broken(*pruned), 0);
    EXPECT_LT(pruned->allocatedSize, result.root->allocatedSize);

    // A change comes with the statement that takes it back, so all cases can share one index and
    // the next one starts from a sound state. The row inserted for the second name has sizes of 0,
    // which leaves the byte totals of its folder alone.
    const struct Change {
        const char* name;
        const char* change;
        const char* undo;
        int broken;
    } changes[] = {
        {"a folder row reading more than its rows", "UPDATE entries SET allocated = allocated + 4096 WHERE name = 'Documents'",
         "UPDATE entries SET allocated = allocated - 4096 WHERE name = 'Documents'", 1},
        {"a name not measured with a row of its own",
         "INSERT INTO entries SELECT n.path, e.parent, e.name || '-2', 0, 0, 0, 0, 1, NULL, NULL, 0, 0"
         " FROM other_names n JOIN entries e ON e.path = n.measured LIMIT 1",
         "DELETE FROM entries WHERE name LIKE '%-2'", 3},
        {"a folder's stored count one short", "UPDATE child_counts SET children = children - 1 WHERE folder LIKE '%/set'",
         "UPDATE child_counts SET children = children + 1 WHERE folder LIKE '%/set'", 4},
        {"a folder's stored count missing", "DELETE FROM child_counts WHERE folder LIKE '%/Archiv'",
         "INSERT INTO child_counts SELECT path, 1 FROM entries WHERE name = 'Archiv'", 4},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the connection's life before the check opens the same file by
            // its path.
            SQLiteDatabase db(*result.indexPath);
            db.execute(QString::fromLatin1(c.change));
        }
        EXPECT_EQ(TreeInvariants::brokenInIndex(*result.indexPath), c.broken);
        {
            SQLiteDatabase db(*result.indexPath);
            db.execute(QString::fromLatin1(c.undo));
        }
        // Shows that the undo was complete. Without this, a leftover from one case could be what
        // the next one reports.
        EXPECT_EQ(TreeInvariants::brokenInIndex(*result.indexPath), 0);
    }
}

// A name met first and displaced later may be all that a roll-up held (the
// node budget spent on the folder's larger file): the roll-up goes, and the
// folder and the tree keep their invariants.
TEST(TreeInvariants, ANameDisplacedOutOfARollUpThatHeldOnlyIt)
{
    QTemporaryDir temp;
    const QString h = temp.path() + "/home";
    ASSERT_TRUE(qvtest::writeFile(h + "/.local/share/Trash/files/.keep", {}));
    ASSERT_TRUE(qvtest::writeFile(h + "/Archiv/report.pdf", QByteArray(3000, 'r')));
    ASSERT_TRUE(qvtest::writeFile(h + "/Backup/disk.img", QByteArray(50000, 'd')));
    ASSERT_EQ(::link(QFile::encodeName(h + "/Archiv/report.pdf"), QFile::encodeName(h + "/Backup/report.pdf")), 0);

    // One walk at a time, Backup first: its report.pdf is measured until
    // Archiv's, first in path order, comes up.
    auto faults = std::make_shared<ScanFaults>();
    faults->reverseWalkOrder = true;
    DiskScanner::Environment environment;
    environment.faults = faults;
    environment.trash = std::make_shared<const TrashLocations>(h, h + "/.local/share");
    ScanConfiguration configuration = ScanConfiguration::defaults();
    // With a single worker the reversed order is the order in which the folders are really walked,
    // so the displacement happens on every run.
    configuration.workerWidth = 1;
    // Leaves room for disk.img with its 50000 bytes, while report.pdf with 3000 goes into a
    // roll-up as its only file.
    configuration.retainedNodeBudget = 1;
    DiskScanner scanner(environment);
    const ScanResult result = scanner.scan(h, configuration, [&](const QString& root) {
        return std::make_unique<ScanIndex>(root, temp.path() + "/data/Indexes", ScanIndex::BeforeRecord{},
                                           ScanIndex::StorageLimits{},
                                           [](const QString&) { return VolumeCapacity(1LL << 41, 1LL << 40, 1LL << 40); });
    });
    // Stays null if the scan kept no such folder, which the assertion after the loop catches
    // before the pointer is used.
    DiskNodePtr backup;
    for (const DiskNodePtr& child : result.root->children) {
        if (child->name == "Backup") {
            backup = child;
        }
    }
    ASSERT_TRUE(backup);
    QStringList names;
    for (const DiskNodePtr& child : backup->children) {
        names << child->name;
    }
    // A roll-up left behind with nothing in it would show up here as a second name.
    EXPECT_EQ(names, QStringList({"disk.img"}));
    // The linked file counts under Archiv alone, so disk.img is the one file left to Backup.
    EXPECT_EQ(backup->fileCount, 1);
    EXPECT_EQ(TreeInvariants::broken(*result.root), 0);
    ASSERT_TRUE(result.indexPath);
    EXPECT_EQ(TreeInvariants::brokenInIndex(*result.indexPath), 0);
}

} // namespace
