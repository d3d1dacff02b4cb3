// Groupings by type and by age add up to the shown folder's total whatever
// is loaded of it (the whole tree, a folder whose files all lie in
// subfolders, a page read from the index), or say why they are empty; and a
// grouped item's share "of parent" is always that of the folder holding it.

#include "IndexedTree.hpp"

#include "core/layout/ExploreRules.hpp"
#include "support/ModelTestAccess.hpp"

#include <QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

DiskNodePtr dated(const QString& path, qint64 size, int daysAgo)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                             .modified = QDateTime::currentDateTimeUtc().addDays(-daysAgo)});
}

struct Grouping : IndexedTreeTest {
    // 350 photos two levels down, documents beside them, a folder of only
    // subfolders and one with nothing that takes space.
    DiskNodePtr build() override
    {
        std::vector<DiskNodePtr> photos;
        for (int i = 0; i < 350; ++i) {
            photos.push_back(dated(rootPath + QString("/pictures/2024/p%1.jpg").arg(i, 3, 10, QChar('0')),
                                   4096 * (1 + i % 7), 400 + i));
        }
        const DiskNodePtr pictures = folder(rootPath + "/pictures", {folder(rootPath + "/pictures/2024", photos)});
        const DiskNodePtr work =
            folder(rootPath + "/work", {dated(rootPath + "/work/report.pdf", 409600, 3),
                                        folder(rootPath + "/work/old", {dated(rootPath + "/work/old/a.txt", 8192, 900)})});
        const DiskNodePtr empty = folder(rootPath + "/empty", {folder(rootPath + "/empty/none", {})});
        return folder(rootPath, {pictures, work, empty, dated(rootPath + "/notes.md", 4096, 1)});
    }
};

qint64 sumOfGroups(const DiskNode& grouped)
{
    qint64 sum = 0;
    for (const DiskNodePtr& group : grouped.children) {
        sum += group->allocatedSize;
    }
    return sum;
}

} // namespace

TEST_F(Grouping, GroupsAddUpToTheFolderOrSayWhyThereAreNone)
{
    struct Shown {
        const char* name;
        // Shows a folder; returns its full size.
        std::function<qint64(AppState&, Grouping&)> show;
    };
    const std::vector<Shown> shown = {
        {"folder with files (whole tree)",
         [](AppState& model, Grouping& f) {
             model.apply(resultFor(f.full, f.indexPath), false);
             return f.full->allocatedSize;
         }},
        {"folder with only subfolders",
         [](AppState& model, Grouping& f) {
             model.apply(resultFor(f.full, f.indexPath), false);
             model.navigate(childNamed(f.full, "pictures"), true);
             return childNamed(f.full, "pictures")->allocatedSize;
         }},
        {"after a page load",
         [](AppState& model, Grouping& f) {
             model.apply(resultFor(shallow(*f.full), f.indexPath), false);
             model.navigate(childNamed(model.session().scan()->root, "work"), true);
             return childNamed(f.full, "work")->allocatedSize;
         }},
        {"nothing to group",
         [](AppState& model, Grouping& f) {
             model.apply(resultFor(shallow(*f.full), f.indexPath), false);
             model.navigate(childNamed(model.session().scan()->root, "empty"), true);
             return qint64(0);
         }},
    };
    for (GroupMode mode : {GroupMode::byType, GroupMode::byAge}) {
        for (const Shown& s : shown) {
            SCOPED_TRACE(std::string(s.name) + " / " + GroupModes::rawValue(mode).toStdString());
            AppState model;
            qvtest::writable(model).navigation().setVisualization(Visualization::treemap);
            const qint64 total = s.show(model, *this);
            ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder(); }));
            ASSERT_TRUE(waitUntil([&] { return model.navigation().focus() != model.session().scan()->root; }));
            qvtest::writable(model).navigation().setGroupMode(mode);
            // Asking for the chart root starts the grouping; it arrives later.
            ASSERT_TRUE(waitUntil([&] {
                model.displayedRoot();
                return !model.navigation().isGrouping();
            }));
            const DiskNodePtr grouped = model.displayedRoot();
            ASSERT_TRUE(grouped);
            EXPECT_EQ(grouped->allocatedSize, total);
            EXPECT_EQ(sumOfGroups(*grouped), total);
            const QString note = ExploreRules::groupingNote(mode, model.navigation().isGrouping(),
                                                            !grouped->children.empty());
            EXPECT_EQ(note.isEmpty(), total > 0) << note.toStdString();
            if (mode == GroupMode::byType && total == childNamed(full, "pictures")->allocatedSize) {
                ASSERT_EQ(grouped->children.size(), 1u);
                EXPECT_EQ(grouped->children[0]->name, "Image");
                EXPECT_EQ(grouped->children[0]->fileCount, 350);
            }
            EXPECT_FALSE(model.session().scanError());
        }
    }
}

TEST_F(Grouping, OfParentIsTheFolderHoldingTheItemInEveryGrouping)
{
    const DiskNodePtr year = childNamed(childNamed(full, "pictures"), "2024");
    const DiskNodePtr photo = year->children.front();
    struct Case {
        const char* name;
        bool fromIndex;
        GroupMode mode;
    } cases[] = {
        {"by type, whole tree", false, GroupMode::byType},
        {"by age, whole tree", false, GroupMode::byAge},
        {"by type, from the index", true, GroupMode::byType},
        {"by age, from the index", true, GroupMode::byAge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState model;
        model.apply(resultFor(c.fromIndex ? shallow(*full) : full, indexPath), false);
        // The levels the chart draws are loaded first (the focus becomes a copy).
        ASSERT_TRUE(waitUntil([&] { return model.navigation().focus() != model.session().scan()->root; }));
        qvtest::writable(model).navigation().setGroupMode(c.mode);
        ASSERT_TRUE(waitUntil([&] { return !model.displayedRoot()->children.empty(); }));
        DiskNodePtr member;
        for (const DiskNodePtr& group : model.displayedRoot()->children) {
            for (const DiskNodePtr& item : group->children) {
                if (item->path == photo->path) {
                    member = item;
                }
            }
        }
        ASSERT_TRUE(member);
        ASSERT_TRUE(member->parent());
        EXPECT_EQ(member->parent()->path, year->path);
        EXPECT_EQ(member->parent()->allocatedSize, year->allocatedSize);
        // The path trail runs from the root through the real folders.
        model.select(member);
        QStringList trail;
        for (const DiskNodePtr& node : model.navigation().pathTrail()) {
            trail << node->path.mid(rootPath.size());
        }
        EXPECT_EQ(trail, (QStringList{"", "/pictures", "/pictures/2024", photo->path.mid(rootPath.size())}));
        // Back to folders: the scan tree's item still belongs to its folder.
        qvtest::writable(model).navigation().setGroupMode(GroupMode::byFolder);
        EXPECT_EQ(photo->parent(), year);
    }
}
