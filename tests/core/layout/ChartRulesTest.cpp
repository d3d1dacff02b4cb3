// Name filter, treemap scene, ranked items and the Explore screen's small rules.

#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/layout/RankedItems.hpp"
#include "core/scan/FolderPage.hpp"
#include "core/layout/TreemapScene.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

using namespace qv;
using qvtest::folder;
using qvtest::item;
using qvtest::names;

namespace {

// Paths are flat: each node lies at "/scan/" plus its name however deep it sits in the tree, so
// two nodes with the same name also share a path. The size is taken as given and not summed from
// the children.
DiskNodePtr named(const QString& name, qint64 size, std::vector<DiskNodePtr> children = {}, bool directory = false,
                  bool package = false, bool synthetic = false)
{
    // Children make a node a folder unless it is a package; an empty folder has to be asked for
    // with directory. For example App.app with a child and package set stays a non-directory,
    // while "sub" with a child becomes one.
    const bool isDirectory = directory || (!children.empty() && !package);
    return DiskNode::create({.id = QUuid::createUuid(), .path = QStringLiteral("/scan/") + name, .name = name,
                             .isDirectory = isDirectory, .isPackage = package, .logicalSize = size,
                             .allocatedSize = size, .fileCount = 1, .children = std::move(children),
                             .isSynthetic = synthetic});
}

} // namespace

