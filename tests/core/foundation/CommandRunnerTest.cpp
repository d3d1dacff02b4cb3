/*
 * Runs real short-lived programs, most of them shell scripts written to a temporary folder, and
 * checks their output, exit, limits, time-outs and cancellation. readCommand gives back the whole
 * output or throws; run passes chunks to a sink and reports how the tool ended. Tools that must be
 * killed write their pid to a file, which the test polls until the process is gone. Tests that
 * cancel ask for the stop from a second thread, once a file written by the tool shows that it has
 * started.
 */
#include "core/foundation/CommandRunner.hpp"
#include "support/TestSupport.hpp"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;
using CommandRunner::DiscoveryError;
using CommandRunner::readCommand;

namespace {

// Each test gets a fixture of its own, and with it a fresh folder and pid file, so no pid is left
// over from another test. The folder is removed when the fixture ends.
class CommandReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString script(const QString& name, const QString& body) { return qvtest::writeScript(dir.filePath(name), body); }

    // The fake tool writes its pid here so a test can check it was killed.
    QString pidFile() const { return dir.filePath("pid"); }

    // Shell text that publishes the tool's pid whole (write, then rename), so
    // a reader never sees an empty file.
    QString publishPid() const { return "echo $$ > " + pidFile() + ".tmp && mv " + pidFile() + ".tmp " + pidFile(); }

    // The pid in a file a tool wrote; 0 when there is none.
    static pid_t publishedPid(const QString& file)
    {
        QFile f(file);
        // Text that is not a number gives 0 as well, so callers must test for a pid above 0 before
        // they send a signal: kill with 0 would hit the test's own process group.
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }

    // True once the tool that published its pid is no longer running. A tool
    // killed before it could publish anything counts as gone, and so does a
    // zombie (an orphaned grandchild waits for init to reap it).
    bool processGone()
    {
        if (!QFile::exists(pidFile())) {
            return true;
        }
        const pid_t pid = publishedPid(pidFile());
        if (pid <= 0) {
            return false;
        }
        // The state letter follows the command name, which stands in brackets and may itself
        // contain a bracket, hence the search for the last one. In "42 (sleep) Z" the bracket is
        // at 9 and the state at 11.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        const qsizetype close = line.lastIndexOf(')');
        // Signal 0 sends nothing and only tests whether the process exists. A zombie still exists
        // for kill, so it is recognised by its state letter.
        return ::kill(pid, 0) != 0 || (close > 0 && line.mid(close + 2, 1) == "Z");
    }

    // An exception of another type passes through and fails the test. When nothing is thrown, the
    // failure is recorded and a kind is returned that no test here expects.
    DiscoveryError::Kind failureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const DiscoveryError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "expected a DiscoveryError";
        return DiscoveryError::Kind::invalidOutput;
    }
};

} // namespace

TEST_F(CommandReaderTest, OutputUpToTheLimitIsReturnedOneByteMoreIsOversizedAndKilled)
{
    // Writes as many bytes as its argument says, then stays alive. exec keeps the shell's pid, so
    // the published pid is that of the sleep.
    const QString tool = script("print", "head -c \"$1\" /dev/zero | tr '\\0' a\n" + publishPid() + "\nexec sleep 30");
    // The tool keeps running after its output when oversized: it must be killed.
    const QString exact = script("exact", "head -c 20000 /dev/zero | tr '\\0' a");
    // The limit itself is allowed: 20000 bytes at a limit of 20000 come back whole, and 20001 are
    // refused.
    EXPECT_EQ(readCommand(exact, {}, 5, 20000).size(), 20000);

    EXPECT_EQ(failureOf([&] { readCommand(tool, {"20001"}, 5, 20000); }), DiscoveryError::Kind::oversized);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, ToolThatClosesOutputButKeepsRunningTimesOutAndIsKilled)
{
    // ">&-" closes the tool's output, so the reader sees its end while the process lives on. The
    // end of output must not be taken for the end of the tool, or the time-out would never apply.
    const QString tool = script("hang", publishPid() + "\nexec sleep 30 >&-");
    EXPECT_EQ(failureOf([&] { readCommand(tool, {}, 0.3, 1024); }), DiscoveryError::Kind::timedOut);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, FailuresAndTimeouts)
{
    // The tool prints a line before it fails; the exit code still makes the call throw, so that
    // output is not returned.
    const QString failing = script("fail", "echo result\nexit 1");
    EXPECT_EQ(failureOf([&] { readCommand(failing, {}, 5, 1024); }), DiscoveryError::Kind::failed);

    // Death by a signal has no exit code, but it is the same kind of failure for the caller.
    const QString killed = script("selfkill", "kill -9 $$");
    EXPECT_EQ(failureOf([&] { readCommand(killed, {}, 5, 1024); }), DiscoveryError::Kind::failed);

    const QString quick = script("quick", "echo hi");
    // A time-out of 0 does not mean "no limit": even a tool that needs hardly any time is timed
    // out.
    EXPECT_EQ(failureOf([&] { readCommand(quick, {}, 0, 1024); }), DiscoveryError::Kind::timedOut);
}

