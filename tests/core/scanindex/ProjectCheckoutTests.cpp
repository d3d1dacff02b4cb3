/*
 * Checks the inventory of project checkouts and their caches by giving it small layouts and
 * comparing the result as text. The main layout is fed in twice, once as an index file and once as
 * a tree of nodes, and both must give the same text. The remaining tests cover a checkout at the
 * scan root, nodes marked synthetic, and an index that can't be read.
 */
#include "IndexFixture.hpp"

#include "core/scan/ProjectCheckout.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// One layout, written both as index rows and as an in-memory tree.
const std::vector<IndexRow> kLayout{
    {"/w", true, 1000},
    {"/w/app", true, 600},
    {"/w/app/.git", true, 50},
    {"/w/app/package.json", false, 1},
    {"/w/app/node_modules", true, 300},
    {"/w/app/node_modules/pkg", true, 100},
    {"/w/app/node_modules/pkg/package.json", false, 1},
    {"/w/app/node_modules/pkg/node_modules", true, 90},   // nested in a kept cache: dropped
    {"/w/app/node_modules-extra", true, 20},              // shares leading characters only
    {"/w/app/node_modules-extra/package.json", false, 1},
    {"/w/app/node_modules-extra/node_modules", true, 10},
    {"/w/app/vendor", true, 150},
    {"/w/app/vendor/lib", true, 150},
    {"/w/app/vendor/lib/.git", false, 1},                 // a submodule inside the checkout
    {"/w/app/vendor/lib/Package.swift", false, 1},
    {"/w/app/vendor/lib/.build", true, 140},
    {"/w/wt", true, 70},
    {"/w/wt/.git", false, 1},                             // a linked worktree
    {"/w/wt/node_modules", true, 60},                     // no package.json: not a cache
    {"/w/wt/.build", true, 5},                            // no Package.swift: not a cache
    {"/w/wt/package.json", true, 1},                      // a folder is no manifest
    {"/w/loose", true, 40},
    {"/w/loose/package.json", false, 1},
    {"/w/loose/node_modules", true, 39},                  // in no checkout
    {"/w/App", true, 5},
    {"/w/App/.git", true, 5},                             // differs from /w/app by case only
};

// Builds the node for one path by searching all rows for its children and recursing into each. The
// path itself must be among the rows, or self stays null and is dereferenced below. Children keep
// the order of the rows, so they are not sorted by size.
DiskNodePtr buildTree(const std::vector<IndexRow>& rows, const QString& path)
{
    std::vector<DiskNodePtr> children;
    const IndexRow* self = nullptr;
    for (const auto& r : rows) {
        // Tested before the parent, because "/" is its own parent and would otherwise recurse
        // without end.
        if (r.path == path) {
            self = &r;
        } else if (parentOfStored(r.path) == path) {
            children.push_back(buildTree(rows, r.path));
        }
    }
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = nameOfStored(path),
                             .isDirectory = self->directory, .logicalSize = self->allocated,
                             .allocatedSize = self->allocated, .fileCount = 1, .children = std::move(children)});
}

// Writes one line for each checkout, as in "/w/wt=70 linked []". Checkouts and caches are joined
// in the order received, so the comparisons check the order as well.
std::string describe(const std::vector<ProjectCheckout>& checkouts)
{
    QStringList lines;
    for (const auto& c : checkouts) {
        QStringList caches;
        for (const auto& l : c.caches) {
            caches << l.path + "=" + QString::number(l.allocated);
        }
        lines << c.root + "=" + QString::number(c.allocated) + (c.linkedMarker ? " linked" : "") + " ["
                + caches.join(", ") + "]";
    }
    return lines.join("\n").toStdString();
}

// A checkout's size is that of its whole folder: /w/app stays at 600 with its cache of 300
// included. The .build folder goes to the inner checkout vendor/lib and not to /w/app around it.
// The node_modules inside pkg is missing because the 300 already cover it. The marker "linked"
// appears where .git is a file. /w/App and /w/app stay apart, which a comparison that ignores case
// would spoil.
const char* kExpected = "/w/App=5 []\n"
                        "/w/app=600 [/w/app/node_modules-extra/node_modules=10, /w/app/node_modules=300]\n"
                        "/w/app/vendor/lib=150 linked [/w/app/vendor/lib/.build=140]\n"
                        "/w/wt=70 linked []";

} // namespace

