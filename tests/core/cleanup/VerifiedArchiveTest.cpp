/*
 * Exercises the verified copy engine against real folders, and then the controller that runs it in
 * the background. The helpers build source trees and read results back with plain Qt and system
 * calls, so the engine is not used to judge its own file contents. Engine tests call copy with an
 * Environment whose checkpoints and hooks can interrupt a run, corrupt a file or fake a system
 * failure at a chosen moment. Several then run the same source and destination again, because the
 * unfinished job folder left there is what a later run picks up. Most controller tests replace the
 * engine with one that waits for release, so the states during a copy can be observed.
 */
#include "core/cleanup/VerifiedArchive.hpp"

#include "core/cleanup/CleanupPolicyError.hpp"

#include "support/HeldArchiveEngine.hpp"
#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace va = qv::VerifiedArchive;
using Kind = va::Failure::Kind;

namespace {

// System calls need the path as bytes in the file system's encoding. The array returned is a
// temporary, so constData() on it is valid only until the end of the full expression that calls
// raw().
QByteArray raw(const QString& path) { return QFile::encodeName(path); }

QString home() { return QString::fromLocal8Bit(qgetenv("HOME")); }

// A fresh folder per call, so cases never see each other's job folders.
QString freshFolder(const QString& parent, const QString& stem)
{
    // One counter serves every stem and parent for the life of the process, so a first source
    // parent could be src-1 and the destination after it dest-2. mkpath also creates missing
    // parents.
    static int counter = 0;
    const QString path = parent + "/" + stem + "-" + QString::number(++counter);
    QDir().mkpath(path);
    return path;
}

QString freshSourceParent() { return freshFolder(home() + "/Projects", "src"); }
// Despite the folder's name, tests count on this being on the same device as the source parents:
// asking for a different volume here has to be refused. A real second file system comes from the
// tmpfs fixture below.
QString freshDestination() { return freshFolder(qvtest::sandboxRoot() + "/volume", "dest"); }

// Byte i is (31 * i + seed) mod 256, so the content repeats every 256 bytes and each offset has a
// known value. With seed 7, the bytes at 0, 1 and 2 are 7, 38 and 69, and any offset divisible by
// 256 holds 7 again. Tests that overwrite one byte rely on this to be sure the byte really
// changes.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = char((i * 31 + seed) & 0xff);
    }
    return bytes;
}

// Sets access and modification time alike. The odd nanosecond part lets a test notice a copy that
// keeps whole seconds only. A failed assertion leaves this helper but does not stop the calling
// test.
void setTime(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, raw(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A folder tree holding the awkward cases: hidden and empty files, a file
// spanning several 1 MiB reads, an empty folder, nesting, non-ASCII names.
QString makeTree(const QString& parent, const QString& name = "Project")
{
    // Returns the root of a tree with seven regular files, the number the tests expect in
    // Result::files; folders are not counted. Their sizes are 6, 1, 0, 3145745, 5, 7 and 7 bytes,
    // and the space test repeats this sum by hand, so a change here has to be made there too.
    const QString root = parent + "/" + name;
    qvtest::writeFile(root + "/a.txt", "alpha\n");
    qvtest::writeFile(root + "/.hidden", "h");
    qvtest::writeFile(root + "/empty.bin", "");
    qvtest::writeFile(root + "/big.bin", pattern(3 * 1024 * 1024 + 17, 7));
    qvtest::writeFile(root + "/sub/b.txt", "bravo");
    qvtest::writeFile(root + "/sub/deeper/c.txt", "charlie");
    qvtest::writeFile(root + QString::fromUtf8("/naïve café.txt"), "unicode");
    QDir().mkpath(root + "/emptydir");
    ::chmod(raw(root + "/a.txt").constData(), 0640);
    // Must follow the write, which would otherwise set the modification time to now.
    setTime(root + "/a.txt", 1600000000);
    return root;
}

// What a tree holds, read independently of the engine: relative path → bytes
// for files, "<dir>" for folders.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // Keys are relative to root, so a source and its copy compare equal although their top names
    // differ. Modes, times and attributes are not part of the result and need their own checks.
    QMap<QString, QByteArray> out;
    const QFileInfo rootInfo(root);
    // A single file is stored under a null key, which again keeps its name out of the comparison.
    if (rootInfo.isFile()) {
        QFile f(root);
        f.open(QIODevice::ReadOnly);
        out.insert(QString(), f.readAll());
        return out;
    }
    // Hidden entries have to be asked for explicitly, or a lost .hidden file would go unnoticed.
    // Without the follow-links flag the iterator does not descend through symbolic links.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            out.insert(rel, "<dir>");
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out.insert(rel, f.readAll());
        }
    }
    return out;
}

// Lists direct children only, sorted by name and including hidden ones. That matters because the
// job folder's name starts with a dot, so "nothing was written" could not be shown without the
// Hidden flag.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The name is derived from the canonical source path, so the source has to exist when this is
// called: canonicalFilePath() returns an empty string for a missing file.
QString jobFolder(const QString& destination, const QString& source)
{
    return destination + "/" + va::jobFolderName(QFileInfo(source).canonicalFilePath());
}

va::Environment testEnvironment() { return va::defaultEnvironment(); }

