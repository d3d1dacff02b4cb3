#include "core/foundation/SQLiteDatabase.hpp"
#include "core/foundation/SQLiteProcess.hpp"
#include "support/TestSupport.hpp"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace qv;

namespace {

// GoogleTest builds a new fixture for each test, so the temporary directory and the databases in
// it are not shared. The default path lies in a db subfolder that does not exist yet, which leaves
// its creation to the writable open.
class SQLiteDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = "db/test.sqlite") const { return dir.filePath(name); }
};

// One table per step, so the list of table names shows exactly which steps have run.
QStringList fiveSteps()
{
    return {"CREATE TABLE a(x);", "CREATE TABLE b(x);", "CREATE TABLE c(x);", "CREATE TABLE d(x);",
            "CREATE TABLE e(x);"};
}

// Sorted by name, so the result can be compared with a fixed list.
std::vector<QString> tableNames(SQLiteDatabase& db)
{
    return db.query<QString>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {},
                             [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
}

} // namespace

TEST_F(SQLiteDatabaseTest, WritableOpenCreatesFolderAndFileWithPrivateModeAndWal)
{
    SQLiteDatabase db(path());
    db.execute("CREATE TABLE t(x);");
    struct stat st {};
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto mode = db.query<QString>("PRAGMA journal_mode;", {},
                                        [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(mode[0], "wal");
    // SQLite keeps foreign key enforcement per connection and not in the file, so it has to be
    // switched on at each open.
    const auto fk = db.query<std::int64_t>("PRAGMA foreign_keys;", {},
                                           [](SQLiteStatement& s) { return s.int64(0); });
    EXPECT_EQ(fk.at(0), 1);
}

TEST_F(SQLiteDatabaseTest, PageSizeAppliesToANewFileOnlyAndKeepsWal)
{
    const auto pragma = [](SQLiteDatabase& db, const QString& name) {
        return db.query<QString>("PRAGMA " + name + ";", {},
                                 [](SQLiteStatement& s) { return s.text(0).value_or(QString()); })
            .at(0);
    };
    {
        // SQLite cannot change the page size once a database is in WAL mode. Reading back both
        // 16384 and wal shows that the size was set first.
        SQLiteDatabase db(path(), 16384);
        db.execute("CREATE TABLE t(x); INSERT INTO t VALUES(1);");
        EXPECT_EQ(pragma(db, "page_size"), "16384");
        EXPECT_EQ(pragma(db, "journal_mode"), "wal");
        EXPECT_EQ(pragma(db, "synchronous"), "1"); // NORMAL
    }
    {
        SQLiteDatabase reopened(path(), 1024); // an existing file keeps its pages
        EXPECT_EQ(pragma(reopened, "page_size"), "16384");
        EXPECT_EQ(reopened.query<std::int64_t>("SELECT x FROM t", {}, [](SQLiteStatement& s) { return s.int64(0); }),
                  std::vector<std::int64_t>{1});
    }
    // Without a size argument the new file gets pages of 4096 bytes.
    SQLiteDatabase plain(path("db/plain.sqlite"));
    plain.execute("CREATE TABLE t(x);");
    EXPECT_EQ(pragma(plain, "page_size"), "4096");
}

TEST_F(SQLiteDatabaseTest, ReadOnlyOpenOfMissingFileThrowsOpen)
{
    try {
        SQLiteDatabase db(path("missing.sqlite"), true, true);
        FAIL() << "expected an open error";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.kind(), SQLiteError::Kind::Open);
        EXPECT_TRUE(e.description().startsWith("SQLite open failed: "));
    }
    // A failed read-only open must not leave an empty file behind, which a later open would take
    // for a real database.
    EXPECT_FALSE(QFileInfo::exists(path("missing.sqlite")));
}

TEST_F(SQLiteDatabaseTest, ReadOnlyConnectionRunsOnlyTheSharedPragmas)
{
    {
        SQLiteDatabase writer(path());
        // WAL mode is stored in the file. The writer has to turn it off here, or the reader would
        // report wal without having set it.
        writer.execute("PRAGMA journal_mode = DELETE; CREATE TABLE t(x);");
    }
    ::chmod(path().toLocal8Bit().constData(), 0640);
    // The mode is now 0640, unlike the 0600 a writable open sets, so a reader that applied the
    // private mode would be noticed.
    SQLiteDatabase reader(path(), true, true);
    const auto mode = reader.query<QString>("PRAGMA journal_mode;", {},
                                            [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
    EXPECT_EQ(mode.at(0), "delete"); // WAL is not switched on by a reader
    const auto fk = reader.query<std::int64_t>("PRAGMA foreign_keys;", {},
                                               [](SQLiteStatement& s) { return s.int64(0); });
    EXPECT_EQ(fk.at(0), 1);
    struct stat st {};
    ::stat(path().toLocal8Bit().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // a reader never changes the file's mode
}

TEST_F(SQLiteDatabaseTest, BindsEveryValueTypeAndReadsThemBack)
{
    SQLiteDatabase db(path());
    db.execute("CREATE TABLE t(i, d, s, b, n);");
    // 1 << 40 does not fit in 32 bits, so a narrowing bind or read would change it. The blob
    // starts with a zero byte and needs its explicit length of 3, or it would end before the first
    // byte.
    db.run("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
           {SQLiteValue(std::int64_t(1) << 40), SQLiteValue(2.5), SQLiteValue(QString::fromUtf8("h\u00e9llo")),
            SQLiteValue::blob(QByteArray("\x00\x01\x02", 3)), SQLiteValue::null()});
    // The second row holds the edge values. The length of 5 keeps the embedded NUL in the bound
    // string, while reading it back gives just "ab".
    db.run("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
           {SQLiteValue(0), SQLiteValue(0.0), SQLiteValue(QString::fromUtf8("ab\0cd", 5)),
            SQLiteValue::blob(QByteArray()), SQLiteValue::null()});

    // The column types are kept beside the values because an empty byte array alone does not show
    // whether the column held a zero-length blob or NULL.
    struct Row {
        std::int64_t i;
        double d;
        std::optional<QString> s;
        QByteArray b;
        int bType;
        int nType;
    };
    const auto rows = db.query<Row>("SELECT i, d, s, b, n FROM t ORDER BY rowid", {}, [](SQLiteStatement& s) {
        return Row{s.int64(0), s.doubleValue(1), s.text(2), s.blob(3), s.columnType(3), s.columnType(4)};
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].i, std::int64_t(1) << 40);
    EXPECT_DOUBLE_EQ(rows[0].d, 2.5);
    EXPECT_EQ(rows[0].s, QString::fromUtf8("h\u00e9llo"));
    EXPECT_EQ(rows[0].b, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(rows[0].nType, SQLITE_NULL);
    EXPECT_EQ(rows[1].s, QString("ab")); // cut at the embedded NUL
    EXPECT_EQ(rows[1].bType, SQLITE_BLOB); // an empty blob is a zero-length blob, not NULL
    EXPECT_TRUE(rows[1].b.isEmpty());
}

TEST_F(SQLiteDatabaseTest, OnePreparedStatementServesManyRows)
{
    SQLiteDatabase db(path());
    db.execute("CREATE TABLE t(x);");
    SQLiteStatement insert = db.prepare("INSERT INTO t VALUES (?)");
    for (int i = 0; i < 100; ++i) {
        // There is no explicit reset between rows. SQLite refuses new bindings on a statement that
        // was stepped and not reset, so the wrapper has to do it for this loop to work.
        insert.bind({SQLiteValue(i)});
        // False means that the statement finished without giving a row, as an INSERT should.
        EXPECT_FALSE(insert.step());
    }
    insert.finalize();
    // Packs two results into one number: the values 0 to 99 sum to 4950, and 4950 * 1000 + 100
    // rows gives 4950100. A lost or repeated row changes it.
    const auto sum = db.query<std::int64_t>("SELECT sum(x), count(*) FROM t", {},
                                            [](SQLiteStatement& s) { return s.int64(0) * 1000 + s.int64(1); });
    EXPECT_EQ(sum.at(0), 4950 * 1000 + 100);
}

TEST_F(SQLiteDatabaseTest, ErrorTextsCarryTheirPrefixes)
{
    SQLiteDatabase db(path());
    db.execute("CREATE TABLE t(x);");
    try {
        // The failing SQL text is appended after a dash, so a message points to its statement.
        db.prepare("SELEC nonsense");
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.kind(), SQLiteError::Kind::Prepare);
        EXPECT_TRUE(e.description().startsWith("SQLite prepare failed: "));
        EXPECT_TRUE(e.description().endsWith(QString::fromUtf8(" \u2014 SELEC nonsense")));
    }
    try {
        // SQLite notices the missing table while compiling, yet a failure inside execute is
        // reported as Message and not as Prepare.
        db.execute("INSERT INTO missing VALUES (1);");
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.kind(), SQLiteError::Kind::Message);
        EXPECT_TRUE(e.description().startsWith("SQLite: "));
    }
    // Binding a third value to a statement with two parameters fails on parameter 3.
    SQLiteStatement st = db.prepare("SELECT ?, ?");
    try {
        st.bind({SQLiteValue(1), SQLiteValue(2), SQLiteValue(3)});
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.kind(), SQLiteError::Kind::Message);
        EXPECT_TRUE(e.message().startsWith("bind 3: ")) << e.message().toStdString();
    }
    db.execute("CREATE TABLE u(x UNIQUE); INSERT INTO u VALUES (1);");
    try {
        // The statement itself is valid. The UNIQUE conflict appears when the row is written,
        // hence the Step kind.
        db.run("INSERT INTO u VALUES (?)", {SQLiteValue(1)});
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.kind(), SQLiteError::Kind::Step);
        EXPECT_TRUE(e.description().startsWith("SQLite step failed: "));
    }
}

TEST_F(SQLiteDatabaseTest, QueryWithoutRowsReturnsEmpty)
{
    SQLiteDatabase db(path());
    db.execute("CREATE TABLE t(x);");
    EXPECT_TRUE(tableNames(db).size() == 1);
    const auto rows = db.query<std::int64_t>("SELECT x FROM t", {}, [](SQLiteStatement& s) { return s.int64(0); });
    EXPECT_TRUE(rows.empty());
}

TEST_F(SQLiteDatabaseTest, MigrateRunsEveryStepFromZero)
{
    SQLiteDatabase db(path());
    EXPECT_EQ(db.userVersion(), 0);
    db.migrate(fiveSteps());
    EXPECT_EQ(db.userVersion(), 5);
    EXPECT_EQ(tableNames(db), (std::vector<QString>{"a", "b", "c", "d", "e"}));
    // Running the first step again would fail because table a exists, so the absence of an error
    // also shows that nothing was repeated.
    db.migrate(fiveSteps()); // already current: nothing runs again
    EXPECT_EQ(db.userVersion(), 5);
}

TEST_F(SQLiteDatabaseTest, MigrateRefusesANewerDatabaseAndChangesNothing)
{
    SQLiteDatabase db(path());
    // Version 7 is above the five known steps, which marks the file as newer than this code.
    db.execute("PRAGMA user_version = 7;");
    try {
        db.migrate(fiveSteps());
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.message(), "This database was created by a newer Quorvane version");
    }
    EXPECT_EQ(db.userVersion(), 7);
    EXPECT_TRUE(tableNames(db).empty());
}