TEST(ProjectCheckoutTest, IndexAndTreeGiveTheSameInventory)
{
    QTemporaryDir tmp;
    ScanResult indexed;
    // Only the index is set here and only the tree below, so each result can come from just one
    // source.
    indexed.indexPath = writeIndex(tmp.path(), kLayout);
    EXPECT_EQ(describe(ProjectCheckout::inventory(indexed)), kExpected);

    ScanResult inMemory;
    inMemory.root = buildTree(kLayout, "/w");
    EXPECT_EQ(describe(ProjectCheckout::inventory(inMemory)), kExpected);
}

TEST(ProjectCheckoutTest, ScanRootCanBeACheckoutAndSlashNeverIs)
{
    QTemporaryDir tmp;
    ScanResult rootCheckout;
    // The row for /repo comes after its children, so the inventory can't rely on a folder being
    // stored before what it holds.
    rootCheckout.indexPath = writeIndex(tmp.path(), {{"/repo/.git", true, 3},
                                                    {"/repo/package.json", false, 1},
                                                    {"/repo/node_modules", true, 8},
                                                    {"/repo", true, 12}});
    EXPECT_EQ(describe(ProjectCheckout::inventory(rootCheckout)), "/repo=12 [/repo/node_modules=8]");

    ScanResult slash;
    slash.indexPath = writeIndex(tmp.path(), {{"/", true, 20},
                                             {"/.git", true, 1},
                                             {"/package.json", false, 1},
                                             {"/node_modules", true, 8},
                                             {"/x", true, 10},
                                             {"/x/package.json", false, 1},
                                             {"/x/node_modules", true, 9}});
    // The one entry expected is "/", and it lists no caches, although /node_modules stands beside
    // a package.json and so does /x/node_modules.
    const auto list = ProjectCheckout::inventory(slash);
    // Has to stop the test on a wrong size, since the first element is read next.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].root, "/");
    EXPECT_TRUE(list[0].caches.empty());
}

TEST(ProjectCheckoutTest, SyntheticNodesDoNotCount)
{
    // All nodes have size 1, so only the names, the folder flag and the synthetic flag can make a
    // difference.
    auto node = [](const QString& path, bool dir, std::vector<DiskNodePtr> kids = {}, bool synthetic = false) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = dir, .logicalSize = 1, .allocatedSize = 1, .fileCount = 1,
                                 .children = std::move(kids), .isSynthetic = synthetic});
    };
    ScanResult result;
    // In /r/a the .git is synthetic, so there is no checkout. In /r/b the .git is real but
    // package.json is synthetic, so the folder is listed while its node_modules doesn't count as a
    // cache.
    result.root = node("/r", true,
                       {node("/r/a", true, {node("/r/a/.git", true, {}, true)}),
                        node("/r/b", true, {node("/r/b/.git", true), node("/r/b/package.json", false, {}, true),
                                            node("/r/b/node_modules", true)})});
    EXPECT_EQ(describe(ProjectCheckout::inventory(result)), "/r/b=1 []");
}

TEST(ProjectCheckoutTest, IndexFailuresArePassedOn)
{
    QTemporaryDir tmp;
    ScanResult unfinished;
    // Passing false leaves the index marked as incomplete, with all its rows in place.
    unfinished.indexPath = writeIndex(tmp.path(), kLayout, false);
    unfinished.root = buildTree(kLayout, "/w"); // no fallback to the tree
    // FAIL is reached only if nothing was thrown; it records the failure and returns, without
    // passing through the catch. An exception of another type isn't caught here and fails the test
    // too.
    try {
        ProjectCheckout::inventory(unfinished);
        FAIL() << "expected a failure";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "Scan index is incomplete");
    }
    // With neither an index nor a tree the inventory is empty, and nothing is thrown.
    ScanResult noTree;
    EXPECT_TRUE(ProjectCheckout::inventory(noTree).empty());
}
