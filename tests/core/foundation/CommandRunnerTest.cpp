#include "core/foundation/CommandRunner.hpp"
#include "support/TestSupport.hpp"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;
using CommandRunner::DiscoveryError;
using CommandRunner::readCommand;

namespace {

class CommandReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString script(const QString& name, const QString& body) { return qvtest::writeScript(dir.filePath(name), body); }

    // The fake tool writes its pid here so a test can check it was killed.
    QString pidFile() const { return dir.filePath("pid"); }

    // Shell text that publishes the tool's pid whole (write, then rename), so
    // a reader never sees an empty file.
    QString publishPid() const { return "echo $$ > " + pidFile() + ".tmp && mv " + pidFile() + ".tmp " + pidFile(); }

    // True once the tool that published its pid is no longer running. A tool
    // killed before it could publish anything counts as gone.
    bool processGone()
    {
        QFile f(pidFile());
        if (!f.open(QIODevice::ReadOnly)) {
            return true;
        }
        const pid_t pid = f.readAll().trimmed().toInt();
        return pid > 0 && ::kill(pid, 0) != 0;
    }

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
    const QString tool = script("print", "head -c \"$1\" /dev/zero | tr '\\0' a\n" + publishPid() + "\nexec sleep 30");
    // The tool keeps running after its output when oversized: it must be killed.
    const QString exact = script("exact", "head -c 20000 /dev/zero | tr '\\0' a");
    EXPECT_EQ(readCommand(exact, {}, 5, 20000).size(), 20000);

    EXPECT_EQ(failureOf([&] { readCommand(tool, {"20001"}, 5, 20000); }), DiscoveryError::Kind::oversized);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, ToolThatClosesOutputButKeepsRunningTimesOutAndIsKilled)
{
    const QString tool = script("hang", publishPid() + "\nexec sleep 30 >&-");
    EXPECT_EQ(failureOf([&] { readCommand(tool, {}, 0.3, 1024); }), DiscoveryError::Kind::timedOut);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, FailuresAndTimeouts)
{
    const QString failing = script("fail", "echo result\nexit 1");
    EXPECT_EQ(failureOf([&] { readCommand(failing, {}, 5, 1024); }), DiscoveryError::Kind::failed);

    const QString killed = script("selfkill", "kill -9 $$");
    EXPECT_EQ(failureOf([&] { readCommand(killed, {}, 5, 1024); }), DiscoveryError::Kind::failed);

    const QString quick = script("quick", "echo hi");
    EXPECT_EQ(failureOf([&] { readCommand(quick, {}, 0, 1024); }), DiscoveryError::Kind::timedOut);
}

TEST_F(CommandReaderTest, MissingOrRelativeToolIsALaunchError)
{
    EXPECT_THROW(readCommand(dir.filePath("nope"), {}, 5, 1024), CommandRunner::LaunchError);
    EXPECT_THROW(readCommand("sh", {"-c", "echo hi"}, 5, 1024), CommandRunner::LaunchError);
    EXPECT_THROW(readCommand("./print", {}, 5, 1024), CommandRunner::LaunchError);
}

TEST_F(CommandReaderTest, ArgumentsReachTheToolLiterallyNeverThroughAShell)
{
    const QString marker = dir.filePath("marker");
    const QString arg = "$(touch " + marker + "); `touch " + marker + "` | > " + marker;
    const QByteArray out = readCommand("/bin/echo", {arg, "two words"}, 5, 4096);
    EXPECT_EQ(out, (arg + " two words\n").toUtf8());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(CommandReaderTest, StandardErrorIsNeitherCollectedNorCounted)
{
    const QString tool = script("noisy", "head -c 100000 /dev/zero >&2\necho out");
    EXPECT_EQ(readCommand(tool, {}, 5, 10), QByteArray("out\n"));
}

TEST_F(CommandReaderTest, GivenEnvironmentIsTheWholeEnvironment)
{
    const QByteArray out = readCommand("/usr/bin/env", {}, 5, 4096, QMap<QString, QString>{{"ONLY", "this"}});
    EXPECT_EQ(out, QByteArray("ONLY=this\n"));
    const QByteArray inherited = readCommand("/usr/bin/env", {}, 5, 1 << 20);
    EXPECT_TRUE(inherited.contains("HOME="));
}

TEST_F(CommandReaderTest, CancellationKillsTheToolAndThrowsCancellation)
{
    const QString tool = script("slow", publishPid() + "\nexec sleep 30");
    std::stop_source source;
    std::thread canceller([&] {
        qvtest::waitUntil([&] { return QFile::exists(pidFile()); }, 60000);
        source.request_stop();
    });
    EXPECT_THROW(readCommand(tool, {}, 20, 1024, std::nullopt, source.get_token()), CancellationError);
    canceller.join();
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}

TEST_F(CommandReaderTest, RunReportsTheExitKeepsBoundedErrorsAndAddsToTheInheritedEnvironment)
{
    CommandRunner::Options options;
    options.environmentOverrides = {{"QV_RUNNER_TEST", "added"}};
    options.errorLimit = 5;
    const QString tool = script("mixed", "printf '%s|%s' \"$QV_RUNNER_TEST\" \"${HOME:+home}\"\n"
                                         "printf 'first line\\nsecond' >&2\nexit 3");
    QByteArray out;
    const auto exit = CommandRunner::run(tool, {}, options, [&](QByteArrayView chunk) {
        out.append(chunk);
        return true;
    });
    EXPECT_EQ(out, QByteArray("added|home"));
    EXPECT_EQ(exit.code, 3);
    EXPECT_FALSE(exit.signalled);
    EXPECT_FALSE(exit.stoppedEarly);
    EXPECT_EQ(exit.errors, QByteArray("first"));
}

TEST_F(CommandReaderTest, RunStopsWhenTheOutputSinkSaysSoAndKillsTheTool)
{
    const QString tool = script("endless", publishPid() + "\nexec yes");
    qint64 seen = 0;
    const auto exit = CommandRunner::run(tool, {}, {}, [&](QByteArrayView chunk) {
        seen += chunk.size();
        return seen < 100000;
    });
    EXPECT_TRUE(exit.stoppedEarly);
    EXPECT_GE(seen, 100000);
    EXPECT_TRUE(qvtest::waitUntil([&] { return processGone(); }, 5000));
}