TEST_F(CommandReaderTest, MissingOrRelativeToolIsALaunchError)
{
    EXPECT_THROW(readCommand(dir.filePath("nope"), {}, 5, 1024), CommandRunner::LaunchError);
    // A search of PATH would normally find sh, so the launch error shows that no such search is
    // made and the tool has to be named by its full path.
    EXPECT_THROW(readCommand("sh", {"-c", "echo hi"}, 5, 1024), CommandRunner::LaunchError);
    EXPECT_THROW(readCommand("./print", {}, 5, 1024), CommandRunner::LaunchError);
}

TEST_F(CommandReaderTest, ArgumentsReachTheToolLiterallyNeverThroughAShell)
{
    const QString marker = dir.filePath("marker");
    // Holds command substitution in both spellings and a redirection. A shell that read any of
    // them would create the marker file.
    const QString arg = "$(touch " + marker + "); `touch " + marker + "` | > " + marker;
    const QByteArray out = readCommand("/bin/echo", {arg, "two words"}, 5, 4096);
    // echo joins its arguments with one space, so the output also shows that "two words" arrived
    // as one argument.
    EXPECT_EQ(out, (arg + " two words\n").toUtf8());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(CommandReaderTest, StandardErrorIsNeitherCollectedNorCounted)
{
    // The 100000 bytes on standard error are far above the limit of 10 and more than a pipe
    // usually holds, so they must neither count nor block the tool. The 4 bytes of "out" fit.
    const QString tool = script("noisy", "head -c 100000 /dev/zero >&2\necho out");
    EXPECT_EQ(readCommand(tool, {}, 5, 10), QByteArray("out\n"));
}

TEST_F(CommandReaderTest, GivenEnvironmentIsTheWholeEnvironment)
{
    // env prints what it was given, so one line means that nothing was inherited or added.
    const QByteArray out = readCommand("/usr/bin/env", {}, 5, 4096, QMap<QString, QString>{{"ONLY", "this"}});
    EXPECT_EQ(out, QByteArray("ONLY=this\n"));
    // Without a map the environment is inherited. Its size depends on the machine, hence the limit
    // of 1 MiB.
    const QByteArray inherited = readCommand("/usr/bin/env", {}, 5, 1 << 20);
    EXPECT_TRUE(inherited.contains("HOME="));
}

TEST_F(CommandReaderTest, CancellationKillsTheToolAndThrowsCancellation)
{
    const QString tool = script("slow", publishPid() + "\nexec sleep 30");
    std::stop_source source;
    // Waits for the pid file so that the stop meets a running tool and not one that is still to be
    // launched.
    std::thread canceller([&] {
        qvtest::waitUntil([&] { return QFile::exists(pidFile()); }, 60000);
        source.request_stop();
    });
    // The tool sleeps longer than the 20 seconds allowed, so if the stop were ignored, the call
    // would end in the time-out error and not in CancellationError.
    EXPECT_THROW(readCommand(tool, {}, 20, 1024, std::nullopt, source.get_token()), CancellationError);
    canceller.join();
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, RunReportsTheExitKeepsBoundedErrorsAndAddsToTheInheritedEnvironment)
{
    CommandRunner::Options options;
    // The script prints "home" only if HOME is set, so "added|home" shows that the override was
    // added to the inherited variables and did not replace them.
    options.environmentOverrides = {{"QV_RUNNER_TEST", "added"}};
    // Of "first line" and "second" the first five bytes are kept, "first". Going over this limit
    // drops the rest and does not end the run.
    options.errorLimit = 5;
    const QString tool = script("mixed", "printf '%s|%s' \"$QV_RUNNER_TEST\" \"${HOME:+home}\"\n"
                                         "printf 'first line\\nsecond' >&2\nexit 3");
    QByteArray out;
    const auto exit = CommandRunner::run(tool, {}, options, [&](QByteArrayView chunk) {
        out.append(chunk);
        return true;
    });
    EXPECT_EQ(out, QByteArray("added|home"));
    // run reports a failing exit code in its result, where readCommand would throw.
    EXPECT_EQ(exit.code, 3);
    EXPECT_FALSE(exit.signalled);
    EXPECT_FALSE(exit.stoppedEarly);
    EXPECT_EQ(exit.errors, QByteArray("first"));
}

TEST_F(CommandReaderTest, RunStopsWhenTheOutputSinkSaysSoAndKillsTheTool)
{
    const QString tool = script("endless", publishPid() + "\nexec yes");
    // Returning false from the sink ends the run. The total is at least 100000 and not exactly
    // that, since the last chunk may go past the mark.
    qint64 seen = 0;
    const auto exit = CommandRunner::run(tool, {}, {}, [&](QByteArrayView chunk) {
        seen += chunk.size();
        return seen < 100000;
    });
    EXPECT_TRUE(exit.stoppedEarly);
    EXPECT_GE(seen, 100000);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, AGracefulEndAsksFirstKillsAfterTheGraceAndReportsTheTimeOut)
{
    // Each trap is the tool's first line, set long before the time-out.
    const double timeout = 0.3;
    const struct {
        const char* name;
        // The shell scripts put the sleep in the background and wait for it: a shell runs a trap
        // only after its foreground command has ended, but a trapped signal interrupts wait at
        // once.
        QString body;
        // 60 seconds is far more than a polite end takes, so the run must return as soon as the
        // tool has ended and not sit out the grace.
        double grace;
        bool signalled;
        int signal;
        // Either an exit code or a signal is given: a tool that ended by itself has signal 0, and
        // one that was ended by a signal has code -1.
        int code;
        QByteArray out;
    } cases[] = {
        {"polite", "trap 'echo bye; exit 7' TERM\nsleep 30 & wait", 60, false, 0, 7, "bye\n"},
        {"stubborn", "trap '' TERM\nsleep 30 & wait", 0.5, true, SIGKILL, -1, ""},
        {"plain", "exec sleep 30", 60, true, SIGTERM, -1, ""},
    };
    for (const auto& c : cases) {
        CommandRunner::Options options;
        options.timeout = timeout;
        // The signals then reach the background sleep too. Otherwise it would keep the output open
        // after the shell had gone.
        options.ownProcessGroup = true;
        options.killGrace = c.grace;
        options.reportTimeout = true;
        QByteArray out;
        const auto started = std::chrono::steady_clock::now();
        const auto exit = CommandRunner::run(script(c.name, c.body), {}, options, [&](QByteArrayView chunk) {
            out.append(chunk);
            return true;
        });
        EXPECT_TRUE(exit.timedOut) << c.name;
        EXPECT_EQ(exit.signalled, c.signalled) << c.name;
        EXPECT_EQ(exit.signal, c.signal) << c.name;
        EXPECT_EQ(exit.code, c.code) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        if (c.signal == SIGKILL) { // only once the grace had passed
            // 0.3 + 0.5 seconds gives at least 800 ms. Only a lower bound is checked, since a busy
            // machine can always take longer.
            EXPECT_GE(std::chrono::steady_clock::now() - started,
                      std::chrono::milliseconds(static_cast<int>((timeout + c.grace) * 1000)))
                << c.name;
        }
    }

    // A tool that ends in time is not timed out, and its own signal is told.
    CommandRunner::Options options;
    options.timeout = 60;
    options.killGrace = 60;
    options.reportTimeout = true;
    // The sink may be empty when the output is not wanted.
    const auto crashed = CommandRunner::run(script("selfkill", "kill -USR1 $$"), {}, options, {});
    EXPECT_FALSE(crashed.timedOut);
    EXPECT_TRUE(crashed.signalled);
    EXPECT_EQ(crashed.signal, SIGUSR1);

    // Without reportTimeout the gentle end still ends in the time-out error.
    options.timeout = timeout;
    options.ownProcessGroup = true;
    options.reportTimeout = false;
    // The tool ends with code 0 when asked, but only because its time was up, so the call still
    // throws. The pid file then shows that it is gone.
    const QString polite = script("politeThrow", "trap 'exit 0' TERM\n" + publishPid() + "\nsleep 30 & wait");
    EXPECT_EQ(failureOf([&] { CommandRunner::run(polite, {}, options, {}); }), DiscoveryError::Kind::timedOut);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, CancellingAToolInItsOwnGroupEndsItsChildrenAndWaitsForAPoliteEnd)
{
    const QString marker = dir.filePath("terminated");
    // The child publishes its own pid once it runs (a forked shell that has not
    // yet dropped the parent's trap would swallow the SIGTERM), and only after
    // the parent's trap is set.
    const QString child = script("child", publishPid() + "\nexec sleep 30");
    // The trap leaves the marker only on SIGTERM, and SIGKILL can't be trapped, so the marker
    // tells a polite end from a forced one.
    const QString tool = script("parent", "trap 'touch " + marker + "; exit 0' TERM\n" + child + " &\nwait");
    CommandRunner::Options options;
    options.timeout = 120;
    options.ownProcessGroup = true;
    // Both this and the time-out are much longer than the test needs, so it is the cancellation
    // that ends the run, and the parent has ample time to write its marker.
    options.killGrace = 60;
    std::stop_source source;
    std::thread canceller([&] {
        qvtest::waitUntil([&] { return QFile::exists(pidFile()); }, 60000);
        source.request_stop();
    });
    EXPECT_THROW(CommandRunner::run(tool, {}, options, {}, source.get_token()), CancellationError);
    canceller.join();
    EXPECT_TRUE(QFile::exists(marker)); // asked with SIGTERM, not killed
    // The pid is the child's. The parent's trap does not end it, so it goes only if the signal was
    // sent to the whole group.
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000)); // the child went with the group
}

