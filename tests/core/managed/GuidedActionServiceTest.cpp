/*
 * Runs small shell scripts through the action service to check how a tool is chosen, started,
 * limited and reported. A spec lists candidate paths, the service runs the first one it can
 * execute, and the output comes back with a receipt or a failure is thrown. A preview uses the
 * dry-run arguments and reports a failing exit status as a result, where a real run throws.
 * Time-out and cancellation tests have the script publish its pid, so that they can check the
 * process has really ended. One test puts a capturing runner in place of the process.
 */
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/managed/GuidedActionService.hpp"
#include "support/TestSupport.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;

namespace {

class GuidedActionServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString tool(const QString& name, const QString& body) { return qvtest::writeScript(dir.filePath(name), body); }

    // The binary name is "tool" whatever the script's file is called, and it is this name that
    // appears in receipts and error texts. Dry-run arguments are set by default, so a test for "no
    // preview" has to reset them.
    GuidedActionSpec spec(const QStringList& paths, const QStringList& args = {}, double timeout = 10)
    {
        GuidedActionSpec s;
        s.id = "test.action";
        s.title = "Test Action";
        s.owner = "Tester";
        s.binaryName = "tool";
        s.trustedPaths = paths;
        s.executeArguments = args;
        s.dryRunArguments = QStringList{"--dry-run"};
        s.timeoutSeconds = timeout;
        return s;
    }

    // Catches only the service's own error type. Anything else goes on to the test framework and
    // fails the test there, and a call that throws nothing is recorded as a failure too.
    QString errorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const GuidedActionError& e) {
            return e.description();
        }
        ADD_FAILURE() << "expected a GuidedActionError";
        return {};
    }

    // Shell text that writes the tool's pid whole (write, then rename): a
    // reader never finds the file empty, even when the tool is ended between
    // creating it and writing to it.
    static QString publishPid(const QString& pidFile)
    {
        return "echo $$ > " + pidFile + ".tmp && mv " + pidFile + ".tmp " + pidFile;
    }

    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that has
    // not been waited for still exists, so true also means it was reaped. Without a readable pid
    // file the answer is false, so a tool that never started does not pass for one that was ended.
    static bool gone(const QString& pidFile)
    {
        QFile f(pidFile);
        if (!f.open(QIODevice::ReadOnly)) {
            return false;
        }
        const pid_t pid = f.readAll().trimmed().toInt();
        return pid > 0 && ::kill(pid, 0) != 0; // never kill(0, ...): that is our own group
    }
};

} // namespace

TEST_F(GuidedActionServiceTest, TheFirstExecutableTrustedPathRuns)
{
    const QString missing = dir.filePath("missing/tool");
    const QString plain = dir.filePath("plain/tool");
    qvtest::writeFile(plain, "#!/bin/sh\necho wrong\n"); // not executable
    const QString good = tool("good", "echo ran \"$0\"");
    // The first path does not exist and the second file lacks the executable bit, so both are
    // passed over. $0 in the output confirms which script really ran.
    const auto [output, receipt] = GuidedActionService::execute(spec({missing, plain, good}, {"a"}));
    EXPECT_EQ(output.executablePath, good);
    EXPECT_EQ(output.stdoutText, "ran " + good + "\n");
    // The receipt shows the binary name and not the resolved path, which here ends in "good".
    EXPECT_EQ(receipt.command, "tool a");
    EXPECT_EQ(receipt.actionID, "test.action");
    EXPECT_EQ(receipt.exitCode, 0);
    // The receipt has to survive being written to JSON text and read back without losing a field.
    EXPECT_EQ(GuidedActionReceipt::fromJson(QJsonDocument::fromJson(QJsonDocument(receipt.toJson()).toJson()).object()),
              receipt);

    EXPECT_EQ(errorOf([&] { GuidedActionService::execute(spec({missing, plain})); }),
              "tool was not found in standard trusted system locations.");
    // The catalogue's own spec names its tool in the same text.
    const GuidedActionCatalog catalog({dir.path(), {dir.filePath("none")}});
    GuidedActionSpec brew = catalog.homebrewCleanup();
    brew.trustedPaths = {missing};
    EXPECT_EQ(errorOf([&] { GuidedActionService::preview(brew); }),
              "brew was not found in standard trusted system locations.");
}

