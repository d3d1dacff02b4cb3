// The one reader of /proc on a fake tree: the per-process files the process
// list, the running-application check and the monitor read, how a process
// that ended differs from one that refuses, and the process list built on it.

#include "core/platform/FakeProc.hpp"
#include "core/platform/ProcFileSystem.hpp"
#include "core/platform/ProcessList.hpp"

#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using qvtest::FakeProc;

namespace {

// The expected key comes from stat, which follows links, so a descriptor link and the plain path
// of one file lead to the same device and inode. The check inside does not stop the helper: when
// stat fails, the test is marked as failed and the zeroed struct gives {0, 0}.
ProcFileSystem::FileKey keyOf(const QString& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {st.st_dev, st.st_ino};
}

} // namespace

TEST(ProcFileSystem, PerProcessFilesOfAFakeTree)
{
    FakeProc proc;
    QTemporaryDir files;
    const QString db = files.path() + "/state.db";
    const QString other = files.path() + "/other.log";
    ASSERT_TRUE(qvtest::writeFile(db, "x"));
    ASSERT_TRUE(qvtest::writeFile(other, "y"));

    // The name itself holds ") (", so a reader that stopped at the first closing parenthesis would
    // get "a". The length has to be given because the command line holds NULs: 17 + 13 + 7 bytes
    // for the three arguments, and the literal's own terminator makes 38.
    proc.named(42, "a) (b", 7, QByteArray("/usr/bin/python3\0/opt/tool.py\0--flag\0", 38));
    proc.named(7, "init", 0, QByteArray());
    const QByteArray target = "/opt/caf\xe9/bin/tool"; // not UTF-8: a file name is bytes
    proc.executable(42, target);
    proc.opens(42, 3, db);
    // A second descriptor on the same file must not add a second entry to the open files.
    proc.opens(42, 4, db);
    proc.opens(42, 5, other);
    proc.opens(42, 6, files.path() + "/gone.tmp"); // a dangling link is no open file
    // Process 99 stands for one that ends after it was listed: its pid shows up in list(), but
    // each read of it below gives gone.
    proc.vanishing(99);
    // "12a" catches a number parser that stops at the first letter and would list 12, and "0" is a
    // number but no process id.
    for (const char* notAProcess : {"self", "0", "12a", "net"}) {
        QDir().mkpath(proc.root() + "/" + notAProcess);
    }

    const ProcFileSystem::Processes processes(proc.root());
    // 42 was created before 7, so neither creation order nor text order would pass here.
    EXPECT_EQ(processes.list(), (std::vector<std::int32_t>{7, 42, 99})) << "numeric entries only, ascending";

    const auto stat = processes.stat(42);
    ASSERT_TRUE(stat.ok());
    EXPECT_EQ(stat.value.name, "a) (b") << "the name runs to the last parenthesis";
    EXPECT_EQ(stat.value.parent, 7);
    // No tick count is set above, so the 10 comes from the stat line FakeProc writes; a change
    // there has to be followed here.
    EXPECT_EQ(stat.value.cpuTicks, 10u);
    EXPECT_EQ(processes.stat(7).value.parent, 0);

    const auto cmdline = processes.bytes(42, "cmdline");
    ASSERT_TRUE(cmdline.ok());
    EXPECT_EQ(cmdline.value, QByteArray("/usr/bin/python3\0/opt/tool.py\0--flag\0", 38)) << "NULs kept";

    const auto exe = processes.executable(42);
    ASSERT_TRUE(exe.ok());
    EXPECT_EQ(exe.value, target);

    const auto open = processes.openFiles(42);
    ASSERT_TRUE(open.ok());
    // Which of the two inodes is smaller depends on the file system, so the expected keys are
    // sorted to match the order the reader returns.
    std::vector<ProcFileSystem::FileKey> expected{keyOf(db), keyOf(other)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(open.value, expected) << "each open file once, by device and inode";

    // A process without the file (an executable another user hides, no fd
    // folder) is unreadable; one that ended between listing and reading is gone.
    for (const auto& [pid, want] : {std::pair{7, ProcFileSystem::Outcome::unreadable},
                                    std::pair{99, ProcFileSystem::Outcome::gone},
                                    std::pair{1234, ProcFileSystem::Outcome::gone}}) {
        // 7 has a process folder but none of these files, 99 ended after listing, and 1234 was
        // never created. The last two must look the same to a caller.
        SCOPED_TRACE(pid);
        EXPECT_EQ(processes.executable(pid).outcome, want);
        EXPECT_EQ(processes.openFiles(pid).outcome, want);
        EXPECT_EQ(processes.bytes(pid, "cgroup").outcome, want);
        // The name of 7 can still be read, so unreadable describes one file and not the process as
        // a whole.
        EXPECT_EQ(processes.name(pid).ok(), pid == 7);
    }
}

// A root that does not exist has to end in empty results on both layers: no pids and no successful
// read from the reader, and so no running process in ProcessList.
TEST(ProcFileSystem, AMissingRootListsNothing)
{
    const ProcFileSystem::Processes processes(QStringLiteral("/nonexistent/proc"));
    EXPECT_TRUE(processes.list().empty());
    EXPECT_FALSE(processes.name(1).ok());
    EXPECT_FALSE(processes.openFiles(1).ok());
    EXPECT_TRUE(ProcessList::running(QStringLiteral("/nonexistent/proc")).isEmpty());
    EXPECT_FALSE(ProcessList::isRunning("init", QStringLiteral("/nonexistent/proc")));
}

TEST(ProcessList, ProcessesNamesAndHoldersOfAFakeTree)
{
    FakeProc proc;
    QTemporaryDir files;
    const QString db = files.path() + "/state.db";
    ASSERT_TRUE(qvtest::writeFile(db, "x"));
    ASSERT_TRUE(qvtest::writeFile(db + "-wal", "w"));
    // The hard link gives the database a second path with the same inode. Process 30 opens only
    // that alias, so it is found as a holder only when files are compared by device and inode, not
    // by path.
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(files.path() + "/alias.db").constData()), 0);

    proc.named(10, "Codex-Helper", 1, QByteArray("codex-helper\0", 13));
    proc.named(20, "python3", 10, QByteArray("/usr/bin/python3\0/opt/tool.py\0", 30));
    proc.named(30, "bash", 1, QByteArray());
    // This process holds the -wal file and not the database, so it turns up only because holding()
    // is asked about both paths.
    proc.opens(20, 3, db + "-wal");
    proc.opens(30, 3, files.path() + "/alias.db"); // another name of the same file
    // The test's real pid is needed because holding() leaves out the calling process. The check
    // that it is above 40 keeps it clear of the fake pids, so its row comes last.
    const int self = int(::getpid());
    ASSERT_GT(self, 40);
    proc.named(self, "quorvane", 1, QByteArray());
    proc.opens(self, 3, db);
    proc.vanishing(40);

    const QList<ProcessEntry> all = ProcessList::running(proc.root());
    QStringList rows;
    for (const ProcessEntry& p : all) {
        rows << QString("%1 %2 %3 %4").arg(p.pid).arg(p.parent).arg(p.name, p.commandName);
    }
    // The fourth column is the file name of the first argument: "/usr/bin/python3" gives python3.
    // An empty command line leaves it empty, which is why the last two rows end in a space.
    const QStringList expected{"10 1 Codex-Helper codex-helper", "20 10 python3 python3", "30 1 bash ",
                               QString("%1 1 quorvane ").arg(self)};
    EXPECT_EQ(rows, expected) << "ascending pids; an ended process is left out";

    EXPECT_TRUE(ProcessList::runningNames(proc.root()).contains("codex-helper"));
    EXPECT_TRUE(ProcessList::isRunning("codex", proc.root())) << "a name followed by '-'";
    EXPECT_TRUE(ProcessList::isRunning("PYTHON3", proc.root()));
    EXPECT_FALSE(ProcessList::isRunning("code", proc.root())) << "a prefix without '-' is another program";

    QList<pid_t> holders;
    for (const ProcessEntry& p : ProcessList::holding({db, db + "-wal"}, proc.root())) {
        holders << p.pid;
    }
    EXPECT_EQ(holders, (QList<pid_t>{20, 30})) << "never this process itself";
    EXPECT_TRUE(ProcessList::holding({files.path() + "/missing.db"}, proc.root()).isEmpty());
}

