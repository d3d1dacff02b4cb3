#pragma once
// The per-scan index file and its writer, the storage limits that keep the
// index folder from filling the disk, and the leases that keep an index file
// from being deleted while anybody uses it.
//
// File: "<data dir>/Indexes/<UPPER-CASE UUID>.sqlite" plus "-wal" and "-shm".
//
//   entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL,
//           directory, package, logical, allocated, files INTEGER NOT NULL,
//           modified REAL, created REAL, estimated INTEGER NOT NULL,
//           unreadable INTEGER NOT NULL)
//     -- one row per file, package and folder the scan measured (never a
//        roll-up); unreadable: a folder the scan could not list, its sizes
//        0; older files lack the column
//   INDEX children ON entries(substr(parent, -48), allocated DESC, name)
//   metadata(complete INTEGER NOT NULL, volume TEXT)   -- exactly one row
//   other_names(path TEXT NOT NULL, measured TEXT NOT NULL)
//     -- the names of a hard-linked file not measured, each with the path of
//        the name that was; older files lack the table
//   child_counts(folder TEXT PRIMARY KEY, children INTEGER NOT NULL)
//     -- how many rows name the folder as parent, written by finish() so
//        a drill need not count them; no row: none. Older files lack the
//        table and readers count the rows.
//
// Invariants of a finished index:
//   1. A row that rows name as their parent has their sizes summed: its
//      logical and allocated are theirs (the root of a scan of "/", its own
//      parent, aside).
//   2. A folder's rows are read in the one order, the trees' LargerFirst:
//      larger allocation first, then name compared as bytes (the children
//      index; names are unique within a folder).
//   3. Each file with several names has one row, under the name measured;
//      its other names are in other_names, never in entries, and no folder
//      row counts them.
//   4. A folder's children in child_counts is the number of rows naming it
//      as parent.
// TreeInvariants::brokenInIndex checks 1, 3 and 4; the scan asserts them when
// it finishes, where the asserts are compiled in.
//
// Paths are absolute; the scanned root is stored under its resolved path
// (symbolic links resolved once) and every row below it keeps its tail.
// Dates are seconds since 2001-01-01 UTC. The file carries no user_version;
// readers probe the columns.
//
// States: recording (complete 0, one open write transaction, committed every
// 500 rows) → finished (complete 1) or discarded (files deleted) or failed
// (first failure kept; record does nothing; finish raises it).
//
// Writing: walkers hand rows over in batches (`record(Batch&&)`), sorted by
// path on their own thread; one writer thread per index binds them into
// prepared inserts of 100, 20 or 1 rows. Walkers take the queue lock once per
// batch, never per row, so they do not serialise on SQLite. A checkpoint
// thread with its own connection moves committed pages from the log into the
// file meanwhile.
// A batch may also take a file out of the folders above it again (`withdraw`:
// each folder row above the name loses its sizes and one file; the name's own
// row was never written) and name the other names of a file; the writer does
// both after the batch's rows.
// `finish()` waits until every queued row is written, then folds the log in.
//
//   ScanIndex index(root);                  // may throw StorageError, SQLiteError, FileError
//   ScanIndex::Batch batch;
//   batch.add(path, name, …);  index.record(std::move(batch));
//   index.record(*rootNode);                // root last
//   index.finish();                         // or index.discard() on failure
//
// Leases: every user of an index file (writer, reader call, shown result,
// export) holds a Lease. It registers the file's key in a process-wide table
// and keeps a shared flock on one descriptor per file per process (closing a
// second descriptor of a file SQLite has open would drop SQLite's POSIX
// locks). Close any SQLite connection on the file before dropping its lease.
// The clean-up deletes only files that are neither registered nor locked.

#include "core/platform/VolumeCapacity.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanModels.hpp"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qv {

class SQLiteDatabase;
class SQLiteStatement;

// One registration of an index file in the process-wide lease table, plus
// (once attached) a share in the file's shared lock. Not copyable.
class ScanIndexLease {
public:
    // Registers one lease for the file's key (see ScanIndex::leaseKey).
    explicit ScanIndexLease(const QString& indexPath);
    ~ScanIndexLease();
    ScanIndexLease(const ScanIndexLease&) = delete;
    ScanIndexLease& operator=(const ScanIndexLease&) = delete;

    // Opens the file read-only (not following a final link) unless this
    // process already holds it open, and takes the shared non-blocking lock.
    // Throws FileError fileReadUnknown when it cannot be opened, or when the
    // file this process holds open is no longer the one its path names
    // (removed or replaced meanwhile); fileLocking when another process
    // holds an exclusive lock. Attaching twice is a no-op.
    void attach();

    // Writes the file's data out through the lease's descriptor (closing any
    // other descriptor of the file would drop the POSIX locks SQLite holds on
    // it in this process): wait, until it is on the disk (throws FileError
    // fileWriteUnknown on failure); otherwise only starts the writing.
    // Attached leases only; the descriptor lives as long as the lease.
    void flush(bool wait) const;