// Turns the engine's own refusal into a value, with nullopt meaning the call returned normally.
// Other exception types pass through, so an Interrupt or a policy error is never mistaken for a
// Failure kind.
template <typename F>
std::optional<Kind> failureOf(F&& run)
{
    try {
        run();
    } catch (const va::Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// Interrupts a run at the nth time the given checkpoint is reached.
struct Interrupt : std::exception {};

va::Environment interruptAt(va::Checkpoint point, int nth, std::function<void()> before = {})
{
    va::Environment env = testEnvironment();
    // The hook is stored in a std::function, which may be copied, and a by-value lambda cannot
    // change its captures. A shared counter solves both: all copies count together.
    auto count = std::make_shared<int>(0);
    env.checkpoint = [=](va::Checkpoint reached, const QString&) {
        // The counter moves only when the checkpoint matches, because && stops at the first false
        // operand. With nth = 2, the first match raises it to 1 and returns, and the second raises
        // it to 2 and throws.
        if (reached == point && ++*count == nth) {
            if (before) {
                before();
            }
            throw Interrupt();
        }
    };
    return env;
}

// Reports the entry itself and not a link's target; 0 stands for a path that cannot be read.
// Comparing inodes across runs tells a file that was kept from one that was written again with
// equal content.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(raw(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList temporariesBelow(const QString& root)
{
    QStringList found;
    // Unfinished files carry the prefix .copy-, so they are hidden and need the Hidden flag to be
    // found at any depth.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(".copy-")) {
            found << path;
        }
    }
    return found;
}

} // namespace

// Pins down both naming rules. The job folder uses the first 24 hex digits of the SHA-256 of the
// path, so the same path leads to the same folder on a later run. The published name takes the
// first eight digits of the UUID in upper case.
TEST(VerifiedArchiveNames, JobFolderAndPublishedNames)
{
    // SHA-256("abc") begins ba7816bf8f01cfea414140de.
    EXPECT_EQ(va::jobFolderName("abc"), ".Quorvane-Archive-ba7816bf8f01cfea414140de.partial");
    EXPECT_TRUE(QRegularExpression("^\\.Quorvane-Archive-[0-9a-f]{24}\\.partial$")
                    .match(va::jobFolderName(QString::fromUtf8("/home/ü/Fotos")))
                    .hasMatch());

    const QString uuid = "1a2b3c4d-0000-4000-8000-000000000000";
    // For a regular file the tag goes before the last extension only, so archive.tar.gz is split
    // into archive.tar and gz. A leading dot does not start an extension, and a folder keeps its
    // whole name even when it contains a dot.
    const struct {
        const char* source;
        bool regularFile;
        const char* expected;
    } cases[] = {
        {"report.pdf", true, "report — Quorvane 1A2B3C4D.pdf"},
        {"archive.tar.gz", true, "archive.tar — Quorvane 1A2B3C4D.gz"},
        {"Makefile", true, "Makefile — Quorvane 1A2B3C4D"},
        {".bashrc", true, ".bashrc — Quorvane 1A2B3C4D"},
        {"job.json", true, "job — Quorvane 1A2B3C4D.json"},
        {"Photos.library", false, "Photos.library — Quorvane 1A2B3C4D"},
        {"Backup.bundle", false, "Backup.bundle — Quorvane 1A2B3C4D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(va::publishedName(QString::fromUtf8(c.source), c.regularFile, uuid), QString::fromUtf8(c.expected))
            << c.source;
    }
}

// Runs one copy for each shape of source and checks the outcome twice: by the independent snapshot
// and by the engine's own equivalent(). The UUID differs from run to run, so the published name is
// matched by pattern.
TEST(VerifiedArchiveCopy, CopiesFilesAndFoldersByteForByte)
{
    const struct {
        const char* label;
        std::function<QString(const QString&)> make; // returns the source path
        qint64 files;
        const char* namePattern;
    } cases[] = {
        {"tree", [](const QString& p) { return makeTree(p); }, 7, "^Project — Quorvane [0-9A-F]{8}$"},
        {"file with extension",
         [](const QString& p) {
             qvtest::writeFile(p + "/report.pdf", pattern(5000, 3));
             return p + "/report.pdf";
         },
         1, "^report — Quorvane [0-9A-F]{8}\\.pdf$"},
        {"file without extension",
         [](const QString& p) {
             qvtest::writeFile(p + "/Makefile", "all:\n");
             return p + "/Makefile";
         },
         1, "^Makefile — Quorvane [0-9A-F]{8}$"},
        {"folder with extension",
         [](const QString& p) {
             qvtest::writeFile(p + "/Backup.bundle/x", "x");
             return p + "/Backup.bundle";
         },
         1, "^Backup\\.bundle — Quorvane [0-9A-F]{8}$"},
        {"file named job.json",
         [](const QString& p) {
             // The source has the same name as the record kept in the job folder. The case shows
             // that the two are not mixed up: the content is published intact and the job folder
             // still holds its job.json.
             qvtest::writeFile(p + "/job.json", "{\"not\":\"a job\"}");
             return p + "/job.json";
         },
         1, "^job — Quorvane [0-9A-F]{8}\\.json$"},
        {"empty folder",
         [](const QString& p) {
             // A folder with nothing in it is still published, with a file count of 0.
             QDir().mkpath(p + "/Nothing");
             return p + "/Nothing";
         },
         0, "^Nothing — Quorvane [0-9A-F]{8}$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString source = c.make(freshSourceParent());
        const QString destination = freshDestination();
        // Taken before the copy so that it can serve for both the result and the untouched source
        // afterwards.
        const auto before = snapshot(source);

        const va::Result result = va::copy(source, destination, false, {}, testEnvironment());

        EXPECT_EQ(result.source, QFileInfo(source).canonicalFilePath());
        EXPECT_EQ(QFileInfo(result.destination).path(), destination);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.namePattern))
                        .match(QFileInfo(result.destination).fileName())
                        .hasMatch())
            << result.destination.toStdString();
        EXPECT_EQ(result.files, c.files);
        EXPECT_EQ(snapshot(result.destination), before);
        EXPECT_EQ(snapshot(source), before) << "the source must not change";
        EXPECT_TRUE(va::equivalent(source, result.destination));
        // Published beside the job folder, which keeps only its record.
        EXPECT_EQ(entries(destination).size(), 2);
        EXPECT_EQ(entries(jobFolder(destination, source)), QStringList{"job.json"});
    }
}

