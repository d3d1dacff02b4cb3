/*
 * Checks the disk space reported for a file or a folder tree against a sum built here from lstat,
 * item by item. The tree mixes plain files with a sparse file, a hard link and symbolic links that
 * lead out of it, so counting by length, counting twice or following a link would each change the
 * total. A second test covers paths that give no reading and a stop requested before the call.
 */
#include "core/search/AllocatedSize.hpp"

#include "core/foundation/Cancellation.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a symbolic link is measured itself, not its target. On Linux st_blocks counts
// units of 512 bytes whatever the file system's block size, so 8 blocks give 4096 bytes.
qint64 blocks(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return qint64(st.st_blocks) * 512;
}

} // namespace

TEST(AllocatedSize, CountsBlocksOnceWithoutFollowingLinks)
{
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("staged"));
    const QString outside = temp.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(qvtest::writeFile(root + "/a.bin", QByteArray(100000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(root + "/sub/deeper/b.bin", QByteArray(50000, 'b')));
    ASSERT_TRUE(qvtest::makeSparseFile(root + "/sparse.img", 64 * 1024 * 1024));
    ASSERT_TRUE(qvtest::writeFile(outside + "/huge.bin", QByteArray(400000, 'h')));
    // The second name shares the inode of a.bin, so the expected sum below has no term for it.
    ASSERT_EQ(::link(QFile::encodeName(root + "/a.bin").constData(),
                     QFile::encodeName(root + "/sub/a-link.bin").constData()), 0);
    ASSERT_TRUE(QFile::link(outside, root + "/link-to-outside"));
    ASSERT_TRUE(QFile::link(outside + "/huge.bin", root + "/link-to-huge"));

    // Folders take blocks of their own and are part of the sum, the root included.
    const qint64 expected = blocks(root) + blocks(root + "/a.bin") + blocks(root + "/sub") + blocks(root + "/sub/deeper")
        + blocks(root + "/sub/deeper/b.bin") + blocks(root + "/sparse.img") + blocks(root + "/link-to-outside")
        + blocks(root + "/link-to-huge");

    const auto reading = qv::readAllocatedSize(root);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->bytes, expected);
    EXPECT_EQ(reading->unreadable, 0);
    EXPECT_LT(reading->bytes, 64 * 1024 * 1024);   // the sparse file counts by blocks, not length

    const auto file = qv::readAllocatedSize(root + "/sub/deeper/b.bin");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->bytes, blocks(root + "/sub/deeper/b.bin"));
}

TEST(AllocatedSize, MissingItemGivesNoReadingAndStopIsHonoured)
{
    QTemporaryDir temp;
    EXPECT_FALSE(qv::readAllocatedSize(temp.filePath(QStringLiteral("gone"))).has_value());
    EXPECT_FALSE(qv::readAllocatedSize(QString()).has_value());

    for (int i = 0; i < 1100; ++i) {
        ASSERT_TRUE(qvtest::writeFile(temp.filePath(QStringLiteral("many/f%1").arg(i)), "x"));
    }
    std::stop_source stop;
    // Stopping before the call keeps the test free of timing.
    stop.request_stop();
    EXPECT_THROW(qv::readAllocatedSize(temp.filePath(QStringLiteral("many")), stop.get_token()), qv::CancellationError);
}
