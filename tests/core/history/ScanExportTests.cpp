// Scan record export: the exact CSV and JSON, the formula guard, the index
// source and its refusals, row limits, the byte cap, the exclusive publish
// and cancellation, and a CSV read back by a standard reader.

#include "core/history/ScanExport.hpp"
#include "core/history/ScanExportController.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndex.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The name is the last part of the path, so "/data/r/sub" gives "sub". Sizes are taken as passed
// and not summed from the children, so a caller has to keep them consistent.
DiskNodePtr exportNode(const QString& path, qint64 logical, qint64 allocated, bool folder = false,
                 std::vector<DiskNodePtr> children = {}, bool estimated = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = folder, .logicalSize = logical, .allocatedSize = allocated,
                             .allocationIsEstimated = estimated, .fileCount = 1, .children = std::move(children)});
}

ScanResult treeScan()
{
    ScanResult scan;
    // Five nodes in all. The root's sizes are the sums of its children: 10 + 5 + 15 = 30 and 12 +
    // 8 + 20 = 40. The root is not marked as estimated here, but one child is, and the exports
    // below expect the root to show true. The folder "sub" has no estimated child and stays false.
    scan.root = exportNode("/data/r", 30, 40, true,
                     {exportNode("/data/r/=SUM(A1)", 10, 12), exportNode("/data/r/  +x", 5, 8, false, {}, true),
                      exportNode("/data/r/sub", 15, 20, true, {exportNode("/data/r/sub/say \"hi\"", 15, 20)})});
    // The 890 milliseconds are there to show that the export drops them and writes 05:06:07Z.
    scan.finishedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    scan.skippedCount = 3;
    return scan;
}

// Returns a visible text for an unreadable file, so that a missing export cannot be mistaken for
// an empty one.
QByteArray readExport(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The pattern starts with a dot, so QDir::Hidden is needed. Without it the list would stay empty
// and the checks for leftovers would prove nothing.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({".quorvane-export-*"}, QDir::Files | QDir::Hidden);
}

// A scan index file as the index writer leaves it.
QString makeIndex(const QString& folder, int complete, bool estimatedColumn,
                  const std::vector<std::pair<QString, qint64>>& rows)
{
    // The file name is fixed, so a second index needs a folder of its own; in the same one, CREATE
    // TABLE would fail.
    const QString path = QDir(folder).filePath("0F5E4C1A-0000-4000-8000-000000000001.sqlite");
    SQLiteDatabase db(path);
    // Without estimatedColumn the table lacks that column, and the export has to cope with both
    // layouts.
    db.execute(QStringLiteral("CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL, "
                              "directory INTEGER NOT NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL, "
                              "allocated INTEGER NOT NULL, files INTEGER NOT NULL, modified REAL, created REAL") +
               (estimatedColumn ? QStringLiteral(", estimated INTEGER NOT NULL)") : QStringLiteral(")")));
    db.execute("CREATE TABLE metadata(complete INTEGER NOT NULL, volume TEXT)");
    db.run("INSERT INTO metadata VALUES (?, 'Disk')", {SQLiteValue(complete)});
    // The allocated size is stored as twice the logical one, so an entry of 3 bytes is expected as
    // 3 and 6 in the exports. Different values reveal swapped columns.
    for (const auto& [path, size] : rows) {
        db.run(QStringLiteral("INSERT INTO entries(path, parent, name, directory, package, logical, allocated, files") +
                   (estimatedColumn ? QStringLiteral(", estimated) VALUES (?, '/x', ?, 0, 0, ?, ?, 1, 0)")
                                    : QStringLiteral(") VALUES (?, '/x', ?, 0, 0, ?, ?, 1)")),
               {SQLiteValue(path), SQLiteValue(path.section('/', -1)), SQLiteValue(std::int64_t(size)),
                SQLiteValue(std::int64_t(size * 2))});
    }
    // The loop variable of the same name is out of scope here, so this is the path of the database
    // file.
    return path;
}

} // namespace