// Sets up one file with a mode, time and attributes that must survive and another with a
// set-user-ID bit that must not. Setting attributes changes only the inode's change time, so the
// modification time from makeTree still holds.
TEST(VerifiedArchiveCopy, CarriesPermissionsTimesAndAttributes)
{
    const QString source = makeTree(freshSourceParent());
    ASSERT_EQ(::setxattr(raw(source + "/a.txt").constData(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(::setxattr(raw(source + "/a.txt").constData(), va::kForkAttribute, "fork", 4, 0), 0);
    ::chmod(raw(source + "/sub/b.txt").constData(), 04755); // set-id bits are never carried

    const va::Result result = va::copy(source, freshDestination(), false, {}, testEnvironment());

    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(raw(result.destination + "/a.txt").constData(), &a), 0);
    ASSERT_EQ(::stat(raw(result.destination + "/sub/b.txt").constData(), &b), 0);
    EXPECT_EQ(a.st_mode & 07777, 0640u);
    EXPECT_EQ(a.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(a.st_mtim.tv_nsec, 123456789);
    // 04755 without its set-user-ID bit leaves 0755; the ordinary permission bits are kept.
    EXPECT_EQ(b.st_mode & 07777, 0755u);
    char value[16] = {};
    // getxattr returns the length of the value and adds no terminator, which is why the comparison
    // below builds a byte array of exactly 4 bytes.
    EXPECT_EQ(::getxattr(raw(result.destination + "/a.txt").constData(), "user.note", value, sizeof value), 4);
    EXPECT_EQ(QByteArray(value, 4), "kept");
    // Folders of the copy are private and carry nothing of the source's.
    struct stat folder {};
    ASSERT_EQ(::stat(raw(result.destination + "/sub").constData(), &folder), 0);
    // The mask 0077 selects the group and other bits, so a mode such as 0700 passes and 0750 does
    // not.
    EXPECT_EQ(folder.st_mode & 0077, 0u);
}

// Every case must end in Kind::unsafe with the destination folder as it was. The links, the pipe
// and the socket sit among ordinary files, so a copy that met them only along the way would
// already have written something.
TEST(VerifiedArchiveCopy, RefusesUnsafeSourcesAndDestinationsBeforeWriting)
{
    const struct {
        const char* label;
        // Builds the case below parent; returns {source, destination, requireDifferentVolume}.
        std::function<std::tuple<QString, QString, bool>(const QString& parent, const QString& destination)> make;
    } cases[] = {
        {"source is a symbolic link",
         [](const QString& p, const QString& d) {
             const QString tree = makeTree(p);
             QFile::link(tree, p + "/link");
             return std::tuple{p + "/link", d, false};
         }},
        {"link inside the tree",
         [](const QString& p, const QString& d) {
             const QString tree = makeTree(p);
             QFile::link("/etc/hostname", tree + "/sub/deeper/link");
             return std::tuple{tree, d, false};
         }},
        {"pipe inside the tree",
         [](const QString& p, const QString& d) {
             const QString tree = makeTree(p);
             ::mkfifo(raw(tree + "/sub/pipe").constData(), 0600);
             return std::tuple{tree, d, false};
         }},
        {"socket inside the tree",
         [](const QString& p, const QString& d) {
             const QString tree = makeTree(p);
             // Binding creates the socket's entry in the tree, and closing the descriptor does not
             // remove it. The entry is therefore still there when the copy inspects the source.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray path = raw(tree + "/s");
             std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(fd);
             return std::tuple{tree, d, false};
         }},
        {"destination inside the source",
         [](const QString& p, const QString&) {
             const QString tree = makeTree(p, "Tree");
             return std::tuple{tree, tree + "/sub", false};
         }},
        {"destination is a file",
         [](const QString& p, const QString& d) {
             qvtest::writeFile(d + "/plain", "x");
             return std::tuple{makeTree(p), d + "/plain", false};
         }},
        {"destination on the source's device",
         [](const QString& p, const QString& d) { return std::tuple{makeTree(p), d, true}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString destination = freshDestination();
        const auto [source, into, differentVolume] = c.make(freshSourceParent(), destination);
        // Read after the case is built, since one case places a file in the destination itself.
        // Only changes made by the copy can then show up.
        const QStringList before = entries(destination);
        EXPECT_EQ(failureOf([&] { va::copy(source, into, differentVolume, {}, testEnvironment()); }), Kind::unsafe);
        EXPECT_EQ(entries(destination), before) << "nothing may be written";
    }
}

// Errors from the source check must reach the caller with their own type and not be wrapped in a
// Failure. A local exception type proves this, since the engine cannot know it.
TEST(VerifiedArchiveCopy, SourceCheckRefusalPassesThroughUnchanged)
{
    struct Refused : std::exception {};
    va::Environment env = testEnvironment();
    env.validateSource = [](const QString&) { throw Refused(); };
    const QString destination = freshDestination();
    EXPECT_THROW(va::copy(makeTree(freshSourceParent()), destination, false, {}, env), Refused);
    EXPECT_TRUE(entries(destination).isEmpty());

    // The cleanup policy decides what may be copied.
    qvtest::writeFile(home() + "/.ssh/id_ed25519", "key");
    try {
        // Leaves out the stop token and environment, so the default source check decides about
        // this path.
        va::copy(home() + "/.ssh/id_ed25519", destination, false);
        ADD_FAILURE() << "a protected source was copied";
    } catch (const qv::CleanupPolicyError& error) {
        EXPECT_EQ(error.kind(), qv::CleanupPolicyError::Kind::protected_);
    }

    // A source that is gone cannot be verified: the identity reader's refusal, as it is.
    try {
        va::copy(freshSourceParent() + "/missing", destination, false, {}, testEnvironment());
        ADD_FAILURE() << "a missing source was copied";
    } catch (const qv::CleanupPolicyError& error) {
        EXPECT_EQ(error.kind(), qv::CleanupPolicyError::Kind::unavailable);
        // describe() takes an exception pointer, and std::current_exception() gives the error only
        // while it is being handled, so this has to stay inside the catch block.
        EXPECT_EQ(va::describe(std::current_exception()), error.errorDescription());
    }
    EXPECT_TRUE(entries(destination).isEmpty());
}

// The same engine across two file systems: a tmpfs mounted for the test.
class VerifiedArchiveOtherVolume : public ::testing::Test {
protected:
    // Mounting needs privileges. Skipping here also skips the test body, but TearDown still runs,
    // which is why mounted_ is set only after the mount has succeeded.
    void SetUp() override
    {
        mountPoint_ = freshFolder(qvtest::sandboxRoot() + "/mnt", "tmpfs");
        if (::mount("tmpfs", raw(mountPoint_).constData(), "tmpfs", 0, "size=256m,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "); the second-file-system case needs root";
        }
        mounted_ = true;
    }
    void TearDown() override
    {
        // Guards against unmounting a folder where nothing was mounted. MNT_DETACH removes the
        // mount point at once, even if something below it is still open.
        if (mounted_) {
            ::umount2(raw(mountPoint_).constData(), MNT_DETACH);
        }
    }
    QString mountPoint_;
    bool mounted_ = false;
};

// Uses the same flag in both directions: with a different volume required, the tmpfs is accepted
// and a folder next to the source is refused. It also carries a fork attribute over to the other
// file system.
TEST_F(VerifiedArchiveOtherVolume, CopiesAcrossFileSystemsAndRefusesTheSameOne)
{
    const QString source = makeTree(freshSourceParent());
    ::setxattr(raw(source + "/sub/b.txt").constData(), va::kForkAttribute, "resource", 8, 0);
    const auto before = snapshot(source);

    const va::Result result = va::copy(source, mountPoint_, true, {}, testEnvironment());
    EXPECT_EQ(result.files, 7);
    EXPECT_EQ(snapshot(result.destination), before);
    EXPECT_TRUE(va::equivalent(source, result.destination));

    // A folder on the source's own file system is refused when another volume is asked for.
    const QString sameVolume = freshSourceParent();
    EXPECT_EQ(failureOf([&] { va::copy(source, sameVolume, true, {}, testEnvironment()); }), Kind::unsafe);
    EXPECT_TRUE(entries(sameVolume).isEmpty());
}

// Covers two ways a name could be taken: an earlier finished copy, which the user may have edited
// since, and a file that turns up just before the payload gets its final name.
TEST(VerifiedArchiveCopy, NeverReplacesAnExistingDestination)
{
    const QString source = makeTree(freshSourceParent());
    const QString destination = freshDestination();

    // A second run makes a second copy; the first stays as the user left it.
    const va::Result first = va::copy(source, destination, false, {}, testEnvironment());
    qvtest::writeFile(first.destination + "/a.txt", "edited by the user");
    const va::Result second = va::copy(source, destination, false, {}, testEnvironment());
    EXPECT_NE(first.destination, second.destination);
    QFile edited(first.destination + "/a.txt");
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_EQ(edited.readAll(), "edited by the user");
    EXPECT_EQ(second.files, 7);

    // Something appearing under the final name is never replaced.
    const QString file = freshSourceParent() + "/report.pdf";
    qvtest::writeFile(file, pattern(4096, 9));
    va::Environment env = testEnvironment();
    QString planted;
    // At the publishing checkpoint the hook receives the final name, UUID part included. Nobody
    // could know that name before the run, so the conflicting file has to be planted from here.
    env.checkpoint = [&](va::Checkpoint point, const QString& name) {
        if (point == va::Checkpoint::publishing) {
            planted = destination + "/" + name;
            qvtest::writeFile(planted, "someone else's");
        }
    };
    EXPECT_EQ(failureOf([&] { va::copy(file, destination, false, {}, env); }), Kind::changed);
    EXPECT_EQ(snapshot(planted), (QMap<QString, QByteArray>{{QString(), "someone else's"}}));
    // The verified payload stays in the job folder and the next run publishes it.
    const va::Result third = va::copy(file, destination, false, {}, testEnvironment());
    EXPECT_EQ(snapshot(third.destination), snapshot(file));
}

// Uses a real child process because SIGKILL lets no destructor or handler run, which an exception
// could not imitate. The parent then examines the job folder and finishes the work with a normal
// run.
TEST(VerifiedArchiveCopy, KilledWorkerLeavesWorkThatALaterRunFinishes)
{
    const QString source = makeTree(freshSourceParent());
    const QString destination = freshDestination();

    // The pipe replaces a timed wait: the parent blocks until the child reports its third file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        va::Environment env = testEnvironment();
        int copied = 0;
        env.checkpoint = [&](va::Checkpoint point, const QString&) {
            // Third file written but not yet verified: tell the parent, then wait to be killed.
            if (point == va::Checkpoint::copied && ++copied == 3) {
                (void)!::write(ready[1], "k", 1);
                for (;;) {
                    ::pause();
                }
            }
        };
        // The child must not return into the test framework, or it would run the remaining tests a
        // second time. Exceptions are therefore swallowed and the child leaves through _exit.
        try {
            va::copy(source, destination, false, {}, env);
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char signal = 0;
    // One byte means the checkpoint was reached. If the child ends early, read returns 0, but only
    // because the parent closed its own write end first; otherwise it would wait for ever.
    const bool reached = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached) << "the worker ended before it reached the third file";
    // Confirms that the signal ended the child, and not its own _exit(1).
    ASSERT_TRUE(WIFSIGNALED(status));

    const QString job = jobFolder(destination, source);
    const QString payload = job + "/Project";
    ASSERT_EQ(temporariesBelow(payload).size(), 1) << "the killed worker leaves its temporary behind";
    QMap<QString, ino_t> finished;
    for (const QString& rel : snapshot(payload).keys()) {
        // Two files were finished and the third was only written, so leaving out the .copy- name
        // must give exactly two entries. Their inodes are kept for the check after the second run.
        if (QFileInfo(payload + "/" + rel).isFile() && !rel.contains(".copy-")) {
            finished.insert(rel, inodeOf(payload + "/" + rel));
        }
    }
    ASSERT_EQ(finished.size(), 2);

    const va::Result result = va::copy(source, destination, false, {}, testEnvironment());
    EXPECT_EQ(result.files, 7);
    EXPECT_EQ(snapshot(result.destination), snapshot(source));
    EXPECT_TRUE(temporariesBelow(destination).isEmpty()) << "the stale temporary is removed";
    for (auto it = finished.cbegin(); it != finished.cend(); ++it) {
        // A file copied again would be a new file with a new inode. An unchanged inode shows that
        // the finished file was taken over and survived the renaming to the published place.
        EXPECT_EQ(inodeOf(result.destination + "/" + it.key()), it.value()) << "reused: " << it.key().toStdString();
    }
}

TEST(VerifiedArchiveCopy, ResumedCopyNeedsSpaceOnlyForWhatIsLeft)
{
    const QString source = makeTree(freshSourceParent());
    // 3145745 + 6 + 1 + 5 + 7 + 7 = 3145771 bytes. The seventh file is empty and adds nothing.
    const qint64 total = 3 * 1024 * 1024 + 17 + 6 + 1 + 5 + 7 + 7; // every file of makeTree
    const qint64 big = 3 * 1024 * 1024 + 17;
    // Replaces the free-space query with a fixed answer. The value does not shrink while files are
    // written, so the figures test the calculation and not the real disk.
    auto withAvailable = [](qint64 bytes, va::Environment env = testEnvironment()) {
        env.availableBytes = [bytes](const QString&) { return bytes; };
        return env;
    };

    // The boundaries of the check, on a fresh destination each time.
    const struct {
        const char* label;
        bool emptyFiles;
        qint64 available;
        bool accepted;
    } cases[] = {
        {"exactly enough", false, va::kSpaceReserve + total, true},
        {"one byte short", false, va::kSpaceReserve + total - 1, false},
        {"no room, but nothing to copy", true, va::kSpaceReserve - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QString from = source;
        if (c.emptyFiles) {
            from = freshSourceParent() + "/Empty";
            qvtest::writeFile(from + "/zero", "");
        }
        const auto failure = failureOf([&] { va::copy(from, freshDestination(), false, {}, withAvailable(c.available)); });
        EXPECT_EQ(failure, c.accepted ? std::nullopt : std::optional(Kind::insufficientSpace));
    }

    // Interrupted once the big file is verified: a resumed run needs room for the rest only.
    const QString destination = freshDestination();
    va::Environment interrupted = testEnvironment();
    interrupted.checkpoint = [](va::Checkpoint point, const QString& name) {
        // Checkpoints pass a file's name, and published is reached once the file is verified and
        // has its name in the job folder. Throwing here leaves big.bin finished.
        if (point == va::Checkpoint::published && name == "big.bin") {
            throw Interrupt();
        }
    };
    EXPECT_THROW(va::copy(source, destination, false, {}, interrupted), Interrupt);
    // The reserve plus 3145771 - 3145745 = 26 bytes. Files finished before big.bin only lower the
    // real need.
    const qint64 roomForTheRest = va::kSpaceReserve + (total - big);
    // The counter-check: on a fresh destination the same room is too small, so the success below
    // can come only from the reuse of big.bin.
    EXPECT_EQ(failureOf([&] { va::copy(source, freshDestination(), false, {}, withAvailable(roomForTheRest)); }),
              Kind::insufficientSpace);
    const va::Result result = va::copy(source, destination, false, {}, withAvailable(roomForTheRest));
    EXPECT_EQ(result.files, 7);
    EXPECT_EQ(snapshot(result.destination), snapshot(source));
}

// Alters data at three stages: in the temporary before verification, in a finished file of an
// interrupted job, and in the published copy. The expected answers are verification, changed and a
// false comparison.
TEST(VerifiedArchiveCopy, DetectsACorruptedCopy)
{
    // Corrupted between the copy and its verification: the file never gets its name.
    {
        const QString source = makeTree(freshSourceParent());
        const QString destination = freshDestination();
        va::Environment env = testEnvironment();
        env.checkpoint = [&](va::Checkpoint point, const QString& name) {
            if (point == va::Checkpoint::copied && name == "big.bin") {
                const QStringList temps = temporariesBelow(destination);
                ASSERT_EQ(temps.size(), 1);
                QFile f(temps.front());
                // ReadWrite keeps the existing content, whereas opening for writing alone would
                // cut the file to zero length. The byte at 2 MiB is 7 by the pattern and becomes X
                // while the size stays the same, so only reading the data can reveal it. Leaving
                // the block closes the file and flushes the change before verification goes on.
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.seek(2 * 1024 * 1024);
                f.write("X");
            }
        };
        EXPECT_EQ(failureOf([&] { va::copy(source, destination, false, {}, env); }), Kind::verification);
        EXPECT_TRUE(temporariesBelow(destination).isEmpty());
        EXPECT_FALSE(QFile::exists(jobFolder(destination, source) + "/Project/big.bin"));
        // The one entry is the job folder, which stays for a later run.
        EXPECT_EQ(entries(destination).size(), 1) << "nothing published";
    }
    // A finished file altered in the job folder after an interruption.
    {
        const QString source = makeTree(freshSourceParent());
        const QString destination = freshDestination();
        EXPECT_THROW(va::copy(source, destination, false, {}, interruptAt(va::Checkpoint::comparing, 1)), Interrupt);
        const QString altered = jobFolder(destination, source) + "/Project/sub/b.txt";
        // The new text has five bytes like the original bravo, so the size gives no hint.
        qvtest::writeFile(altered, "brav0");
        EXPECT_EQ(failureOf([&] { va::copy(source, destination, false, {}, testEnvironment()); }), Kind::changed);
        QFile f(altered);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "brav0") << "the altered file is left for the user to review";
    }
    // A published copy altered later no longer compares equal.
    {
        const QString source = makeTree(freshSourceParent());
        const va::Result result = va::copy(source, freshDestination(), false, {}, testEnvironment());
        ASSERT_TRUE(va::equivalent(source, result.destination));
        QFile f(result.destination + "/big.bin");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(1024 * 1024);
        f.write("Y");
        // The write may still sit in the buffer; closing brings it to the file before equivalent()
        // reads it.
        f.close();
        EXPECT_FALSE(va::equivalent(source, result.destination));
        qvtest::writeFile(result.destination + "/extra", "");
        EXPECT_FALSE(va::equivalent(source, result.destination));
    }
}

// Requests a stop during the copying and again during the final comparison. Both must surface as
// CancellationError and not as a Failure, publish nothing, and leave a job that a plain second run
// completes.
TEST(VerifiedArchiveCopy, CancelIsReportedAsCancelled)
{
    for (const va::Checkpoint where : {va::Checkpoint::published, va::Checkpoint::comparing}) {
        SCOPED_TRACE(int(where));
        const QString source = makeTree(freshSourceParent());
        const QString destination = freshDestination();
        std::stop_source stopper;
        va::Environment env = testEnvironment();
        env.checkpoint = [&](va::Checkpoint point, const QString&) {
            if (point == where) {
                stopper.request_stop();
            }
        };
        try {
            va::copy(source, destination, false, stopper.get_token(), env);
            ADD_FAILURE() << "a cancelled copy finished";
        } catch (const qv::CancellationError& error) {
            EXPECT_EQ(va::describe(std::current_exception()), QString(va::kCancelledText));
        } catch (const va::Failure& failure) {
            ADD_FAILURE() << "cancel reported as: " << failure.what();
        }
        EXPECT_EQ(entries(destination).size(), 1) << "nothing published";
        const va::Result result = va::copy(source, destination, false, {}, testEnvironment());
        EXPECT_EQ(result.files, 7);
        EXPECT_EQ(snapshot(result.destination), snapshot(source));
    }
}

// An atomic save puts a new file, with a new inode, under the old name. Between two runs this is
// accepted and the new content is copied; during a run, after the source was listed, it stops the
// copy.
TEST(VerifiedArchiveCopy, SourceSavedAgainIsCopiedAfresh)
{
    // A file inside the tree replaced by an atomic save after it was copied.
    {
        const QString source = makeTree(freshSourceParent());
        const QString destination = freshDestination();
        EXPECT_THROW(va::copy(source, destination, false, {}, interruptAt(va::Checkpoint::comparing, 1)), Interrupt);
        qvtest::writeFile(source + "/sub/.b.txt.swp", "saved again");
        // Gives the replacement a time far from that of the file already copied, so the two cannot
        // share a timestamp by chance.
        setTime(source + "/sub/.b.txt.swp", 1900000000);
        ASSERT_EQ(::rename(raw(source + "/sub/.b.txt.swp").constData(), raw(source + "/sub/b.txt").constData()), 0);
        const va::Result result = va::copy(source, destination, false, {}, testEnvironment());
        EXPECT_EQ(snapshot(result.destination), snapshot(source));
    }
    // A single-file source replaced by an atomic save: its job carries on.
    {
        const QString parent = freshSourceParent();
        const QString source = parent + "/notes.txt";
        qvtest::writeFile(source, "first draft");
        const QString destination = freshDestination();
        EXPECT_THROW(va::copy(source, destination, false, {}, interruptAt(va::Checkpoint::comparing, 1)), Interrupt);
        qvtest::writeFile(parent + "/notes.tmp", "second draft");
        // The job record holds the source's device and inode, and this rename changes the inode.
        // The next run must still accept the record for this path and copy the second draft.
        ASSERT_EQ(::rename(raw(parent + "/notes.tmp").constData(), raw(source).constData()), 0);
        const va::Result result = va::copy(source, destination, false, {}, testEnvironment());
        EXPECT_EQ(snapshot(result.destination), snapshot(source));
    }
    // Replaced between the listing and its copy: the run stops.
    {
        const QString source = makeTree(freshSourceParent());
        va::Environment env = testEnvironment();
        env.checkpoint = [&](va::Checkpoint point, const QString& name) {
            // The replacement has to happen after the listing but before sub/b.txt is copied, and
            // the completion of a.txt marks a moment in between.
            if (point == va::Checkpoint::published && name == "a.txt") {
                qvtest::writeFile(source + "/new", "other");
                ::rename(raw(source + "/new").constData(), raw(source + "/sub/b.txt").constData());
            }
        };
        EXPECT_EQ(failureOf([&] { va::copy(source, freshDestination(), false, {}, env); }), Kind::changed);
    }
}

// Tells a file system without attributes from one that fails. An ordinary attribute may be lost
// silently, but a fork that cannot be stored, or a read that fails for another reason, must be
// reported.
TEST(VerifiedArchiveCopy, AttributesTheFileSystemLacksCountAsAbsent)
{
    // Imitates a failing system call: the error goes into errno and -1 is returned, which is the
    // form the replaced hooks have to keep.
    auto unsupported = [](int code) {
        errno = code;
        return -1;
    };
    const struct {
        const char* label;
        bool sourceHasFork;
        int destinationSetError; // 0: the destination keeps attributes
        int readError;           // 0: reading attributes works
        std::optional<Kind> expected;
    } cases[] = {
        {"destination without attributes, no fork", false, ENOTSUP, 0, std::nullopt},
        {"no attributes anywhere", false, ENOTSUP, EOPNOTSUPP, std::nullopt},
        {"fork that cannot be carried", true, ENOTSUP, 0, Kind::verification},
        {"attribute read fails", true, 0, EIO, Kind::verification},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString source = makeTree(freshSourceParent());
        ::setxattr(raw(source + "/a.txt").constData(), "user.note", "n", 1, 0);
        if (c.sourceHasFork) {
            ::setxattr(raw(source + "/a.txt").constData(), va::kForkAttribute, "fork", 4, 0);
        }
        va::Environment env = testEnvironment();
        if (c.destinationSetError) {
            env.setAttribute = [&](int, const char*, const void*, size_t) { return unsupported(c.destinationSetError); };
        }
        if (c.readError) {
            // Reading and listing fail with the same error, so neither call can give away an
            // attribute the other denies. These hooks stand in for source and destination alike.
            env.getAttribute = [&](int, const char*, void*, size_t) -> ssize_t { return unsupported(c.readError); };
            env.listAttributes = [&](int, char*, size_t) -> ssize_t { return unsupported(c.readError); };
        }
        const auto failure = failureOf([&] { va::copy(source, freshDestination(), false, {}, env); });
        EXPECT_EQ(failure, c.expected);
    }
}

// A job folder that already exists is used only if its record fits and its lock is free. A record
// of the wrong form or size counts as unsafe; one that is unreadable or belongs to another source
// counts as changed.
TEST(VerifiedArchiveCopy, JobRecordAndLockGuardTheJobFolder)
{
    const struct {
        const char* label;
        std::function<void(const QString& job)> prepare;
        Kind expected;
    } cases[] = {
        {"record over 16384 bytes", [](const QString& job) { qvtest::writeFile(job + "/job.json", QByteArray(16385, ' ')); },
         Kind::unsafe},
        {"record is a folder", [](const QString& job) { QDir().mkpath(job + "/job.json"); }, Kind::unsafe},
        {"record is a link",
         [](const QString& job) { QFile::link(job + "/elsewhere", job + "/job.json"); }, Kind::unsafe},
        {"record names another source",
         [](const QString& job) {
             qvtest::writeFile(job + "/job.json", R"({"source":"/home/other","device":1,"inode":2})");
         },
         Kind::changed},
        {"record unreadable as JSON", [](const QString& job) { qvtest::writeFile(job + "/job.json", "{"); },
         Kind::changed},
        {"record missing a key",
         [](const QString& job) { qvtest::writeFile(job + "/job.json", R"({"source":"x","device":1})"); },
         Kind::changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString source = makeTree(freshSourceParent());
        const QString destination = freshDestination();
        const QString job = jobFolder(destination, source);
        QDir().mkpath(job);
        c.prepare(job);
        EXPECT_EQ(failureOf([&] { va::copy(source, destination, false, {}, testEnvironment()); }), c.expected);
        EXPECT_FALSE(QFileInfo::exists(job + "/Project")) << "nothing copied";
    }

    // Another run holding the job folder's lock.
    const QString source = makeTree(freshSourceParent());
    const QString destination = freshDestination();
    const QString job = jobFolder(destination, source);
    QDir().mkpath(job);
    // A flock lock belongs to the open file description and not to the process. The engine's own
    // open of the folder therefore conflicts with this one, and a single process can play both
    // runs.
    const int held = ::open(raw(job).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(failureOf([&] { va::copy(source, destination, false, {}, testEnvironment()); }), Kind::changed);
    ::close(held);
    // Closing the descriptor has released the lock. The job folder exists already, and that alone
    // does not prevent a complete copy.
    EXPECT_EQ(va::copy(source, destination, false, {}, testEnvironment()).files, 7);
}

namespace {

// Holds each copy until the test lets it go; a run that finishes copied three files.
struct HeldEngine : qvtest::HeldArchiveEngine {
    // The fixed result feeds the controller's text, so the count 3 reappears as "Verified 3
    // files."
    HeldEngine() : HeldArchiveEngine({"/s", "/d/s — Quorvane 00000000", 3}) {}
};

struct Operations {
    // Ids are kept in order of arrival. Comparing the two lists shows that each operation was
    // ended exactly once and under the id it began with.
    QList<QUuid> began;
    QList<QUuid> ended;
    void attach(qv::VerifiedArchiveController& controller)
    {
        // The hooks hold a pointer to this object, so it has to live as long as the controller may
        // still call them.
        controller.setOperationHooks([this](const QUuid& id) { began << id; }, [this](const QUuid& id) { ended << id; });
    }
};

} // namespace

// Walks through one whole session. Starting needs both a source and a destination, a cancelled
// panel clears the choice, and neither a new choice nor a second start has any effect while a copy
// runs.
TEST(VerifiedArchiveController, ChoosingStartingAndFinishing)
{
    HeldEngine held;
    qv::VerifiedArchiveController controller(held.engine());
    Operations operations;
    operations.attach(controller);

    EXPECT_FALSE(controller.canStart());
    controller.chooseSource(QString("/home/u/Photos"));
    EXPECT_FALSE(controller.canStart());
    controller.chooseDestination(QString("/media/u/Backup"));
    EXPECT_TRUE(controller.canStart());
    controller.chooseDestination(std::nullopt); // the panel was cancelled
    EXPECT_FALSE(controller.canStart());
    controller.start();
    // A start without a destination must not reach the engine at all.
    EXPECT_EQ(held.calls, 0);
    controller.chooseDestination(QString("/media/u/Backup"));

    controller.start();
    ASSERT_TRUE(controller.working());
    EXPECT_FALSE(controller.canStart());
    ASSERT_EQ(operations.began.size(), 1);
    EXPECT_TRUE(operations.ended.isEmpty()) << "the copy counts as an active file operation while it runs";
    controller.chooseSource(QString("/home/u/Other"));
    EXPECT_EQ(controller.source(), QString("/home/u/Photos")) << "choices are locked while working";
    controller.start();

    held.release();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !controller.working(); }));
    // One call in total: the second start above was ignored and not queued for later.
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(operations.ended, operations.began);
    ASSERT_TRUE(controller.result().has_value());
    EXPECT_EQ(controller.resultText(), "Verified 3 files. Originals remain in place.");
    EXPECT_FALSE(controller.message().has_value());

    controller.chooseSource(QString("/home/u/Other"));
    EXPECT_FALSE(controller.result().has_value()) << "a new choice clears the shown result";
    EXPECT_TRUE(controller.canStart());
}

// Shows that both endings leave the controller ready for another run. The cancelled copy is never
// released, so it is the stop request that ends it, and the failing run follows on the same
// controller.
TEST(VerifiedArchiveController, CancelAndFailureBecomeMessages)
{
    HeldEngine held;
    qv::VerifiedArchiveController controller(held.engine());
    Operations operations;
    operations.attach(controller);
    controller.chooseSource(QString("/home/u/Photos"));
    controller.chooseDestination(QString("/media/u/Backup"));

    controller.start();
    controller.cancel();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message(), QString(va::kCancelledText));
    EXPECT_FALSE(controller.result().has_value());
    EXPECT_EQ(operations.ended, operations.began);

    // The engine is released before the second start, so this run goes straight to its outcome and
    // throws.
    held.outcome = []() -> va::Result { throw va::Failure(Kind::changed); };
    held.release();
    controller.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message(), va::Failure(Kind::changed).description());
    controller.chooseDestination(QString("/media/u/Other"));
    // A new choice clears a shown result but leaves a message standing, so the reason for the
    // failure stays readable.
    EXPECT_EQ(controller.message(), va::Failure(Kind::changed).description()) << "kept until the next start";
    EXPECT_EQ(operations.began.size(), 2);
    EXPECT_EQ(operations.ended, operations.began);
}

// The controller's destructor must stop a running copy and report its operation as ended. The
// recorder and the counter live outside the inner block so that they can still be read afterwards.
TEST(VerifiedArchiveController, DestroyedWhileCopyingStopsTheCopyAndEndsItsOperation)
{
    HeldEngine held; // never released: only the stop request lets the copy end
    Operations operations;
    int finished = 0;
    {
        qv::VerifiedArchiveController controller(held.engine());
        operations.attach(controller);
        QObject::connect(&controller, &qv::VerifiedArchiveController::finished, [&] { ++finished; });
        controller.chooseSource(QString("/home/u/Photos"));
        controller.chooseDestination(QString("/media/u/Backup"));
        controller.start();
        // The copy starts in the background, so start() may return before the engine is entered.
        // Waiting here makes sure the controller is destroyed in the middle of a copy.
        ASSERT_TRUE(qvtest::waitUntil([&] { return held.calls == 1; }));
    }
    // Delivers what is still queued, so a late finished signal would be counted before the checks.
    QCoreApplication::processEvents();
    ASSERT_EQ(operations.began.size(), 1);
    EXPECT_EQ(operations.ended, operations.began) << "quit is not blocked by a copy that is gone";
    EXPECT_EQ(finished, 0) << "nothing is applied once the controller is gone";
}

// Built without an engine argument, the controller runs the real copy, which insists on another
// volume. Source and destination share a device here, so the refusal has to arrive as a message.
TEST(VerifiedArchiveController, RealCopyRefusesTheSourcesOwnVolume)
{
    qv::VerifiedArchiveController controller;
    controller.chooseSource(makeTree(freshSourceParent()));
    const QString destination = freshDestination();
    controller.chooseDestination(destination);
    controller.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message(), va::Failure(Kind::unsafe).description());
    EXPECT_TRUE(entries(destination).isEmpty());
}

// On a home in use, with copies allowed on the same volume: a destination
// that is the source or lies inside it is refused by its exact name, with the
// sheet's text and nothing written, while a folder whose name differs from
// the source's only in letter case is another folder, and the copy is made
// there.
TEST(VerifiedArchiveController, ADestinationInsideTheSourceIsKnownByItsExactName)
{
    // Canonical from the start, so the destination paths built from it can be compared directly
    // with the path of the result.
    const QString home = QDir(QDir::homePath()).canonicalPath();
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", "alt"));
    const QString source = makeTree(home, "Fotos");
    const struct {
        const char* name;
        QString destination;
        bool copied;
    } cases[] = {
        {"the source itself", source, false},
        {"a folder inside the source", source + "/Sicherung", false},
        {"a folder beside it named in lower case", home + "/fotos", true},
        {"inside the folder named in capitals", home + "/FOTOS/Sicherung", true},
    };
    // All folders are created before the snapshot, because Sicherung lies inside the source and
    // would otherwise look like a change. For the source itself mkpath has nothing to do and still
    // succeeds.
    for (const auto& c : cases) {
        ASSERT_TRUE(QDir().mkpath(c.destination));
    }
    const auto before = snapshot(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::VerifiedArchiveController controller([](const QString& from, const QString& into, std::stop_token stop) {
            // Passing false allows the same volume. With true, the real rule would refuse all four
            // cases and the names would never matter.
            return va::copy(from, into, false, stop, testEnvironment());
        });
        // Read anew for each destination, since two of them are not empty or lie in the source;
        // only the difference made by this run counts.
        const QStringList present = entries(c.destination);
        controller.chooseSource(source);
        controller.chooseDestination(c.destination);
        controller.start();
        ASSERT_TRUE(qvtest::waitUntil([&] { return !controller.working(); }));
        if (c.copied) {
            EXPECT_EQ(controller.message(), std::nullopt);
            EXPECT_EQ(controller.resultText(), "Verified 7 files. Originals remain in place.");
            ASSERT_TRUE(controller.result());
            EXPECT_EQ(QFileInfo(controller.result()->destination).path(), c.destination);
            EXPECT_EQ(snapshot(controller.result()->destination), before);
        } else {
            EXPECT_EQ(controller.message(), va::Failure(Kind::unsafe).description());
            EXPECT_EQ(entries(c.destination), present) << "nothing may be written";
        }
        EXPECT_EQ(snapshot(source), before) << "the source must not change";
    }
}
