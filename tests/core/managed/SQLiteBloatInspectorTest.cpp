/*
 * Exercises the measuring of a SQLite database and its compaction in place, against real database
 * files in a temporary folder. A typical compaction test fills a write-ahead-log database, notes
 * its row count and the folder's listing, asks for the compaction and then compares both again. A
 * refusal must leave the same rows behind, while a success must keep the rows, shrink the file and
 * hand the old one on as a backup. Callables passed as extra arguments replace the owner lookup,
 * the move to the Trash and the log removal, so that a failure can be forced at a chosen step. The
 * last tests check how running processes are matched by name.
 */
#include "core/managed/SQLiteBloatInspector.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv;

namespace {

// An owner lookup that finds nobody, so the outcome does not depend on which programs run on the
// machine.
QStringList noOwners(const QString&) { return {}; }

class SQLiteBloatTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no files are shared between tests. The
    // folder goes away with the fixture, after the databases local to the test body have closed.
    QTemporaryDir dir;

    // A database gets a subfolder of its own when a test compares listings, so that entries()
    // shows nothing but that database and the files made beside it.
    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    static qint64 rowCount(const QString& path)
    {
        SQLiteDatabase db(path, true, true);
        // COUNT(*) gives one row even for an empty table, so front() has an element to return.
        return db.query<qint64>("SELECT COUNT(*) FROM t", {}, [](SQLiteStatement& s) { return qint64(s.int64(0)); })
            .front();
    }

    static QStringList entries(const QString& folder)
    {
        // Hidden names are included so that a leftover starting with a dot would show up too.
        // Sorting by name lets two listings be compared directly and gives left[1] in the Trash
        // test a fixed meaning.
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A WAL database with 2,000 committed rows, half of them deleted, some
    // commits still only in the log.
    static void fill(SQLiteDatabase& db)
    {
        // Without automatic checkpoints, commits stay in the log until the explicit checkpoint
        // below.
        db.execute("PRAGMA wal_autocheckpoint = 0;");
        db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);");
        db.immediateTransaction([&] {
            auto st = db.prepare("INSERT INTO t(body) VALUES (?)");
            for (int i = 0; i < 2000; ++i) {
                st.bind({SQLiteValue(QString(500, QChar('a' + i % 26)))});
                st.step();
            }
        });
        // Moves the 2,000 rows into the main file and empties the log. The delete and the insert
        // that follow are then in the log alone, so a copy of the main file by itself would lose
        // them.
        db.execute("PRAGMA wal_checkpoint(TRUNCATE);");
        // Ids run from 1 to 2000, so 1,000 even ones go; with the row inserted next the table ends
        // at 1,001 rows.
        db.execute("DELETE FROM t WHERE id % 2 = 0;");
        db.execute("INSERT INTO t(body) VALUES ('only in the log');");
    }

    static QString trashedFile(const QString& prefix)
    {
        // The freedesktop layout keeps trashed files under Trash/files in the data folder. The
        // result is the full path of the first name with the prefix, or a null string when there
        // is none.
        const QString files = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files";
        for (const QString& name : QDir(files).entryList(QDir::Files)) {
            if (name.startsWith(prefix)) {
                return files + '/' + name;
            }
        }
        return {};
    }
};

} // namespace

TEST_F(SQLiteBloatTest, InspectListsTheLargestItemTableValuesByBytes)
{
    const QString path = dir.filePath("state.vscdb");
    SQLiteDatabase db(path); // kept open: its log stays on disk
    {
        db.execute("CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);");
        db.run("INSERT INTO ItemTable VALUES ('small', 'abc')");
        db.run("INSERT INTO ItemTable VALUES (?, ?)", {SQLiteValue("blob"), SQLiteValue::blob(QByteArray(5000, 'x'))});
        // U+00E9 takes two bytes in UTF-8, so 100 characters count as 200: the size is in bytes,
        // not characters.
        db.run("INSERT INTO ItemTable VALUES ('utf8', ?)", {SQLiteValue(QString(100, QChar(0x00e9)))}); // 200 bytes
        db.run("INSERT INTO ItemTable VALUES (NULL, 'zz')");
        db.run("INSERT INTO ItemTable VALUES ('null', NULL)");
    }
    // Five rows meet a limit of four, and the one left out is the row whose value is NULL. The row
    // with a NULL key stays and is reported under an empty key with the 2 bytes of 'zz'.
    const SQLiteBloatReport report = SQLiteBloatInspector::inspect(path, 4, noOwners);
    EXPECT_EQ(report.topEntries, (QList<SQLiteKeyEntry>{{"blob", 5000}, {"utf8", 200}, {"small", 3}, {"", 2}}));
    EXPECT_GT(report.pageSize, 0);
    EXPECT_GT(report.pageCount, 0);
    EXPECT_GT(report.fileSizeBytes, 0);
    EXPECT_GT(report.walSizeBytes, 0);
    // A limit of zero gives an empty list rather than an unlimited one.
    EXPECT_TRUE(SQLiteBloatInspector::inspect(path, 0, noOwners).topEntries.isEmpty());
}

