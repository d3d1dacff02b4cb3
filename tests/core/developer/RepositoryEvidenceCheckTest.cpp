// The background check of dependency evidence: a list replaced while it is
// checked never arrives; the newest list's observations do, once.

#include "core/developer/RepositoryEvidence.hpp"
#include "core/developer/RepositoryEvidenceCheck.hpp"

#include "support/TestSupport.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(RepositoryEvidenceCheck, OnlyTheNewestFoldersArrive)
{
    QTemporaryDir dir;
    qvtest::writeFile(dir.path() + "/app/package.json", "{}");
    RepositoryEvidenceCheck check;
    QSignalSpy finished(&check, &RepositoryEvidenceCheck::finished);
    check.setFolders({dir.path() + "/old/node_modules"});
    check.setFolders({dir.path() + "/app/node_modules"});
    EXPECT_TRUE(check.isChecking());
    EXPECT_TRUE(check.observations().isEmpty());
    ASSERT_TRUE(qvtest::waitUntil([&] { return !check.isChecking(); }));
    EXPECT_EQ(check.observations(), QStringList{RepositoryEvidence::observation(dir.path() + "/app/node_modules")});
    EXPECT_TRUE(check.observations()[0].contains("Manifest: present"));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}