TEST_F(GuidedActionServiceTest, ArgumentsAreLiteralAndTheEnvironmentIsCleaned)
{
    ::setenv("DOCKER_HOST", "tcp://inherited:2375", 1);
    ::setenv("DOCKER_CONTEXT", "elsewhere", 1);
    ::setenv("QV_REPLACED", "old", 1);
    // Prints the number of arguments, the first argument and then the whole environment, so one
    // run shows both how arguments are passed and what is inherited.
    const QString env = tool("env", "printf '%s\\n' \"$#\" \"$1\"; env");
    // With a shell in between, this would be expanded or split at the space. It has to arrive as
    // one argument with its characters unchanged, hence the "1" at the start of the output.
    GuidedActionSpec s = spec({env}, {"$(id) x"});
    s.environmentOverrides = {{"QV_REPLACED", "new"}};
    const auto [plain, r1] = GuidedActionService::execute(s);
    EXPECT_TRUE(plain.stdoutText.startsWith("1\n$(id) x\n"));
    EXPECT_FALSE(plain.stdoutText.contains("DOCKER_HOST"));
    EXPECT_FALSE(plain.stdoutText.contains("DOCKER_CONTEXT"));
    EXPECT_TRUE(plain.stdoutText.contains("\nQV_REPLACED=new\n"));
    EXPECT_FALSE(plain.stdoutText.contains("QV_REPLACED=old"));

    const GuidedActionCatalog catalog({"/home/a b", {dir.path()}});
    // The inherited DOCKER_HOST is removed, but the one set by the spec must still reach the tool.
    // Clearing the variables after applying the overrides would break this.
    GuidedActionSpec docker = catalog.dockerBuilderPrune(ContainerRuntime::desktop, "/home/a b");
    docker.trustedPaths = {env};
    const auto pinned = GuidedActionService::preview(docker);
    ASSERT_TRUE(pinned.has_value());
    // The leading line break ties the match to the start of a line in the environment listing.
    EXPECT_TRUE(pinned->stdoutText.contains("\nDOCKER_HOST=unix:///home/a b/.docker/desktop/docker.sock\n"));
    ::unsetenv("DOCKER_HOST");
    ::unsetenv("DOCKER_CONTEXT");
    ::unsetenv("QV_REPLACED");
}

TEST_F(GuidedActionServiceTest, OutputIsCappedAcrossBothStreamsWithoutBlockingTheTool)
{
    // Writes as many bytes to stdout as the first argument says, and then as many to stderr as the
    // second says.
    const QString print = tool("print", "head -c \"$1\" /dev/zero | tr '\\0' a; head -c \"$2\" /dev/zero | tr '\\0' b >&2");
    // The cap is 262144 bytes for both streams together. 200000 + 62144 fills it exactly and is
    // not truncated, while one byte more on either stream is.
    const struct {
        QString out;
        QString err;
        qsizetype outSize;
        qsizetype errSize;
        bool truncated;
    } cases[] = {
        {"262144", "0", 262144, 0, false},
        {"262145", "0", 262144, 0, true},
        {"200000", "62144", 200000, 62144, false},
        {"200000", "62145", 200000, 62144, true},
    };
    for (const auto& c : cases) {
        const auto [output, receipt] = GuidedActionService::execute(spec({print}, {c.out, c.err}));
        // The cap is shared: which stream gives up the last bytes depends on
        // the order the pipes are read in, so only the total is exact there.
        EXPECT_EQ(output.stdoutText.size() + output.stderrText.size(), c.outSize + c.errSize)
            << c.out.toStdString() << "+" << c.err.toStdString();
        if (c.errSize == 0) {
            EXPECT_EQ(output.stdoutText.size(), c.outSize) << c.out.toStdString();
            EXPECT_TRUE(output.stderrText.isEmpty());
        }
        EXPECT_EQ(output.truncated, c.truncated) << c.out.toStdString() << "+" << c.err.toStdString();
    }

    // 300000 bytes are 37856 more than the cap holds, all on stderr and ahead of the last word on
    // stdout. The run must still end normally, since a time-out or a failing exit status would
    // throw here.
    const QString loud = tool("loud", "head -c 300000 /dev/zero | tr '\\0' e >&2; echo after");
    const auto [output, receipt] = GuidedActionService::execute(spec({loud}));
    // "after" is read or not, depending on when the cap is reached.
    EXPECT_EQ(output.stderrText.size() + output.stdoutText.size(), 262144);
    EXPECT_TRUE(output.stdoutText.isEmpty() || output.stdoutText == "after\n") << output.stdoutText.toStdString();
    EXPECT_TRUE(output.truncated);
}