// One database has no ItemTable and the other has one without a value column. Neither may make the
// inspection throw: the list is empty and the page figures are still read.
TEST_F(SQLiteBloatTest, ReportsWithoutUsableItemTableStillMeasure)
{
    const QString plain = dir.filePath("plain.db");
    const QString noValue = dir.filePath("novalue.db");
    {
        SQLiteDatabase a(plain);
        a.execute("CREATE TABLE t(x); INSERT INTO t VALUES (1);");
        SQLiteDatabase b(noValue);
        b.execute("CREATE TABLE ItemTable(key TEXT); INSERT INTO ItemTable VALUES ('k');");
    }
    for (const QString& path : {plain, noValue}) {
        const auto report = SQLiteBloatInspector::inspect(path, 10, noOwners);
        EXPECT_TRUE(report.topEntries.isEmpty());
        EXPECT_GT(report.pageCount, 0);
    }

    SQLiteBloatReport empty;
    // With no pages the percentage is 0 instead of a division by zero. With 2 free pages of 3,
    // 66.67 is cut down to 66.
    EXPECT_EQ(empty.freelistPercent(), 0);
    empty.pageCount = 3;
    empty.freelistCount = 2;
    EXPECT_EQ(empty.freelistPercent(), 66);
}

TEST_F(SQLiteBloatTest, MissingAndForeignFilesFailClearly)
{
    const QString missing = dir.filePath("nope.db");
    // Inspection and compaction must refuse a missing path with the same text. Another exception
    // type is not caught here and fails the test.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { SQLiteBloatInspector::inspect(missing, 10, noOwners); },
             [&] { SQLiteBloatInspector::safeVacuum(missing, noOwners); }}) {
        try {
            call();
            ADD_FAILURE() << "expected fileMissing";
        } catch (const SQLiteBloatError& e) {
            EXPECT_EQ(e.description(), "The SQLite database could not be found.");
        }
    }
    // Opening a SQLite path for writing can create the file, so the empty folder proves that
    // neither call did. This has to be checked before notes.db is written below.
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    const QString text = dir.filePath("notes.db");
    // 8,192 letters do not begin with the SQLite header, so the file exists but is no database,
    // and the error comes as SQLiteError.
    qvtest::writeFile(text, QByteArray(8192, 'n'));
    EXPECT_THROW(SQLiteBloatInspector::inspect(text, 10, noOwners), SQLiteError);
}

TEST_F(SQLiteBloatTest, CompactsAWalDatabaseKeepingEveryCommittedRowAndTheMode)
{
    // The apostrophe would end an SQL string literal early if the path were put into a statement
    // without escaping.
    const QString where = folder("it's");
    const QString path = where + "/state.db";
    qint64 rows = 0;
    {
        SQLiteDatabase db(path);
        fill(db);
        rows = db.query<qint64>("SELECT COUNT(*) FROM t", {}, [](SQLiteStatement& s) { return qint64(s.int64(0)); })
                   .front();
        // An uncommon mode set beforehand shows whether the compacted file takes over the
        // permissions of the one it replaces.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_GT(QFileInfo(path + "-wal").size(), 0);

        const SQLiteVacuumResult result = SQLiteBloatInspector::safeVacuum(path, noOwners);
        EXPECT_LT(result.afterBytes, result.beforeBytes);
        EXPECT_TRUE(result.warning.isEmpty());
        ASSERT_TRUE(result.backupPath.has_value());
        EXPECT_TRUE(QFileInfo(*result.backupPath).fileName().startsWith("state.db.quorvane-backup-"));
        // Both sides are 1,001, which includes the row that was only in the log when the
        // compaction began.
        EXPECT_EQ(rowCount(*result.backupPath), rows); // the backup holds the committed state
    }
    EXPECT_EQ(rowCount(path), rows);
    // Checked after the block has closed db, since an open connection keeps its log files beside
    // the database.
    EXPECT_EQ(entries(where), QStringList{"state.db"}); // no temporary copy, backup or stale log
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(trashedFile("state.db.quorvane-backup-").isEmpty());
    SQLiteDatabase check(path, true, true);
    EXPECT_EQ(check.query<QString>("PRAGMA integrity_check", {}, [](SQLiteStatement& s) { return *s.text(0); }),
              std::vector<QString>{"ok"});
}

