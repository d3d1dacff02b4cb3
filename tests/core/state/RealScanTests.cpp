// The whole road with the real scanner over a fixture tree: request, storage
// check, scan with its index, applied result, analyses, folder pages.

#include "ModelFixture.hpp"

#include "core/layout/RankedItems.hpp"
#include "core/scan/BoundedChildren.hpp"
#include "core/scan/FolderPage.hpp"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace qv;
using namespace qvtest;

using RealScan = ModelTest;

TEST_F(RealScan, FromRequestToAppliedResultAndIndexedPages)
{
    QTemporaryDir dir;
    // Qt's canonicalPath is empty for a path that does not exist, so it is taken of the temporary
    // folder and the name added after. The result's root can then be compared as plain text.
    const QString root = QDir(dir.path()).canonicalPath() + "/library";
    ASSERT_TRUE(writeFile(root + "/photos/a.jpg", QByteArray(40000, 'a')));
    ASSERT_TRUE(writeFile(root + "/photos/b.jpg", QByteArray(20000, 'b')));
    ASSERT_TRUE(writeFile(root + "/notes/today.txt", QByteArray(300, 't')));
    // More than one page of 500 entries. Numbers are padded to three digits, so 7 gives f007.bin.
    for (int i = 0; i < 620; ++i) {
        ASSERT_TRUE(writeFile(root + QString("/many/f%1.bin").arg(i, 3, 10, QChar('0')), QByteArray(10, 'm')));
    }

    AppState model;
    std::vector<qint64> progressFiles;
    QObject::connect(&model.session(), &ScanSession::progressChanged, [&] {
        // Progress is an optional that is empty once the scan is over, so it is tested before its
        // count is read.
        if (model.session().progress()) {
            progressFiles.push_back(model.session().progress()->filesWalked);
        }
    });
    model.startScan(root);
    // The result appears before the analyses are done, so both are awaited; the file type checks
    // below need them. A minute is allowed as this is real disk work.
    ASSERT_TRUE(waitUntil([&] { return model.session().scan().has_value() && !model.analyses().isDiscoveringOpportunities(); }, 60000))
        << model.session().scanError().value_or("").toStdString();
    EXPECT_FALSE(model.session().scanError());
    EXPECT_FALSE(model.session().isScanning());
    EXPECT_FALSE(model.session().progress());
    EXPECT_FALSE(progressFiles.empty());

    const ScanResult& result = *model.session().scan();
    EXPECT_EQ(result.root->path, root);
    // 2 photos, 1 note and 620 files in "many".
    EXPECT_EQ(result.filesWalked, 623);
    ASSERT_TRUE(result.indexPath);
    EXPECT_TRUE(QFileInfo::exists(*result.indexPath));
    EXPECT_TRUE(result.indexRetention) << "the shown result keeps its index";
    EXPECT_EQ(model.navigation().focus()->id, result.root->id) << "the root, or the copy of it with the levels the chart draws";
    EXPECT_EQ(model.shell().tab(), AppTab::scan);
    ASSERT_TRUE(model.analyses().fileTypes());
    EXPECT_GT(model.analyses().fileTypes()->total, 0);
    ASSERT_FALSE(model.recents().items().isEmpty());
    EXPECT_EQ(model.recents().items().front().path, root);

    DiskNodePtr many;
    for (const auto& child : result.root->children) {
        if (child->name == "many") {
            many = child;
        }
    }
    ASSERT_TRUE(many);
    model.navigate(many, true);
    // 500 files and the one entry that stands for the rest.
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().focus()->children.size() == 501; }));
    EXPECT_TRUE(model.navigation().hasMoreChildren());
    model.loadMoreChildren();
    // Pages count from 0, so 1 means the second has arrived.
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 1; }));
    // The second page adds the last 120 files to the 500 already shown, and the closing entry
    // goes.
    EXPECT_EQ(model.navigation().focus()->children.size(), 620u);
    EXPECT_FALSE(model.navigation().hasMoreChildren());
    EXPECT_FALSE(model.session().scanError());
}