TEST(ScanExport, CsvOfALoadedTreeIsExactlyTheSpecifiedLines)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("scan.csv");
    const ScanExportReport report = ScanExport::write(treeScan(), out, ScanExport::Format::csv, 100);
    EXPECT_EQ(report, (ScanExportReport{5, false}));
    // Parents come before their children, and each line has eight columns and ends with CRLF. The
    // guard's apostrophe appears in the name column alone, since the paths begin with a slash and
    // cannot be read as formulas. Quotes inside a cell are doubled.
    const QByteArray expected =
        "record,path,name,directory,logical_bytes,allocated_bytes,allocation_estimated,note\r\n"
        "metadata,\"/data/r\",,,,,,\"" + QByteArray(ScanExport::kCaveat) +
        " Source: loaded-tree-only; excluded entries: 3.\"\r\n"
        "entry,\"/data/r\",\"r\",true,30,40,true,\r\n"
        "entry,\"/data/r/=SUM(A1)\",\"'=SUM(A1)\",false,10,12,false,\r\n"
        "entry,\"/data/r/  +x\",\"'  +x\",false,5,8,true,\r\n"
        "entry,\"/data/r/sub\",\"sub\",true,15,20,false,\r\n"
        "entry,\"/data/r/sub/say \"\"hi\"\"\",\"say \"\"hi\"\"\",false,15,20,false,\r\n"
        "summary,,,,,,,\"Exported 5 rows; truncated: false.\"\r\n";
    // Compared as std::string so that a mismatch prints as readable text.
    EXPECT_EQ(readExport(out).toStdString(), expected.toStdString());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    EXPECT_EQ(QFile(out).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions())
        << "the export is readable by its owner only";
}

TEST(ScanExport, CsvCellsGuardFormulasAndQuoteEverything)
{
    // The guard looks at the first character after leading white space, including line breaks and
    // U+2028, and puts the apostrophe in front of that white space: "  +x" becomes "'  +x". A sign
    // further inside, as in a-b, needs no guard. Empty cells are quoted as well.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"=1+1", "\"'=1+1\""},       {"+x", "\"'+x\""},           {"-x", "\"'-x\""},
        {"@x", "\"'@x\""},           {"  +x", "\"'  +x\""},       {"\n\t=x", "\"'\n\t=x\""},
        {"\u2028-x", "\"'\u2028-x\""}, {"a-b", "\"a-b\""},        {"a\"b", "\"a\"\"b\""},
        {"", "\"\""},                {"plain", "\"plain\""},      {" ", "\" \""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanExport::csvCell(c.in), c.out) << c.in.toStdString();
    }
}

TEST(ScanExport, JsonHasTheWrapperOrderSortedKeysAndEscapedSlashes)
{
    QTemporaryDir dir;
    ScanResult scan = treeScan();
    const QString out = dir.filePath("scan.json");
    ScanExport::write(scan, out, ScanExport::Format::json, 100);
    const QByteArray text = readExport(out);
    // The outer object is not in alphabetical order: metadata comes first, then the entries, then
    // the counts. The keys inside metadata and inside each entry are sorted.
    EXPECT_TRUE(text.startsWith("{\"metadata\":{\"caveat\":\"Filesystem-reported")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains(",\"finishedAt\":\"2026-03-04T05:06:07Z\",\"root\":\"\\/data\\/r\",\"schemaVersion\":1,"
                              "\"skippedEntries\":3,\"source\":\"loaded-tree-only\"},\"entries\":[{"));
    EXPECT_TRUE(text.contains("{\"allocatedBytes\":40,\"allocationEstimated\":true,\"directory\":true,"
                              "\"logicalBytes\":30,\"name\":\"r\",\"path\":\"\\/data\\/r\"}"));
    EXPECT_TRUE(text.endsWith("],\"exportedRows\":5,\"truncated\":false}\n"));
    EXPECT_FALSE(text.contains("coverage")) << "no coverage, no key";
    // The single newline is the one at the end, so the document stays on one line.
    EXPECT_EQ(text.count('\n'), 1);

    // Parsing with Qt checks that the hand-matched text above is also valid JSON. The order is the
    // same as in the CSV: entry 2 is "  +x" with the estimated size, and entry 4 is the file
    // inside "sub".
    const QJsonObject document = QJsonDocument::fromJson(text).object();
    const QJsonArray entries = document["entries"].toArray();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[4].toObject()["name"].toString(), "say \"hi\"");
    EXPECT_EQ(entries[2].toObject()["allocationEstimated"].toBool(), true);

    // The initialisers are, in order, the mounted volume count 2, the unreadable count 1, the
    // other excluded count 0 and the volume paths. The output sorts them by key instead.
    scan.coverage = ScanCoverage{2, 1, 0, {"/media/usb"}};
    const QString withCoverage = dir.filePath("coverage.json");
    ScanExport::write(scan, withCoverage, ScanExport::Format::json, 100);
    EXPECT_TRUE(readExport(withCoverage).contains("\"caveat\":\"" + QByteArray(ScanExport::kCaveat) +
                                               "\",\"coverage\":{\"mountedVolumeCount\":2,\"mountedVolumePaths\":"
                                               "[\"\\/media\\/usb\"],\"otherExcludedCount\":0,\"unreadableCount\":1},"
                                               "\"finishedAt\""));
}