TEST(ProcFileSystem, OwnResidentMemoryComesFromSelfStatm)
{
    // The page size is asked of the system because it differs between machines; with pages of 4096
    // bytes the 250 pages below make 1,024,000 bytes.
    const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    const struct {
        const char* what;
        QByteArray statm; // empty: no file
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"second field in pages", "9000 250 30 10 0 500 0\n", 250 * page},
        {"one field only", "9000\n", std::nullopt},
        {"not numbers", "x y\n", std::nullopt},
        {"no file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        FakeProc proc;
        if (!c.statm.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(proc.root() + "/self/statm", c.statm));
        }
        EXPECT_EQ(ProcFileSystem::ownResidentBytes(proc.root()), c.bytes) << c.what;
    }
    EXPECT_GT(ProcFileSystem::ownResidentBytes().value_or(0), 0u) << "the real /proc";
}

TEST(ProcFileSystem, OwnExecutableComesFromSelfExe)
{
    const QByteArray notUtf8 = QByteArray("/opt/qv-") + char(0xff) + "/quorvane";
    const struct {
        const char* what;
        QByteArray link; // empty: no link
        std::optional<QByteArray> path;
    } cases[] = {
        {"as it is, bytes kept", notUtf8, notUtf8},
        {"replaced on disk since it started", "/usr/bin/quorvane (deleted)", QByteArray("/usr/bin/quorvane")},
        {"no link", "", std::nullopt},
    };
    for (const auto& c : cases) {
        FakeProc proc;
        ASSERT_TRUE(QDir().mkpath(proc.root() + "/self"));
        if (!c.link.isEmpty()) {
            // The link is made with the raw bytes, so 0xff reaches the file system unchanged. Its
            // target need not exist, as only the link text is read.
            ASSERT_EQ(::symlink(c.link.constData(), QFile::encodeName(proc.root() + "/self/exe").constData()), 0);
        }
        EXPECT_EQ(ProcFileSystem::ownExecutable(proc.root()), c.path) << c.what;
    }
    const std::optional<QByteArray> real = ProcFileSystem::ownExecutable();
    ASSERT_TRUE(real.has_value()) << "the real /proc";
    // Both paths are made canonical so that a symbolic link on the way to the test program causes
    // no mismatch.
    EXPECT_EQ(QFileInfo(QFile::decodeName(*real)).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}