TEST_F(CommandReaderTest, ACombinedLimitCapsBothStreamsTogetherAndDropsTheRest)
{
    // One stream carries only "a" and the other only "b", so bytes that land in the wrong place
    // show up at once.
    const QString tool = script("print", "head -c \"$1\" /dev/zero | tr '\\0' a\nhead -c \"$2\" /dev/zero | tr '\\0' b >&2");
    const struct {
        QString out;
        QString err;
        qint64 errorLimit;
        qsizetype outSize; // -1: only the total is exact (the streams race for the last bytes)
        qsizetype errSize;
        bool truncated;
    } cases[] = {
        {"100", "0", 100, 100, 0, false},
        {"101", "0", 100, 100, 0, true},
        {"0", "150", 100, 0, 100, true},
        {"60", "40", 100, -1, 40, false},
        {"60", "41", 100, -1, 40, true},
        {"50", "50", 10, 50, 10, true},          // the error limit still holds within the cap
        {"300000", "300000", 100, -1, 0, true}, // read and dropped: the tool is never blocked
    };
    for (const auto& c : cases) {
        CommandRunner::Options options;
        options.timeout = 60;
        options.errorLimit = c.errorLimit;
        // The limit holds for both streams together: 60 + 41 = 101 bytes are cut to 100 and marked
        // as truncated, while 60 + 40 fit exactly and are not. The tool still runs to its normal
        // end with code 0.
        options.combinedLimit = 100;
        QByteArray out;
        const auto exit = CommandRunner::run(tool, {c.out, c.err}, options, [&](QByteArrayView chunk) {
            out.append(chunk);
            return true;
        });
        const std::string label = c.out.toStdString() + "+" + c.err.toStdString();
        EXPECT_EQ(exit.code, 0) << label;
        if (c.outSize >= 0) {
            EXPECT_EQ(out.size(), c.outSize) << label;
            EXPECT_EQ(exit.errors.size(), c.errSize) << label;
        } else {
            EXPECT_EQ(out.size() + exit.errors.size(), std::min<qsizetype>(100, c.out.toLongLong() + c.err.toLongLong()))
                << label;
        }
        EXPECT_FALSE(out.contains('b')) << label;
        EXPECT_FALSE(exit.errors.contains('a')) << label;
        EXPECT_EQ(exit.truncated, c.truncated) << label;
    }
}