    const QString& key() const { return key_; }
    const QString& path() const { return path_; }
    bool isAttached() const { return attached_; }

private:
    QString path_;
    QString key_;
    bool attached_ = false;
};

// Keeps one index file alive while its holder (a shown result, a reopened
// saved scan, a running export) uses it.
class ScanIndexRetentionToken {
public:
    // Registers and attaches a lease; throws the attach failure, in which
    // case no token exists.
    explicit ScanIndexRetentionToken(const QString& indexPath);
    static std::shared_ptr<ScanIndexRetentionToken> make(const QString& indexPath);

    const ScanIndexLease& lease() const { return lease_; }
    const QString& path() const { return lease_.path(); }

private:
    ScanIndexLease lease_;
};

// The two limits a scan's index writing is tested against.
struct ScanIndexStorageLimits {
    qint64 reserveBytes = 268'435'456;       // 256 MiB of free space kept
    qint64 indexBudgetBytes = 8'589'934'592; // 8 GiB for all index files
    bool operator==(const ScanIndexStorageLimits&) const = default;
};

// The figures the limits are tested against.
struct ScanIndexStorageHealth {
    qint64 indexBytes = 0;
    qint64 indexBudgetBytes = 0;
    std::optional<qint64> freeBytes; // absent when unknown
    qint64 reserveBytes = 0;
    bool operator==(const ScanIndexStorageHealth&) const = default;
};

class ScanIndex {
public:
    using Lease = ScanIndexLease;
    using RetentionToken = ScanIndexRetentionToken;

    using StorageLimits = ScanIndexStorageLimits;
    using StorageHealth = ScanIndexStorageHealth;

    class StorageError : public std::exception {
    public:
        enum class Kind { reserve, budget };
        explicit StorageError(Kind kind);
        Kind kind() const { return kind_; }
        QString description() const;
        const char* what() const noexcept override { return what_.c_str(); }
        bool operator==(const StorageError& other) const { return kind_ == other.kind_; }

    private:
        Kind kind_;
        std::string what_;
    };

    // Runs before every row with the number of rows recorded so far; throwing
    // stores the exception as the index failure.
    using BeforeRecord = std::function<void(qint64 recorded)>;

    // Rows in one buffer: text is packed, so adding a row allocates nothing
    // once the buffer has grown. Paths are the walk's UTF-8 absolute paths.
    class Batch {
    public:
        void add(std::string_view path, std::string_view name, bool directory, bool package, qint64 logical,
                 qint64 allocated, qint64 files, std::optional<double> modified, std::optional<double> created,
                 bool estimated, bool unreadable = false);
        void add(const DiskNode& node);
        // Takes a file counted under this name out of every folder row
        // above the name: its sizes and one file.
        void withdraw(std::string_view path, qint64 logical, qint64 allocated);
        // A name of a file that is not measured, and the path of its name that is.
        void addOtherName(std::string_view path, std::string_view measured);
        size_t size() const { return rows_.size(); }
        bool empty() const { return rows_.empty() && withdrawn_.empty() && otherNames_.empty(); }
        void clear();
        // Orders the rows by path, keeping the order of equal paths.
        void sortByPath();

    private:
        friend class ScanIndex;
        struct Row {
            quint32 pathOffset, pathLength, nameOffset, nameLength;
            qint64 logical, allocated, files;
            double modified, created; // NaN when unknown
            bool directory, package, estimated, unreadable;
        };
        struct Withdrawn {
            quint32 pathOffset, pathLength;
            qint64 logical, allocated;
        };
        struct OtherName {
            quint32 pathOffset, pathLength, measuredOffset, measuredLength;
        };
        std::string_view text(quint32 offset, quint32 length) const { return {text_.data() + offset, length}; }
        quint32 append(std::string_view text);
        std::string text_;
        std::vector<Row> rows_;
        std::vector<Withdrawn> withdrawn_;
        std::vector<OtherName> otherNames_;
    };

    // Creates the index file for root in directory (default: the data
    // directory's "Indexes"). Throws StorageError when a limit is broken
    // (no file made), the folder's or SQLite's failure otherwise (the partly
    // made files deleted). freeSpace reads a path's capacity (default statvfs).
    explicit ScanIndex(const QString& root, const std::optional<QString>& directory = std::nullopt,
                       BeforeRecord beforeRecord = {}, StorageLimits limits = {}, CapacityReader freeSpace = {});
    ~ScanIndex();
    ScanIndex(const ScanIndex&) = delete;
    ScanIndex& operator=(const ScanIndex&) = delete;

    const QString& path() const { return path_; }
    const QString& root() const { return root_; }
    const QString& rawRootPath() const { return rawRootPath_; }
    const QString& canonicalRootPath() const { return canonicalRootPath_; }
    const StorageLimits& storageLimits() const { return limits_; }

    // The stored form of a path below the root (see the header comment).
    QString storagePath(const QString& path) const;

