/*
 * Builds small DiskNode trees in memory and checks what creation derives from them: ranked top
 * children, the estimated flag, parent links and identity. Nodes are made from the leaves up,
 * because a folder sums the sizes of children that already exist. The later tests feed
 * ScanCoverage one path at a time, checking that its counters keep rising once its path lists are
 * full and that its JSON decodes strictly. The paths are mere labels; no disk is read.
 */
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanModels.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {
// Each leaf draws a fresh random id, so two leaves alike in name and size still compare unequal.
DiskNodePtr nodeLeaf(const QString& name, qint64 allocated, bool estimated = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = "/r/" + name, .name = name, .logicalSize = allocated,
                             .allocatedSize = allocated, .allocationIsEstimated = estimated, .fileCount = 1});
}
// The file count is the number of direct children, not of files further down, and a package is
// marked as not being a directory.
DiskNodePtr nodeFolder(const QString& name, std::vector<DiskNodePtr> children, bool package = false)
{
    qint64 total = 0;
    for (const auto& c : children) {
        total += c->allocatedSize;
    }
    // Braced initializers run in order, so children.size() is read before the vector is moved
    // from.
    return DiskNode::create({.id = QUuid::createUuid(), .path = "/r/" + name, .name = name, .isDirectory = !package,
                             .isPackage = package, .logicalSize = total, .allocatedSize = total,
                             .fileCount = qint64(children.size()), .children = std::move(children)});
}
} // namespace

TEST(DiskNodeTest, TopChildrenAreTheTenLargestWithAStableOrder)
{
    // The tie at 9 is the point: sizes 5, 9, 9, 1 must rank as b, c, a, d, with b ahead of c as in
    // the builder's list.
    auto a = nodeLeaf("a", 5), b = nodeLeaf("b", 9), c = nodeLeaf("c", 9), d = nodeLeaf("d", 1);
    auto f = nodeFolder("f", {a, b, c, d});
    ASSERT_EQ(f->topChildren.size(), 4u);
    EXPECT_EQ(f->topChildren[0], b);
    EXPECT_EQ(f->topChildren[1], c);
    EXPECT_EQ(f->topChildren[2], a);
    EXPECT_EQ(f->topChildren[3], d);
    EXPECT_EQ(f->children[0], a); // children keep the builder's order

    // Sizes run from 0 to 11, so a cut at ten keeps 11 down to 2 and drops 1 and 0.
    std::vector<DiskNodePtr> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.push_back(nodeLeaf(QString::number(i), i));
    }
    auto g = nodeFolder("g", twelve);
    EXPECT_EQ(g->children.size(), 12u);
    ASSERT_EQ(g->topChildren.size(), 10u);
    EXPECT_EQ(g->topChildren.front()->allocatedSize, 11);
    EXPECT_EQ(g->topChildren.back()->allocatedSize, 2);
    EXPECT_TRUE(nodeLeaf("x", 1)->topChildren.empty());
}

TEST(DiskNodeTest, EstimatedAllocationRisesToEveryAncestorAndParentsAreSet)
{
    // One estimated leaf at the bottom must mark l2, l1 and root, although its neighbour "plain"
    // in l1 is exact.
    auto deep = nodeLeaf("deep", 3, true);
    auto l2 = nodeFolder("l2", {deep});
    auto l1 = nodeFolder("l1", {l2, nodeLeaf("plain", 1)});
    auto root = nodeFolder("root", {l1});
    EXPECT_TRUE(root->allocationIsEstimated);
    EXPECT_FALSE(nodeFolder("clean", {nodeLeaf("p", 1)})->allocationIsEstimated);
    EXPECT_EQ(deep->parent(), l2);
    EXPECT_EQ(l1->parent(), root);
    EXPECT_EQ(root->parent(), nullptr);
}

TEST(DiskNodeTest, EqualityUsesIdentityAlone)
{
    const QUuid id = QUuid::createUuid();
    // a and b share an id but nothing else of note; c repeats a's name and sizes under another id.
    auto a = DiskNode::create({.id = id, .path = "/a", .name = "a", .logicalSize = 1, .allocatedSize = 1,
                               .fileCount = 1});
    auto b = DiskNode::create({.id = id, .path = "/b", .name = "b", .logicalSize = 2, .allocatedSize = 2,
                               .fileCount = 1});
    auto c = nodeLeaf("a", 1);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *c);
}

