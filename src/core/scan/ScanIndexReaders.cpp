/*
 * Answers read-only questions about a finished scan index by running SQL over its entries and
 * metadata tables and turning rows into new nodes, counts or sizes. The functions that take an
 * index path build their own OpenIndex, which leases the file, connects and refuses an unfinished
 * index; the others work on an OpenIndex their caller holds. Columns an older file lacks are
 * replaced by literals, so one row decoder with fixed positions serves both. The cursor instead
 * keeps its connection and statements across folders, and lets a count carry on from the read just
 * before it.
 */
#include "core/scan/ScanIndexReaders.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/BoundedChildren.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <map>
#include <utility>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::ScanIndexReaders {

namespace {

// Stored dates are seconds from the reference date, so the offset to the Unix epoch is added
// before scaling to milliseconds. A sum that lands on 1000.9999 ms becomes 1001, where truncation
// would give 1000.
std::optional<QDateTime> dateColumn(SQLiteStatement& s, int column)
{
    if (s.isNull(column)) {
        return std::nullopt;
    }
    // Rounded to the millisecond: truncating would move a stored date back.
    const double seconds = s.doubleValue(column);
    // llround has no defined result for NaN or infinity, so such a value reads as no date.
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(std::llround((seconds + kReferenceDateUnixSeconds) * 1000.0), Qt::UTC);
}

} // namespace

// The order matters: the shared lock is taken before SQLite opens the file, so a clean-up that
// needs the exclusive lock cannot get it in between. If a later step throws, the members already
// built are destroyed in reverse, the connection before the lease.
OpenIndex::OpenIndex(const QString& indexPath) : lease_(indexPath)
{
    lease_.attach();
    const QByteArray native = FileNameCodec::encode(indexPath);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        throw FileError(FileError::Code::fileNoSuchFile, indexPath, errno);
    }
    db_ = std::make_unique<SQLiteDatabase>(indexPath, true, true);
    const auto complete = db_->query<qint64>("SELECT complete FROM metadata", {},
                                             [](SQLiteStatement& s) { return s.int64(0); });
    // A metadata table without a row counts as unfinished too, just like a flag other than 1.
    if (complete.empty() || complete.front() != 1) {
        throw SQLiteError(SQLiteError::Kind::Message, kIncompleteMessage);
    }
}

bool OpenIndex::hasColumn(const char* table, const char* column)
{
    const QString key = QLatin1String(table);
    auto it = columns_.find(key);
    if (it == columns_.end()) {
        const auto names = db_->query<QString>(QStringLiteral("PRAGMA table_info(%1)").arg(key), {},
                                               [](SQLiteStatement& s) { return s.text(1).value_or(QString()); });
        it = columns_.emplace(key, QStringList(names.begin(), names.end())).first;
    }
    return it->second.contains(QLatin1String(column));
}

// The literals 1 and 0 hold the places of missing columns, so estimated stays at position 9 and
// unreadable at kUnreadableColumn whatever the file's age. Changing the order here means changing
// nodeFromRow and the children statement too.
const QString& OpenIndex::rowColumns()
{
    if (rowColumns_.isEmpty()) {
        rowColumns_ = QStringLiteral("path,name,directory,package,logical,allocated,files,modified,created,") +
                      (hasColumn("entries", "estimated") ? "estimated" : "1") +
                      (hasColumn("entries", "unreadable") ? ",unreadable" : ",0");
    }
    return rowColumns_;
}

DiskNodePtr nodeFromRow(SQLiteStatement& s, int unreadableColumn)
{
    return DiskNode::create({.id = newNodeId(), .path = s.text(0).value_or(QString()),
                             .name = s.text(1).value_or(QString()), .isDirectory = s.int64(2) != 0,
                             .isPackage = s.int64(3) != 0, .logicalSize = s.int64(4), .allocatedSize = s.int64(5),
                             .allocationIsEstimated = s.int64(9) != 0, .fileCount = s.int64(6),
                             .modified = dateColumn(s, 7), .created = dateColumn(s, 8),
                             .isUnreadable = unreadableColumn >= 0 && s.int64(unreadableColumn) != 0});
}

DiskNodePtr fullRow(SQLiteStatement& s)
{
    return nodeFromRow(s, kUnreadableColumn);
}

// "/a/b" gives "/a". "/a" has its only slash at 0 and gives "/", as does a path without a slash.
QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return path.left(slash);
}