    // Queues rows; never throws (a failure is stored). Synthetic nodes are
    // never recorded. Blocks briefly when the writer is far behind.
    void record(const DiskNode& node);
    void record(Batch&& batch);

    // The first stored failure, or null.
    std::exception_ptr failure() const;
    bool hasFailure() const;

    // Top-level running totals of the rows written so far, largest
    // allocation first, at most 60.
    std::vector<ScanPreview> preview() const;

    // Writes every queued row, marks the index complete and commits. Raises
    // the stored failure, or FileError fileNoSuchFile after discard().
    void finish();
    // Drops queued rows, rolls back and deletes the three files. Never throws.
    void discard();

    // "<data directory>/Indexes".
    static QString defaultDirectory();
    // Bytes of ".sqlite", ".sqlite-wal" and ".sqlite-shm" files in the folder
    // (0 when it does not exist; a file that vanishes meanwhile counts 0) and
    // the free space of its nearest existing ancestor.
    static StorageHealth storageHealth(const std::optional<QString>& directory, const StorageLimits& limits,
                                       const CapacityReader& freeSpace = {});
    // Throws StorageError::reserve, then ::budget, or passes.
    static void checkStorage(const QString& directory, const StorageLimits& limits,
                             const CapacityReader& freeSpace = {});
    // The reader used where none is passed (statvfs until set; an empty
    // reader restores it). The tests pin it so that a nearly full build
    // machine cannot stop their small scans at the reserve.
    static void setDefaultFreeSpaceReader(CapacityReader reader);

    // The lease-table key of an index file: the resolved folder, "/", the name.
    static QString leaseKey(const QString& indexPath);
    // Whether any lease of this process is registered for the file.
    static bool isLeased(const QString& indexPath);
    // Number of live leases for a key (0 when none).
    static int leaseCount(const QString& key);

    // Holds the lease-table lock for its lifetime so that no lease can be
    // registered or dropped meanwhile (the clean-up pass). Do not create or
    // drop a lease while holding it.
    class LeaseTableLock {
    public:
        LeaseTableLock();
        ~LeaseTableLock();
        LeaseTableLock(const LeaseTableLock&) = delete;
        LeaseTableLock& operator=(const LeaseTableLock&) = delete;
        // Whether the key (ScanIndex::leaseKey form) has a live lease.
        bool isRegistered(const QString& key) const;
    };

private:
    // The path with its links resolved, or cleaned when it does not resolve.
    static QString resolvedOrClean(const QString& path);
    void writerLoop();
    void checkpointLoop(SQLiteDatabase& db);
    void writeBatch(const Batch& batch);
    void writeSettlement(const Batch& batch);
    void storeFailure(std::exception_ptr error);
    void stopWriter();
    void deleteFiles() const;
    void mapStoragePath(std::string_view path, std::string& out) const;

    std::unique_ptr<Lease> writerLease_; // declared first: released last
    StorageLimits limits_;
    CapacityReader freeSpace_;
    BeforeRecord beforeRecord_;
    QString path_;
    QString directory_;
    QString root_;
    QString rawRootPath_;
    QString canonicalRootPath_;
    std::string rawRootUtf8_;
    std::string canonicalRootUtf8_;

    // Writer state: the writer thread owns db_ and insert_ while it runs.
    mutable std::mutex stateMutex_;
    std::unique_ptr<SQLiteDatabase> db_;
    std::unique_ptr<SQLiteStatement> insert_;
    struct MultiInsert {
        size_t rows;
        std::unique_ptr<SQLiteStatement> statement;
    };
    std::vector<MultiInsert> insertMany_; // many rows per execution, largest first
    std::vector<std::string> boundPaths_;   // the writer's text buffers, bound by address
    std::vector<std::string> boundParents_;
    qint64 pending_ = 0;
    qint64 recorded_ = 0;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false}; // read by walkers without waiting for a batch to be written

    struct Totals {
        qint64 logical = 0;
        qint64 allocated = 0;
        qint64 files = 0;
    };
    mutable std::mutex totalsMutex_;
    std::unordered_map<std::string, size_t> totalsIndex_;
    std::vector<std::pair<std::string, Totals>> totals_;

    // Rows written per parent, for the child_counts table: the writer's own.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, qint64, TextHash, std::equal_to<>> childCounts_;
    std::string lastParent_;
    qint64* lastParentCount_ = nullptr;
    void countChild(std::string_view parent);
    void writeChildCounts();

    // Queue between walkers and the writer thread.
    mutable std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Batch> queue_;
    size_t queuedRows_ = 0;
    bool writerBusy_ = false;
    bool stopping_ = false;
    bool closed_ = false; // finished or discarded: nothing more is accepted
    std::thread writer_;

    // Background checkpoints on a connection of their own; stopped before
    // the writer finishes or discards.
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointStop_ = false;
    std::thread checkpointer_;
};

} // namespace qv
