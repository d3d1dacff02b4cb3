// Grouping checkouts by repository and examining a cache folder, with real
// git over a fixture repository.

#include "core/developer/ProjectRepositories.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"

#include "support/FixtureTools.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// /p/app (main checkout, node_modules ignored), two linked worktrees of it,
// and /p/other with a node_modules git does not ignore.
struct Repositories {
    // Inside the home folder: the cleanup policy protects everything else.
    QTemporaryDir dir{QDir::homePath() + "/repos-XXXXXX"};
    QString root;
    Repositories()
    {
        // Git reports resolved paths. Without the canonical form a symbolic link in the home path
        // would make the group keys differ from the expected ones.
        root = QDir(dir.path()).canonicalPath();
        const QString app = root + "/p/app";
        QDir().mkpath(app);
        qvtest::writeFile(app + "/package.json", "{}");
        // The trailing slash limits the pattern to directories. Being committed below, the file is
        // also present in both worktrees.
        qvtest::writeFile(app + "/.gitignore", "node_modules/\n");
        EXPECT_TRUE(qvtest::git(app, {"init", "-q", "-b", "main"}));
        EXPECT_TRUE(qvtest::git(app, {"add", "."}));
        // The commit has to come before the worktrees, because each new branch needs a commit to
        // start from.
        EXPECT_TRUE(qvtest::git(app, {"commit", "-q", "-m", "first"}));
        EXPECT_TRUE(qvtest::git(app, {"worktree", "add", "-q", root + "/p/app-feature", "-b", "feature"}));
        EXPECT_TRUE(qvtest::git(app, {"worktree", "add", "-q", root + "/p/app-fix", "-b", "fix"}));
        qvtest::writeFile(app + "/node_modules/left-pad/index.js", "x");

        // This repository has no .gitignore, so its node_modules is an ordinary untracked folder
        // to git, which is the case the examination must refuse.
        const QString other = root + "/p/other";
        QDir().mkpath(other);
        qvtest::writeFile(other + "/package.json", "{}");
        EXPECT_TRUE(qvtest::git(other, {"init", "-q"}));
        qvtest::writeFile(other + "/node_modules/x/index.js", "x");
    }
    // Fills in a description without touching the disk, so a test can also describe a checkout
    // that does not exist, such as p/gone.
    ProjectCheckout checkout(const QString& relative, bool linked) const
    {
        ProjectCheckout c;
        c.root = root + "/" + relative;
        c.linkedMarker = linked;
        c.allocated = 4096;
        return c;
    }
};

} // namespace

TEST(ProjectRepositories, AMainCheckoutAndItsWorktreesShareOneRepository)
{
    Repositories repos;
    std::vector<ProjectCheckout> checkouts{repos.checkout("p/app", false), repos.checkout("p/app-feature", true),
                                           repos.checkout("p/app-fix", true), repos.checkout("p/gone", true)};
    // Four checkouts give two groups: the main checkout and its two worktrees together, and the
    // nonexistent one alone.
    const auto groups = ProjectRepositories::group(checkouts, ProjectRepositories::defaultGitPath());
    ASSERT_EQ(groups.size(), 2u);
    // The key is the main checkout's .git directory, which linked worktrees share, and not the
    // .git file inside each worktree.
    const QString key = repos.root + "/p/app/.git";
    ASSERT_TRUE(groups.count(key));
    const auto& app = groups.at(key);
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ(app[0].root, repos.root + "/p/app");
    EXPECT_EQ(app[1].root, repos.root + "/p/app-feature");
    EXPECT_EQ(app[2].root, repos.root + "/p/app-fix");
    // When git cannot name a repository, the checkout gets a key made from its own path, so it is
    // still listed and is not merged with another.
    EXPECT_TRUE(groups.count("Unverified checkout · " + repos.root + "/p/gone"));
}

TEST(ProjectRepositories, ExaminationAcceptsOnlyAFolderGitIgnores)
{
    Repositories repos;
    ProjectRepositories::Examination setup;
    // The examination is told where the running app and its data live. Both places lie outside the
    // folders examined here, so neither can be the cause of a refusal.
    setup.currentApp = "/nonexistent/app";
    setup.dataDirectory = repos.root + "/data";
    const QString app = repos.root + "/p/app";
    const CleanupItem item =
        ProjectRepositories::examine({app + "/node_modules", 4096}, app, setup);
    EXPECT_EQ(item.projectRoot, app);
    EXPECT_EQ(item.reason, "Reviewed project cache in " + app);
    EXPECT_TRUE(item.identity.has_value());

    const QString other = repos.root + "/p/other";
    // The refusal text is derived from the exception in flight, so it has to be read inside the
    // handler.
    try {
        ProjectRepositories::examine({other + "/node_modules", 4096}, other, setup);
        FAIL() << "a folder git does not ignore must be refused";
    } catch (...) {
        EXPECT_EQ(ProjectCacheCheck::refusalText(std::current_exception()),
                  "Git could not confirm that this directory is ignored.");
    }
    try {
        // A folder that does not exist is refused as well. The wording is left open and must
        // merely not be empty, so the user gets some reason.
        ProjectRepositories::examine({app + "/gone/node_modules", 1}, app, setup);
        FAIL();
    } catch (...) {
        EXPECT_FALSE(ProjectCacheCheck::refusalText(std::current_exception()).isEmpty());
    }
    EXPECT_EQ(ProjectCacheCheck::enclosingCheckout(app + "/node_modules"), app);
    // The packages/web folder does not exist in the fixture, yet its checkout is found, so the
    // answer comes from the nearest enclosing checkout and does not need the folder itself.
    EXPECT_EQ(ProjectCacheCheck::enclosingCheckout(app + "/packages/web/node_modules"), app);
}

TEST(ProjectRepositories, RowTexts)
{
    EXPECT_EQ(ProjectRepositories::relativePath("/p/app/packages/web/node_modules", "/p/app"),
              "packages/web/node_modules");
    EXPECT_EQ(ProjectRepositories::manifestName("/p/app/node_modules"), "package.json");
    // The manifest follows from the folder's name: node_modules points to package.json and .build
    // to Package.swift.
    EXPECT_EQ(ProjectRepositories::manifestName("/p/app/.build"), "Package.swift");
    ProjectCheckout c;
    c.allocated = 10;
    c.caches = {{"/a", 4}, {"/b", 1}};
    // What remains after the caches is 10 − 4 − 1 = 5.
    EXPECT_EQ(ProjectRepositories::otherContents(c), 5);
    c.caches.push_back({"/c", 6});
    // With the third cache the sum is 4 + 1 + 6 = 11, more than the 10 allocated. The result is
    // then no value instead of a negative size.
    EXPECT_FALSE(ProjectRepositories::otherContents(c));
    ScanResult scan;
    // Without an index the scan holds just its loaded items, so coverage counts as limited until
    // an index path is set.
    EXPECT_TRUE(ProjectRepositories::coverageIsLimited(scan));
    scan.indexPath = "/i";
    EXPECT_FALSE(ProjectRepositories::coverageIsLimited(scan));
}