TEST_F(SQLiteBloatTest, AnotherProcessHoldingTheDatabaseOpenRefusesTheCompaction)
{
    const QString where = folder("held");
    const QString path = where + "/state.db";
    {
        SQLiteDatabase db(path);
        fill(db);
    }
    // Counting opens the database, so it comes before the listing; files that the opening may
    // leave are then in the listing already. The checks at the end go the other way round, listing
    // first.
    const qint64 rows = rowCount(path);
    const QStringList before = entries(where);

    QProcess holder;
    // The argument after the script becomes $0, so the shell opens the database on descriptor 3.
    // The descriptor survives exec, which leaves a process named sleep holding the file.
    holder.start("/bin/sh", {"-c", "exec 3<>\"$0\"; exec sleep 30", path});
    ASSERT_TRUE(holder.waitForStarted());
    // The shell holds the file before it becomes sleep: wait for the name the refusal gives.
    ASSERT_TRUE(qvtest::waitUntil([&] {
        const QList<ProcessEntry> holders = ProcessList::holding({path});
        return !holders.isEmpty() && holders.front().name == QLatin1String("sleep");
    }));

    try {
        // No owner lookup is passed here, so the default one has to find the holder by itself.
        SQLiteBloatInspector::safeVacuum(path);
        ADD_FAILURE() << "expected a refusal";
    } catch (const SQLiteBloatError& e) {
        EXPECT_EQ(e.kind(), SQLiteBloatError::Kind::owningAppRunning);
        EXPECT_EQ(e.description(), "Quit sleep before compacting this database.");
    }
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(entries(where), before);
    EXPECT_EQ(rowCount(path), rows);
}

TEST_F(SQLiteBloatTest, AWriterHoldingTheLockRefusesAndLosesNothing)
{
    const QString where = folder("locked");
    const QString path = where + "/state.db";
    SQLiteDatabase writer(path);
    fill(writer);
    // BEGIN IMMEDIATE takes the write lock at once and keeps it until COMMIT, so the compaction
    // meets a database that is locked by an unfinished transaction.
    writer.execute("BEGIN IMMEDIATE; INSERT INTO t(body) VALUES ('pending');");
    try {
        SQLiteBloatInspector::safeVacuum(path, noOwners);
        ADD_FAILURE() << "expected a refusal";
    } catch (const SQLiteBloatError& e) {
        EXPECT_EQ(e.kind(), SQLiteBloatError::Kind::sqliteFailure);
        EXPECT_EQ(e.description(), "SQLite operation failed: database is locked");
    }
    writer.execute("COMMIT;");
    const qint64 rows =
        writer.query<qint64>("SELECT COUNT(*) FROM t", {}, [](SQLiteStatement& s) { return qint64(s.int64(0)); }).front();
    // 1,001 rows from fill() plus the pending one, whose transaction could still be committed
    // after the refusal.
    EXPECT_EQ(rows, 1002);
    EXPECT_EQ(entries(where), (QStringList{"state.db", "state.db-shm", "state.db-wal"}));
}

TEST_F(SQLiteBloatTest, ALogThatCannotBeRemovedRefusesTheSwap)
{
    const QString where = folder("stuck");
    const QString path = where + "/state.db";
    {
        SQLiteDatabase db(path);
        fill(db);
    }
    const qint64 rows = rowCount(path);
    const QStringList before = entries(where);
    try {
        // The last callable answers for the removal of the log with an error number, here EBUSY.
        // The empty third argument leaves the Trash step unreplaced.
        SQLiteBloatInspector::safeVacuum(path, noOwners, {}, [](const QString&) { return EBUSY; });
        ADD_FAILURE() << "expected a refusal";
    } catch (const SQLiteBloatError& e) {
        EXPECT_EQ(e.kind(), SQLiteBloatError::Kind::logNotRemoved);
        EXPECT_TRUE(e.description().endsWith("Original file was left untouched."));
    }
    EXPECT_EQ(entries(where), before); // no copy, no backup left
    EXPECT_EQ(rowCount(path), rows);
}

