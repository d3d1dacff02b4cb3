/*
 * Tests name search over index files on disk, from matching and ranking to query plans, failures
 * and the choice of index. One helper writes rows through the scanner's own ScanIndex, the other
 * creates the tables by hand, which also allows an unfinished index or thousands of cheap rows.
 * Each engine gets a callback that returns the index path, and that callback is where tests put a
 * missing, broken or vanished index, or a stop request. Expected hits are compared as ordered path
 * lists, so a wrong rank fails just as a wrong match does.
 */
#include "core/search/IndexNameSearch.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndex.hpp"
#include "support/QueryPlan.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>
#include <utime.h>

using qv::IndexNameSearch;
using qv::NameSearchRequest;
using qv::SearchScope;

namespace {

// One entry to be written to a test index. Leaving out the modified date gives a row without one,
// which a hit must report as no date and not as zero.
struct Row {
    Row(QString p, bool dir = false, bool pkg = false, qint64 log = 0, qint64 alloc = 0,
        std::optional<double> mod = std::nullopt)
        : path(std::move(p)), directory(dir), package(pkg), logical(log), allocated(alloc), modified(mod)
    {
    }
    // Implicit on purpose: a bare string literal stands for a plain file of size 0, as in the
    // index-choice test.
    Row(const char* p) : Row(QString::fromUtf8(p)) {}