TEST_F(GuidedActionServiceTest, ExitStatusTextsOfARealRunAndAPreviewThatFails)
{
    // Silent only when the first argument is "quiet", and exits with the second argument or with 3
    // when there is none. A preview passes just "--dry-run", so it prints "boom" and exits with 3.
    const QString fail = tool("fail", "[ \"$1\" = quiet ] || echo boom; exit ${2:-3}");
    EXPECT_EQ(errorOf([&] { GuidedActionService::execute(spec({fail}, {"loud", "3"})); }),
              "Command exited with status 3: boom\n");
    // With no output to quote, the text ends in a full stop after the status, with no colon.
    EXPECT_EQ(errorOf([&] { GuidedActionService::execute(spec({fail}, {"quiet", "1"})); }),
              "Command exited with status 1.");
    const auto preview = GuidedActionService::preview(spec({fail}));
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->exitCode, 3);
    EXPECT_EQ(preview->arguments, QStringList{"--dry-run"});

    GuidedActionSpec none = spec({dir.filePath("missing")});
    none.dryRunArguments.reset();
    EXPECT_FALSE(GuidedActionService::preview(none).has_value()); // nothing resolved, nothing fails
}

TEST_F(GuidedActionServiceTest, ATimeOutEndsAToolThatIgnoresTheTerminationRequest)
{
    const QString pid = dir.filePath("pid");
    // The script ignores SIGTERM, and the background sleep inherits that, so asking politely is
    // not enough to end it. The pid is published before the wait so that it can be checked
    // afterwards.
    const QString stubborn = tool("stubborn", "trap '' TERM; " + publishPid(pid) + "; echo started; sleep 30 & wait");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { GuidedActionService::execute(spec({stubborn}, {}, 1.0)); }),
              "The command timed out after 1 seconds and was terminated.");
    // The sleep also holds the output pipe open. A service that waited for the pipe to close would
    // need the full 30 seconds, well past this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(gone(pid));

    EXPECT_EQ(GuidedActionError::timedOut(90.0).description(), "The command timed out after 90 seconds and was terminated.");

    // A tool that ends within its time is never reported as timed out.
    const QString quick = tool("quick", "echo done");
    EXPECT_EQ(GuidedActionService::execute(spec({quick}, {}, 1.0)).first.stdoutText, "done\n");
}

TEST_F(GuidedActionServiceTest, CancellingEndsTheTool)
{
    const QString pid = dir.filePath("pid");
    // exec replaces the shell with sleep under the same pid, so the published pid is that of the
    // process to be ended.
    const QString slow = tool("slow", publishPid(pid) + "; exec sleep 30");
    std::stop_source source;
    // Waits for the pid file so that the request reaches a tool already running, not a run that
    // has yet to start. The spec's time limit of 60 seconds is longer than the sleep, which keeps
    // a time-out from ending the tool first.
    std::thread canceller([&] {
        qvtest::waitUntil([&] { return QFile::exists(pid); }, 60000);
        source.request_stop();
    });
    EXPECT_THROW(GuidedActionService::execute(spec({slow}, {}, 60), source.get_token()), CancellationError);
    // An EXPECT check does not leave the test when it fails, so the join is always reached after
    // it. Destroying a thread that was not joined would end the whole test program.
    canceller.join();
    EXPECT_TRUE(gone(pid));
}

