/*
 * Checks three things done with scanned files: giving a path its category, summing a tree per
 * category, and regrouping the files under type or age headings. Small trees are built in memory,
 * and each folder's totals are summed from its children, so a regrouped tree can be compared with
 * its source. The age tests pass in a fixed time, so the band edges do not move with the clock.
 */
#include "core/scan/FileTypeBreakdown.hpp"
#include "core/scan/GroupedTree.hpp"


#include <gtest/gtest.h>

using namespace qv;

namespace {

// Logical size is one more than allocated size, so a sum that takes the wrong one of the two gives
// a wrong number.
DiskNodePtr typedFile(const QString& path, qint64 allocated, std::optional<QDateTime> modified = std::nullopt,
                 bool package = false, bool estimated = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isPackage = package, .logicalSize = allocated + 1, .allocatedSize = allocated,
                             .allocationIsEstimated = estimated, .fileCount = 1, .modified = modified});
}

// Sizes and counts are summed before the children are moved into the node. The estimated mark of a
// child is not passed up to its folder.
DiskNodePtr typedFolder(const QString& path, std::vector<DiskNodePtr> children)
{
    qint64 allocated = 0, logical = 0, files = 0;
    for (const auto& c : children) {
        allocated += c->allocatedSize;
        logical += c->logicalSize;
        files += c->fileCount;
    }
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = true, .logicalSize = logical, .allocatedSize = allocated,
                             .fileCount = files, .children = std::move(children)});
}

// A roll-up of children the scanner did not keep: no extension, no date.
DiskNodePtr rollUp(const QString& parent, qint64 allocated, qint64 files)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = parent + QString::fromUtf8("/\u3008Other items\u3009"),
                             .name = "12 more items", .logicalSize = allocated, .allocatedSize = allocated,
                             .fileCount = files, .isSynthetic = true});
}

} // namespace

TEST(FileCategoryTest, CategoryOfNamesTable)
{
    // Each row pins a rule: letter case is ignored, tar.gz is still an archive, the package flag
    // wins over the extension (archive.zip becomes an app), a dot in a folder name is no
    // extension, and a missing, empty or unknown extension gives other.
    const struct {
        const char* path;
        bool package;
        FileCategory expected;
    } cases[] = {
        {"/m/Movie.MOV", false, FileCategory::video},
        {"/m/song.flac", false, FileCategory::audio},
        {"/m/photo.HEIC", false, FileCategory::image},
        {"/m/notes.md", false, FileCategory::document},
        {"/m/lib.so", false, FileCategory::developer},
        {"/m/backup.tar.gz", false, FileCategory::archive},
        {"/m/README", false, FileCategory::other},
        {"/m/Tool.app", false, FileCategory::app},
        {"/m/Tool.APP", false, FileCategory::app},
        {"/m/Bundle.photoslibrary", true, FileCategory::app},
        {"/m/archive.zip", true, FileCategory::app},
        {"/m.d/noext", false, FileCategory::other},
        {"/m/trailingdot.", false, FileCategory::other},
        {"/m/weird.unknownext", false, FileCategory::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileCategories::of(c.path, c.package), c.expected) << c.path;
    }
}

TEST(FileCategoryTest, RawValuesAndColours)
{
    QStringList labels;
    for (FileCategory c : FileCategories::all) {
        labels << FileCategories::rawValue(c);
        EXPECT_EQ(FileCategories::fromRawValue(FileCategories::rawValue(c)), c);
    }
    EXPECT_EQ(labels.join(','), "Video,Audio,Image,Document,Developer,Archive,Apps,Other");
    // Parsing takes the exact raw value: the plural Apps is the valid form, so App fails, and so
    // does a lower-case video.
    EXPECT_FALSE(FileCategories::fromRawValue("App"));
    EXPECT_FALSE(FileCategories::fromRawValue("video"));
    EXPECT_EQ(FileCategories::color(FileCategory::video), (CategoryColor{237, 173, 178}));
    EXPECT_EQ(FileCategories::color(FileCategory::other), (CategoryColor{199, 194, 182}));
    EXPECT_DOUBLE_EQ(FileCategories::color(FileCategory::app).blueF(), 216 / 255.0);
}

TEST(FileTypeAnalyzerTest, FoldersOnlyGiveEightEmptySlices)
{
    const auto root = typedFolder("/r", {typedFolder("/r/a", {typedFolder("/r/a/b", {})})});
    const FileTypeBreakdown b = FileTypeAnalyzer::analyze(*root);
    ASSERT_EQ(b.slices.size(), 8u);
    // Each category has a slice at its own index even when empty; the next test relies on this
    // when it indexes slices by the enum value.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(b.slices[i].category, FileCategories::all[i]);
        EXPECT_EQ(b.slices[i].bytes, 0);
        EXPECT_EQ(b.slices[i].count, 0);
    }
    EXPECT_EQ(b.total, 0);
    EXPECT_TRUE(b.visible().empty());
}

