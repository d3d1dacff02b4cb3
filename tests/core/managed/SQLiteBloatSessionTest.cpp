// One database's inspection and compaction in the background: the report,
// the compaction with the report after it, a missing file's error, and no
// compaction while a run is out.

#include "core/managed/SQLiteBloatSession.hpp"

#include "support/BloatedSQLite.hpp"
#include "support/TestSupport.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(SQLiteBloatSession, InspectsCompactsAndInspectsAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.vscdb");
    qvtest::writeBloatedSQLite(path);
    SQLiteBloatSession session(path);
    // The spy is connected before the first run starts, so its count covers every run of the
    // session.
    QSignalSpy finished(&session, &SQLiteBloatSession::workFinished);
    EXPECT_FALSE(session.isWorking());
    // Without a report the request is dropped: no work starts and no signal is counted.
    session.runVacuum();
    EXPECT_FALSE(session.isWorking()) << "no compaction before a report";

    session.loadReport();
    EXPECT_TRUE(session.isWorking());
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 1; }));
    ASSERT_TRUE(session.report());
    const qint64 before = session.report()->fileSizeBytes;
    EXPECT_GT(session.report()->freelistBytes(), 0);

    // The second request arrives while the report is being read and is dropped, not queued. The
    // count of 2 therefore belongs to the report alone, and vacuumResult() stays empty.
    session.loadReport();
    session.runVacuum();
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(session.vacuumResult()) << "no compaction while a run is out";
    EXPECT_TRUE(session.report()) << "the report stays while the next one is read";

    session.runVacuum();
    EXPECT_TRUE(session.isWorking());
    // The compaction and the report read after it end in a single signal, the third. By then
    // report() already describes the smaller file.
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 3; }, 15000));
    EXPECT_FALSE(session.isWorking());
    ASSERT_TRUE(session.vacuumResult());
    // The size the compaction started from must equal the one last reported, as nothing wrote to
    // the file in between.
    EXPECT_EQ(session.vacuumResult()->beforeBytes, before);
    EXPECT_LT(session.report()->fileSizeBytes, before) << "the report after the compaction";
    EXPECT_FALSE(session.errorMessage());
}

TEST(SQLiteBloatSession, AMissingFileGivesTheErrorText)
{
    SQLiteBloatSession session(qvtest::sandboxRoot() + "/missing.db");
    QSignalSpy finished(&session, &SQLiteBloatSession::workFinished);
    session.loadReport();
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(session.errorMessage(), "The SQLite database could not be found.");
    EXPECT_FALSE(session.report());
    // The failed inspection left no report, so a compaction still cannot start.
    session.runVacuum();
    EXPECT_FALSE(session.isWorking());
}
