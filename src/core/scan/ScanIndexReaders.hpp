#pragma once
// Questions answered from a finished scan index file: one page of a folder's
// children, folder sizes, the scan's volume identity and project locations.
// (Review opportunities and duplicates are read by OpportunityReaders, on the
// same OpenIndex.)
//
// Each call stands alone: it registers and attaches a lease on the file (so
// the clean-up leaves it alone), opens its own read-only connection, reads,
// and closes both before it returns. Run them on worker threads. A file that
// is still being written (or whose scan failed) is refused with
// SQLiteError "Scan index is incomplete". Older index files may lack the
// `estimated` column (every allocation then reads as estimated) or the
// `volume` column (no volume identity); the columns are probed first.
//
// Connections are read-only: a writable open would set the file's mode, run
// the WAL pragmas and, as the last connection to close, checkpoint and remove
// the "-wal" file under another process's reader.
//
// Failures: FileError (fileReadUnknown when the file cannot be opened,
// fileLocking while the clean-up deletes it, fileNoSuchFile when it vanished
// after the lease attached), SQLiteError, CancellationError (only
// projectLocations notices a stopped token).

#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv::ScanIndexReaders {

inline constexpr const char* kIncompleteMessage = "Scan index is incomplete";

// A lease and a read-only connection on a finished index, released in the
// right order: the connection closes before the lease drops its lock. Throws
// as the readers do (see above).
class OpenIndex {
public:
    explicit OpenIndex(const QString& indexPath);

    SQLiteDatabase& db() { return *db_; }
    bool hasColumn(const char* table, const char* column);
    // The columns fullRow reads, as this file has them.
    const QString& rowColumns();

private:
    ScanIndex::Lease lease_;
    std::unique_ptr<SQLiteDatabase> db_;
    QString rowColumns_;
    std::map<QString, QStringList> columns_; // by table, read once
};

// A node from a row with the columns path, name, directory, package,
// logical, allocated, files, modified, created, estimated (new, unlinked,
// fresh id), and the unreadable flag at unreadableColumn when given.
DiskNodePtr nodeFromRow(SQLiteStatement& s, int unreadableColumn = -1);
// Where rowColumns() and the children statement put the unreadable flag.
inline constexpr int kUnreadableColumn = 10;
// nodeFromRow of a row read with rowColumns().
DiskNodePtr fullRow(SQLiteStatement& s);

// The folder part of a stored path ("/" for a top-level one).
QString parentPath(const QString& path);

// One page of the folder's direct children, largest allocation first, then
// by name; a page shorter than limit is the last. The folder is looked up by
// its resolved path (symbolic links resolved), like the stored rows. The
// folder's own row is never returned (a scan of "/" stores "/" as its own
// parent). Nodes are new, unlinked, with fresh ids.
std::vector<DiskNodePtr> children(const QString& indexPath, const QString& folderPath, qint64 limit,
                                  qint64 offset);

// Reads the children of many folders in a row through one lease, one
// connection, one read transaction and one prepared statement, for a walk
// that opens folders one after another. Paths are taken as stored in the index (no link
// resolution). One thread at a time; throws as the readers do.
class ChildrenCursor {
public:
    explicit ChildrenCursor(const QString& indexPath);
    ~ChildrenCursor();

    // The folder's largest children, largest first (then by name): at most
    // limit, none smaller than minBytes. New, unlinked nodes.
    std::vector<DiskNodePtr> children(const QString& folderPath, int limit, qint64 minBytes);
    // How many children the folder has: the index's stored count, or in an
    // older index a count of the rows (asked right after children() of the
    // same folder, only of the rows that read did not reach).
    qint64 childCount(const QString& folderPath);

private:
    OpenIndex index_;
    std::unique_ptr<SQLiteStatement> statement_;
    std::unique_ptr<SQLiteStatement> count_;
    std::unique_ptr<SQLiteStatement> storedCount_; // where the index has child_counts
    // The folder read last, how many rows it gave, the size it stopped
    // below and why it stopped; statement_ stays on the next row after a
    // read that stopped at its limit, until another call.
    struct LastRead {
        enum class Stop { end, cut, limit };
        QString folder;
        qint64 rows = 0;
        qint64 cut = 0;
        Stop stop = Stop::end;
    };
    std::optional<LastRead> lastRead_;
};

// Every file and package anywhere below folderPath (the contents of a
// package are its own, never listed), in the stored paths' byte order, as
// new unlinked nodes; stops early once stop is requested. Paths are taken
// as stored (no link resolution).
void filesBelow(OpenIndex& index, const QString& folderPath, const std::function<void(const DiskNodePtr&)>& sink,
                std::stop_token stop = {});
// One entry by its stored path, or null.
DiskNodePtr entry(OpenIndex& index, const QString& path);

// Plain folders anywhere below folderPath (packages and the folder itself
// excluded), counted over the path key's range.
qint64 folderCount(const QString& indexPath, const QString& folderPath);

// The folders the scan could not read (none from a file without the flag).
QStringList unreadableFolders(const QString& indexPath);

// The stored volume UUID; none without the column, a row or a value.
std::optional<QString> volumeIdentity(const QString& indexPath);

// Allocated bytes of every folder row (packages are not folders here).
QHash<QString, qint64> folderSizes(const QString& indexPath);

// Per row: the path, the name, the allocation and the folder flag of every
// ".git" entry's parent folder (with the ".git" entry's own name and folder
// flag) and of every manifest-backed "node_modules" or ".build" folder.
using ProjectLocationSink =
    std::function<void(const QString& path, const QString& name, qint64 allocated, bool isFolder)>;
void projectLocations(const QString& indexPath, const ProjectLocationSink& sink, std::stop_token stop = {});

// The readers' statement texts, so their query plans can be checked against
// the index's own indexes; hasEstimated: the file has the estimated column
// (older files read the literal 1 instead).
namespace Statement {
QString children(bool hasEstimated, bool hasUnreadable = true);
QString childCount();
QString folderSizes();
QString folderCount();
QString projectLocations();
} // namespace Statement

// The resolved form of a path (realpath), or its cleaned absolute form when
// it cannot be resolved; the key stored paths and leases use.
QString resolvedPath(const QString& path);

} // namespace qv::ScanIndexReaders