TEST(FileTypeAnalyzerTest, SumsPackagesRollUpsAndFilesButNotFolders)
{
    // The package claims 900 bytes and 40 files but counts as a single app item. Its 800-byte
    // movie is counted again under video, so those bytes enter the total twice.
    const auto package = DiskNode::create({.id = QUuid::createUuid(), .path = "/r/Editor.bundle",
                                           .name = "Editor.bundle", .isPackage = true, .logicalSize = 900,
                                           .allocatedSize = 900, .fileCount = 40,
                                           .children = {typedFile("/r/Editor.bundle/inner.mov", 800)}});
    // Tools.app is an ordinary folder without the package flag, so only its run.sh counts, 30
    // bytes as developer. Loose.app is a file whose extension makes it an app: 900 + 5 = 905 bytes
    // in 2 items.
    const auto root = typedFolder("/r", {
        typedFile("/r/a.png", 100),
        typedFile("/r/b.pdf", 100),
        typedFile("/r/empty.mp3", 0),
        package,
        typedFolder("/r/Tools.app", {typedFile("/r/Tools.app/run.sh", 30)}),
        typedFile("/r/Loose.app", 5),
        rollUp("/r", 70, 12),
        typedFile("/r/big.mkv", 2000),
    });
    const FileTypeBreakdown b = FileTypeAnalyzer::analyze(*root);
    auto slice = [&](FileCategory c) { return b.slices[size_t(c)]; };
    // A package is one app item; its children are still walked (packages have
    // no listed contents in a real scan, but the walk does not stop there).
    EXPECT_EQ(slice(FileCategory::app).count, 2);
    EXPECT_EQ(slice(FileCategory::app).bytes, 905);
    EXPECT_EQ(slice(FileCategory::video).bytes, 2800);
    EXPECT_EQ(slice(FileCategory::developer).bytes, 30);
    // The roll-up stands for 12 files but adds one item, with its 70 bytes, to other.
    EXPECT_EQ(slice(FileCategory::other).count, 1);
    EXPECT_EQ(slice(FileCategory::other).bytes, 70);
    EXPECT_EQ(slice(FileCategory::audio).count, 1);
    EXPECT_EQ(slice(FileCategory::audio).bytes, 0);
    // This comes to 4005, while the root itself holds 3205; the 800 between them is inner.mov,
    // counted inside the package and on its own.
    EXPECT_EQ(b.total, 100 + 100 + 905 + 30 + 70 + 2800);

    const auto visible = b.visible();
    std::vector<FileCategory> order;
    for (const auto& s : visible) {
        order.push_back(s.category);
    }
    // Equal sizes keep case order: image before document; audio (0 bytes) is hidden.
    EXPECT_EQ(order, (std::vector<FileCategory>{FileCategory::video, FileCategory::app, FileCategory::image,
                                                 FileCategory::document, FileCategory::other,
                                                 FileCategory::developer}));
}

namespace {
QStringList names(const DiskNodePtr& node)
{
    QStringList out;
    for (const auto& c : node->children) {
        out << c->name;
    }
    return out;
}
} // namespace

TEST(GroupedTreeTest, ByFolderReturnsTheSameNodeAndModesParse)
{
    const auto root = typedFolder("/r", {typedFile("/r/a.txt", 1)});
    EXPECT_EQ(GroupedTree::regroup(root, GroupMode::byFolder, QDateTime::currentDateTimeUtc()).get(), root.get());
    EXPECT_EQ(GroupModes::fromRawValue("byAge"), GroupMode::byAge);
    EXPECT_FALSE(GroupModes::fromRawValue("byage"));
}

