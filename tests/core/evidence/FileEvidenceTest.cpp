// The extent evidence of one file: the arithmetic over extent lists (always
// checked), a plain file on the test's own file system, files that must
// never be probed through, a file that changes during the probe, and a
// reflink copy on a small btrfs image where loop devices may be used.

#include "core/evidence/FileEvidenceProbe.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <linux/fiemap.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Raw system calls need the path as bytes in the file system's encoding, which encodeName
// produces. The result is a temporary, so its constData() may only be used inside the expression
// that makes the call.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The checks are EXPECT, not ASSERT, because an ASSERT returns without a value and so does not
// compile in a function that returns one. A failed write or open is recorded and the path is still
// returned. The size is narrowed to int, so it must fit one.
QString sandboxFile(const QString& name, qint64 bytes)
{
    const QString path = qvtest::sandboxRoot() + "/evidence/" + name;
    EXPECT_TRUE(qvtest::writeFile(path, QByteArray(int(bytes), 'q')));
    // Placed on disk, so the extents are not still waiting for allocation.
    const int fd = ::open(native(path).constData(), O_RDONLY);
    EXPECT_GE(fd, 0);
    ::fsync(fd);
    ::close(fd);
    return path;
}

} // namespace

// Both totals are optional: zero means that no byte is of that kind, null that the list does not
// allow a sum. One extent of unknown, unallocated or encoded kind is enough to make both null.
TEST(FileEvidenceTest, ExtentArithmeticSeparatesSharedFromPrivateBytes)
{
    using E = FileExtent;
    // An extent is written as offset in the file, place on disk, length, flags; only length and
    // flags enter the sums. "All private" gives 4096 + 8192 = 12288. "Mixed" gives 4096 + 8192 =
    // 12288 shared and the 4096 in between private. In the last row ~0 + 2 would wrap round to 1,
    // so no total is given.
    struct Case {
        const char* name;
        std::vector<FileExtent> extents;
        std::optional<quint64> privateBytes;
        std::optional<quint64> sharedBytes;
    } cases[] = {
        {"no extents (empty or sparse file)", {}, 0, 0},
        {"all private", {E{0, 4096, 4096, 0}, E{4096, 65536, 8192, FIEMAP_EXTENT_LAST}}, 12288, 0},
        {"all shared (a reflink copy)", {E{0, 4096, 4096, FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_LAST}}, 0, 4096},
        {"mixed after a partial rewrite",
         {E{0, 4096, 4096, FIEMAP_EXTENT_SHARED}, E{4096, 90000, 4096, 0},
          E{8192, 12288, 8192, FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_LAST}},
         4096,
         12288},
        {"inline data counts as private", {E{0, 0, 120, FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED}}, 120, 0},
        {"unknown place", {E{0, 0, 4096, FIEMAP_EXTENT_UNKNOWN}}, std::nullopt, std::nullopt},
        {"not yet allocated", {E{0, 0, 4096, FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN}}, std::nullopt,
         std::nullopt},
        {"compressed: length is not bytes on disk",
         {E{0, 4096, 131072, FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_SHARED}}, std::nullopt, std::nullopt},
        {"a sum past 64 bits", {E{0, 0, ~0ULL, 0}, E{0, 0, 2, 0}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const FileEvidence::Extents sums = FileEvidence::summarize(c.extents);
        // A null optional is not equal to one holding 0, so "unknown" and "nothing" can't pass for
        // each other here.
        EXPECT_EQ(sums.privateBytes, c.privateBytes) << c.name;
        EXPECT_EQ(sums.sharedBytes, c.sharedBytes) << c.name;
    }
}

// The reader is replaced by a lambda, so the sums can be checked exactly whatever file system the
// sandbox is on, while device and file ID still come from the real file.
TEST(FileEvidenceTest, InjectedExtentsOfARegularFileBecomeItsEvidence)
{
    const QString path = sandboxFile("plain.bin", 10000);
    struct stat st {};
    ASSERT_EQ(::stat(native(path).constData(), &st), 0);
    // The lengths add up to 12288 although the file has 10000 bytes: the evidence counts the
    // extents as reported and does not trim them to the file size. The second extent has place 0
    // but no UNKNOWN flag, so it counts.
    const auto evidence = FileEvidenceProbe::inspect(path, [](int) {
        return std::vector<FileExtent>{{0, 4096, 8192, FIEMAP_EXTENT_SHARED}, {8192, 0, 4096, FIEMAP_EXTENT_LAST}};
    });
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->device, qint64(st.st_dev));
    EXPECT_EQ(evidence->fileID, quint64(st.st_ino));
    EXPECT_EQ(evidence->privateBytes, 4096u);
    EXPECT_EQ(evidence->sharedBytes, 8192u);
    EXPECT_FALSE(evidence->fullCloneID);  // no unprivileged source on Linux
    EXPECT_FALSE(evidence->fullCloneCount);

    // A file system without FIEMAP gives nothing rather than a guess.
    EXPECT_FALSE(FileEvidenceProbe::inspect(path, [](int) { return std::optional<std::vector<FileExtent>>(); }));
}

// With the default reader the exact result depends on the file system, so the test accepts either
// no evidence or private bytes within a range.
TEST(FileEvidenceTest, APlainFileHereIsAllPrivateOrUnavailable)
{
    const QString path = sandboxFile("plain-real.bin", 200'000);
    const auto evidence = FileEvidenceProbe::inspect(path);
    if (!evidence) {
        // tmpfs and some network file systems have no extent map.
        SUCCEED() << "FIEMAP unsupported here: evidence unavailable";
        return;
    }
    struct stat st {};
    ASSERT_EQ(::stat(native(path).constData(), &st), 0);
    ASSERT_TRUE(evidence->privateBytes);
    EXPECT_EQ(evidence->sharedBytes, 0u);
    // The range runs from the file size to the space allocated. st_blocks counts units of 512
    // bytes whatever the block size is: with 4096-byte blocks, 200000 bytes take 49 blocks, which
    // is 200704 bytes or 392 units.
    EXPECT_GE(*evidence->privateBytes, 200'000u);
    EXPECT_LE(*evidence->privateBytes, quint64(st.st_blocks) * 512);
}

TEST(FileEvidenceTest, LinksFifosAndFoldersAreNeverProbedThrough)
{
    const QString target = sandboxFile("target.bin", 5000);
    const QString dir = QFileInfo(target).path();
    const QString link = dir + "/link.bin";
    ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
    const QString fifo = dir + "/pipe";
    // An ordinary open of a pipe for reading waits until a writer comes. None does here, so a
    // probe that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(native(fifo).constData(), 0600), 0);
    // A regular file replaced by a link to another file after the scan saw it.
    const QString swapped = sandboxFile("swapped.bin", 5000);
    // The target is a valid regular file. Following the link would therefore succeed and report
    // the extents of another file under this path.
    ASSERT_EQ(::unlink(native(swapped).constData()), 0);
    ASSERT_EQ(::symlink(native(target).constData(), native(swapped).constData()), 0);

    int reads = 0;
    // An empty list is a usable answer, so the refusals below must come from the path checks and
    // not from what the reader returned.
    const FileEvidenceProbe::ExtentReader counting = [&reads](int) {
        ++reads;
        return std::vector<FileExtent>{};
    };
    for (const QString& path : {link, fifo, swapped, dir, dir + "/missing.bin", QStringLiteral("relative.bin")}) {
        EXPECT_FALSE(FileEvidenceProbe::inspect(path, counting)) << path.toStdString();
    }
    // The reader must not even be called for a refused path; a null result alone would not show
    // that.
    EXPECT_EQ(reads, 0);
    // The same reader on the plain target gives evidence after exactly one call, which shows that
    // the refusals were due to the paths.
    EXPECT_TRUE(FileEvidenceProbe::inspect(target, counting));
    EXPECT_EQ(reads, 1);
}

// The lambda runs in the middle of the probe, so its append falls between what the probe learned
// before the extents and what it checks after them.
TEST(FileEvidenceTest, AFileChangedWhileProbedGivesNothing)
{
    const QString path = sandboxFile("growing.log", 5000);
    const auto evidence = FileEvidenceProbe::inspect(path, [&path](int) {
        // The local QFile closes as the lambda returns and flushes its buffer then, so the file
        // has grown from 5000 to 5004 bytes before the probe goes on.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write("more");
        return std::vector<FileExtent>{};
    });
    EXPECT_FALSE(evidence);
}

TEST(FileEvidenceTest, AReflinkCopyOnBtrfsSharesItsExtents)
{
    const QString mkfs = QStandardPaths::findExecutable("mkfs.btrfs", {"/usr/sbin", "/sbin", "/usr/bin"});
    if (mkfs.isEmpty()) {
        GTEST_SKIP() << "mkfs.btrfs is not installed (btrfs-progs); the extent arithmetic is checked above";
    }
    const QString work = qvtest::sandboxRoot() + "/btrfs";
    ASSERT_TRUE(QDir().mkpath(work + "/mnt"));
    const QString image = work + "/fs.img";
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing an empty file leaves a hole, so the 200 MiB image takes up disk space only
        // where the file system writes to it. The block closes the file before mkfs opens it.
        ASSERT_TRUE(file.resize(200LL * 1024 * 1024));
    }
    // Gives success and the trimmed output. The channels are merged so that an error message
    // written to standard error reaches the skip and failure texts.
    auto run = [](const QString& program, const QStringList& args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        process.waitForFinished(60000);
        return std::pair(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                         QString::fromLocal8Bit(process.readAll()).trimmed());
    };
    const auto made = run(mkfs, {"-q", "-f", image});
    if (!made.first) {
        GTEST_SKIP() << "mkfs.btrfs failed here: " << made.second.toStdString();
    }
    const QString mnt = work + "/mnt";
    const auto mounted = run("/usr/bin/mount", {"-o", "loop", image, mnt});
    if (!mounted.first) {
        GTEST_SKIP() << "loop mounts are not allowed here (" << mounted.second.toStdString()
                     << "); the extent arithmetic is checked above";
    }
    // Declared only once the mount has succeeded, so the skips above never unmount. The destructor
    // also runs when an ASSERT leaves the test early, and -l detaches the mount even if something
    // still uses it.
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("/usr/bin/umount", {"-l", path}); }
    } unmount{mnt};

    const QString original = mnt + "/original.bin";
    QByteArray content(1024 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i) {
        // The product needs 64 bits: the last index gives 1048575 * 7919, about 8.3 thousand
        // million, which is more than an int holds.
        content[i] = char((qint64(i) * 7919) % 251);
    }
    ASSERT_TRUE(qvtest::writeFile(original, content));
    // Flushed before copying, and again after each copy: data still waiting for allocation would
    // make the sums null, as the table in the first test shows.
    ASSERT_TRUE(run("/usr/bin/sync", {}).first);
    const QString copy = mnt + "/copy.bin";
    // With "always", cp fails where it can't clone instead of falling back to a plain copy, which
    // would share nothing.
    const auto copied = run("/usr/bin/cp", {"--reflink=always", original, copy});
    ASSERT_TRUE(copied.first) << copied.second.toStdString();
    ASSERT_TRUE(run("/usr/bin/sync", {}).first);

    // Sharing works both ways: once the clone exists, the original's extents are reported as
    // shared too, so each file shows all 1048576 bytes as shared and none as private.
    for (const QString& path : {original, copy}) {
        const auto evidence = FileEvidenceProbe::inspect(path);
        ASSERT_TRUE(evidence) << path.toStdString();
        ASSERT_TRUE(evidence->sharedBytes) << path.toStdString();
        EXPECT_EQ(*evidence->sharedBytes, quint64(content.size())) << path.toStdString();
        EXPECT_EQ(evidence->privateBytes, 0u) << path.toStdString();
    }
    // A plain copy shares nothing.
    const QString plain = mnt + "/plain.bin";
    ASSERT_TRUE(run("/usr/bin/cp", {"--reflink=never", original, plain}).first);
    ASSERT_TRUE(run("/usr/bin/sync", {}).first);
    const auto separate = FileEvidenceProbe::inspect(plain);
    ASSERT_TRUE(separate);
    EXPECT_EQ(separate->sharedBytes, 0u);
    EXPECT_EQ(separate->privateBytes, quint64(content.size()));
}
