/*
 * Tests when a project's cache may be cleaned up: it must be a known cache folder beside its
 * manifest, reached without links, ignored by Git, and free of tracked files and nested repository
 * data. The table of refusals builds a small real checkout and compares texts; other tests put a
 * script in git's place to record its arguments or to give answers that are hard to get from real
 * git. The last two go a level up, to recognising a staged item as a cache and to the queue and
 * the move, which both check because the checkout can change between them.
 */
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/cleanup/CleanupExecutor.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupFailure.hpp"

#include "CleanupTestSupport.hpp"
#include "support/ProjectCacheHome.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace qv;

namespace {

// The -c options give Git an identity without touching its configuration files, and they have to
// come before the subcommand in args. A failed assertion here leaves this function only, so the
// calling test goes on and is marked as failed.
void runGit(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("/usr/bin/git", QStringList{"-c", "user.name=Test", "-c", "user.email=test@example.invalid"} + args);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Gives "" when the check passes, else the refusal's text.
QString outcome(const QString& cache, const QString& root, const QString& git = {})
{
    // The prefixes keep the three sources of refusal apart: the check's own reason has none,
    // "policy: " marks one from the policy and "reader: " one from running the tool. An exception
    // of another type is not turned into text and fails the test.
    try {
        ProjectCacheCheck::validate(cache, root, {}, git);
        return "";
    } catch (const ProjectCacheCheck& e) {
        return e.reason();
    } catch (const CleanupPolicyError& e) {
        return "policy: " + e.errorDescription();
    } catch (const CommandRunner::DiscoveryError& e) {
        return QString("reader: ") + e.what();
    }
}

class ProjectCacheCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/repo";
        QDir().mkpath(root);
        runGit(root, {"init", "-q"});
        // Build/, build/ and node_modules2/ are ignored too, so when the check refuses one of them
        // the reason is its name and not Git's answer.
        w(".gitignore", "node_modules/\n.build/\nBuild/\nbuild/\nnode_modules2/\n");
    }
    void w(const QString& relative, const QByteArray& bytes = "x") const
    {
        ASSERT_TRUE(qvtest::writeFile(root + "/" + relative, bytes));
    }
    QTemporaryDir dir{QDir::homePath() + "/cache-check-XXXXXX"};
    QString root;
};

} // namespace