TEST_F(SQLiteBloatTest, ATrashFailureAfterTheSwapIsSuccessWithAWarning)
{
    const QString where = folder("notrash");
    const QString path = where + "/state.db";
    {
        SQLiteDatabase db(path);
        fill(db);
    }
    const qint64 rows = rowCount(path);
    // The Trash step throws after the new file is in place. The rows are intact by then, so the
    // call returns a result whose warning carries the exception's text instead of throwing.
    const SQLiteVacuumResult result = SQLiteBloatInspector::safeVacuum(
        path, noOwners, [](const QString&) -> std::optional<QString> { throw std::runtime_error("no Trash here"); });
    EXPECT_FALSE(result.backupPath.has_value());
    EXPECT_TRUE(result.warning.contains("no Trash here"));
    EXPECT_EQ(rowCount(path), rows);
    const QStringList left = entries(where);
    ASSERT_EQ(left.size(), 2);
    // The backup that could not be trashed stays beside the database; its longer name sorts after
    // state.db.
    EXPECT_TRUE(left[1].startsWith("state.db.quorvane-backup-"));
}

TEST_F(SQLiteBloatTest, OwnersRunningRefuseBeforeAnythingIsMade)
{
    const QString where = folder("owned");
    const QString path = where + "/state.db";
    {
        SQLiteDatabase db(path);
        db.execute("CREATE TABLE t(x);");
    }
    const QStringList before = entries(where);
    try {
        SQLiteBloatInspector::safeVacuum(path, [](const QString&) { return QStringList{"Cursor", "Cursor"}; });
        ADD_FAILURE();
    } catch (const SQLiteBloatError& e) {
        // The names are joined in the order given, and a repeated name is not merged.
        EXPECT_EQ(e.description(), "Quit Cursor, Cursor before compacting this database.");
    }
    EXPECT_EQ(entries(where), before);
}

TEST(SQLiteOwnerTest, ProcessNamesMatchExactlyOrWithADashSuffix)
{
    const struct {
        QString name;
        bool matches;
    } cases[] = {{"claude", true}, {"Claude", true}, {"claude-x", true}, {"claudex", false}, {"claud", false},
                 {"xclaude", false}};
    for (const auto& c : cases) {
        // The text under test is first the process name, then the command of a process named node.
        // Both must follow the same rule: letter case is ignored, and after the full name comes
        // either nothing or a dash.
        const QList<ProcessEntry> list{ProcessEntry{1, 0, c.name, QString()}};
        EXPECT_EQ(SQLiteBloatInspector::isProcessRunning("claude", list), c.matches) << c.name.toStdString();
        const QList<ProcessEntry> byCommand{ProcessEntry{1, 0, "node", c.name}};
        EXPECT_EQ(SQLiteBloatInspector::isProcessRunning("claude", byCommand), c.matches) << c.name.toStdString();
    }
}

TEST(SQLiteOwnerTest, ARealProcessIsFoundInProc)
{
    QTemporaryDir dir;
    // Named after this process, so the same test running beside it (another
    // checkout on the machine) starts other names; within the 15 characters
    // of a process name.
    const QString owner = QStringLiteral("qvo%1").arg(QCoreApplication::applicationPid());
    for (const auto& [name, running] : {std::pair{owner + "-x", true}, {owner + "x", false}}) {
        const QString tool = dir.filePath(name);
        // A copy of sleep under the wanted name gives a real process of that name. With a
        // seven-digit process id, "qvo", the digits and "-x" make 12 characters, below the limit
        // of 15.
        ASSERT_TRUE(QFile::copy("/bin/sleep", tool));
        QProcess p;
        p.start(tool, {"30"});
        ASSERT_TRUE(p.waitForStarted());
        // The positive case ends as soon as the process is seen. The negative one has to run out
        // its wait, hence the shorter 300.
        const bool found = qvtest::waitUntil([&] { return SQLiteBloatInspector::isProcessRunning(owner); },
                                             running ? 5000 : 300);
        EXPECT_EQ(found, running) << name.toStdString();
        p.kill();
        p.waitForFinished();
    }
}