TEST(ScanExport, NamesThatAreNotUtf8KeepTheirBytesInJsonAndInTheCsvNote)
{
    QTemporaryDir dir;
    // A byte that is not valid UTF-8 is carried in a QString as the lone surrogate 0xDC00 plus the
    // byte, so 0xE9 becomes U+DCE9 and can be turned back later.
    const QString name = QString::fromUtf8("caf") + QChar(0xDCE9); // "caf\xE9" on disk
    ScanResult scan;
    scan.root = exportNode("/d/" + name, 1, 1);
    ScanExport::write(scan, dir.filePath("a.csv"), ScanExport::Format::csv, 10);
    EXPECT_EQ(readExport(dir.filePath("a.csv")).split('\n').at(2).toStdString(),
              "entry,\"/d/caf\xEF\xBF\xBD\",\"caf\xEF\xBF\xBD\",false,1,1,false,"
              "\"Path not UTF-8; exact path: file:///d/caf%E9\"\r");
    ScanExport::write(scan, dir.filePath("a.json"), ScanExport::Format::json, 10);
    // JSON keeps the surrogate as an escape, so the original byte can be recovered without a note.
    // The CSV shows U+FFFD, which loses the byte, and therefore needs one.
    EXPECT_TRUE(readExport(dir.filePath("a.json")).contains("\"name\":\"caf\\udce9\""));
}