    QString path;
    bool directory;
    bool package;
    qint64 logical;
    qint64 allocated;
    std::optional<double> modified;
};

// Writes an index file the way the scanner lays it out.
QString writeSearchIndex(const QString& folder, const std::vector<Row>& rows, bool complete = true)
{
    // A fresh UUID for each call lets several indexes lie side by side in one folder.
    const QString path = folder + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".sqlite";
    qv::SQLiteDatabase db(path);
    // The metadata row starts with complete at 0 and is raised only after the last row is in.
    db.execute(QStringLiteral("CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL,\n"
                              "  directory INTEGER NOT NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL,\n"
                              "  allocated INTEGER NOT NULL, files INTEGER NOT NULL, modified REAL, created REAL, "
                              "estimated INTEGER NOT NULL);"
                              "CREATE INDEX children ON entries(substr(parent, -48), allocated DESC, name);"
                              "CREATE TABLE metadata(complete INTEGER NOT NULL, volume TEXT);"
                              "INSERT INTO metadata VALUES(0,NULL);"));
    // One transaction around all inserts; committing each of the 20000 rows of the stop test by
    // itself would make it very slow.
    db.execute(QStringLiteral("BEGIN IMMEDIATE;"));
    // The path is the primary key, so a path given twice keeps the later row.
    auto insert = db.prepare(QStringLiteral("INSERT OR REPLACE INTO entries VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
    for (const Row& row : rows) {
        // Cuts the last path part: "/data/file-1.bin" gives "/data". For "/old.txt" nothing is
        // left, and the bind below puts "/" in its place.
        const QString parent = row.path.section(QLatin1Char('/'), 0, -2);
        insert.bind({qv::SQLiteValue(row.path), qv::SQLiteValue(parent.isEmpty() ? QStringLiteral("/") : parent),
                     qv::SQLiteValue(row.path.section(QLatin1Char('/'), -1)), qv::SQLiteValue(row.directory ? 1 : 0),
                     qv::SQLiteValue(row.package ? 1 : 0), qv::SQLiteValue(std::int64_t(row.logical)),
                     qv::SQLiteValue(std::int64_t(row.allocated)), qv::SQLiteValue(1),
                     row.modified ? qv::SQLiteValue(*row.modified) : qv::SQLiteValue::null(), qv::SQLiteValue::null(),
                     qv::SQLiteValue(0)});
        insert.step();
    }
    insert.finalize();
    // With complete false the flag stays 0, which stands for a scan still running; choosing an
    // index has to pass over such a file.
    if (complete) {
        db.execute(QStringLiteral("UPDATE metadata SET complete=1;"));
    }
    db.execute(QStringLiteral("COMMIT;"));
    return path;
}

// Writes the rows through the scanner's own index writer, finished.
QString writeScanIndex(const QString& folder, const QString& root, const std::vector<Row>& rows)
{
    qv::ScanIndex::StorageLimits limits;
    limits.reserveBytes = 0;
    qv::ScanIndex index(root, folder, {}, limits);
    qv::ScanIndex::Batch batch;
    for (const Row& row : rows) {
        // The batch is handed views into these two arrays, so they need names of their own; a view
        // into a temporary would dangle before add() runs.
        const QByteArray path = row.path.toUtf8();
        const QByteArray name = row.path.section(QLatin1Char('/'), -1).toUtf8();
        batch.add(std::string_view(path.constData(), size_t(path.size())),
                  std::string_view(name.constData(), size_t(name.size())), row.directory, row.package, row.logical,
                  row.allocated, 1, row.modified, std::nullopt, false);
    }
    index.record(std::move(batch));
    // Finishing comes after the last record. The index object ends with this function, and callers
    // go on with the file by its path.
    index.finish();
    return index.path();
}

// Sets the file's times back from now. The assertion ends only this helper, so a failed call marks
// the test as failed but does not stop it.
void setAge(const QString& path, int secondsAgo)
{
    const time_t when = time(nullptr) - secondsAgo;
    struct utimbuf times {when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Keeps the order of the hits, so comparing the result checks the ranking too.
QStringList hitPaths(const std::vector<qv::SearchHit>& hits)
{
    QStringList out;
    for (const auto& hit : hits) {
        out << hit.path;
    }
    return out;
}

// A small finished index in a temporary folder that goes away with the fixture. Its rows hold the
// awkward cases: é as one character and as e plus a combining accent, upper case, a package, a
// file outside home, and a folder "u-other" whose path begins with the same text as home.
struct IndexFixture {
    QTemporaryDir temp;
    QString home;
    QString index;

    IndexFixture()
    {
        // Resolved first, because the temporary folder may itself be reached through a link and
        // the expected paths are built from this one.
        home = QDir(temp.path()).canonicalPath() + "/home/u";
        QDir().mkpath(home);
        index = writeScanIndex(temp.path() + "/Indexes", temp.path(), {
            {temp.path(), true, false, 9000, 9100},
            {home + "/Docs/Café Menu.pdf", false, false, 300, 4096, 700000000.0},
            {home + "/Docs/Cafe\u0301 Notes.txt", false, false, 120, 4096},
            {home + "/CAFE", true, false, 2000, 2400},
            {home + "/Apps/Cafeteria.app", true, true, 800, 900},
            {home + "/Music/song.mp3", false, false, 5000, 5120},
            {temp.path() + "/srv/cafe-backup.tar", false, false, 7000, 7100},
            {home + "-other/cafe.txt", false, false, 10, 10},
        });
    }

    NameSearchRequest request(const QString& text, SearchScope scope = SearchScope::home, int max = 300) const
    {
        return {text, scope, home, max};
    }
};

} // namespace

TEST(IndexNameSearch, MatchesNamesInScopeRankedByLogicalSize)
{
    IndexFixture f;
    IndexNameSearch engine([&] { return std::optional<QString>(f.index); });

    struct Case {
        QString text;
        SearchScope scope;
        QStringList expected;
    };
    const QString h = f.home;
    // The sizes are chosen to tell the two rankings apart. By logical size the home hits for
    // "cafe" run 2000, 800, 300, 120; by allocated size the PDF with 4096 would come before CAFE
    // with 2400. The home cases also leave out "u-other/cafe.txt", which a prefix test without the
    // closing slash would let in.
    const std::vector<Case> cases = {
        {"cafe", SearchScope::home,
         {h + "/CAFE", h + "/Apps/Cafeteria.app", h + "/Docs/Café Menu.pdf", h + "/Docs/Cafe\u0301 Notes.txt"}},
        {"CAFÉ", SearchScope::everywhere,
         {f.temp.path() + "/srv/cafe-backup.tar", h + "/CAFE", h + "/Apps/Cafeteria.app", h + "/Docs/Café Menu.pdf",
          h + "/Docs/Cafe\u0301 Notes.txt", h + "-other/cafe.txt"}},
        {"caf*menu", SearchScope::home, {h + "/Docs/Café Menu.pdf"}},
        {"s?ng", SearchScope::home, {h + "/Music/song.mp3"}},
        {"nothing here", SearchScope::everywhere, {}},
        {"%", SearchScope::everywhere, {}},          // no SQL pattern leaks through
        {"'; DROP TABLE entries; --", SearchScope::everywhere, {}},
    };
    for (const Case& c : cases) {
        const auto hits = engine.search({c.text, c.scope, h, 300}, {});
        EXPECT_EQ(hitPaths(hits), c.expected) << c.text.toStdString();
    }
    // The index is untouched.
    qv::SQLiteDatabase check(f.index, true, true);
    // The fixture wrote eight rows. Finding all eight shows that the DROP TABLE text was treated
    // as text to look for and not run as SQL.
    EXPECT_EQ(check.query<std::int64_t>("SELECT count(*) FROM entries", {}, [](qv::SQLiteStatement& s) { return s.int64(0); })
                  .front(),
              8);
}

TEST(IndexNameSearch, HitsCarryTheScanMeasurements)
{
    IndexFixture f;
    IndexNameSearch engine([&] { return std::optional<QString>(f.index); });
    const auto hits = engine.search(f.request("cafe"), {});
    ASSERT_EQ(hits.size(), 4u);

    EXPECT_EQ(hits[0].name, QStringLiteral("CAFE"));
    EXPECT_TRUE(hits[0].isDirectory);
    EXPECT_EQ(hits[0].size, 2000);
    EXPECT_EQ(hits[0].allocatedSize, 2400);
    EXPECT_FALSE(hits[0].modified.has_value());

    EXPECT_FALSE(hits[1].isDirectory) << "a package is one item to the user";

    EXPECT_EQ(hits[2].name, QStringLiteral("Café Menu.pdf"));
    EXPECT_EQ(hits[2].allocatedSize, 4096);
    ASSERT_TRUE(hits[2].modified.has_value());
    EXPECT_EQ(*hits[2].modified, qv::fromReferenceSeconds(700000000.0));

    // Six rows match everywhere. The limit has to cut after ranking, so the two kept are those of
    // 7000 and 2000 bytes, not the first two met in the table.
    const auto capped = engine.search(f.request("cafe", SearchScope::everywhere, 2), {});
    EXPECT_EQ(hitPaths(capped), (QStringList{f.temp.path() + "/srv/cafe-backup.tar", f.home + "/CAFE"}));
}

TEST(IndexNameSearch, HomeGivenThroughALinkFindsTheResolvedPaths)
{
    IndexFixture f;
    const QString link = f.temp.path() + "/home-link";
    // The index holds resolved paths only, so comparing them with the link's own path would find
    // nothing; the home folder has to be resolved before the scope is applied.
    ASSERT_TRUE(QFile::link(f.home, link));
    IndexNameSearch engine([&] { return std::optional<QString>(f.index); });
    const auto hits = engine.search({"song", SearchScope::home, link, 300}, {});
    EXPECT_EQ(hitPaths(hits), QStringList{f.home + "/Music/song.mp3"});
}

// A name match needs every row, so the search is one pass over the table; no
// index orders by size, so only the bounded top of the matches is sorted.
TEST(IndexNameSearch, SearchIsOnePassOverTheTable)
{
    IndexFixture f;
    const QStringList plan = qvtest::queryPlan(f.index, IndexNameSearch::statement(), [](sqlite3* db) {
        sqlite3_create_function_v2(db, "qv_search_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); },
                                   nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(plan, (QStringList{"SCAN entries", "USE TEMP B-TREE FOR ORDER BY"}));
}

// A file the scan measured under one name is found under each of its other
// names, at that name's own path and with the file's sizes; the scope holds
// for each name on its own.
TEST(IndexNameSearch, EveryNameOfAHardLinkedFileIsFoundAtItsOwnPath)
{
    QTemporaryDir temp;
    const QString root = QDir(temp.path()).canonicalPath();
    const QString home = root + "/home/u";
    const QString measured = home + "/Documents/invoice.pdf";
    const QString download = home + "/Téléchargements/invoice.pdf";
    // The byte 0xff is not valid UTF-8, so this name survives only if it goes through
    // FileNameCodec both when written and when read back.
    const QString raw = home + "/Archiv/invoice-" + qv::FileNameCodec::decode(QByteArray("\xff")) + ".pdf";
    const QString outside = root + "/srv/invoice.pdf";
    qv::ScanIndex::StorageLimits limits;
    limits.reserveBytes = 0;
    qv::ScanIndex index(root, root + "/Indexes", {}, limits);
    qv::ScanIndex::Batch batch;
    // Encodes with the codec instead of toUtf8(), which could not give back the raw byte. The two
    // strings stay alive until add() returns.
    const auto add = [&](const QString& path, qint64 logical, qint64 allocated) {
        const std::string p = qv::FileNameCodec::encodeStd(path);
        const std::string n = qv::FileNameCodec::encodeStd(path.section('/', -1));
        batch.add(p, n, false, false, logical, allocated, 1, 700000000.0, std::nullopt, false);
    };
    add(measured, 300000, 303104);
    add(home + "/Documents/invoice-2023.pdf", 120000, 122880);
    // These names are stored with no sizes, just the path of the measured file, so their hits have
    // to take the sizes from that row.
    for (const QString& other : {download, raw, outside}) {
        batch.addOtherName(qv::FileNameCodec::encodeStd(other), qv::FileNameCodec::encodeStd(measured));
    }
    index.record(std::move(batch));
    index.finish();
    IndexNameSearch engine([&] { return std::optional<QString>(index.path()); });

    const auto inHome = engine.search({"invoice", SearchScope::home, home, 300}, {});
    // Three names tie at 300000 bytes and come in path order: Archiv, Documents, Téléchargements.
    // The 120000-byte file follows. The name under /srv is missing although its measured file lies
    // in home, because scope is tested on each name's own path.
    EXPECT_EQ(hitPaths(inHome), (QStringList{raw, measured, download, home + "/Documents/invoice-2023.pdf"}));
    for (const auto& hit : inHome) {
        EXPECT_EQ(hit.name, hit.path.section('/', -1));
        EXPECT_FALSE(hit.isDirectory);
    }
    // Position 2 is the name under Téléchargements, which was recorded without sizes; both numbers
    // come from the measured row.
    EXPECT_EQ(inHome[2].size, 300000);
    EXPECT_EQ(inHome[2].allocatedSize, 303104);
    // Neither "invoice-2023.pdf" nor the raw name matches, as both have a hyphen where the search
    // text has a dot.
    EXPECT_EQ(hitPaths(engine.search({"invoice.pdf", SearchScope::everywhere, home, 300}, {})),
              (QStringList{measured, download, outside}));
    // Five names match. One of the two kept comes from the other names and one from the measured
    // rows, so the limit has to apply to both sources together.
    EXPECT_EQ(hitPaths(engine.search({"invoice", SearchScope::everywhere, home, 2}, {})),
              (QStringList{raw, measured})) << "the largest, however many names match";
    EXPECT_EQ(hitPaths(engine.search({"t\u00e9l\u00e9", SearchScope::home, home, 300}, {})), QStringList{})
        << "a folder's name is not the file's";
}

// The other names are one pass over their table, each match looking up its
// measured row by path.
TEST(IndexNameSearch, OtherNamesAreOnePassWithALookupPerMatch)
{
    IndexFixture f;
    const QStringList plan = qvtest::queryPlan(f.index, IndexNameSearch::otherNamesStatement(), [](sqlite3* db) {
        sqlite3_create_function_v2(db, "qv_search_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); },
                                   nullptr, nullptr, nullptr);
    });
    // Here n is the table of other names, read once from end to end, and e is the entries table,
    // reached through the index SQLite makes for its primary key. A scan of e instead would read
    // the whole table again for each match.
    EXPECT_EQ(plan, (QStringList{"SCAN n", "SEARCH e USING INDEX sqlite_autoindex_entries_1 (path=?)",
                                 "USE TEMP B-TREE FOR ORDER BY"}));
}

TEST(IndexNameSearch, MissingOrBrokenIndexIsAClearFailure)
{
    QTemporaryDir temp;
    const NameSearchRequest request{"abc", SearchScope::everywhere, temp.path(), 300};

    // A callback without a path means there is no index yet, which has a message of its own, apart
    // from that for an index that cannot be read.
    IndexNameSearch none([] { return std::optional<QString>(); });
    try {
        none.search(request, {});
        FAIL() << "expected a failure";
    } catch (const qv::NameSearchError& error) {
        EXPECT_EQ(error.message(), IndexNameSearch::noIndexMessage());
    }

    const QString garbage = temp.filePath("broken.sqlite");
    // An SQLite file begins with a fixed header, which 8192 equal bytes do not have, so SQLite
    // refuses the content although the file itself can be opened.
    ASSERT_TRUE(qvtest::writeFile(garbage, QByteArray(8192, '\x5a')));
    IndexNameSearch broken([&] { return std::optional<QString>(garbage); });
    try {
        broken.search(request, {});
        FAIL() << "expected a failure";
    } catch (const qv::NameSearchError& error) {
        EXPECT_EQ(error.message(), IndexNameSearch::unreadableIndexMessage());
    }

    // Nothing was ever written at this path. SQLite's default open mode would create an empty
    // database there, hence the check that the file still does not exist.
    const QString vanished = temp.filePath("gone.sqlite");
    IndexNameSearch gone([&] { return std::optional<QString>(vanished); });
    EXPECT_THROW(gone.search(request, {}), qv::NameSearchError);
    EXPECT_FALSE(QFile::exists(vanished)) << "a read must not create the file";
}

TEST(IndexNameSearch, StopInterruptsALongQuery)
{
    QTemporaryDir temp;
    std::vector<Row> rows;
    // Every row matches "file", so without the stop this search would succeed and return hits.
    for (int i = 0; i < 20000; ++i) {
        rows.push_back({QStringLiteral("/data/file-%1.bin").arg(i), false, false, i, i});
    }
    const QString index = writeSearchIndex(temp.path(), rows);
    std::stop_source stop;
    // The stop arrives once the query is under way.
    IndexNameSearch engine([&] {
        // Requesting the stop from the path callback needs no timer and no second thread, so the
        // test does not hang on how fast the query runs.
        stop.request_stop();
        return std::optional<QString>(index);
    });
    EXPECT_THROW(engine.search({"file", SearchScope::everywhere, temp.path(), 300}, stop.get_token()),
                 qv::CancellationError);
}

TEST(IndexNameSearch, NewestFinishedIndexIsChosen)
{
    QTemporaryDir temp;
    // An empty folder and a folder that does not exist both give no index, and neither is an
    // error.
    EXPECT_FALSE(IndexNameSearch::findNewestIndex(temp.path()).has_value());
    EXPECT_FALSE(IndexNameSearch::findNewestIndex(temp.filePath("missing")).has_value());

    const QString older = writeSearchIndex(temp.path(), {{"/old.txt"}});
    const QString newer = writeSearchIndex(temp.path(), {{"/new.txt"}});
    const QString running = writeSearchIndex(temp.path(), {{"/running.txt"}}, /*complete=*/false);
    ASSERT_TRUE(qvtest::writeFile(temp.filePath("notes.sqlite"), "not a database"));
    // The files are written within moments of each other, so their ages are set by hand. From the
    // newest: notes 5 seconds, running 10, newer 200, older 300. The search has to pass over a
    // file that is no database and an unfinished index before it reaches the right one.
    setAge(older, 300);
    setAge(newer, 200);
    setAge(running, 10);
    setAge(temp.filePath("notes.sqlite"), 5);

    EXPECT_EQ(IndexNameSearch::findNewestIndex(temp.path()), newer);
    // At 100 seconds the first index is now younger than the second at 200, so the choice follows
    // the file's time and not the order of writing.
    setAge(older, 100);
    // newestIndexIn() returns a callback of the kind the engine takes; calling it gives the same
    // choice as findNewestIndex().
    EXPECT_EQ(IndexNameSearch::newestIndexIn(temp.path())(), older);
}