namespace Statement {

// The substr test on the last 48 characters narrows the search through the index; the full parent
// comparison then drops folders that merely share that ending. Bind the folder three times, then
// the limit and the offset.
QString children(bool hasEstimated, bool hasUnreadable)
{
    // "+parent" keeps the equality test off the planner's index choice: without
    // it SQLite folds the bound value into the expression test, no longer sees
    // the children index and sorts the whole table for every page.
    return QStringLiteral("SELECT path,name,directory,package,logical,allocated,files,modified,created,")
           + (hasEstimated ? "estimated" : "1") + (hasUnreadable ? ",unreadable" : ",0")
           + " FROM entries WHERE substr(parent, -48)=substr(?, -48) AND +parent=? AND path<>? "
             "ORDER BY allocated DESC,name LIMIT ? OFFSET ?";
}

QString childCount()
{
    // The fourth value bounds the sizes counted (below it only).
    return QStringLiteral("SELECT count(*) FROM entries WHERE substr(parent, -48)=substr(?, -48) AND +parent=? "
                          "AND path<>? AND allocated<?");
}

QString folderSizes()
{
    return QStringLiteral("SELECT path,allocated FROM entries WHERE directory=1");
}

QString folderCount()
{
    return QStringLiteral("SELECT count(*) FROM entries WHERE path>? AND path<? AND directory=1 AND package=0");
}

// The first half reports the parent of each ".git" entry, file or folder, with the parent's
// allocation. The second needs a manifest file beside the folder: "/w/app/node_modules" counts
// only if the index has "/w/app/package.json" as a non-directory. UNION ALL keeps a row for each
// match, so one project can appear several times.
QString projectLocations()
{
    return QStringLiteral(
        "SELECT p.path, e.name, p.allocated, e.directory\n"
        "FROM entries e JOIN entries p ON p.path=e.parent\n"
        "WHERE e.name='.git' AND p.directory=1\n"
        "UNION ALL\n"
        "SELECT e.path, e.name, e.allocated, e.directory\n"
        "FROM entries e WHERE e.directory=1 AND e.name IN ('node_modules','.build')\n"
        "AND EXISTS (SELECT 1 FROM entries m WHERE m.directory=0 AND\n"
        "  m.path=e.parent || CASE e.name WHEN '.build' THEN '/Package.swift' ELSE '/package.json' END)");
}

} // namespace Statement