TEST(ChartFilter, MatchesNamesAsTyped)
{
    // The query is neither trimmed nor read as a pattern: "photo " with its trailing space misses
    // "photo.jpg", and "*" finds only a real asterisk. Case is ignored. Accents count, but an e
    // followed by the combining accent U+0301 equals the single character é, in the name as well
    // as in the query.
    struct Case {
        QString name;
        QString query;
        bool matches;
    } cases[] = {
        {"Photos", "PHOTO", true},
        {"my photo.jpg", "PHOTO", true},
        {"photo.jpg", "photo ", false},
        {"a b", " ", true},
        {"ab", " ", false},
        {"café", "cafe", false},
        {"anything", "", true},
        {"x*y", "*", true},
        {"xay", "x*y", false},
        {"Cafe\u0301 menu", "caf\u00e9", true},
        {"CAF\u00c9", "cafe\u0301", true},
        {"Cafe\u0301", "cafe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartFilter::loadedMatches(*named(c.name, 1), c.query, nullptr), c.matches)
            << c.name.toStdString() << " / " << c.query.toStdString();
    }
}

TEST(ChartFilter, ALoadedMatchReachesDeepItemsButNotTheRootOwnName)
{
    DiskNodePtr deep = named("needle.txt", 5);
    // The match lies below five nested folders, none of which has the word in its own name, so
    // only a walk to the very bottom can find it.
    DiskNodePtr chain = named("l1", 5, {named("l2", 5, {named("l3", 5, {named("l4", 5, {named("l5", 5, {deep})})})})});
    DiskNodePtr other = named("other", 9, {named("hay.txt", 9)});
    DiskNodePtr root = named("needle-root", 14, {other, chain});

    EXPECT_TRUE(ChartFilter::loadedMatches(*chain, "NEEDLE", nullptr));
    EXPECT_FALSE(ChartFilter::loadedMatches(*other, "needle", nullptr));
    // The needle below chain counts as a match, so the message stays away.
    EXPECT_FALSE(ChartFilter::showsNoMatches(root.get(), "needle"));
    // Only the root's own name matches: the message shows.
    EXPECT_TRUE(ChartFilter::showsNoMatches(root.get(), "root"));
    // A root with nothing loaded below it and a filter: the message shows.
    EXPECT_TRUE(ChartFilter::showsNoMatches(named("empty", 0, {}, true).get(), "x"));
    // Without a filter, or without a root, there is nothing to report as unmatched.
    EXPECT_FALSE(ChartFilter::showsNoMatches(root.get(), ""));
    EXPECT_FALSE(ChartFilter::showsNoMatches(nullptr, "x"));

    // A very deep chain walks without running out of stack.
    DiskNodePtr tail = named("bottom-match", 1);
    // Each pass wraps the chain so far in one more folder, which puts the match 20,000 levels
    // below the node that is asked. A walk that used one nested call per level could exhaust the
    // stack here.
    for (int i = 0; i < 20000; ++i) {
        tail = DiskNode::create({.id = QUuid::createUuid(), .path = "/d", .name = "d", .isDirectory = true,
                                 .logicalSize = 1, .allocatedSize = 1, .fileCount = 1, .children = {tail}});
    }
    EXPECT_TRUE(ChartFilter::loadedMatches(*tail, "bottom", nullptr));
}

TEST(ChartText, SizesAreNeverPlainBytes)
{
    // Zero and negative sizes share one text, and anything above zero shows at least 1 KB, as the
    // 300 bytes below do. Units are steps of 1000, so 1,500,000 bytes read as 1.5 MB.
    EXPECT_EQ(ChartText::size(0), "Zero KB");
    EXPECT_EQ(ChartText::size(-5), "Zero KB");
    EXPECT_EQ(ChartText::size(300), "1 KB");
    EXPECT_EQ(ChartText::size(12'000), "12 KB");
    EXPECT_EQ(ChartText::size(1'500'000), "1.5 MB");
    DiskNodePtr n = named("a.bin", 2'000'000);
    // The two texts differ only in their separator: a middle dot for the visible help and a comma
    // for the accessible label.
    EXPECT_EQ(ChartText::help(*n), "a.bin · 2 MB");
    EXPECT_EQ(ChartText::accessibleLabel(*n), "a.bin, 2 MB");
}

TEST(TreemapScene, LevelKeepsTheLargest120AndRollsUpTheRest)
{
    std::vector<DiskNodePtr> children;
    for (int i = 0; i < 500; ++i) {
        // 7919 leaves 419 when divided by 500, and 419 shares no factor with 500, so the 500 sizes
        // are all different and cover 1000 to 1499 in a mixed order: f0 has 1000, f1 has 1419, f2
        // has 1338. With no ties, the 120 largest are a definite set, the sizes 1380 to 1499.
        children.push_back(named(QStringLiteral("f%1").arg(i), 1000 + (i * 7919) % 500));
    }
    DiskNodePtr root = named("big", 1, children, true);
    const auto level = TreemapScene::levelItems(root);
    // 120 kept children plus one roll-up for the other 380.
    ASSERT_EQ(level.size(), 121u);

    auto rollUp = std::find_if(level.begin(), level.end(), [](const DiskNodePtr& n) { return n->isSynthetic; });
    ASSERT_NE(rollUp, level.end());
    EXPECT_EQ((*rollUp)->name, "380 more items");
    EXPECT_FALSE((*rollUp)->isDirectory);
    // Each child made by named counts as one file, so the files in the roll-up are as many as the
    // children it replaces.
    EXPECT_EQ((*rollUp)->fileCount, 380);

    // The kept items are exactly the 120 largest (stable), and the roll-up holds every other byte.
    std::vector<DiskNodePtr> sorted = children;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DiskNodePtr& a, const DiskNodePtr& b) { return a->allocatedSize > b->allocatedSize; });
    std::vector<DiskNodePtr> kept;
    for (const auto& n : level) {
        if (!n->isSynthetic) {
            kept.push_back(n);
        }
    }
    // Names are compared in sequence, so this checks the order of the kept items, largest first,
    // as well as which ones were kept.
    EXPECT_EQ(names(kept), names({sorted.begin(), sorted.begin() + 120}));
    qint64 rest = 0;
    for (size_t i = 120; i < sorted.size(); ++i) {
        rest += sorted[i]->allocatedSize;
    }
    EXPECT_EQ((*rollUp)->allocatedSize, rest);
    // Placed by its size: before the first smaller kept item.
    const auto pos = rollUp - level.begin();
    // The rolled-up sizes 1000 to 1379 add up to 452,010, more than the largest kept child with
    // 1499. The roll-up therefore belongs at position 0, where no item stands before it to compare
    // with.
    if (pos > 0) {
        EXPECT_GE(level[pos - 1]->allocatedSize, rest);
    }
    // Stable between layouts, so a selected roll-up stays selected.
    EXPECT_EQ(TreemapScene::levelItems(root)[pos]->id, (*rollUp)->id);

    // No roll-up when nothing is left out.
    EXPECT_EQ(TreemapScene::levelItems(named("small", 1, {named("a", 1), named("b", 2)}, true)).size(), 2u);
}

TEST(TreemapScene, NestingAndLabelThresholds)
{
    // One child fills the level: the tile is the view minus the 2-point inset.
    struct Case {
        // The inset takes 2 points from each side, so a tile is 4 points smaller than its view
        // both ways. A view of 101 by 69 gives a tile of 97 by 65, the smallest here that nests;
        // 96 wide or 64 high is too small. A nesting tile reports no label, since its header takes
        // that place.
        QSizeF view;
        bool directory;
        bool hasChildren;
        bool nests;
        TreemapTile::Label label;
    } cases[] = {
        {{100, 200}, true, true, false, TreemapTile::Label::nameAndSize},  // tile 96 wide: no nesting
        {{101, 68}, true, true, false, TreemapTile::Label::nameAndSize},   // tile 64 high: no nesting
        {{101, 69}, true, true, true, TreemapTile::Label::none},
        {{400, 400}, false, false, false, TreemapTile::Label::nameAndSize}, // a file never nests
        {{400, 400}, true, false, false, TreemapTile::Label::nameAndSize},  // nor an empty folder
        {{60, 38}, false, false, false, TreemapTile::Label::name},          // 34 high: name only
        {{60, 39}, false, false, false, TreemapTile::Label::nameAndSize},   // 35 high: both
        {{50, 200}, false, false, false, TreemapTile::Label::none},         // 46 wide: nothing
        {{200, 22}, false, false, false, TreemapTile::Label::none},         // 18 high: nothing
    };
    for (const Case& c : cases) {
        std::vector<DiskNodePtr> grand;
        if (c.hasChildren) {
            grand.push_back(named("inner", 100));
        }
        // The directory flag is passed on its own because an empty folder has no children from
        // which named could tell that it is one.
        DiskNodePtr child = named("child", 100, grand, c.directory);
        DiskNodePtr root = named("root", 100, {child}, true);
        const auto tiles = TreemapScene::build(root, c.view, 3);
        ASSERT_FALSE(tiles.empty());
        EXPECT_EQ(tiles[0].nests, c.nests) << c.view.width() << "x" << c.view.height();
        EXPECT_EQ(tiles[0].label, c.label) << c.view.width() << "x" << c.view.height();
        if (c.nests) {
            // One tile for the folder and one for the child inside it; the folder comes first in
            // the list.
            ASSERT_EQ(tiles.size(), 2u);
            EXPECT_EQ(tiles[1].depth, 1);
            // Under the 22-point header, 2 points inside.
            EXPECT_DOUBLE_EQ(tiles[1].rect.top(), tiles[0].rect.top() + 22 + 2);
            EXPECT_DOUBLE_EQ(tiles[1].rect.left(), tiles[0].rect.left() + 2);
        }
    }
}

TEST(TreemapScene, DepthLimitsLevelsAndHitTestFindsTheDeepestTile)
{
    // Below the root lie d0 to d3 at depths 0 to 3 and the leaf at depth 4. Each has a single
    // child of the same size, so the tiles sit inside one another and a point can be in all of
    // them at once.
    DiskNodePtr leaf = named("leaf", 100);
    DiskNodePtr d3 = named("d3", 100, {leaf});
    DiskNodePtr d2 = named("d2", 100, {d3});
    DiskNodePtr d1 = named("d1", 100, {d2});
    DiskNodePtr d0 = named("d0", 100, {d1});
    DiskNodePtr root = named("root", 100, {d0});
    struct Case {
        // The depth counts levels below the first, so a depth of 1 draws tiles at depths 0 and 1.
        // Requests are held between 1 and 3: -3 and 0 act like 1, and 5 and 12 act like 3, so the
        // leaf at depth 4 is not drawn.
        int renderDepth;
        int deepest;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {5, 3}, {12, 3}};
    for (const Case& c : cases) {
        const auto tiles = TreemapScene::build(root, QSizeF(1000, 1000), TreemapScene::clampDepth(c.renderDepth));
        int deepest = 0;
        for (const auto& t : tiles) {
            deepest = std::max(deepest, t.depth);
        }
        EXPECT_EQ(deepest, c.deepest) << c.renderDepth;
        // Each level starts 24 points further down than the one around it, with d3 at about 74.
        // The point at height 900 is well below all the headers and inside every tile, so the
        // deepest one has to win.
        const TreemapTile* hit = TreemapScene::hitTest(tiles, QPointF(500, 900));
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->depth, c.deepest);
        // A header belongs to its own folder's tile.
        EXPECT_EQ(TreemapScene::hitTest(tiles, QPointF(500, 10))->node->id, d0->id);
    }
    // The point lies in the 2-point margin around the outermost tile, so it hits nothing.
    EXPECT_EQ(TreemapScene::hitTest(TreemapScene::build(root, QSizeF(1000, 1000), 1), QPointF(1, 1)), nullptr);
    EXPECT_TRUE(TreemapScene::build(nullptr, QSizeF(100, 100), 3).empty());
    // With no size anywhere there is no area to share out, so the result is an empty list and not
    // tiles of zero size.
    EXPECT_TRUE(TreemapScene::build(named("zeros", 0, {named("z", 0)}, true), QSizeF(100, 100), 3).empty());
}

