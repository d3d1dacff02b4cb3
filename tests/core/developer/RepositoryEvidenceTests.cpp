// What the repository evidence reports beside dependency folders.

#include "core/developer/RepositoryEvidence.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(RepositoryEvidence, ReportsOnlyWhatLiesBesideEachFolderInAFixedOrder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // A monorepo: Git and a lockfile at the top, packages below.
    QDir().mkpath(root + "/mono/.git");
    // The top folder's lockfile and .git are decoys: neither may be credited to the packages below
    // it.
    qvtest::writeFile(root + "/mono/yarn.lock", "");
    qvtest::writeFile(root + "/mono/app/package.json", "{}");
    qvtest::writeFile(root + "/mono/app/yarn.lock", "");
    qvtest::writeFile(root + "/mono/app/bun.lockb", "");
    QDir().mkpath(root + "/mono/app/.git");
    // The lockfiles are created in the opposite order to the one expected, so the report cannot be
    // following creation order. This package has no manifest and no .git of its own, and the
    // parent's does not count.
    qvtest::writeFile(root + "/mono/lib/pnpm-lock.yaml", "");
    qvtest::writeFile(root + "/mono/lib/package-lock.json", "");

    EXPECT_EQ(RepositoryEvidence::observation(root + "/mono/app/node_modules"),
              root + "/mono/app\nManifest: present; lockfile: yarn.lock, bun.lockb; Git metadata: present");
    EXPECT_EQ(RepositoryEvidence::observation(root + "/mono/lib/node_modules"),
              root + "/mono/lib\nManifest: missing or unreadable; lockfile: package-lock.json, pnpm-lock.yaml; Git "
                     "metadata: not found");
    // A folder that does not exist still gets a full report instead of an error or an empty text.
    EXPECT_EQ(RepositoryEvidence::observation(root + "/gone/node_modules"),
              root + "/gone\nManifest: missing or unreadable; lockfile: not found; Git metadata: not found");
}

TEST(RepositoryEvidence, ExaminesAtMostEightFolders)
{
    QStringList folders;
    for (int i = 0; i < 9; ++i) {
        folders << QStringLiteral("/nowhere/p%1/node_modules").arg(i);
    }
    const QStringList nine = RepositoryEvidence::observe(folders);
    // Nine entries come back for nine folders, but the last is a notice: eight observations plus
    // one line saying the rest were left out.
    ASSERT_EQ(nine.size(), 9);
    EXPECT_TRUE(nine[7].startsWith("/nowhere/p7\n"));
    EXPECT_EQ(nine[8], "Showing evidence for the first 8 folders only.");
    // Exactly eight folders fit the limit, so no notice is added.
    EXPECT_EQ(RepositoryEvidence::observe(folders.mid(0, 8)).size(), 8);
    EXPECT_TRUE(RepositoryEvidence::observe({}).isEmpty());
}