// A file named like a roll-up or like the entry that ends a page of a large
// folder is an ordinary file: Ranked Items lists it under its own name in
// its place by size, the page still ends in the one entry for the rest, and
// a real roll-up beside it still says how many files it stands for.
TEST_F(RealScan, FilesNamedLikeARollUpOrThePageEndAreOrdinaryFiles)
{
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(500, 'o')));
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/info/old.txt.trashinfo",
                          "[Trash Info]\nPath=/tmp/old.txt\nDeletionDate=2024-05-01T10:00:00\n"));
    // Text of the form a roll-up has, set in the angle brackets U+3008 and U+3009.
    const QString rollUpLike = QString::fromUtf8("\u30083 smaller files\u3009");
    const QString pageEndLike = QStringLiteral(".tessmoor-unloaded");
    // The two oddly named files are far larger than the 10-byte parts, so they must lead the list
    // by size. With the 520 parts, the folder holds 522 files.
    ASSERT_TRUE(writeFile(home + "/Downloads/" + pageEndLike, QByteArray(120000, 'p')));
    ASSERT_TRUE(writeFile(home + "/Downloads/" + rollUpLike, QByteArray(90000, 'r')));
    for (int i = 0; i < 520; ++i) {
        ASSERT_TRUE(writeFile(home + QString("/Downloads/part%1.bin").arg(i, 3, 10, QChar('0')), QByteArray(10, 'd')));
    }
    // Four levels down a folder keeps its 60 largest files and rolls the rest up.
    const QString deep = home + "/.cache/thumbnails/large/set";
    ASSERT_TRUE(writeFile(deep + "/" + rollUpLike, QByteArray(50000, 'r')));
    // With the file above this makes 65, five more than are kept at this level.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(writeFile(deep + QString("/t%1.png").arg(i, 2, 10, QChar('0')), QByteArray(100, 't')));
    }

    AppState model;
    model.startScan(home);
    ASSERT_TRUE(waitUntil([&] { return model.session().scan().has_value() && !model.analyses().isDiscoveringOpportunities(); }, 60000))
        << model.session().scanError().value_or("").toStdString();
    const DiskNodePtr root = model.session().scan()->root;
    // A null node gives null, so calls can be nested and a missing level anywhere ends in one null
    // to assert on. The temporary vector made by the conditional lives as long as the loop.
    const auto childNamed = [](const DiskNodePtr& node, const QString& name) -> DiskNodePtr {
        for (const DiskNodePtr& child : node ? node->children : std::vector<DiskNodePtr>{}) {
            if (child->name == name) {
                return child;
            }
        }
        return nullptr;
    };
    // Takes at most count names, or fewer when the list is shorter, so a short list fails the
    // comparison instead of being read past its end.
    const auto names = [](const std::vector<DiskNodePtr>& rows, size_t count) {
        QStringList out;
        for (size_t i = 0; i < std::min(count, rows.size()); ++i) {
            out << rows[i]->name;
        }
        return out;
    };

    const DiskNodePtr set = childNamed(childNamed(childNamed(childNamed(root, ".cache"), "thumbnails"), "large"), "set");
    ASSERT_TRUE(set);
    const std::vector<DiskNodePtr> deepRows = RankedItems::items(set, RankedScope::thisFolder, "");
    // 60 files kept and one roll-up.
    ASSERT_EQ(deepRows.size(), 61u);
    // The roll-up is ranked by the sum of its files: five of 100 bytes beat any single one of them
    // but not the 50000-byte file. Files of equal size follow by name.
    EXPECT_EQ(names(deepRows, 4), QStringList({rollUpLike, "5 smaller files", "t00.png", "t01.png"}));
    EXPECT_FALSE(deepRows[0]->isSynthetic);
    // An ordinary file stands for one item, whatever number its name contains.
    EXPECT_EQ(rolledUpItems(*deepRows[0]), 1);
    EXPECT_EQ(rolledUpItems(*deepRows[1]), 5);
    EXPECT_EQ(deepRows[1]->fileCount, 5);

    model.navigate(childNamed(root, "Downloads"), true);
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().hasMoreChildren(); }));
    std::vector<DiskNodePtr> rows = RankedItems::items(model.navigation().focus(), RankedScope::thisFolder, "");
    // The first 500 of the 522 files and the closing entry.
    ASSERT_EQ(rows.size(), 501u);
    EXPECT_EQ(names(rows, 3), QStringList({pageEndLike, rollUpLike, "part000.bin"}));
    EXPECT_EQ(rows.back()->name, "More items — load next page");
    // Exactly one, so the file named like a page end is not taken for the placeholder.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const DiskNodePtr& n) { return FolderPage::isPlaceholder(*n); }), 1);
    EXPECT_TRUE(FolderPage::isPlaceholder(*rows.back()));
    EXPECT_FALSE(rows[0]->isSynthetic);

    model.loadMoreChildren();
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 1; }));
    rows = RankedItems::items(model.navigation().focus(), RankedScope::thisFolder, "");
    // 500 and the remaining 22, with the placeholder removed. Removing it by name would take the
    // real file as well and leave 521.
    ASSERT_EQ(rows.size(), 522u) << "the file named like the page's end is kept when the page's end goes";
    EXPECT_EQ(names(rows, 3), QStringList({pageEndLike, rollUpLike, "part000.bin"}));
    // All parts are equal in size, so the highest number comes last by name.
    EXPECT_EQ(rows.back()->name, "part519.bin");
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const DiskNodePtr& n) { return n->isSynthetic; }));
}

// The folder is never created. The failure has to end the scan, leave no result and name the path
// in its message.
TEST_F(RealScan, AnUnreadableRootFailsWithTheScannersMessage)
{
    QTemporaryDir dir;
    AppState model;
    const QString missing = dir.filePath("not-there");
    model.startScan(missing);
    ASSERT_TRUE(waitUntil([&] { return model.session().scanError().has_value(); }, 60000));
    EXPECT_FALSE(model.session().isScanning());
    EXPECT_FALSE(model.session().scan());
    EXPECT_TRUE(model.session().scanError()->contains("not-there")) << model.session().scanError()->toStdString();
}