TEST_F(CommandReaderTest, AChildHoldingThePipeHoldsTheRunOnlyWithoutADrainWindow)
{
    // The tool ends at once; the sleep it leaves behind keeps its output open.
    const QString tool = script("leaver", "sleep 30 &\necho $! > " + pidFile() + "\necho done");
    const struct {
        const char* name;
        // Seconds to go on reading after the tool itself has ended. Null waits until the output is
        // closed, which here is not before the time-out.
        std::optional<double> drain;
        bool reportTimeout;
        double timeout;
        // The last two cases differ only in reportTimeout. The tool ended in time in both, so the
        // reported result has code 0 and no time-out, while without reporting the same wait ends
        // in an error.
        bool throws;
    } cases[] = {
        {"drained", 0.5, false, 120, false},
        {"reported", std::nullopt, true, 1, false}, // held to the time-out, yet ended in time
        {"thrown", std::nullopt, false, 1, true},
    };
    for (const auto& c : cases) {
        CommandRunner::Options options;
        options.timeout = c.timeout;
        options.drainAfterExit = c.drain;
        options.reportTimeout = c.reportTimeout;
        QByteArray out;
        const auto call = [&] {
            return CommandRunner::run(tool, {}, options, [&](QByteArrayView chunk) {
                out.append(chunk);
                return true;
            });
        };
        if (c.throws) {
            EXPECT_EQ(failureOf([&] { call(); }), DiscoveryError::Kind::timedOut) << c.name;
        } else {
            const auto exit = call();
            // What was written before the wait is kept, although the output was never closed.
            EXPECT_EQ(out, QByteArray("done\n")) << c.name;
            EXPECT_EQ(exit.code, 0) << c.name;
            EXPECT_FALSE(exit.timedOut) << c.name;
        }
        if (const pid_t left = publishedPid(pidFile()); left > 0) {
            ::kill(left, SIGKILL); // not the runner's to end: it shares our group
        }
    }

    // A stop while only the left-behind child holds the pipe ends the wait.
    const QString leader = dir.filePath("leader");
    // The leader file is written after the child's pid and appears whole by its rename, so once it
    // exists both pids can be read.
    const QString early = script("early", "sleep 30 &\necho $! > " + pidFile() + "\necho $$ > " + leader + ".tmp && mv "
                                              + leader + ".tmp " + leader);
    std::stop_source source;
    std::thread canceller([&] {
        qvtest::waitUntil([&] { return QFile::exists(leader); }, 60000);
        const pid_t pid = publishedPid(leader);
        // A process that has ended but is not yet reaped still answers signal 0. The stop is
        // therefore sent only when the tool is fully gone and the sleep alone holds the pipe.
        qvtest::waitUntil([&] { return pid > 0 && ::kill(pid, 0) != 0; }, 60000); // reaped by the runner
        source.request_stop();
    });
    CommandRunner::Options options;
    options.timeout = 120;
    EXPECT_THROW(CommandRunner::run(early, {}, options, {}, source.get_token()), CancellationError);
    canceller.join();
    if (const pid_t left = publishedPid(pidFile()); left > 0) {
        ::kill(left, SIGKILL);
    }
}

