// Loading the levels below a shown folder: where each folder's contents come
// from, the bounds, and that every level still adds up.

#include "core/scan/BoundedChildren.hpp"
#include "core/scan/LoadedSubtree.hpp"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace qv;

namespace {

// The size is taken as given and not summed, so a test must pass numbers that add up or
// expectAddsUp fails. A node without children counts as one file, even when the directory flag
// makes it a folder.
DiskNodePtr loadedNode(const QString& path, qint64 size, std::vector<DiskNodePtr> children = {}, bool directory = false)
{
    qint64 files = children.empty() ? 1 : 0;
    for (const auto& c : children) {
        files += c->fileCount;
    }
    const bool folder = directory || !children.empty();
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = folder, .logicalSize = size, .allocatedSize = size, .fileCount = files,
                             .children = std::move(children)});
}

// A folder row as an index page hands it out: sizes, no contents.
DiskNodePtr row(const DiskNodePtr& full)
{
    // The copy takes the sizes and drops the contents, so complete() has to fetch them from the
    // tree or the reader; the full node is left as it was.
    return LoadedSubtree::withChildren(*full, {});
}

// Every folder's children add up to it.
void expectAddsUp(const DiskNode& folder)
{
    if (folder.children.empty()) {
        return;
    }
    qint64 sum = 0;
    for (const auto& child : folder.children) {
        sum += child->allocatedSize;
        expectAddsUp(*child);
    }
    EXPECT_EQ(sum, folder.allocatedSize) << folder.path.toStdString();
}

} // namespace