TEST(GroupedTreeTest, ByTypeGroupsFilesInLabelOrder)
{
    const auto deep = typedFolder("/r/sub/deeper", {typedFile("/r/sub/deeper/clip.mp4", 10), typedFile("/r/sub/deeper/z.txt", 0)});
    // song.mp3 is the one file marked as estimated, and its folders do not carry the mark. The
    // root holds 500 + 17 + 90 + 40 = 647 bytes.
    const auto root = typedFolder("/r", {
        typedFile("/r/doc.pdf", 500),
        typedFolder("/r/sub", {deep, typedFile("/r/sub/song.mp3", 7, std::nullopt, false, true)}),
        typedFile("/r/movie.mov", 90),
        rollUp("/r", 40, 3),
    });
    const auto grouped = GroupedTree::regroup(root, GroupMode::byType, QDateTime::currentDateTimeUtc());
    ASSERT_NE(grouped.get(), root.get());
    // The two nodes compare equal although they are different objects with different children, so
    // equality cannot tell the grouped view from the folder view.
    EXPECT_EQ(*grouped, *root); // same identity
    EXPECT_TRUE(grouped->isSynthetic);
    EXPECT_TRUE(grouped->isDirectory);
    EXPECT_EQ(grouped->allocatedSize, root->allocatedSize);
    EXPECT_TRUE(grouped->allocationIsEstimated); // raised by the audio group
    // Label order, not size order.
    EXPECT_EQ(names(grouped), (QStringList{"Video", "Audio", "Document", "Other"}));

    const auto video = grouped->children[0];
    EXPECT_TRUE(video->isSynthetic);
    EXPECT_EQ(video->path, QString::fromUtf8("/r/\u3008Video\u3009"));
    EXPECT_EQ(video->allocatedSize, 100);
    ASSERT_EQ(video->children.size(), 2u);
    EXPECT_EQ(video->children[0]->name, "movie.mov");
    // Members are copies that keep the folder holding them; the tree is untouched.
    EXPECT_EQ(video->children[0]->parent().get(), root.get());
    EXPECT_EQ(video->children[1]->parent()->path, "/r/sub/deeper");
    EXPECT_EQ(grouped->children[3]->children[0]->fileCount, 3); // the roll-up sits in Other
    EXPECT_EQ(grouped->children[3]->fileCount, 3);

    // With no files there is no group at all, unlike the analyzer's breakdown, which keeps its
    // eight empty slices.
    const auto onlyFolders = typedFolder("/e", {typedFolder("/e/a", {})});
    EXPECT_TRUE(GroupedTree::regroup(onlyFolders, GroupMode::byType, QDateTime::currentDateTimeUtc())
                    ->children.empty());
}

TEST(GroupedTreeTest, AgeBandBoundaries)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    const qint64 day = 86400;
    // Bands include their upper edge: 7 days is 604800 seconds and still counts as the last 7
    // days, while 604801 starts the next band. A date in the future, written as a negative age,
    // falls into the youngest band.
    const struct {
        std::optional<qint64> secondsAgo;
        const char* label;
    } cases[] = {
        {std::nullopt, "Undated"},
        {-5 * day, "Last 7 days"},
        {0, "Last 7 days"},
        {7 * day, "Last 7 days"},
        {7 * day + 1, "8\u201330 days"},
        {30 * day, "8\u201330 days"},
        {91 * day, "1\u20133 months"},
        {91 * day + 1, "3\u201312 months"},
        {365 * day, "3\u201312 months"},
        {730 * day, "1\u20132 years"},
        {730 * day + 1, "Over 2 years"},
    };
    for (const auto& c : cases) {
        std::optional<QDateTime> modified;
        if (c.secondsAgo) {
            modified = now.addSecs(-*c.secondsAgo);
        }
        EXPECT_EQ(GroupedTree::ageBand(modified, now), QString::fromUtf8(c.label))
            << (c.secondsAgo ? *c.secondsAgo : -1);
    }
}

TEST(GroupedTreeTest, ByAgeKeepsLargest400AndExactTotals)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    std::vector<DiskNodePtr> files;
    qint64 expected = 0;
    // 1,000 recent files of sizes 1..1000 in a scrambled order.
    for (int i = 0; i < 1000; ++i) {
        // 379 shares no factor with 1000, so i * 379 modulo 1000 meets each remainder once: i = 0,
        // 1, 2 give sizes 1, 380 and 759. The sizes add up to 500500.
        const qint64 size = (i * 379) % 1000 + 1;
        expected += size;
        files.push_back(typedFile(QString("/r/f%1.bin").arg(i), size, now.addSecs(-3600)));
    }
    files.push_back(typedFile("/r/old.bin", 5, now.addDays(-800)));
    // At 400 days this file belongs to the band from one to two years, but with 0 bytes in it that
    // band is left out of the names below.
    files.push_back(typedFile("/r/zero.bin", 0, now.addDays(-400)));
    files.push_back(rollUp("/r", 9, 4));
    const auto root = typedFolder("/r", files);
    const auto grouped = GroupedTree::regroup(root, GroupMode::byAge, now);
    EXPECT_EQ(names(grouped), (QStringList{"Last 7 days", "Over 2 years", "Undated"}));
    const auto recent = grouped->children[0];
    // The group counts 1000 files and their bytes although it lists only the 400 largest, 1000
    // down to 601. The other 600 get no row, not even a roll-up, so here the children do not add
    // up to their parent.
    EXPECT_EQ(recent->fileCount, 1000);
    EXPECT_EQ(recent->allocatedSize, expected);
    ASSERT_EQ(recent->children.size(), 400u);
    EXPECT_EQ(recent->children.front()->allocatedSize, 1000);
    EXPECT_EQ(recent->children.back()->allocatedSize, 601);
    EXPECT_EQ(grouped->children[2]->children[0]->fileCount, 4);
}