// Ignored signals and the signal mask are passed on when a program is started, so without a reset
// the tool would never notice the request to end.
TEST_F(CommandReaderTest, AToolInItsOwnGroupStartsWithTerminationAndBrokenPipesAtTheirDefaults)
{
    // This process ignores both and blocks SIGTERM; a tool asked to end with
    // SIGTERM must not inherit that. Other tools start as they always did.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldTerm {};
    struct sigaction oldPipe {};
    ::sigaction(SIGTERM, &ignore, &oldTerm);
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t oldMask;
    ::pthread_sigmask(SIG_BLOCK, &term, &oldMask);

    // /proc/self is grep's own entry, so the lines show what the started tool got. The values are
    // hexadecimal masks, parsed here by name into numbers.
    const auto states = [&](bool ownGroup) {
        CommandRunner::Options options;
        options.ownProcessGroup = ownGroup;
        QByteArray out;
        CommandRunner::run("/bin/grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}, options,
                           [&](QByteArrayView chunk) {
                               out.append(chunk);
                               return true;
                           });
        QMap<QByteArray, quint64> masks;
        for (const QByteArray& line : out.split('\n')) {
            if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                masks.insert(line.left(colon), line.mid(colon + 1).trimmed().toULongLong(nullptr, 16));
            }
        }
        return masks;
    };
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 0x4000 and SIGPIPE, 13, is 0x1000.
    const quint64 termBit = 1ULL << (SIGTERM - 1);
    const quint64 pipeBit = 1ULL << (SIGPIPE - 1);
    // Both runs have to happen before the old handlers and mask are restored below; after that
    // there would be nothing to inherit.
    const auto own = states(true);
    const auto inherited = states(false);

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);

    // Checked only after the restore: a failed ASSERT leaves the test at once and would otherwise
    // leave this process ignoring both signals for the tests that follow.
    ASSERT_TRUE(own.contains("SigIgn") && own.contains("SigBlk"));
    EXPECT_EQ(own["SigIgn"] & (termBit | pipeBit), 0u);
    EXPECT_EQ(own["SigBlk"], 0u);
    // The second run is the control. It shows both signals ignored and SIGTERM blocked, so the
    // clean state of the first is the runner's work and not that of a failed setup.
    EXPECT_EQ(inherited["SigIgn"] & (termBit | pipeBit), termBit | pipeBit);
    EXPECT_EQ(inherited["SigBlk"] & termBit, termBit);
}