TEST(RankedItems, ScopesOrderAndLimits)
{
    // A package that is not itself a directory but holds one. This separates the scopes: App.app
    // ranks among the files, while its inner folder Contents ranks among the folders.
    DiskNodePtr pkg = named("App.app", 70, {named("Contents", 70, {}, true)}, false, true);
    DiskNodePtr rollUp = named("12 more items", 5, {}, false, false, true);
    DiskNodePtr tie1 = named("tie-one", 30);
    DiskNodePtr sub = named("sub", 60, {named("deep.bin", 40), named("sub2", 20, {named("tie-two", 20)})});
    DiskNodePtr root = named("root", 200, {tie1, sub, pkg, rollUp}, true);

    EXPECT_EQ(names(RankedItems::items(root, RankedScope::thisFolder, "")),
              QStringList({"App.app", "sub", "tie-one", "12 more items"}));
    // Files: pre-order walk, stable sort; packages and roll-ups count as files.
    EXPECT_EQ(names(RankedItems::items(root, RankedScope::filesAnywhere, "")),
              QStringList({"App.app", "deep.bin", "tie-one", "tie-two", "12 more items"}));
    // Folders: never the root itself, the package's inner folder included.
    EXPECT_EQ(names(RankedItems::items(root, RankedScope::foldersAnywhere, "")),
              QStringList({"Contents", "sub", "sub2"}));
    // The filter works on the whole tree here: tie-two lies two folders down, and still only the
    // two matching files remain.
    EXPECT_EQ(names(RankedItems::items(root, RankedScope::filesAnywhere, "TIE")), QStringList({"tie-one", "tie-two"}));
    // A single space is a real query, and the roll-up is the only entry with a space in its name.
    EXPECT_EQ(names(RankedItems::items(root, RankedScope::thisFolder, " ")), QStringList({"12 more items"}));
    EXPECT_TRUE(RankedItems::items(nullptr, RankedScope::thisFolder, "").empty());

    // Equal sizes go by name (as its bytes compare, so "n10" before "n2"),
    // whatever the pool's order; this folder lists all, tree-wide scopes
    // stop at 60.
    std::vector<DiskNodePtr> many;
    // Added from n74 down to n0, so a list that merely kept the order of the pool would start with
    // n74 and fail.
    for (int i = 74; i >= 0; --i) {
        many.push_back(named(QStringLiteral("n%1").arg(i), 10));
    }
    DiskNodePtr wide = named("wide", 750, many, true);
    const auto all = RankedItems::items(wide, RankedScope::thisFolder, "");
    ASSERT_EQ(all.size(), 75u);
    EXPECT_EQ(all[0]->name, "n0");
    EXPECT_EQ(all[2]->name, "n10");
    EXPECT_EQ(all[74]->name, "n9");
    // By bytes the names run n0, n1, n10 to n19, n2, n20 to n29 and so on. n6 is then at index 56,
    // followed by n60, n61 and n62 at index 59, the last one within the limit of 60.
    const auto files = RankedItems::items(wide, RankedScope::filesAnywhere, "");
    ASSERT_EQ(files.size(), 60u);
    EXPECT_EQ(files[59]->name, "n62");

    // A page of a large folder ends with the entry for its unread children,
    // which sums them all: it comes last, after every real item.
    DiskNodePtr page = named("Urlaub", 1000,
                             {named("IMG_0002.jpg", 40), named("IMG_0001.jpg", 90),
                              FolderPage::placeholder("/home/u/Bilder/Urlaub", 0, 870, 0)},
                             true);
    // The entry stands for 870 of the folder's 1000 bytes, what remains after 40 and 90. By size
    // it would come first, so its place at the end has to be a rule of its own.
    EXPECT_EQ(names(RankedItems::items(page, RankedScope::thisFolder, "")),
              QStringList({"IMG_0001.jpg", "IMG_0002.jpg", "More items — load next page"}));
    EXPECT_EQ(names(RankedItems::items(page, RankedScope::filesAnywhere, "")),
              QStringList({"IMG_0001.jpg", "IMG_0002.jpg", "More items — load next page"}));

    // Each scope must survive the way to its raw value and back, and text that belongs to no scope
    // gives an empty result, not a default scope.
    for (RankedScope scope : RankedItems::allScopes) {
        EXPECT_EQ(RankedItems::fromRawValue(RankedItems::rawValue(scope)), scope);
    }
    EXPECT_FALSE(RankedItems::fromRawValue("in this folder").has_value());
}

