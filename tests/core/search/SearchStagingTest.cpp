/*
 * Checks how a search hit becomes a cleanup item. The size of the item is the space taken on disk:
 * a measurement carried by the hit is used as it is, and otherwise the path is measured when the
 * item is made. The tests compare this with block counts they read themselves.
 */
#include "core/search/SearchStaging.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Disk usage of the path alone, without a folder's contents. st_blocks counts units of 512 bytes
// whatever the file system's block size, and lstat measures a link itself, not its target.
qint64 stagedBlocks(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return qint64(st.st_blocks) * 512;
}

} // namespace

TEST(SearchStaging, StagesTheMeasuredAllocationNotTheReportedSize)
{
    QTemporaryDir temp;
    const QString sparse = temp.filePath("disk.img");
    // A sparse file reports 512 MiB but occupies far less, so the two sizes can't be confused.
    ASSERT_TRUE(qvtest::makeSparseFile(sparse, 512LL * 1024 * 1024));
    const QString folder = temp.filePath("Project");
    ASSERT_TRUE(qvtest::writeFile(folder + "/a.bin", QByteArray(200000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(folder + "/b/c.bin", QByteArray(100000, 'c')));

    struct Case {
        qv::SearchHit hit;
        qint64 expected;
        qv::CleanupItem::Kind kind;
    };
    qv::SearchHit located;   // found by locate: logical size only
    located.path = sparse;
    located.name = "disk.img";
    located.size = 512LL * 1024 * 1024;
    qv::SearchHit scanned = located;   // found in a scan: its measurement wins
    scanned.allocatedSize = 12345;
    qv::SearchHit folderHit;
    folderHit.path = folder;
    folderHit.name = "Project";
    folderHit.isDirectory = true;
    // The folder's expected size adds the blocks of both folders themselves to those of the two
    // files inside.
    const Case cases[] = {
        {located, stagedBlocks(sparse), qv::CleanupItem::Kind::file},
        {scanned, 12345, qv::CleanupItem::Kind::file},
        {folderHit, stagedBlocks(folder) + stagedBlocks(folder + "/a.bin") + stagedBlocks(folder + "/b") + stagedBlocks(folder + "/b/c.bin"),
         qv::CleanupItem::Kind::folder},
    };
    for (const Case& c : cases) {
        const qv::CleanupItem item = qv::SearchStaging::item(c.hit);
        EXPECT_EQ(item.allocatedSize, c.expected) << c.hit.path.toStdString();
        EXPECT_NE(item.allocatedSize, c.hit.size);
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.path, c.hit.path);
        EXPECT_EQ(item.name, c.hit.name);
        EXPECT_EQ(item.reason, QStringLiteral("Staged from search"));
        EXPECT_FALSE(item.id.isNull());
        ASSERT_TRUE(item.identity.has_value());
        EXPECT_FALSE(item.projectRoot.has_value());
        EXPECT_FALSE(item.retainedCopy.has_value());
        EXPECT_FALSE(item.retainedIdentity.has_value());
    }
    // Staging the same hit twice gives two items with different ids.
    EXPECT_NE(qv::SearchStaging::item(located).id, qv::SearchStaging::item(located).id);
}

TEST(SearchStaging, VanishedItemHasNoIdentityAndNoSize)
{
    QTemporaryDir temp;
    qv::SearchHit gone;
    gone.path = temp.filePath("gone.txt");
    gone.name = "gone.txt";
    gone.size = 400;
    // Nothing is at this path, so the hit's own size of 400 must not be carried over.
    const qv::CleanupItem item = qv::SearchStaging::item(gone);
    EXPECT_FALSE(item.identity.has_value());
    EXPECT_EQ(item.allocatedSize, 0);
}