// Every kind of awkward name, from the loaded tree and from an index, as
// whole files: the bytes of an export never change for the same scan.
TEST(ScanExport, AwkwardNamesGiveTheSameBytesFromTreeAndIndex)
{
    QTemporaryDir dir;
    // Not UTF-8 (0xE9 and a lone 0xC3), tab, quote, backslash, two- and
    // four-byte characters, a control character and DEL.
    const QString odd = QString::fromUtf8("caf") + QChar(0xDCE9) + QString::fromUtf8("\t\"\\é😀\x01\x7f") + QChar(0xDCC3);
    // The name as it stands on disk. The lone 0xC3 is placed last, since a continuation byte after
    // it would make it a valid character.
    const QByteArray oddBytes("caf\xE9\t\"\\\xC3\xA9\xF0\x9F\x98\x80\x01\x7F\xC3");
    // Valid characters and DEL stay as raw bytes. The quote, the backslash, the tab, the control
    // character and the two surrogates are escaped.
    const QByteArray oddJson("caf\\udce9\\t\\\"\\\\\xC3\xA9\xF0\x9F\x98\x80\\u0001\x7F\\udcc3");
    // In CSV each byte that is not UTF-8 shows as U+FFFD; the note holds the exact path.
    const QByteArray oddCsv("caf\xEF\xBF\xBD\t\"\"\\\xC3\xA9\xF0\x9F\x98\x80\x01\x7F\xEF\xBF\xBD");
    // The URI encodes the bytes and not the characters: the valid é gives %C3%A9, while the stray
    // byte gives %E9 alone.
    const QByteArray oddUri("caf%E9%09%22%5C%C3%A9%F0%9F%98%80%01%7F%C3");

    ScanResult scan;
    scan.root = exportNode("/d", 1, 2, true, {exportNode("/d/" + odd, 1, 2)});
    scan.finishedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    scan.coverage = ScanCoverage{1, 0, 0, {"/media/" + odd}};
    ScanExport::write(scan, dir.filePath("tree.json"), ScanExport::Format::json, 10);
    EXPECT_EQ(readExport(dir.filePath("tree.json")).toStdString(),
              ("{\"metadata\":{\"caveat\":\"" + QByteArray(ScanExport::kCaveat) +
               "\",\"coverage\":{\"mountedVolumeCount\":1,\"mountedVolumePaths\":[\"\\/media\\/" + oddJson +
               "\"],\"otherExcludedCount\":0,\"unreadableCount\":0},\"finishedAt\":\"2026-03-04T05:06:07Z\","
               "\"root\":\"\\/d\",\"schemaVersion\":1,\"skippedEntries\":0,\"source\":\"loaded-tree-only\"},"
               "\"entries\":[{\"allocatedBytes\":2,\"allocationEstimated\":false,\"directory\":true,"
               "\"logicalBytes\":1,\"name\":\"d\",\"path\":\"\\/d\"},{\"allocatedBytes\":2,"
               "\"allocationEstimated\":false,\"directory\":false,\"logicalBytes\":1,\"name\":\"" + oddJson +
               "\",\"path\":\"\\/d\\/" + oddJson + "\"}],\"exportedRows\":2,\"truncated\":false}\n")
                  .toStdString());
    ScanExport::write(scan, dir.filePath("tree.csv"), ScanExport::Format::csv, 10);
    // Starting at the line break before the record and ending at the summary pins the whole
    // record, its note included, and shows that it is the last one.
    EXPECT_TRUE(readExport(dir.filePath("tree.csv")).contains("\r\nentry,\"/d/" + oddCsv + "\",\"" + oddCsv +
                                                           "\",false,1,2,false,\"Path not UTF-8; exact path: file:///d/"
                                                           + oddUri + "\"\r\nsummary,"));

    // With indexPath set the export reads the index and no longer the tree. The index holds other
    // paths and sizes, so the results below cannot come from the tree.
    scan.indexPath = makeIndex(dir.path(), 1, true, {{"/x/" + odd, 3}});
    {
        SQLiteDatabase db(*scan.indexPath, true, true);
        const std::vector<QByteArray> stored =
            db.query<QByteArray>("SELECT name FROM entries", {}, [](SQLiteStatement& s) {
                const std::string_view bytes = s.textBytes(0);
                // Copies the bytes, because the view points into memory of the statement that does
                // not outlive the row.
                return QByteArray(bytes.data(), qsizetype(bytes.size()));
            });
        ASSERT_EQ(stored, std::vector<QByteArray>{oddBytes}) << "the index holds the name's bytes";
    }
    ScanExport::write(scan, dir.filePath("index.json"), ScanExport::Format::json, 10);
    // The stored size of 3 gives 6 allocated bytes. The name must be escaped exactly as it was
    // from the tree, although it was read from bytes and not from a QString.
    EXPECT_TRUE(readExport(dir.filePath("index.json"))
                    .contains("\"entries\":[{\"allocatedBytes\":6,\"allocationEstimated\":false,\"directory\":false,"
                              "\"logicalBytes\":3,\"name\":\"" + oddJson + "\",\"path\":\"\\/x\\/" + oddJson +
                              "\"}],\"exportedRows\":1,"));
    ScanExport::write(scan, dir.filePath("index.csv"), ScanExport::Format::csv, 10);
    // The same record layout as from the tree, with the path and sizes of the index.
    EXPECT_TRUE(readExport(dir.filePath("index.csv")).contains("\r\nentry,\"/x/" + oddCsv + "\",\"" + oddCsv +
                                                            "\",false,3,6,false,\"Path not UTF-8; exact path: file:///x/"
                                                            + oddUri + "\"\r\nsummary,"));
}