// The chart's copy of a folder and the scan tree each hold part of what is
// loaded below it: the scan tree the small file the copy rolled up, the copy
// a folder's contents the tree had no room for. Every scope and the folder
// count read both.
TEST(RankedItems, ReadTheCopyAndTheScanTreeTogether)
{
    // Takes full paths, unlike named, because the two trees must agree on where an item lies. Each
    // call makes a new id, so the same folder in both trees shares its path but not its id.
    auto node = [](const QString& path, qint64 size, std::vector<DiskNodePtr> children = {}, bool folder = false,
                   bool synthetic = false) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = folder, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                                 .children = std::move(children), .isSynthetic = synthetic});
    };
    // The scan tree names small.txt in Docs but knows the contents of Games only as a roll-up of
    // 50 bytes.
    const DiskNodePtr tree = node("/home/u", 160,
                                  {node("/home/u/Docs", 110, {node("/home/u/Docs/big.bin", 100),
                                                              node("/home/u/Docs/small.txt", 10)}, true),
                                   node("/home/u/Games", 50, {node("/home/u/Games/\u3008smaller files\u3009", 50, {}, false, true)}, true)},
                                  true);
    // The copy is the other way round: it names deep.iso in Games but has small.txt only inside a
    // roll-up of 10 bytes.
    const DiskNodePtr copy = node("/home/u", 160,
                                  {node("/home/u/Docs", 110, {node("/home/u/Docs/big.bin", 100),
                                                              node("/home/u/Docs/\u3008Smaller items\u3009", 10, {}, false, true)}, true),
                                   node("/home/u/Games", 50, {node("/home/u/Games/deep.iso", 50)}, true)},
                                  true);
    // Where one side names the items, the other side's roll-up for them must vanish, or the same
    // bytes would be listed twice. That is why "SMALL" finds Docs, through small.txt, but not
    // Games, although the tree's roll-up there is called "smaller files".
    const struct {
        RankedScope scope;
        QString query;
        QStringList rows;
    } cases[] = {
        {RankedScope::filesAnywhere, "", {"big.bin", "deep.iso", "small.txt"}},
        {RankedScope::foldersAnywhere, "", {"Docs", "Games"}},
        {RankedScope::thisFolder, "SMALL", {"Docs"}},
        {RankedScope::thisFolder, "deep", {"Games"}},
        {RankedScope::thisFolder, "items", {}},  // a roll-up of the copy stands for what the tree names
        {RankedScope::filesAnywhere, ".txt", {"small.txt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(RankedItems::items(copy, c.scope, c.query, tree)), c.rows) << c.query.toStdString();
    }
    // Docs and Games are in both trees but count once each, and the folder itself is left out.
    EXPECT_EQ(ChartFilter::loadedFolders(*copy, tree), 2);
    EXPECT_FALSE(ChartFilter::showsNoMatches(copy.get(), "small.txt", tree));
    // The same query without the scan tree: the copy alone does not name small.txt, so the message
    // shows.
    EXPECT_TRUE(ChartFilter::showsNoMatches(copy.get(), "small.txt"));
}

TEST(RankedItems, BarRule)
{
    // The scale is what sizes are divided by, so an empty list and a list of zeros both give 1 and
    // not 0.
    EXPECT_EQ(RankedItems::scale({}), 1);
    EXPECT_EQ(RankedItems::scale({named("z", 0)}), 1);
    // A bar is the item's share of the scale times the area, but at least 6 wide: 50 of 100 gives
    // 150, while 1 of 100 would give 3 and is raised to 6.
    EXPECT_EQ(RankedItems::barWidth(0, 300, 1), 6);
    EXPECT_EQ(RankedItems::barWidth(100, 300, 100), 300);
    EXPECT_EQ(RankedItems::barWidth(50, 300, 100), 150);
    EXPECT_EQ(RankedItems::barWidth(1, 300, 100), 6);
    // Larger than the scale (the unread children's entry, ranked last): the area.
    EXPECT_EQ(RankedItems::barWidth(870, 300, 90), 300);
}

TEST(ExploreRules, DepthFromSlider)
{
    struct Case {
        double position;
        // Halves round up, so 2.5 becomes 3 and 4.5 becomes 5, and the result is held between 2
        // and 12. NAN needs its own answer, the lowest depth, because comparisons with it are
        // false and an ordinary range check can let it through.
        int stored;
    } cases[] = {{2.4, 2}, {2.5, 3}, {4.49, 4}, {4.5, 5}, {11.6, 12}, {12.0, 12}, {1.0, 2}, {40, 12}, {NAN, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ExploreRules::depthFromSlider(c.position), c.stored) << c.position;
    }
}

TEST(ExploreRules, FolderCount)
{
    DiskNodePtr pkg = named("App.app", 5, {named("Inner", 5, {}, true)}, false, true);
    DiskNodePtr rollUp = named("3 more items", 5, {}, false, false, true);
    // The folders below focus are a, b and the package's Inner, which makes three. The file f, the
    // package, the roll-up and focus itself do not count.
    DiskNodePtr focus = named("focus", 30, {named("a", 10, {named("b", 10, {named("f", 10)})}), pkg, rollUp});
    DiskNodePtr root = named("root", 30, {focus});
    // At the scan root, the scanner's count less the root it walked too.
    EXPECT_EQ(ExploreRules::folderCount(root, root, 4242), 4241);
    // Two levels of folders; the package's own inner folder is loaded and a directory.
    EXPECT_EQ(ExploreRules::folderCount(focus, root, 4242), 3);
    // Away from the scan root the scanner's number plays no part: a folder holding only files
    // gives 0, whatever total is passed.
    EXPECT_EQ(ExploreRules::folderCount(named("files", 2, {named("x", 1), named("y", 1)}, true), root, 9), 0);
    EXPECT_EQ(ExploreRules::folderCount(nullptr, root, 9), 0);
}

TEST(ExploreRules, StageNotesAndChartTraits)
{
    // The note's wording is taken from the function itself, so the test fixes when it appears and
    // not what it says. value(0) gives an empty string if the list is empty; the comparisons in
    // the loop then fail without an access out of range.
    const QString chartNote = ExploreRules::stageNotes(Visualization::treemap, "").value(0);
    const QString filterNote = "Filter applies to loaded items only. Use Search for file-name index results.";
    for (Visualization v : Visualizations::all) {
        const bool chart = v == Visualization::treemap || v == Visualization::sunburst || v == Visualization::flame ||
                           v == Visualization::bubbles || v == Visualization::mindMap;
        EXPECT_EQ(ExploreRules::stageNotes(v, ""), chart ? QStringList{chartNote} : QStringList{});
        // With a filter both notes show on a chart, the chart's own first. The other views get
        // just the filter note.
        EXPECT_EQ(ExploreRules::stageNotes(v, "x"),
                  chart ? QStringList({chartNote, filterNote}) : QStringList{filterNote});
        EXPECT_EQ(ExploreRules::hasFixedStageHeight(v), chart);
        // A narrower group than the charts: bubbles and mindMap have the fixed stage height but no
        // depth control.
        EXPECT_EQ(ExploreRules::showsDepthStepper(v),
                  v == Visualization::treemap || v == Visualization::sunburst || v == Visualization::flame);
    }
    std::vector<DiskNodePtr> kids;
    for (int i = 0; i < 250; ++i) {
        kids.push_back(named(QStringLiteral("k%1").arg(i), 1));
    }
    // The list stops at 200 of the 250 children. All have the same size, and k199 at the last
    // place shows that they stay in the folder's order; sorting by name would put another item
    // there.
    const auto acc = ExploreRules::accessibleItems(named("r", 1, kids));
    ASSERT_EQ(acc.size(), 200u);
    EXPECT_EQ(acc[199]->name, "k199");
    EXPECT_TRUE(ExploreRules::accessibleItems(nullptr).empty());
}

TEST(ExploreRules, StripStateFirstRuleWins)
{
    using S = ExploreRules::StripState;
    // Each row switches off one more flag from the left, so the state it expects comes from the
    // first flag that is still on. The last two rows show what "any" decides: hidden suggestions,
    // or none at all.
    struct Case {
        bool discovering, error, visible, applying, any;
        S state;
    } cases[] = {
        {true, true, true, true, true, S::discovering}, {false, true, true, true, true, S::error},
        {false, false, true, true, true, S::cards},     {false, false, false, true, true, S::applying},
        {false, false, false, false, true, S::allHidden}, {false, false, false, false, false, S::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExploreRules::stripState(c.discovering, c.error, c.visible, c.applying, c.any), c.state);
    }
    EXPECT_EQ(ExploreRules::hiddenSuggestionsText(1), "1 hidden suggestion");
    EXPECT_EQ(ExploreRules::hiddenSuggestionsText(3), "3 hidden suggestions");
    // The second "/b" is dropped, and the order is by character code, which puts the capital Z
    // before the small a.
    EXPECT_EQ(ExploreRules::distinctSortedPaths({"/b", "/a", "/b", "/Z"}), QStringList({"/Z", "/a", "/b"}));
}

TEST(ExploreRules, FolderCardCategoriesAndTitle)
{
    auto named_ = [](const QString& name, qint64 size) { return named(name, size); };
    // Five categories: the three largest, largest first; folders are not looked at.
    DiskNodePtr mixed = named("mixed", 0,
                              {named_("a.mp4", 50), named_("b.mp3", 40), named_("c.jpg", 30), named_("d.pdf", 20),
                               named_("e.zip", 10), named("sub", 999, {named_("z.mp3", 999)})},
                              true);
    // The folder sub holds a 999-byte mp3. If the count went into folders, audio would come before
    // video, so the order here also shows that it does not.
    EXPECT_EQ(ExploreRules::topCategories(*mixed),
              std::vector<FileCategory>({FileCategory::video, FileCategory::audio, FileCategory::image}));
    // Only folders below: no category, the card shows its own colour.
    EXPECT_TRUE(ExploreRules::topCategories(*named("dirs", 0, {named("x", 1, {named_("y", 1)})}, true)).empty());
    // A package counts as an app.
    EXPECT_EQ(ExploreRules::topCategories(*named("apps", 0, {named("Tool", 5, {}, false, true)}, true)),
              std::vector<FileCategory>({FileCategory::app}));
    // Files beyond the first 200 children do not count.
    std::vector<DiskNodePtr> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(named_(QStringLiteral("t%1.txt").arg(i), 1));
    }
    // This is child number 201, the first one past the limit. Its million bytes would outweigh the
    // 200 text files of one byte each, so it would lead the list if it were counted.
    many.push_back(named_("huge.mp4", 1'000'000));
    // The expected category is asked for from the first text file, so this test does not depend on
    // how .txt files are classed.
    EXPECT_EQ(ExploreRules::topCategories(*named("many", 0, many, true)),
              std::vector<FileCategory>({FileCategories::of(*many[0])}));

    DiskNodePtr root = named("scan", 1, {}, true);
    // A separate node with its own id but the same name and path as root. It still gets the
    // general title, so neither the address nor the id of the node can be what decides.
    DiskNodePtr sameName = named("scan", 1, {}, true);
    EXPECT_EQ(ExploreRules::foldersTitle(nullptr, nullptr), "Folders");
    EXPECT_EQ(ExploreRules::foldersTitle(root.get(), root.get()), "Folders");
    EXPECT_EQ(ExploreRules::foldersTitle(sameName.get(), root.get()), "Folders");
    EXPECT_EQ(ExploreRules::foldersTitle(named("docs", 1).get(), root.get()), "docs");
}