TEST(LoadedSubtree, LevelsComeFromTheLoadedTreeThenTheReaderWithinTheBounds)
{
    // /r/big holds 30 files of 10..300 bytes; /r/small 2 files.
    std::vector<DiskNodePtr> files;
    qint64 bigSize = 0;
    for (int i = 30; i >= 1; --i) {
        files.push_back(loadedNode(QString("/r/big/f%1").arg(i), 10 * i));
        bigSize += 10 * i;
    }
    const DiskNodePtr big = loadedNode("/r/big", bigSize, files);
    const DiskNodePtr small = loadedNode("/r/small", 30, {loadedNode("/r/small/a", 20), loadedNode("/r/small/b", 10)});
    const DiskNodePtr tree = loadedNode("/r", bigSize + 30, {big, small});
    std::map<QString, DiskNodePtr> onDisk{{"/r/big", big}, {"/r/small", small}};

    // The four numbers of detail bound the levels opened, the children listed per folder, the
    // share of the whole a child must reach (1/N, 0 for no limit) and the nodes added in all. With
    // a share of 100 the least size is about 47 bytes: f5 to f30 stay, the roll-up makes 27, and
    // /r/small with 30 bytes is not opened. With a budget of 30, the files of /r/big use it up.
    struct Case {
        const char* name;
        SubtreeDetail detail;
        bool fromTree;
        int reads;
        // Children shown below /r/big, the roll-up included.
        size_t bigChildren;
        bool smallOpened;
    } cases[] = {
        {"one level only", {1, 24, 0, 1024}, false, 0, 0, false},
        {"from the reader, capped", {2, 10, 0, 1024}, false, 2, 10, true},
        {"from the scan tree", {2, 10, 0, 1024}, true, 0, 10, true},
        {"small folders stay closed", {2, 40, 100, 1024}, false, 1, 27, false},
        {"the budget opens the largest first", {2, 40, 0, 30}, false, 1, 30, false},
        {"everything fits", {3, 40, 0, 1024}, false, 2, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        // The reader pairs two calls: one lists a folder's children within a limit and a least
        // size, the other tells how many children it has in total, which a roll-up needs for its
        // name.
        const LoadedSubtree::ChildrenReader read{
            [&](const QString& path, int limit, qint64 minBytes) {
                ++reads;
                std::vector<DiskNodePtr> out;
                for (const auto& child : onDisk.at(path)->children) {
                    if (int(out.size()) < limit && child->allocatedSize >= minBytes) {
                        out.push_back(row(child));
                    }
                }
                return out;
            },
            [&](const QString& path) { return qint64(onDisk.at(path)->children.size()); }};
        // Both folders go in as bare rows, so contents seen in the result were put there by
        // complete(). Without a tree they must come from the reader.
        const DiskNodePtr shown = LoadedSubtree::complete(tree, {row(big), row(small)}, c.detail,
                                                          {c.fromTree ? tree : nullptr}, read);
        EXPECT_EQ(reads, c.reads);
        ASSERT_EQ(shown->children.size(), 2u);
        EXPECT_EQ(shown->id, tree->id);
        EXPECT_EQ(shown->children[0]->children.size(), c.bigChildren);
        EXPECT_EQ(!shown->children[1]->children.empty(), c.smallOpened);
        expectAddsUp(*shown);
        // Files and counts of what is left out sit in one roll-up, named
        // from how many children it stands for, as every roll-up is.
        if (c.bigChildren > 0 && c.bigChildren < 30) {
            const DiskNodePtr rest = shown->children[0]->children.back();
            ASSERT_TRUE(rest->isSynthetic);
            // A cap of 10 leaves nine files and a roll-up for 30 - 10 + 1 = 21; in the case with
            // 27 children it stands for f1 to f4.
            EXPECT_EQ(rest->name, QString("%1 more items").arg(30 - qint64(c.bigChildren) + 1));
            EXPECT_EQ(rest->fileCount, 30 - qint64(c.bigChildren) + 1);
        }
        // The scan tree is read, never re-linked.
        EXPECT_EQ(files.front()->parent(), big);
        if (!shown->children[0]->children.empty()) {
            EXPECT_EQ(shown->children[0]->children.front()->parent(), shown->children[0]);
        }
    }
}

TEST(LoadedSubtree, ContentsComeFromTheScanTreeOnlyWhereItHoldsEveryShownChild)
{
    // /r/a keeps its two largest files and rolls three smaller ones up, as a
    // bounded scan tree does; /r/b holds all of its files.
    const std::vector<DiskNodePtr> aFiles{loadedNode("/r/a/f1", 500), loadedNode("/r/a/f2", 400), loadedNode("/r/a/f3", 30),
                                          loadedNode("/r/a/f4", 20), loadedNode("/r/a/f5", 10)};
    const DiskNodePtr rollUp = makeRollUpNode("/r/a", RollUpKind::smallerFiles,
                                                {.bytes = 60, .logical = 60, .count = 3, .items = 3});
    const DiskNodePtr a = loadedNode("/r/a", 960, {row(aFiles[0]), row(aFiles[1]), rollUp});
    const DiskNodePtr b = loadedNode("/r/b", 300, {loadedNode("/r/b/g1", 200), loadedNode("/r/b/g2", 100)});
    const DiskNodePtr tree = loadedNode("/r", 1260, {a, b});
    const std::map<QString, std::vector<DiskNodePtr>> index{{"/r/a", aFiles}, {"/r/b", b->children}};
    // Rows that arrive with contents of their own (an earlier, coarser copy).
    const DiskNodePtr coarse = LoadedSubtree::withChildren(*a, {row(aFiles[0]), LoadedSubtree::withChildren(*rollUp, {})});

    // With a share of 20 the least size is 1260 / 20 = 63 bytes, more than the 60 in the roll-up,
    // so no child inside it could be shown and the tree is enough. With 0 a hidden child could
    // qualify, so /r/a is read and its five files are listed.
    struct Case {
        const char* name;
        int minShare;
        QStringList reads;
        size_t aChildren;
    } cases[] = {
        {"every child shown: the roll-up could hide one", 0, {"/r/a"}, 5},
        {"only children over 1/20 shown: the roll-up hides none", 20, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recording paths instead of a count also shows that /r/b, which the tree holds whole, is
        // not read in either case.
        QStringList reads;
        const LoadedSubtree::ChildrenReader read = [&](const QString& path, int limit, qint64 minBytes) {
            reads << path;
            std::vector<DiskNodePtr> out;
            for (const auto& child : index.at(path)) {
                if (int(out.size()) < limit && child->allocatedSize >= minBytes) {
                    out.push_back(row(child));
                }
            }
            return out;
        };
        // The coarse row already has two children of its own; they must give way to the tree's
        // three or the index's five.
        const DiskNodePtr shown =
            LoadedSubtree::complete(tree, {coarse, row(b)}, {2, 10, c.minShare, 100}, tree, read);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(shown->children[0]->children.size(), c.aChildren);
        EXPECT_EQ(shown->children[1]->children.size(), 2u);
        expectAddsUp(*shown);
    }
    // covers() tells whether a folder lists every child of at least the given size. The roll-up of
    // 60 bytes could hide a child at a limit of 0, but none of 61 bytes or more.
    EXPECT_TRUE(LoadedSubtree::covers(*b, 0));
    EXPECT_FALSE(LoadedSubtree::covers(*a, 0));
    EXPECT_TRUE(LoadedSubtree::covers(*a, 61));
}

// A folder read from the index can hold one whose whole contents the scan
// tree has: those come from the tree, at any level.
TEST(LoadedSubtree, AFolderBelowAReadOneStillTakesItsContentsFromTheScanTree)
{
    const DiskNodePtr x = loadedNode("/r/a/x", 300, {loadedNode("/r/a/x/x1", 200), loadedNode("/r/a/x/x2", 100)});
    const DiskNodePtr rollUp = makeRollUpNode("/r/a", RollUpKind::smallerFiles,
                                                {.bytes = 50, .logical = 50, .count = 1, .items = 1});
    const DiskNodePtr a = loadedNode("/r/a", 350, {x, rollUp});
    const DiskNodePtr tree = loadedNode("/r", 350, {a});
    // The index lists y, which the tree has only as a 50-byte roll-up, and gives x without
    // contents.
    const std::vector<DiskNodePtr> aOnDisk{row(x), loadedNode("/r/a/y", 50)};
    QStringList reads;
    const LoadedSubtree::ChildrenReader read = [&](const QString& path, int, qint64) {
        reads << path;
        // A read of /r/a/x would come back empty and also appear in reads, so the two files found
        // in x can only be the tree's.
        return path == "/r/a" ? aOnDisk : std::vector<DiskNodePtr>{};
    };
    const DiskNodePtr shown = LoadedSubtree::complete(tree, {row(a)}, {3, 10, 0, 100}, tree, read);
    EXPECT_EQ(reads, QStringList{"/r/a"});
    ASSERT_EQ(shown->children.size(), 1u);
    ASSERT_EQ(shown->children[0]->children.size(), 2u);
    const DiskNodePtr shownX = shown->children[0]->children[0];
    EXPECT_EQ(shownX->path, "/r/a/x");
    EXPECT_EQ(shownX->children.size(), 2u);
    expectAddsUp(*shown);
}

// Whichever source lists a folder's children and in whatever order, equal
// sizes come out by name and the roll-up is named from every child it stands
// for: the index's count, or what the scan tree's own roll-ups stand for.
TEST(LoadedSubtree, TiesGoByNameAndTheRollUpCountsEveryChildLeftOut)
{
    // Three equal sizes are listed as c, b, a, so a result in name order cannot simply repeat the
    // order of its source.
    const std::vector<DiskNodePtr> files{loadedNode("/r/a/c", 100), loadedNode("/r/a/b", 100), loadedNode("/r/a/a", 100),
                                         loadedNode("/r/a/d", 50)};
    const DiskNodePtr rollUp = makeRollUpNode("/r/a", RollUpKind::smallerFiles,
                                                {.bytes = 30, .logical = 30, .count = 3, .items = 3});
    std::vector<DiskNodePtr> held = files;
    held.push_back(rollUp);
    const DiskNodePtr a = loadedNode("/r/a", 380, held);
    const DiskNodePtr tree = loadedNode("/r", 380, {a});
    // Four files are handed out, but the count is 7, as it includes the three that the tree rolled
    // up. A limit of two rows would return c and b and lose a, so complete() has to ask for more
    // rows than the two files it shows.
    const LoadedSubtree::ChildrenReader index{[&](const QString&, int limit, qint64) {
                                                  std::vector<DiskNodePtr> rows;
                                                  for (const auto& f : files) {
                                                      if (int(rows.size()) < limit) {
                                                          rows.push_back(row(f));
                                                      }
                                                  }
                                                  return rows;
                                              },
                                              [](const QString&) { return qint64(7); }};
    struct Case {
        const char* name;
        DiskNodePtr tree;
        LoadedSubtree::ChildrenReader read;
    } cases[] = {
        {"from the scan tree, its roll-up counted", tree, {}},
        {"from the index, counted by it", nullptr, index},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At most three children are shown: a, b and a roll-up. It stands for c, d and the three
        // already rolled up, 5 in all or 7 - 2 by the index's count, and carries the remaining 180
        // bytes.
        const DiskNodePtr shown = LoadedSubtree::complete(tree, {row(a)}, {2, 3, 20, 100}, c.tree, c.read);
        ASSERT_EQ(shown->children.size(), 1u);
        QStringList names;
        for (const auto& child : shown->children[0]->children) {
            names << child->name;
        }
        EXPECT_EQ(names, (QStringList{"a", "b", "5 more items"}));
        expectAddsUp(*shown);
    }
}

TEST(LoadedSubtree, AFailingReaderKeepsWhatIsLoaded)
{
    // A folder with bytes but no children counts as not loaded, so complete() tries to read it.
    const DiskNodePtr a = loadedNode("/r/a", 100, {}, true);
    const DiskNodePtr b = loadedNode("/r/b", 50, {}, true);
    const DiskNodePtr tree = loadedNode("/r", 150, {a, b});
    int reads = 0;
    // The exception does not leave complete(): the second folder is not tried after the first one
    // fails, and both rows stay as they were, one level deep of the four asked for.
    const DiskNodePtr shown = LoadedSubtree::complete(
        tree, tree->children, {4, 10, 0, 100}, {}, [&](const QString&, int, qint64) -> std::vector<DiskNodePtr> {
            ++reads;
            throw std::runtime_error("gone");
        });
    EXPECT_EQ(reads, 1) << "the first failure ends the reading";
    EXPECT_EQ(shown->children.size(), 2u);
    EXPECT_EQ(LoadedSubtree::loadedDepth(*shown), 1);
}

TEST(LoadedSubtree, FindsANodeByPathAndTellsLoadedFolders)
{
    const DiskNodePtr deep = loadedNode("/r/a/b", 5);
    // /r/ab starts with the text /r/a without lying inside it, so find() must compare whole path
    // parts.
    const DiskNodePtr tree = loadedNode("/r", 5, {loadedNode("/r/a", 5, {deep}), loadedNode("/r/ab", 0, {}, true)});
    EXPECT_EQ(LoadedSubtree::find(tree, "/r/a/b"), deep);
    EXPECT_EQ(LoadedSubtree::find(tree, "/r"), tree);
    EXPECT_EQ(LoadedSubtree::find(tree, "/r/ab")->path, "/r/ab");
    EXPECT_EQ(LoadedSubtree::find(tree, "/r/a/c"), nullptr);
    EXPECT_EQ(LoadedSubtree::find(tree, "/other"), nullptr);
    // A folder with children, a file and an empty folder of 0 bytes hold all there is to show; a
    // childless folder with 10 bytes still has contents to fetch.
    EXPECT_TRUE(LoadedSubtree::holdsContents(*tree));
    EXPECT_TRUE(LoadedSubtree::holdsContents(*deep));
    EXPECT_TRUE(LoadedSubtree::holdsContents(*loadedNode("/r/empty", 0, {}, true)));
    EXPECT_FALSE(LoadedSubtree::holdsContents(*loadedNode("/r/closed", 10, {}, true)));
}