TEST(ScanExport, RowLimitsAreCheckedFirstAndTruncationIsReported)
{
    QTemporaryDir dir;
    const ScanResult scan = treeScan(); // five nodes
    // The accepted range is 1 to 10,000,000, and these are the values just outside it.
    for (qint64 limit : {qint64(0), qint64(10'000'001)}) {
        try {
            ScanExport::write(scan, dir.filePath("x.csv"), ScanExport::Format::csv, limit);
            ADD_FAILURE() << "accepted " << limit;
        } catch (const ScanExportError& e) {
            EXPECT_EQ(e.code(), ScanExportError::Code::invalidRowLimit);
        }
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing was created";

    // A limit equal to the number of nodes is not a truncation. With one less, four rows are
    // written and the flag is set.
    EXPECT_EQ(ScanExport::write(scan, dir.filePath("exact.csv"), ScanExport::Format::csv, 5),
              (ScanExportReport{5, false}));
    EXPECT_EQ(ScanExport::write(scan, dir.filePath("short.csv"), ScanExport::Format::csv, 4),
              (ScanExportReport{4, true}));
    EXPECT_TRUE(readExport(dir.filePath("short.csv")).endsWith("summary,,,,,,,\"Exported 4 rows; truncated: true.\"\r\n"));
    // The upper bound itself is accepted.
    EXPECT_EQ(ScanExport::write(scan, dir.filePath("big.json"), ScanExport::Format::json, 10'000'000).rows, 5);
}

TEST(ScanExport, AnExistingFileIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("mine.csv");
    ASSERT_TRUE(writeFile(out, "precious"));
    try {
        ScanExport::write(treeScan(), out, ScanExport::Format::csv, 100);
        ADD_FAILURE() << "replaced an existing file";
    } catch (const ScanExportError& e) {
        EXPECT_EQ(e.code(), ScanExportError::Code::fileExists);
        EXPECT_TRUE(e.description().contains("choose another name")) << e.description().toStdString();
    }
    // The refusal has to come without touching the content. The file must not be emptied first and
    // refused afterwards.
    EXPECT_EQ(readExport(out), "precious");
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(ScanExport, TheSizeCapIsReportedAsTheCapAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("big.csv");
    ScanExport::Options options;
    options.byteCap = 500; // the header and metadata fit, the records do not
    try {
        // The cap is reached in the middle of the work, after output has begun, so this also tests
        // the cleanup of a partly written file.
        ScanExport::write(treeScan(), out, ScanExport::Format::csv, 100, options);
        ADD_FAILURE() << "the cap was not applied";
    } catch (const ScanExportError& e) {
        EXPECT_EQ(e.code(), ScanExportError::Code::sizeCapReached);
        const QString text = e.description();
        EXPECT_TRUE(text.contains("500 bytes size limit for one export file")) << text.toStdString();
        EXPECT_FALSE(text.contains("space", Qt::CaseInsensitive) || text.contains("full", Qt::CaseInsensitive))
            << "the cap is not a full disk";
    }
    // Neither the destination nor a working file may remain after the failure.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());

    // A file of exactly the cap is allowed.
    ScanExport::write(treeScan(), dir.filePath("measure.csv"), ScanExport::Format::csv, 100);
    // An uncapped run measures the size first. Each treeScan call makes new node ids, but these
    // are not exported, so the second run writes the same number of bytes and meets the cap
    // exactly.
    options.byteCap = QFileInfo(dir.filePath("measure.csv")).size();
    EXPECT_EQ(ScanExport::write(treeScan(), dir.filePath("exact.csv"), ScanExport::Format::csv, 100, options).rows, 5);
    // Builds the error directly, so the wording for the default cap can be checked without writing
    // a file of that size.
    EXPECT_EQ(ScanExportError(ScanExportError::Code::sizeCapReached, "x", 0, ScanExport::kByteCap)
                  .description()
                  .contains("1 GB size limit"),
              true);
}

TEST(ScanExport, ACancelledExportLeavesNoFile)
{
    QTemporaryDir dir;
    std::stop_source stop;
    // The stop is requested before the export starts, so the result does not depend on timing.
    stop.request_stop();
    ScanExport::Options options;
    options.stop = stop.get_token();
    // Cancellation has its own exception type, which lets a caller tell it from a failed export.
    EXPECT_THROW(ScanExport::write(treeScan(), dir.filePath("c.json"), ScanExport::Format::json, 100, options),
                 CancellationError);
    // Hidden files are listed too, so a working file left behind would also fail the check.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ScanExport, TheIndexSourceNeedsAFinishedIndexAndNeverItsOwnFile)
{
    QTemporaryDir dir;
    ScanResult scan = treeScan();

    // This index has no estimated column, and the export must treat its sizes as estimated instead
    // of refusing it.
    scan.indexPath = makeIndex(dir.path(), 1, false, {{"/x/a", 3}, {"/x/=b", 4}});
    const QString out = dir.filePath("index.csv");
    EXPECT_EQ(ScanExport::write(scan, out, ScanExport::Format::csv, 100), (ScanExportReport{2, false}));
    const QByteArray text = readExport(out);
    EXPECT_TRUE(text.contains("Source: completed-index; excluded entries: 3."));
    EXPECT_TRUE(text.contains("entry,\"/x/a\",\"a\",false,3,6,true,\r\n")) << "no estimated column reads as estimated";
    // The size 4 gives 8 allocated bytes. The guard is added to the name "=b" but not to the path,
    // which starts with a slash.
    EXPECT_TRUE(text.contains("entry,\"/x/=b\",\"'=b\",false,4,8,true,\r\n"));
    EXPECT_FALSE(text.contains("/data/r/sub")) << "the loaded tree is not the source";

    // Through a symbolic link, the index file is still its own file.
    const QString link = dir.filePath("link.csv");
    // The link has another name than the index, so comparing the path texts would not find the
    // match.
    ASSERT_TRUE(QFile::link(*scan.indexPath, link));
    try {
        ScanExport::write(scan, link, ScanExport::Format::csv, 100);
        ADD_FAILURE() << "exported over the index";
    } catch (const ScanExportError& e) {
        // The link also exists as a file. Getting this code and not fileExists shows that the test
        // for the index comes first.
        EXPECT_EQ(e.code(), ScanExportError::Code::destinationIsIndex);
    }

    // A new folder is needed because makeIndex uses the same file name again.
    QTemporaryDir unfinished;
    scan.indexPath = makeIndex(unfinished.path(), 0, true, {{"/x/a", 3}});
    try {
        ScanExport::write(scan, unfinished.filePath("u.csv"), ScanExport::Format::csv, 100);
        ADD_FAILURE() << "exported an unfinished index";
    } catch (const SQLiteError& e) {
        // The refusal comes from reading the index, so it is an SQLiteError and not a
        // ScanExportError. A caller has to handle both types.
        EXPECT_EQ(e.description(), "SQLite: Only finished scan indexes can be exported");
    }
    EXPECT_FALSE(QFile::exists(unfinished.filePath("u.csv")));
    EXPECT_TRUE(leftovers(unfinished.path()).isEmpty());

    QTemporaryDir empty;
    scan.indexPath = makeIndex(empty.path(), 1, true, {});
    const QString json = empty.filePath("e.json");
    // A finished index without entries is a valid source: the export succeeds with zero rows and
    // an empty array.
    EXPECT_EQ(ScanExport::write(scan, json, ScanExport::Format::json, 100), (ScanExportReport{0, false}));
    EXPECT_TRUE(readExport(json).contains("\"entries\":[],\"exportedRows\":0,\"truncated\":false}"));
}

// A home's scan with a name that is not UTF-8: a strict UTF-8 reader reads
// the whole CSV, and the note of that record gives back the exact bytes.
TEST(ScanExport, TheCsvOfAHomeWithANameThatIsNotUtf8IsUtf8Text)
{
    QTemporaryDir dir;
    // Two bytes in a row that are not valid UTF-8, 0xE9 and 0xFF, each carried as its own
    // surrogate.
    const QString report = "/home/ana/Documentos/informe-" + QString(QChar(0xDCE9)) + QChar(0xDCFF) + ".txt";
    const std::vector<std::pair<QString, qint64>> rows = {
        {"/home/ana/.local/share/Trash/files/old.txt", 1}, {report, 2}, {QString::fromUtf8("/home/ana/M\u00fasica"), 3}};
    ScanResult scan = treeScan();
    scan.indexPath = makeIndex(dir.path(), 1, true, rows);
    const QString out = dir.filePath("home.csv");
    ScanExport::write(scan, out, ScanExport::Format::csv, 100);

    QProcess python;
    // The slice 2 to -1 skips the header, the metadata and the summary. Column 7 is the note: the
    // script takes the URI after "exact path: ", decodes it to bytes and prints them as hex, since
    // JSON cannot carry such bytes. The strict decoder raises an error on invalid UTF-8, which
    // then shows in the exit code.
    python.start("python3", {"-c", "import csv, json, sys, urllib.parse\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:\n"
                                   "    rows = list(csv.reader(f))\n"
                                   "out = []\n"
                                   "for r in rows[2:-1]:\n"
                                   "    exact = r[7].split('exact path: ')[-1] if r[7] else ''\n"
                                   "    raw = urllib.parse.unquote_to_bytes(exact[len('file://'):]).hex() if exact else ''\n"
                                   "    out.append([r[1], r[2], r[7], raw])\n"
                                   "print(json.dumps(out))\n",
                             out});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(read.size(), 3);
    int odd = 0;
    for (const QJsonValue& value : read) {
        const QJsonArray row = value.toArray();
        // Records are recognised by their content, so the test does not depend on the order in
        // which the index returns them.
        if (!row[0].toString().contains("informe")) {
            EXPECT_EQ(row[2].toString(), "") << "a UTF-8 path needs no note";
            EXPECT_TRUE(row[0].toString() == rows[0].first || row[0].toString() == rows[2].first);
            continue;
        }
        ++odd;
        // Each invalid byte gets its own replacement character, so two bytes show as two.
        EXPECT_EQ(row[0].toString(), QString::fromUtf8("/home/ana/Documentos/informe-\uFFFD\uFFFD.txt"));
        EXPECT_EQ(row[1].toString(), QString::fromUtf8("informe-\uFFFD\uFFFD.txt"));
        EXPECT_EQ(row[2].toString(), "Path not UTF-8; exact path: file:///home/ana/Documentos/informe-%E9%FF.txt");
        // Closes the circle: the bytes recovered from the note must equal the encoded form of the
        // path the test started with.
        EXPECT_EQ(QByteArray::fromHex(row[3].toString().toLatin1()), FileNameCodec::encode(report));
    }
    // Without this count the checks for the odd name could be skipped unnoticed.
    EXPECT_EQ(odd, 1);
}

TEST(ScanExport, PythonsCsvReaderReadsBackTheRows)
{
    QTemporaryDir dir;
    // These names hold what could break a row or a cell: the separator, the quote, both line-break
    // characters, a leading minus and a tab, plus text outside ASCII.
    const std::vector<std::pair<QString, qint64>> rows = {
        {"/x/comma, and space", 1}, {"/x/quote \" inside", 2}, {"/x/line\nbreak", 3}, {"/x/cr\rhere", 4},
        {QString::fromUtf8("/x/caf\u00e9 \u6587\u4ef6"), 5},     {"/x/-minus", 6},  {"/x/tab\tname", 7},
    };
    ScanResult scan = treeScan();
    scan.indexPath = makeIndex(dir.path(), 1, true, rows);
    const QString out = dir.filePath("read.csv");
    ScanExport::write(scan, out, ScanExport::Format::csv, 100);

    QProcess python;
    // The empty newline argument stops Python from translating line ends, so the line feed and the
    // carriage return inside names reach the CSV reader unchanged.
    python.start("python3", {"-c", "import csv, json, sys\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                   "    print(json.dumps(list(csv.reader(f))))\n",
                             out});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Seven entries plus the header, the metadata and the summary make ten records. A line break
    // that was not quoted would add one.
    ASSERT_EQ(read.size(), int(rows.size()) + 3);
    EXPECT_EQ(read[0].toArray().size(), 8);
    EXPECT_EQ(read[1].toArray()[0].toString(), "metadata");
    for (int i = 0; i < int(rows.size()); ++i) {
        const QJsonArray row = read[i + 2].toArray();
        ASSERT_EQ(row.size(), 8) << i;
        const QString path = rows[size_t(i)].first;
        QString name = path.section('/', -1);
        // Repeats the export's guard for the one name that starts with a minus. The path is
        // compared without it.
        if (name.startsWith('-')) {
            name.prepend('\'');
        }
        // SQLite returns rows in primary-key order here; match by path.
        bool found = false;
        // Starts after the header and the metadata and stops before the summary.
        for (int k = 2; k < read.size() - 1; ++k) {
            const QJsonArray candidate = read[k].toArray();
            if (candidate[1].toString() == path) {
                found = true;
                EXPECT_EQ(candidate[2].toString(), name);
                EXPECT_EQ(candidate[4].toString(), QString::number(rows[size_t(i)].second));
                EXPECT_EQ(candidate[7].toString(), "");
            }
        }
        EXPECT_TRUE(found) << path.toStdString();
    }
    EXPECT_EQ(read.last().toArray()[7].toString(), "Exported 7 rows; truncated: false.");
}

TEST(ScanExportController, ReportsEachOutcomeAndHoldsAnOperationWhileWorking)
{
    QTemporaryDir dir;
    ScanExportController controller(treeScan());
    QSet<QUuid> operations;
    // The first hook adds the operation's id and the second removes it, so the set is filled while
    // an export holds its operation and empty afterwards.
    controller.setOperationHooks([&](const QUuid& id) { operations.insert(id); },
                                 [&](const QUuid& id) { operations.remove(id); });

    controller.start(dir.filePath("ok.csv"), ScanExport::Format::csv);
    // The working state has to be visible as soon as start returns, before the result arrives.
    EXPECT_TRUE(controller.working());
    EXPECT_EQ(operations.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !controller.working(); }));
    EXPECT_EQ(controller.message().value_or(""), "Saved 5 records.");
    EXPECT_TRUE(operations.isEmpty());

    // The same name again, so the export is refused because the file exists. It also shows that
    // the controller can be started again after a finished run.
    controller.start(dir.filePath("ok.csv"), ScanExport::Format::csv);
    ASSERT_TRUE(waitUntil([&] { return !controller.working(); }));
    EXPECT_TRUE(controller.message().value_or("").startsWith("Export could not be saved: A file named"));

    // A cap of 500 bytes is already too small for this tree, so 100 is certain to fail.
    controller.setByteCap(100);
    controller.start(dir.filePath("capped.csv"), ScanExport::Format::csv);
    ASSERT_TRUE(waitUntil([&] { return !controller.working(); }));
    EXPECT_TRUE(controller.message().value_or("").contains("size limit for one export file"));
    // A failed export has to release its operation as well, or it would count as running for good.
    EXPECT_TRUE(operations.isEmpty());

    // The report is made by hand, which checks the text for a truncated run without exporting a
    // million rows.
    EXPECT_EQ(ScanExportController::successMessage({1'000'000, true}).endsWith(
                  " records. Row limit reached; export is partial."),
              true);
}