TEST_F(GuidedActionServiceTest, PreviewsAreCappedAtThirtySecondsAndRealRunsUseTheSpec)
{
    const QString exists = tool("t", "true");
    double seen = 0;
    // Stands in for starting a process: it records the time limit it was given and returns 2000
    // accented letters. Each takes two bytes in UTF-8, so an excerpt cut at 1024 bytes would hold
    // only 512 of them.
    const GuidedActionService::Runner capture = [&](const QString& exe, const QStringList& args,
                                                    const QMap<QString, QString>&, double timeout, std::stop_token) {
        seen = timeout;
        return GuidedActionCommandOutput{exe, args, 0, QString(2000, QChar(0x00e9)), {}, false, 0};
    };
    // A preview gets the smaller of the spec's limit and 30 seconds: 120 becomes 30, while 20
    // stays 20.
    const struct {
        double specTimeout;
        double preview;
    } cases[] = {{120, 30}, {20, 20}, {30, 30}};
    for (const auto& c : cases) {
        GuidedActionService::preview(spec({exists}, {}, c.specTimeout), {}, {}, capture);
        EXPECT_EQ(seen, c.preview);
        const auto [output, receipt] = GuidedActionService::execute(spec({exists}, {}, c.specTimeout), {}, {}, capture);
        EXPECT_EQ(seen, c.specTimeout);
        EXPECT_EQ(receipt.outputExcerpt.size(), 1024); // characters, not bytes
    }
}

// A stream of nothing but white space is left out. Two streams are joined by a line break without
// trimming, so "line\n" and "problem" end up with an empty line between them, and a single stream
// keeps its own final line break.
TEST(GuidedActionOutputTest, CombinedOutputTakesTheStreamsThatAreNotBlank)
{
    const struct {
        QString out;
        QString err;
        QString combined;
    } cases[] = {
        {" \n", "word", "word"},
        {"line\n", "problem", "line\n\nproblem"},
        {"", "", ""},
        {"only\n", "  ", "only\n"},
    };
    for (const auto& c : cases) {
        GuidedActionCommandOutput output;
        output.stdoutText = c.out;
        output.stderrText = c.err;
        EXPECT_EQ(output.combinedOutput(), c.combined);
    }
}

// Here failures do not come out as exceptions but as fields of the result. A missing preview sets
// none of them, and a cancelled run sets its flag without an error text, so a caller has to tell
// these two apart by the flag.
TEST_F(GuidedActionServiceTest, ARunAsShownCarriesTheOutputOrTheFailureText)
{
    // Succeeds only as a preview. Any other call prints "boom" and exits with 3, so one script
    // serves both the good and the failing case.
    const QString says = tool("says", "[ \"$1\" = --dry-run ] && { echo would remove; exit 0; }; echo boom; exit 3");
    GuidedActionSpec noPreview = spec({says});
    noPreview.dryRunArguments.reset();
    std::stop_source stopped;
    // Requested before the run starts, so the cancelled case does not depend on timing.
    stopped.request_stop();
    const struct {
        const char* name;
        GuidedActionSpec spec;
        bool execute;
        std::stop_token stop;
        std::optional<QString> stdoutText; // nullopt: no output
        std::optional<QString> error;
        bool cancelled;
    } cases[] = {
        {"preview", spec({says}), false, {}, "would remove\n", std::nullopt, false},
        {"failed run", spec({says}), true, {}, std::nullopt, "Command exited with status 3: boom\n", false},
        {"no preview", noPreview, false, {}, std::nullopt, std::nullopt, false},
        {"cancelled", spec({says}), true, stopped.get_token(), std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GuidedActionRun run = GuidedActionService::run(c.spec, c.execute, c.stop);
        EXPECT_EQ(run.output ? std::optional(run.output->stdoutText) : std::nullopt, c.stdoutText);
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(run.cancelled, c.cancelled);
    }
    const GuidedActionRun missing = GuidedActionService::run(spec({dir.filePath("missing")}), true);
    EXPECT_FALSE(missing.output);
    EXPECT_FALSE(missing.error.value_or("").isEmpty()) << "a tool not found says so";
}