// The fallback lets a folder that has since left the disk still be looked up, but leaves symbolic
// links in its path unresolved.
QString resolvedPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (::realpath(FileNameCodec::encode(path).constData(), buffer)) {
        return FileNameCodec::decode(buffer);
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::vector<DiskNodePtr> children(const QString& indexPath, const QString& folderPath, qint64 limit, qint64 offset)
{
    OpenIndex index(indexPath);
    const QString key = resolvedPath(folderPath);
    return index.db().query<DiskNodePtr>(
        Statement::children(index.hasColumn("entries", "estimated"), index.hasColumn("entries", "unreadable")),
        {key, key, key, SQLiteValue(std::int64_t(limit)), SQLiteValue(std::int64_t(offset))}, fullRow);
}

ChildrenCursor::ChildrenCursor(const QString& indexPath) : index_(indexPath)
{
    statement_ = std::make_unique<SQLiteStatement>(
        index_.db().prepare(Statement::children(index_.hasColumn("entries", "estimated"),
                                                index_.hasColumn("entries", "unreadable"))));
    // Without a child_counts table storedCount_ stays null, and childCount() counts rows instead.
    if (index_.hasColumn("child_counts", "children")) {
        storedCount_ = std::make_unique<SQLiteStatement>(
            index_.db().prepare("SELECT children FROM child_counts WHERE folder=?"));
    }
    // One read transaction for all its reads: a finished index never
    // changes, and each read on its own would lock and unlock the file and
    // check the pages it keeps for changes again.
    index_.db().execute("BEGIN;");
}

ChildrenCursor::~ChildrenCursor()
{
    // Before the connection closes.
    statement_.reset();
    // These resets act on the owning pointers and destroy the statements; statement_->reset()
    // elsewhere only rewinds one for reuse.
    count_.reset();
    storedCount_.reset();
    // An exception leaving a destructor would terminate the program, so a failed COMMIT is
    // swallowed.
    try {
        index_.db().execute("COMMIT;");
    } catch (...) {
        // Closing the connection ends it all the same.
    }
}

// Uses the cheapest source at hand: a read that reached the end already knows the total, then
// comes the stored count, then the rows the last read left over, and last a full count.
qint64 ChildrenCursor::childCount(const QString& folderPath)
{
    if (storedCount_) {
        if (lastRead_ && lastRead_->folder == folderPath) {
            const LastRead read = *std::exchange(lastRead_, std::nullopt);
            if (read.stop == LastRead::Stop::end) {
                return read.rows;
            }
            // A read that stopped at its limit is still open on its row; it is rewound because the
            // stored count makes reading on needless.
            statement_->reset();
        }
        storedCount_->bind({folderPath});
        const qint64 count = storedCount_->step() ? storedCount_->int64(0) : 0;
        storedCount_->reset();
        return count;
    }
    qint64 counted = 0;
    qint64 below = std::numeric_limits<qint64>::max();
    if (lastRead_ && lastRead_->folder == folderPath) {
        // The record is used up here, since the statement can be continued only once. A second
        // count that stepped it again after the reset would start from the first row and add every
        // child twice; instead it finds no record and runs the full count.
        const LastRead read = *std::exchange(lastRead_, std::nullopt);
        if (read.stop == LastRead::Stop::end) {
            return read.rows;
        }
        if (read.stop == LastRead::Stop::limit) {
            // Reads on from the row after the last one read.
            qint64 count = read.rows;
            // With four children and a limit of 2, rows is 2 and two more steps succeed, giving 4.
            while (statement_->step()) {
                count += 1;
            }
            statement_->reset();
            return count;
        }
        // Every child of at least the cut's size was read: only the smaller
        // ones are left to count.
        counted = read.rows;
        // For sizes 900, 500, 40 and 7 with minBytes 100, the read gave 2 rows; counting those
        // below 100 finds 2 more, so the total is 4.
        below = read.cut;
    }
    if (!count_) {
        count_ = std::make_unique<SQLiteStatement>(index_.db().prepare(Statement::childCount()));
    }
    count_->bind({folderPath, folderPath, folderPath, SQLiteValue(std::int64_t(below))});
    const qint64 count = count_->step() ? count_->int64(0) : 0;
    count_->reset();
    return counted + count;
}

std::vector<DiskNodePtr> ChildrenCursor::children(const QString& folderPath, int limit, qint64 minBytes)
{
    // SQLite refuses new bindings on a statement that is still being stepped, so it is rewound
    // first. Clearing lastRead_ now means a read that throws midway leaves no stale record for
    // childCount().
    statement_->reset();
    lastRead_.reset();
    std::vector<DiskNodePtr> rows;
    if (limit <= 0) {
        return rows;
    }
    // Without a limit in the statement, so a count of the same folder can
    // read on from where a read stopped at its limit.
    statement_->bind({folderPath, folderPath, folderPath, SQLiteValue(std::int64_t(-1)), SQLiteValue(0)});
    LastRead::Stop stop = LastRead::Stop::end;
    while (statement_->step()) {
        if (statement_->int64(5) < minBytes) {
            stop = LastRead::Stop::cut; // largest first: the rest are smaller still
            break;
        }
        rows.push_back(fullRow(*statement_));
        // Also taken when the last child exactly fills the limit; the next childCount() then finds
        // no further row and returns the same number.
        if (rows.size() == size_t(limit)) {
            stop = LastRead::Stop::limit;
            break;
        }
    }
    // After a stop at the limit the statement must stay where it is, because childCount() steps on
    // from there.
    if (stop != LastRead::Stop::limit) {
        statement_->reset();
    }
    lastRead_ = LastRead{folderPath, qint64(rows.size()), minBytes, stop};
    return rows;
}

// Walks the range in one pass and skips package contents with a stack of open packages. A stop
// request is checked once per 4096 rows, skipped ones included, and ends the walk with a normal
// return, so the caller must check the token to tell a partial result.
void filesBelow(OpenIndex& index, const QString& folderPath, const std::function<void(const DiskNodePtr&)>& sink,
                std::stop_token stop)
{
    // Paths below the folder lie between "<folder>/" and "<folder>0" ('0'
    // follows '/' in byte order), and come in that order from the key.
    const QString lower = folderPath.endsWith('/') ? folderPath : folderPath + '/';
    QString upper = lower;
    upper.back() = QLatin1Char('0');
    SQLiteStatement rows =
        index.db().prepare("SELECT " + index.rowColumns() + " FROM entries WHERE path>? AND path<? ORDER BY path");
    rows.bind({SQLiteValue(lower), SQLiteValue(upper)});
    // Packages met so far whose contents may still follow: "<package>/".
    std::vector<std::string> packages;
    qint64 seen = 0;
    while (rows.step()) {
        if (++seen % 4096 == 0 && stop.stop_requested()) {
            break;
        }
        // The view points into the current row and is not valid after the next step, so a package
        // path is copied before it is pushed. Comparing raw bytes matches the order SQLite
        // returns.
        const std::string_view path = rows.textBytes(0);
        while (!packages.empty()) {
            const std::string& inside = packages.back();
            if (path.substr(0, inside.size()) == inside) {
                break;
            }
            if (path > std::string_view(inside)) {
                packages.pop_back(); // past its contents
            } else {
                // "/a/X.app-2.app" sorts between "/a/X.app" and "/a/X.app/Contents", as '-'
                // precedes '/'. The outer package must therefore stay on the stack, and the
                // sibling, itself a package, goes on top until its own contents are past.
                break; // a sibling sorting before "<package>/"
            }
        }
        if (!packages.empty() && path.substr(0, packages.back().size()) == packages.back()) {
            continue;
        }
        const bool directory = rows.int64(2) != 0;
        const bool package = rows.int64(3) != 0;
        if (package) {
            packages.push_back(std::string(path) + '/');
        }
        if (directory && !package) {
            continue;
        }
        sink(fullRow(rows));
    }
    rows.finalize();
}

DiskNodePtr entry(OpenIndex& index, const QString& path)
{
    const auto rows = index.db().query<DiskNodePtr>("SELECT " + index.rowColumns() + " FROM entries WHERE path=?",
                                                    {SQLiteValue(path)}, fullRow);
    return rows.empty() ? nullptr : rows.front();
}

QStringList unreadableFolders(const QString& indexPath)
{
    OpenIndex index(indexPath);
    if (!index.hasColumn("entries", "unreadable")) {
        return {};
    }
    QStringList paths;
    for (const QString& path : index.db().query<QString>("SELECT path FROM entries WHERE unreadable=1", {},
                                                         [](SQLiteStatement& s) { return s.text(0).value_or(QString()); })) {
        paths << path;
    }
    return paths;
}

// Unlike filesBelow, this does not skip package contents: a plain folder row inside a package is
// counted.
qint64 folderCount(const QString& indexPath, const QString& folderPath)
{
    OpenIndex index(indexPath);
    const QString key = resolvedPath(folderPath);
    // Paths below the folder lie between "<folder>/" and "<folder>0" ('0'
    // follows '/' in byte order).
    QString lower = key.endsWith('/') ? key : key + '/';
    // For "/a/b" the bounds are "/a/b/" and "/a/b0", which leave out siblings such as "/a/b-c" and
    // "/a/bc".
    QString upper = lower;
    upper.back() = QLatin1Char('0');
    const auto counts = index.db().query<qint64>(
        Statement::folderCount(),
        {SQLiteValue(lower), SQLiteValue(upper)}, [](SQLiteStatement& s) { return s.int64(0); });
    return counts.empty() ? 0 : counts.front();
}

std::optional<QString> volumeIdentity(const QString& indexPath)
{
    OpenIndex index(indexPath);
    if (!index.hasColumn("metadata", "volume")) {
        return std::nullopt;
    }
    const auto rows = index.db().query<std::optional<QString>>(
        "SELECT volume FROM metadata", {}, [](SQLiteStatement& s) { return s.text(0); });
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front();
}

QHash<QString, qint64> folderSizes(const QString& indexPath)
{
    OpenIndex index(indexPath);
    QHash<QString, qint64> sizes;
    SQLiteStatement rows = index.db().prepare(Statement::folderSizes());
    rows.bind({});
    while (rows.step()) {
        sizes.insert(rows.text(0).value_or(QString()), rows.int64(1));
    }
    rows.finalize();
    return sizes;
}

void projectLocations(const QString& indexPath, const ProjectLocationSink& sink, std::stop_token stop)
{
    OpenIndex index(indexPath);
    SQLiteStatement rows = index.db().prepare(Statement::projectLocations());
    rows.bind({});
    while (rows.step()) {
        // Throws on a stop request, unlike filesBelow; rows already handed to the sink are not
        // taken back. The sink runs while the statement and the lease are still open.
        checkCancellation(stop);
        sink(rows.text(0).value_or(QString()), rows.text(1).value_or(QString()), rows.int64(2), rows.int64(3) != 0);
    }
    rows.finalize();
}

} // namespace qv::ScanIndexReaders