TEST(DiskNodeTest, CollectFilesStopsAtPackagesAndSkipsFolders)
{
    auto inPackage = nodeLeaf("inside", 4);
    auto package = nodeFolder("App.app", {inPackage}, true);
    auto file = nodeLeaf("file", 2);
    auto empty = nodeFolder("empty", {});
    auto root = nodeFolder("root", {package, nodeFolder("sub", {file}), empty});
    std::vector<DiskNodePtr> files;
    root->collectFiles(files);
    // The package stands for its contents, so "inside" is not listed; sub yields its file but not
    // itself.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], package);
    EXPECT_EQ(files[1], file);

    std::vector<DiskNodePtr> fromPackage;
    package->collectFiles(fromPackage);
    ASSERT_EQ(fromPackage.size(), 1u);
    EXPECT_EQ(fromPackage[0], package);
    std::vector<DiskNodePtr> fromEmpty;
    empty->collectFiles(fromEmpty);
    EXPECT_TRUE(fromEmpty.empty());

    // Unlike collectFiles, walk does go into the package.
    int visited = 0;
    root->walk([&](const DiskNode&) { ++visited; });
    EXPECT_EQ(visited, 6); // root, package, its file, sub, file, empty
}

TEST(ScanCoverageTest, RecordsAndKeepsAtMostFortyVolumePaths)
{
    ScanCoverage coverage;
    // Paths v0 to v40 make 41 records; the list stops at 40 entries, so v40 is counted but not
    // kept.
    for (int i = 0; i < 41; ++i) {
        coverage.record("/mnt/v" + QString::number(i), ScanCoverage::Reason::mountedVolume);
    }
    coverage.record("/x", ScanCoverage::Reason::unreadable);
    coverage.record("/y", ScanCoverage::Reason::otherExclusion);
    EXPECT_EQ(coverage.mountedVolumeCount, 41);
    ASSERT_EQ(coverage.mountedVolumePaths.size(), 40);
    EXPECT_EQ(coverage.mountedVolumePaths.last(), "/mnt/v39");
    EXPECT_EQ(coverage.unreadableCount, 1);
    EXPECT_EQ(coverage.unreadablePaths, QStringList{"/x"});
    EXPECT_EQ(coverage.otherExcludedCount, 1);
    // /x already holds one of the 40 places, so 39 of these fit, u0 to u38, while the count
    // reaches 1 + 45 = 46.
    for (int i = 0; i < 45; ++i) {
        coverage.record("/u" + QString::number(i), ScanCoverage::Reason::unreadable);
    }
    EXPECT_EQ(coverage.unreadableCount, 46);
    ASSERT_EQ(coverage.unreadablePaths.size(), 40);
    EXPECT_EQ(coverage.unreadablePaths.last(), "/u38");
}

TEST(ScanCoverageTest, JsonRoundTripAndStrictDecoding)
{
    ScanCoverage coverage;
    coverage.record("/mnt/a", ScanCoverage::Reason::mountedVolume);
    coverage.record("/b", ScanCoverage::Reason::unreadable);
    EXPECT_EQ(ScanCoverage::fromJsonBytes(coverage.toJsonBytes()), coverage);

    // Unknown keys are accepted, and unreadablePaths may be absent, but if present it must be a
    // list of strings. A missing, null or fractional count fails the whole decode.
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"mountedVolumeCount":1,"unreadableCount":0,"otherExcludedCount":0,"mountedVolumePaths":["/m"]})", true},
        {R"({"mountedVolumeCount":0,"unreadableCount":0,"otherExcludedCount":0,"mountedVolumePaths":[],"x":1})", true},
        {R"({"mountedVolumeCount":0,"unreadableCount":0,"mountedVolumePaths":[]})", false},
        {R"({"mountedVolumeCount":null,"unreadableCount":0,"otherExcludedCount":0,"mountedVolumePaths":[]})", false},
        {R"({"mountedVolumeCount":1.5,"unreadableCount":0,"otherExcludedCount":0,"mountedVolumePaths":[]})", false},
        {R"({"mountedVolumeCount":0,"unreadableCount":0,"otherExcludedCount":0,"mountedVolumePaths":[1]})", false},
        {R"({"mountedVolumeCount":0,"unreadableCount":1,"otherExcludedCount":0,"mountedVolumePaths":[],"unreadablePaths":["/u"]})", true},
        {R"({"mountedVolumeCount":0,"unreadableCount":1,"otherExcludedCount":0,"mountedVolumePaths":[],"unreadablePaths":"/u"})", false},
        {R"({"mountedVolumeCount":0,"unreadableCount":1,"otherExcludedCount":0,"mountedVolumePaths":[],"unreadablePaths":[2]})", false},
        {R"([])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanCoverage::fromJsonBytes(c.json).has_value(), c.decodes) << c.json;
    }
}