TEST_F(SQLiteDatabaseTest, FailingStepKeepsEarlierStepsAndRollsBackItsOwnWork)
{
    SQLiteDatabase db(path());
    QStringList steps = fiveSteps();
    // This is the fourth step. Its CREATE succeeds before the INSERT fails, so the missing table
    // "partial" shows that both ran in one transaction. The three steps before it stay committed,
    // which leaves version 3.
    steps[3] = "CREATE TABLE partial(x); INSERT INTO nowhere VALUES (1);";
    EXPECT_THROW(db.migrate(steps), SQLiteError);
    EXPECT_EQ(db.userVersion(), 3);
    EXPECT_EQ(tableNames(db), (std::vector<QString>{"a", "b", "c"}));
}

TEST_F(SQLiteDatabaseTest, MigrateReportsAnUnreadableVersionInsteadOfStartingOver)
{
    // A file that is not a database: the version cannot be read. userVersion
    // answers 0, but migrate must report the failure rather than run step 0.
    qvtest::writeFile(path("garbage.sqlite"), QByteArray(4096, 'x'));
    // SQLite does not read the file's content at open, so the constructor succeeds and the failure
    // appears at the first real read.
    SQLiteDatabase db(path("garbage.sqlite"), true, true);
    EXPECT_EQ(db.userVersion(), 0);
    // readUserVersion throws where userVersion answers 0. A migration that relied on the latter
    // could not tell a damaged file from a new one.
    EXPECT_THROW(db.readUserVersion(), SQLiteError);
    try {
        db.migrate(fiveSteps());
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_TRUE(e.message().contains("not a database")) << e.message().toStdString();
    }
}

// The test main configures the process like every executable's main does:
// no memory statistics are kept, and a second call after SQLite started
// changes nothing and still reports the first call's outcome.
TEST_F(SQLiteDatabaseTest, ProcessKeepsNoMemoryStatistics)
{
    SQLiteDatabase db(path());
    db.execute("CREATE TABLE t(x); INSERT INTO t VALUES(randomblob(100000));");
    // The blob above made SQLite allocate memory, so zero here means that its accounting is
    // switched off and not that nothing was used.
    EXPECT_EQ(sqlite3_memory_used(), 0);
    EXPECT_TRUE(configureSQLiteForProcess());
}