TEST_F(ProjectCacheCheckTest, RefusalsAndPasses)
{
    const QString V = ProjectCacheCheck::kNotVerified;
    struct Case {
        const char* name;
        std::function<void()> setup;
        QString cache;    // relative to the root
        QString expected; // "" passes
        // Serves as a marker: the loop looks only for "ROOT-SUFFIX", and with other values the
        // repository root is used.
        QString root = {};
    };
    // The cases share one repository, so each works in folders of its own; what one leaves behind
    // stays there for those that follow.
    const Case cases[] = {
        {"ignored node_modules", [&] { w("web/package.json"); w("web/node_modules/left-pad/index.js"); },
         "web/node_modules", ""},
        {"ignored .build", [&] { w("swift/Package.swift"); w("swift/.build/debug/app.o"); }, "swift/.build", ""},
        {"Build is no cache kind", [&] { w("b1/Package.swift"); w("b1/Build/x"); }, "b1/Build", V},
        {"build is no cache kind", [&] { w("b2/Package.swift"); w("b2/build/x"); }, "b2/build", V},
        {"node_modules2", [&] { w("b3/package.json"); w("b3/node_modules2/x"); }, "b3/node_modules2", V},
        {"manifest missing", [&] { w("m1/.build/x"); }, "m1/.build",
         "policy: The item cannot be verified. It may be missing or inaccessible."},
        {"manifest is a folder", [&] { w("m2/Package.swift/inner"); w("m2/.build/x"); }, "m2/.build", V},
        {"manifest is a link",
         [&] {
             w("m3/real.swift");
             ::symlink("real.swift", enc(root + "/m3/Package.swift").constData());
             w("m3/.build/x");
         },
         "m3/.build", V},
        {"cache is a link",
         [&] {
             w("l1/package.json");
             w("elsewhere/stuff/x");
             ::symlink(enc(root + "/elsewhere/stuff").constData(), enc(root + "/l1/node_modules").constData());
         },
         "l1/node_modules", V},
        {"link between root and cache",
         [&] {
             // Here real/node_modules would pass on its own; only the way to it through the link
             // "via" is refused.
             w("real/package.json");
             w("real/node_modules/x");
             ::symlink("real", enc(root + "/via").constData());
         },
         "via/node_modules", V},
        {"root prefix must end at a slash", [&] { w("p/package.json"); w("p/node_modules/x"); }, "p/node_modules", V,
         "ROOT-SUFFIX"},
        {"nested checkout",
         [&] {
             // Its own .gitignore covers the folder, so Git would call it ignored; the refusal is
             // for a repository whose top is not the root passed in.
             w("nested/.gitignore", "node_modules/\n");
             w("nested/package.json");
             w("nested/node_modules/x");
             runGit(root + "/nested", {"init", "-q"});
         },
         "nested/node_modules", V},
        {"not ignored",
         [&] {
             // The deeper .gitignore takes back the rule of the one at the top, so Git does not
             // ignore the folder here.
             w("n/package.json");
             w("n/.gitignore", "!node_modules/\n");
             w("n/node_modules/x");
         },
         "n/node_modules", ProjectCacheCheck::kNotIgnored},
        // git does not call a folder with tracked content ignored.
        {"one tracked file",
         [&] {
             w("t/package.json");
             w("t/node_modules/patched.js");
             runGit(root, {"add", "-f", "t/node_modules/patched.js"});
         },
         "t/node_modules", ProjectCacheCheck::kNotIgnored},
        {"nested .git folder", [&] { w("g1/package.json"); w("g1/node_modules/dep/.git/config"); },
         "g1/node_modules", "Repository data at " + root + "/g1/node_modules/dep/.git may contain local commits or edits."},
        {"nested .GIT file", [&] { w("g2/package.json"); w("g2/node_modules/a/b/.GIT", "gitdir: /x"); },
         "g2/node_modules", "Repository data at " + root + "/g2/node_modules/a/b/.GIT may contain local commits or edits."},
        {"bare repository inside",
         [&] {
             // A bare repository has no .git entry, so it is known by HEAD and objects side by
             // side. The next case has HEAD alone and passes.
             w("g3/package.json");
             w("g3/node_modules/mirror/HEAD", "ref: refs/heads/main");
             w("g3/node_modules/mirror/objects/pack/x");
         },
         "g3/node_modules", "Repository data at " + root + "/g3/node_modules/mirror/HEAD may contain local commits or edits."},
        {"HEAD alone is fine", [&] { w("g4/package.json"); w("g4/node_modules/pkg/HEAD", "text"); }, "g4/node_modules",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        QString caseRoot = root;
        QString cache = root + "/" + c.cache;
        if (c.root == "ROOT-SUFFIX") {
            // Root "…/repo/p" must not claim "…/repo/pp/node_modules".
            w("pp/package.json");
            w("pp/node_modules/x");
            caseRoot = root + "/p";
            cache = root + "/pp/node_modules";
        }
        EXPECT_EQ(outcome(cache, caseRoot), c.expected);
    }
}

// Git looks for a repository in the parent folders as well, so the home folder must not itself lie
// in a checkout when this runs. The failure keeps its own text and is not changed into one of the
// check's reasons.
TEST_F(ProjectCacheCheckTest, OutsideACheckoutTheReaderFailurePassesThrough)
{
    const QString outside = dir.path() + "/plain";
    ASSERT_TRUE(qvtest::writeFile(outside + "/package.json", "{}"));
    ASSERT_TRUE(qvtest::writeFile(outside + "/node_modules/x", "x"));
    EXPECT_EQ(outcome(outside + "/node_modules", outside), "reader: the tool failed");
}

TEST_F(ProjectCacheCheckTest, GitRunsHardened)
{
    // A fake git that records how it was started and answers like git.
    const QString log = dir.path() + "/git-log";
    // Each run appends its arguments one per line, then ENV, its environment and END, which is
    // what the test splits on below. rev-parse is answered with the root; the other calls print
    // nothing and exit 0, which reads as ignored for check-ignore and as nothing tracked for
    // ls-files.
    const QString fake = qvtest::writeScript(dir.path() + "/fake-git",
                                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log
                                                 + "'; done\nprintf 'ENV\\n' >> '" + log + "'\nenv >> '" + log
                                                 + "'\nprintf 'END\\n' >> '" + log
                                                 + "'\ncase \"$*\" in *rev-parse*) printf '%s\\n' '" + root
                                                 + "';; esac\nexit 0\n");
    w("web/package.json");
    w("web/node_modules/x");
    EXPECT_EQ(outcome(root + "/web/node_modules", root, fake), "");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList runs = QString::fromUtf8(f.readAll()).split("END\n", Qt::SkipEmptyParts);
    ASSERT_EQ(runs.size(), 3);
    for (const QString& run : runs) {
        const QStringList parts = run.split("ENV\n");
        const QStringList args = parts[0].split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(args.size(), 8);
        // These options come before the subcommand: they keep Git from taking optional locks, and
        // from running a file system monitor or hooks set in the repository's configuration. -C
        // starts it in the folder that holds the cache.
        EXPECT_EQ(args.mid(0, 7), (QStringList{"--no-optional-locks", "-c", "core.fsmonitor=false", "-c",
                                               "core.hooksPath=/dev/null", "-C", root + "/web"}));
        QStringList env = parts[1].split('\n', Qt::SkipEmptyParts);
        // The shell that runs the fake sets these three itself. What is left must be exactly the
        // two variables passed in, so nothing else of the test's own environment reaches Git.
        env.removeIf([](const QString& line) { return line.startsWith("PWD=") || line.startsWith("SHLVL=")
                                                      || line.startsWith("_="); });
        env.sort();
        EXPECT_EQ(env, (QStringList{"GIT_TERMINAL_PROMPT=0", "PATH=/usr/bin:/bin"}));
    }
    EXPECT_TRUE(runs[1].contains("check-ignore\n-q\n--\nnode_modules\n"));
    EXPECT_TRUE(runs[2].contains("ls-files\n--cached\n-z\n--\nnode_modules\n"));
}

// With real git a tracked file already makes check-ignore say no, so this uses a fake:
// check-ignore matches no branch and exits 0, which means ignored, and the answer to ls-files
// alone decides.
TEST_F(ProjectCacheCheckTest, TrackedListingRefuses)
{
    w("web/package.json");
    w("web/node_modules/x");
    const QString top = QDir(root).canonicalPath();
    struct Case {
        const char* name;
        QString lsFiles; // shell code answering ls-files
        QString expected;
    };
    // A listing that fails or grows too long counts as tracked, because it cannot show that
    // nothing is. The NUL after the path is how ls-files -z ends an entry.
    const Case cases[] = {
        {"empty listing", "exit 0", ""},
        {"a tracked path", "printf 'node_modules/x\\0'; exit 0", ProjectCacheCheck::kTracked},
        {"index unreadable", "exit 128", ProjectCacheCheck::kTracked},
        {"listing over the limit", "head -c 9000 /dev/zero; exit 0", ProjectCacheCheck::kTracked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fake = qvtest::writeScript(dir.path() + "/fake-ls-files",
                                                 "case \"$*\" in\n*rev-parse*) printf '%s\\n' '" + top
                                                     + "';;\n*ls-files*) " + c.lsFiles + ";;\nesac\nexit 0\n");
        EXPECT_EQ(outcome(root + "/web/node_modules", root, fake), c.expected);
    }
}

TEST_F(ProjectCacheCheckTest, GitPathNeedsAnAbsoluteLine)
{
    struct Case {
        const char* output;
        bool accepted;
    };
    // The shell's printf turns \n into a line break. "/a/b" without one is refused, since output
    // that stops before its line end may be incomplete; a lone line break gives an empty path,
    // which is not absolute.
    const Case cases[] = {{"/a/b\\n", true}, {"/a/b", false}, {"relative\\n", false}, {"\\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const QString fake = qvtest::writeScript(dir.path() + "/fake-rev-parse", QString("printf '") + c.output + "'\n");
        try {
            EXPECT_EQ(ProjectCacheCheck::gitPath(root, "--show-toplevel", {}, fake), "/a/b");
            EXPECT_TRUE(c.accepted);
        } catch (const ProjectCacheCheck& e) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(e.reason(), ProjectCacheCheck::kGitUnverified);
        }
    }
    // With no fake given, the real git runs; it reports the top folder with links resolved, hence
    // canonicalPath.
    EXPECT_EQ(ProjectCacheCheck::gitPath(root, "--show-toplevel"), QDir(root).canonicalPath());
}

// Which staged items are a project's cache, decided once for every road:
// an item that carries its root, or one staged as a finding (kind quickWin)
// that is a ".build" or "node_modules" folder inside a checkout. A folder
// picked by hand stays the user's choice.
TEST(ProjectCacheStaging, AStagedItemIsAProjectCacheByItsRootOrItsPath)
{
    const qvtest::ProjectCacheHome h = qvtest::makeProjectCacheHome();
    ASSERT_FALSE(h.home.isEmpty());
    ASSERT_TRUE(qvtest::writeFile(h.webapp + "/node_modules2/x", "x"));
    ASSERT_TRUE(qvtest::writeFile(h.home + "/Downloads/demo/package.json", "{}"));
    ASSERT_TRUE(qvtest::writeFile(h.home + "/Downloads/demo/node_modules/x", "x"));
    // A checkout whose name is not UTF-8: made under a plain name, then
    // renamed (a repository moves with its folder).
    const QString plain = h.home + "/Projects/plain";
    // E9 begins a sequence that never comes, so decode turns it into U+DCE9; Git and the check
    // must still reach the folder by that byte.
    const QString cafe = h.home + "/Projects/" + FileNameCodec::decode(QByteArray("caf\xe9"));
    ASSERT_TRUE(qvtest::writeFile(plain + "/package.json", "{}") && qvtest::writeFile(plain + "/.gitignore", "node_modules/\n"));
    ASSERT_TRUE(qvtest::git(plain, {"init", "-q", "-b", "main"}) && qvtest::git(plain, {"add", "."}) &&
                qvtest::git(plain, {"commit", "-q", "-m", "first"}));
    ASSERT_TRUE(qvtest::writeFile(plain + "/node_modules/x/index.js", "x"));
    ASSERT_EQ(::rename(FileNameCodec::encode(plain).constData(), FileNameCodec::encode(cafe).constData()), 0);
    // Back under its plain name at the end, so the home's removal, which
    // goes by Qt's names, takes it too.
    struct RenameBack {
        // Declared after h, so it runs before h is destroyed, also when an assertion ends the test
        // early.
        QByteArray from, to;
        ~RenameBack() { ::rename(from.constData(), to.constData()); }
    } const renameBack{FileNameCodec::encode(cafe), FileNameCodec::encode(plain)};
    const QString reason = ProjectCacheCheck::kNotIgnored;
    struct Case {
        const char* name;
        QString path;
        CleanupItem::Kind kind;
        std::optional<QString> root;         // as staged
        std::optional<QString> expectedRoot; // as recognised
        QString refusal;                     // what check() says; "" passes
    };
    // h.refused gives both outcomes: refused as a quickWin, passed as a folder with no root,
    // because an item not recognised as a project's cache is not checked against Git.
    const Case cases[] = {
        {"a finding Git does not ignore", h.refused, CleanupItem::Kind::quickWin, {}, h.webapp, reason},
        {"a finding Git ignores", h.ignored, CleanupItem::Kind::quickWin, {}, h.site, ""},
        {"staged with its root", h.refused, CleanupItem::Kind::quickWin, h.webapp, h.webapp, reason},
        {"picked by hand", h.refused, CleanupItem::Kind::folder, {}, {}, ""},
        {"another name", h.webapp + "/node_modules2", CleanupItem::Kind::quickWin, {}, {}, ""},
        {"outside every checkout", h.home + "/Downloads/demo/node_modules", CleanupItem::Kind::quickWin, {}, {}, ""},
        {"in a checkout whose name is bytes", cafe + "/node_modules", CleanupItem::Kind::quickWin, {}, cafe, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CleanupItem item =
            CleanupItem::make(c.path, c.path.section('/', -1), 4096, c.kind, "Staged in a test", c.root);
        EXPECT_EQ(ProjectCacheCheck::projectRoot(item), c.expectedRoot);
        QString refusal;
        try {
            ProjectCacheCheck::check(item);
        } catch (...) {
            refusal = ProjectCacheCheck::refusalText(std::current_exception());
        }
        EXPECT_EQ(refusal, c.refusal);
    }
}

// The queue refuses such a cache at staging, and the move refuses one that
// reached it without its root (an older road, a restored queue): the item
// stays where it is and its receipt says why.
TEST(ProjectCacheStaging, TheQueueAndTheMoveRefuseACacheStagedWithoutItsRoot)
{
    const qvtest::ProjectCacheHome h = qvtest::makeProjectCacheHome();
    ASSERT_FALSE(h.home.isEmpty());
    const QString reason = ProjectCacheCheck::kNotIgnored;
    // Carries no root, so recognition has to go by the kind and the path.
    const auto finding = [](const QString& path) {
        return CleanupItem::make(path, "node_modules", 9000, CleanupItem::Kind::quickWin, "node_modules");
    };

    CleanupQueue::Dependencies deps;
    deps.synchronous = true;
    // The stubs report no volumes, so the run does not look at the machine's disks. synchronous
    // lets lastError be read straight after stageAll.
    deps.capacitySampler = [](const QStringList&) { return std::vector<VolumeSample>{}; };
    deps.volumeUUIDs = [](const QStringList&) { return QMap<QString, QString>{}; };
    const QString journal = h.home + "/journal/CleanupHistory";
    CleanupQueue queue(journal, deps);
    EXPECT_FALSE(queue.stage(finding(h.refused)));
    EXPECT_EQ(queue.lastError(), "node_modules: " + reason);
    EXPECT_TRUE(queue.stage(finding(h.ignored)));
    queue.stageAll([&] { return std::vector<CleanupItem>{finding(h.refused)}; });
    EXPECT_EQ(queue.lastError(), "node_modules: " + reason);
    ASSERT_EQ(queue.items().size(), 1u);

    // Staged while Git ignored it; by the move it no longer does.
    ASSERT_TRUE(QFile::remove(h.site + "/.gitignore"));
    const CleanupItem staged = queue.items().front();
    EXPECT_FALSE(staged.projectRoot);
    // The move has to check again: this item was accepted under an ignore rule that is now gone.
    // The executor is called directly with a journal of its own, so its receipt is not mixed with
    // the queue's.
    CleanupExecutor executor(h.home + "/journal/moves");
    try {
        executor.move(staged, QUuid::createUuid());
        ADD_FAILURE() << "moved a cache Git does not ignore";
    } catch (const std::exception& e) {
        EXPECT_EQ(CleanupFailure::message(e), reason);
    }
    // The receipt is filed under the item's id, not the UUID passed to move, and is written
    // although the move was refused.
    QFile receipt(h.home + "/journal/moves/" + CleanupReceipt::fileName(staged.id));
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
    const auto written = CleanupReceipt::fromJson(receipt.readAll());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->status, CleanupReceipt::kFailed);
    EXPECT_EQ(written->message, reason);
    EXPECT_TRUE(exists(h.ignored + "/left-pad/index.js"));
}
