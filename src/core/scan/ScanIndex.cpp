#include "core/scan/ScanIndex.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/ReferenceDate.hpp"
#include "core/platform/ThreadName.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/platform/VolumeEnumerator.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qint64 kCommitEvery = 500;
constexpr qint64 kStorageCheckEvery = 5000;
constexpr size_t kMaxPreview = 60;
// Rows per execution of the multi-row inserts, largest first. Much of an
// insert's cost outside the b-trees comes once per execution: the statement
// journal it opens and releases (a REPLACE that meets a NOT NULL column may
// have to undo its own rows), and opening and closing its three cursors.
// Binding many rows into one execution shares that out. Each size divides the
// commit and storage-check intervals, so an execution that starts on a
// multiple of its size never straddles either.
constexpr std::array<size_t, 2> kRowsPerInsert{100, 20};
constexpr int kColumns = 12;
static_assert(kCommitEvery % kRowsPerInsert[0] == 0 && kStorageCheckEvery % kRowsPerInsert[0] == 0);
static_assert(kRowsPerInsert[0] % kRowsPerInsert[1] == 0);
// Rows queued ahead of the writer before walkers wait; bounds memory. The
// writer sets the pace of an indexed scan, so a longer queue only holds more
// rows in memory (about 15 MB more at 65,536) without finishing sooner.
constexpr size_t kMaxQueuedRows = 16384;
// Index files are written once, in bulk: 8 KiB pages split less often and
// fill better than the default 4 KiB, so fewer pages reach the log per commit.
constexpr int kPageSize = 8192;
// A checkpoint every 64 MiB of log instead of the default 4 MiB copies a
// page that many commits in between changed once. The log is cut back to that size after each
// checkpoint, so it never holds more than about 64 MiB on disk.
constexpr int kCheckpointPages = (64 << 20) / kPageSize;
constexpr qint64 kLogSizeLimit = 64 << 20;
// A second connection copies committed pages from the log into the file
// while the writer goes on inserting; the writer's own checkpoint then finds
// little left to copy.
constexpr auto kCheckpointInterval = std::chrono::milliseconds(100);
// Nothing is synced while recording: an unfinished index is never read and
// the clean-up removes it, so rows need not survive a power cut until
// finish() makes the whole file durable, before it marks it complete. A sync
// per checkpoint cost the writer about a tenth of its time.
constexpr const char* kRecordingSync = "PRAGMA synchronous = OFF;";

// What the insert statement's number and date parameters hold, so a row binds
// only the values that differ from the previous row's. Starts empty: nothing
// is known to be bound.
class BoundValues {
public:
    void integer(sqlite3_stmt* st, int index, qint64 value)
    {
        Slot& slot = slots_[size_t(index)];
        if (!slot.known || slot.real || slot.bits != quint64(value)) {
            sqlite3_bind_int64(st, index, value);
            slot = Slot{true, false, quint64(value)};
        }
    }

    // NaN binds NULL. Compared by bit pattern: 0.0 and -0.0 are stored apart.
    void real(sqlite3_stmt* st, int index, double value)
    {
        const quint64 bits = std::bit_cast<quint64>(value);
        Slot& slot = slots_[size_t(index)];
        if (!slot.known || !slot.real || slot.bits != bits) {
            if (std::isnan(value)) {
                sqlite3_bind_null(st, index);
            } else {
                sqlite3_bind_double(st, index, value);
            }
            slot = Slot{true, true, bits};
        }
    }

private:
    struct Slot {
        bool known = false;
        bool real = false;
        quint64 bits = 0;
    };
    std::array<Slot, kColumns * kRowsPerInsert[0] + 1> slots_{};
};

// The first component of a path below the root (the top-level entry it
// lies in), or empty when the path does not lie below the root.
std::string_view topFolderName(std::string_view root, std::string_view path)
{
    std::string_view rest;
    if (root == "/") {
        rest = path.substr(path.empty() ? 0 : 1);
    } else if (path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/') {
        rest = path.substr(root.size() + 1);
    } else {
        return {};
    }
    while (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    return rest.substr(0, rest.find('/'));
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

QString ScanIndex::resolvedOrClean(const QString& path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    if (char* resolved = ::realpath(encoded.constData(), nullptr)) {
        const QString out = FileNameCodec::decode(resolved);
        std::free(resolved);
        return out;
    }
    return QDir::cleanPath(path);
}

// MARK: storage

ScanIndex::StorageError::StorageError(Kind kind) : kind_(kind) { what_ = description().toStdString(); }

QString ScanIndex::StorageError::description() const
{
    switch (kind_) {
    case Kind::reserve:
        return QStringLiteral("The scan stopped because less than 256 MB of working disk space is available. Free "
                              "space and retry. Existing saved scans and your files are unchanged.");
    case Kind::budget:
        return QString::fromUtf8(
            "Quorvane\u2019s scan records have reached their storage limit. Choose Manage saved scans to see dates "
            "and index sizes, then delete an old scan you no longer need. Unused indexes are cleaned up "
            "automatically after deletion. Your original files and saved comparison points are unchanged.");
    }
    return {};
}

namespace {

std::mutex& defaultReaderMutex()
{
    static std::mutex mutex;
    return mutex;
}

CapacityReader& defaultReader()
{
    static CapacityReader reader;
    return reader;
}

VolumeCapacity defaultFreeSpace(const QString& path)
{
    CapacityReader reader;
    {
        std::lock_guard lock(defaultReaderMutex());
        reader = defaultReader();
    }
    return reader ? reader(path) : VolumeCapacity::read(path);
}

} // namespace

void ScanIndex::setDefaultFreeSpaceReader(CapacityReader reader)
{
    std::lock_guard lock(defaultReaderMutex());
    defaultReader() = std::move(reader);
}

QString ScanIndex::defaultDirectory()
{
    return QDir(RuntimePaths::persistedDataDirectory()).filePath("Indexes");
}

ScanIndex::StorageHealth ScanIndex::storageHealth(const std::optional<QString>& directory,
                                                  const StorageLimits& limits, const CapacityReader& freeSpace)
{
    const QString folder = QDir::cleanPath(directory.value_or(defaultDirectory()));
    StorageHealth health;
    health.indexBudgetBytes = limits.indexBudgetBytes;
    health.reserveBytes = limits.reserveBytes;

    QString existing = folder;
    while (existing != "/" && !QFileInfo::exists(existing)) {
        existing = QFileInfo(existing).absolutePath();
    }
    health.freeBytes = (freeSpace ? freeSpace(existing) : defaultFreeSpace(existing)).free;

    const QByteArray encoded = FileNameCodec::encode(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return health;
        }
        throw FileError::forRead(folder, error);
    }
    const int dirFd = ::dirfd(dir);
    qint64 total = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!endsWith(name, ".sqlite") && !endsWith(name, ".sqlite-wal") && !endsWith(name, ".sqlite-shm")) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                continue; // removed since the listing (a discarded scan's companions): 0 bytes
            }
            ::closedir(dir);
            throw FileError::forRead(folder + '/' + FileNameCodec::decode(entry->d_name), error);
        }
        if (S_ISREG(st.st_mode) && st.st_size >= 0) {
            total = st.st_size > LLONG_MAX - total ? LLONG_MAX : total + st.st_size;
        }
    }
    ::closedir(dir);
    health.indexBytes = total;
    return health;
}

void ScanIndex::checkStorage(const QString& directory, const StorageLimits& limits, const CapacityReader& freeSpace)
{
    const StorageHealth health = storageHealth(directory, limits, freeSpace);
    if (health.freeBytes && *health.freeBytes < limits.reserveBytes) {
        throw StorageError(StorageError::Kind::reserve);
    }
    if (health.indexBytes >= limits.indexBudgetBytes) {
        throw StorageError(StorageError::Kind::budget);
    }
}

// MARK: batch

void ScanIndex::Batch::add(std::string_view path, std::string_view name, bool directory, bool package,
                           qint64 logical, qint64 allocated, qint64 files, std::optional<double> modified,
                           std::optional<double> created, bool estimated, bool unreadable)
{
    Row row;
    row.pathOffset = quint32(text_.size());
    row.pathLength = quint32(path.size());
    text_.append(path);
    row.nameOffset = quint32(text_.size());
    row.nameLength = quint32(name.size());
    text_.append(name);
    row.logical = logical;
    row.allocated = allocated;
    row.files = files;
    row.modified = modified.value_or(std::nan(""));
    row.created = created.value_or(std::nan(""));
    row.directory = directory;
    row.package = package;
    row.estimated = estimated;
    row.unreadable = unreadable;
    rows_.push_back(row);
}

void ScanIndex::Batch::add(const DiskNode& node)
{
    const QByteArray path = FileNameCodec::encode(node.path);
    const QByteArray name = FileNameCodec::encode(node.name);
    const auto date = [](const std::optional<QDateTime>& d) -> std::optional<double> {
        return d ? std::optional<double>(toReferenceSeconds(*d)) : std::nullopt;
    };
    add(std::string_view(path.constData(), size_t(path.size())), std::string_view(name.constData(), size_t(name.size())),
        node.isDirectory, node.isPackage, node.logicalSize, node.allocatedSize, node.fileCount, date(node.modified),
        date(node.created), node.allocationIsEstimated, node.isUnreadable);
}

void ScanIndex::Batch::sortByPath()
{
    // Neighbouring rows then land on the same b-tree pages, so each commit
    // dirties fewer of them. Stable: a path queued twice keeps its order, and
    // the later row still replaces the earlier one.
    const char* text = text_.data();
    std::stable_sort(rows_.begin(), rows_.end(), [text](const Row& a, const Row& b) {
        return std::string_view(text + a.pathOffset, a.pathLength)
            < std::string_view(text + b.pathOffset, b.pathLength);
    });
}

quint32 ScanIndex::Batch::append(std::string_view text)
{
    const quint32 offset = quint32(text_.size());
    text_.append(text);
    return offset;
}

void ScanIndex::Batch::withdraw(std::string_view path, qint64 logical, qint64 allocated)
{
    withdrawn_.push_back({append(path), quint32(path.size()), logical, allocated});
}

void ScanIndex::Batch::addOtherName(std::string_view path, std::string_view measured)
{
    const quint32 pathOffset = append(path);
    const quint32 measuredOffset = append(measured);
    otherNames_.push_back({pathOffset, quint32(path.size()), measuredOffset, quint32(measured.size())});
}

void ScanIndex::Batch::clear()
{
    text_.clear();
    rows_.clear();
    withdrawn_.clear();
    otherNames_.clear();
}

// MARK: writer

ScanIndex::ScanIndex(const QString& root, const std::optional<QString>& directory, BeforeRecord beforeRecord,
                     StorageLimits limits, CapacityReader freeSpace)
    : limits_(limits), freeSpace_(std::move(freeSpace)), beforeRecord_(std::move(beforeRecord)),
      root_(QDir::cleanPath(root)), rawRootPath_(QDir::cleanPath(root))
{
    directory_ = QDir::cleanPath(directory.value_or(defaultDirectory()));
    path_ = directory_ + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".sqlite";
    if (!QDir().mkpath(directory_)) {
        throw FileError(FileError::Code::fileWriteUnknown, directory_, errno);
    }
    checkStorage(directory_, limits_, freeSpace_);
    writerLease_ = std::make_unique<Lease>(path_);
    try {
        db_ = std::make_unique<SQLiteDatabase>(path_, kPageSize);
        db_->execute("PRAGMA wal_autocheckpoint = " + QString::number(kCheckpointPages)
                     + "; PRAGMA journal_size_limit = " + QString::number(kLogSizeLimit) + "; "
                     + kRecordingSync);
        writerLease_->attach();
        canonicalRootPath_ = resolvedOrClean(rawRootPath_);
        rawRootUtf8_ = FileNameCodec::encodeStd(rawRootPath_);
        canonicalRootUtf8_ = FileNameCodec::encodeStd(canonicalRootPath_);
        db_->execute("CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL,\n"
                     "  directory INTEGER NOT NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL,\n"
                     "  allocated INTEGER NOT NULL, files INTEGER NOT NULL, modified REAL, created REAL, "
                     "estimated INTEGER NOT NULL, unreadable INTEGER NOT NULL);"
                     "CREATE INDEX children ON entries(substr(parent, -48), allocated DESC, name);"
                     "CREATE TABLE metadata(complete INTEGER NOT NULL, volume TEXT);"
                     "CREATE TABLE other_names(path TEXT NOT NULL, measured TEXT NOT NULL);"
                     "CREATE TABLE child_counts(folder TEXT PRIMARY KEY, children INTEGER NOT NULL) WITHOUT ROWID;"
                     "INSERT INTO metadata VALUES(0,NULL);"
                     "BEGIN IMMEDIATE;");
        SQLiteValue volume;
        if (const auto mount = VolumeEnumerator::mountContaining(canonicalRootPath_, VolumeEnumerator::allMounts())) {
            const QString identity = VolumeEnumerator::fileSystemIdentity(*mount);
            if (identity.startsWith("uuid:")) {
                volume = SQLiteValue(identity.mid(5));
            } else if (identity.startsWith("fsid:")) {
                volume = SQLiteValue(identity);
            }
        }
        db_->run("UPDATE metadata SET volume=?", {volume});
        insert_ = std::make_unique<SQLiteStatement>(db_->prepare("INSERT OR REPLACE INTO entries VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const size_t rows : kRowsPerInsert) {
            QString values = "INSERT OR REPLACE INTO entries VALUES(?,?,?,?,?,?,?,?,?,?,?,?)";
            for (size_t i = 1; i < rows; ++i) {
                values += ",(?,?,?,?,?,?,?,?,?,?,?,?)";
            }
            insertMany_.push_back({rows, std::make_unique<SQLiteStatement>(db_->prepare(values))});
        }
    } catch (...) {
        insertMany_.clear();
        insert_.reset();
        db_.reset();
        deleteFiles();
        throw;
    }
    try {
        auto checkpointDb = std::make_shared<SQLiteDatabase>(path_);
        checkpointDb->execute(kRecordingSync);
        checkpointer_ = std::thread([this, checkpointDb]() mutable {
            nameCurrentThread("index-ckpt");
            checkpointLoop(*checkpointDb);
            checkpointDb.reset(); // closed on this thread, before stopWriter returns
        });
    } catch (const std::exception&) {
        // Without it the writer checkpoints on its own; nothing is lost.
    }
    writer_ = std::thread([this] {
        nameCurrentThread("index-writer");
        writerLoop();
    });
}

void ScanIndex::checkpointLoop(SQLiteDatabase& db)
{
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        checkpointWake_.wait_for(lock, kCheckpointInterval, [this] { return checkpointStop_; });
        if (checkpointStop_) {
            return;
        }
        lock.unlock();
        // Passive: never waits for the writer, copies only committed pages.
        sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        // Start writing the copied pages out without waiting for them, so
        // the sync at finish has little left to flush.
        writerLease_->flush(false);
        lock.lock();
    }
}

ScanIndex::~ScanIndex()
{
    stopWriter();
    std::lock_guard lock(stateMutex_);
    insertMany_.clear();
    insert_.reset();
    db_.reset();
}

void ScanIndex::deleteFiles() const
{
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ::unlink(FileNameCodec::encode(path_ + suffix).constData());
    }
}

QString ScanIndex::storagePath(const QString& path) const
{
    if (rawRootPath_ == "/") {
        return path;
    }
    if (path == rawRootPath_) {
        return canonicalRootPath_;
    }
    if (path.startsWith(rawRootPath_ + '/')) {
        return canonicalRootPath_ + path.mid(rawRootPath_.size());
    }
    return path;
}

void ScanIndex::mapStoragePath(std::string_view path, std::string& out) const
{
    out.clear();
    const std::string_view raw(rawRootUtf8_);
    if (raw != "/" && raw != canonicalRootUtf8_ && path.substr(0, raw.size()) == raw
        && (path.size() == raw.size() || path[raw.size()] == '/')) {
        out.append(canonicalRootUtf8_);
        out.append(path.substr(raw.size()));
    } else {
        out.append(path);
    }
}

void ScanIndex::record(const DiskNode& node)
{
    if (node.isSynthetic) {
        return;
    }
    Batch batch;
    batch.add(node);
    record(std::move(batch));
}

void ScanIndex::record(Batch&& batch)
{
    if (batch.empty()) {
        return;
    }
    batch.sortByPath();
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [this] { return queuedRows_ < kMaxQueuedRows || closed_ || stopping_; });
    if (closed_ || stopping_) {
        return;
    }
    queuedRows_ += batch.size();
    queue_.push_back(std::move(batch));
    queueChanged_.notify_all();
}

void ScanIndex::writerLoop()
{
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        queuedRows_ -= batch.size();
        writerBusy_ = true;
        queueChanged_.notify_all();
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        writerBusy_ = false;
        queueChanged_.notify_all();
    }
}

void ScanIndex::storeFailure(std::exception_ptr error)
{
    if (!error_) {
        error_ = std::move(error);
        failed_.store(true);
    }
}

void ScanIndex::writeBatch(const Batch& batch)
{
    std::lock_guard lock(stateMutex_);
    if (error_ || !db_ || !insert_) {
        return;
    }
    // Stored paths and parents of the rows of one execution, bound without a
    // copy: they stay put until the statement has stepped, and keep their
    // buffers from batch to batch.
    std::vector<std::string>& stored = boundPaths_;
    std::vector<std::string>& parents = boundParents_;
    stored.resize(kRowsPerInsert[0]);
    parents.resize(kRowsPerInsert[0]);
    std::vector<std::pair<std::string_view, Totals>> rowTotals;
    const std::string_view raw(rawRootUtf8_);
    std::array<BoundValues, kRowsPerInsert.size() + 1> bounds; // per statement, the single-row one last
    const std::vector<Batch::Row>& rows = batch.rows_;
    for (size_t first = 0; first < rows.size();) {
        if (recorded_ % kStorageCheckEvery == 0) {
            try {
                checkStorage(directory_, limits_, freeSpace_);
            } catch (...) {
                storeFailure(std::current_exception());
                break;
            }
        }
        if (beforeRecord_) {
            try {
                beforeRecord_(recorded_);
            } catch (...) {
                storeFailure(std::current_exception());
                break;
            }
        }
        // Many rows at once only from a multiple of the statement's size, so
        // the storage checks and commits still fall between executions; rows
        // one by one when a hook must see every row.
        size_t count = 1;
        sqlite3_stmt* st = insert_->handle();
        BoundValues* bound = &bounds.back();
        for (size_t i = 0; i < insertMany_.size() && !beforeRecord_; ++i) {
            const size_t size = insertMany_[i].rows;
            if (recorded_ % qint64(size) == 0 && rows.size() - first >= size) {
                count = size;
                st = insertMany_[i].statement->handle();
                bound = &bounds[i];
                break;
            }
        }
        for (size_t k = 0; k < count; ++k) {
            const Batch::Row& row = rows[first + k];
            const int base = int(k) * kColumns;
            const std::string_view path(batch.text_.data() + row.pathOffset, row.pathLength);
            const std::string_view name(batch.text_.data() + row.nameOffset, row.nameLength);
            std::string& storedPath = stored[k];
            std::string& parent = parents[k];
            mapStoragePath(path, storedPath);
            const size_t slash = storedPath.rfind('/');
            const size_t parentLength = slash == std::string::npos ? storedPath.size() : (slash == 0 ? 1 : slash);
            // Bindings survive a reset: values equal to the ones already bound
            // at that place (flags, file counts, missing dates) are not bound
            // again. Each bind takes the connection's mutex, and most rows
            // repeat most of these.
            sqlite3_bind_text(st, base + 1, storedPath.data(), int(storedPath.size()), SQLITE_STATIC);
            // The children index runs substr() on the parent, which needs the
            // text NUL-terminated: bound with a length, SQLite would copy it
            // into a new buffer first on every row. Bound with -1 it is marked
            // terminated; a parent holding a NUL byte keeps the length so
            // nothing is cut short.
            parent.assign(storedPath, 0, parentLength);
            if (std::memchr(parent.data(), '\0', parent.size()) == nullptr) {
                sqlite3_bind_text(st, base + 2, parent.c_str(), -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_text(st, base + 2, parent.data(), int(parent.size()), SQLITE_STATIC);
            }
            sqlite3_bind_text(st, base + 3, name.data(), int(name.size()), SQLITE_STATIC);
            bound->integer(st, base + 4, row.directory ? 1 : 0);
            bound->integer(st, base + 5, row.package ? 1 : 0);
            bound->integer(st, base + 6, row.logical);
            bound->integer(st, base + 7, row.allocated);
            bound->integer(st, base + 8, row.files);
            bound->real(st, base + 9, row.modified);
            bound->real(st, base + 10, row.created);
            bound->integer(st, base + 11, row.estimated ? 1 : 0);
            bound->integer(st, base + 12, row.unreadable ? 1 : 0);
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            storeFailure(std::make_exception_ptr(SQLiteError(SQLiteError::Kind::Step, db_->errorMessage())));
            break;
        }
        pending_ += qint64(count);
        recorded_ += qint64(count);
        if (pending_ >= kCommitEvery) {
            try {
                db_->execute("COMMIT; BEGIN IMMEDIATE;");
            } catch (...) {
                storeFailure(std::current_exception());
                break;
            }
            pending_ = 0;
        }
        for (size_t k = 0; k < count; ++k) {
            const Batch::Row& row = rows[first + k];
            if (parents[k].size() != stored[k].size()) { // "/" is its own parent, no child of itself
                countChild(parents[k]);
            }
            if (row.directory || row.package) {
                continue;
            }
            const std::string_view top =
                topFolderName(raw, std::string_view(batch.text_.data() + row.pathOffset, row.pathLength));
            if (top.empty()) {
                continue;
            }
            // A sorted batch holds each top-level folder's rows together.
            if (!rowTotals.empty() && rowTotals.back().first == top) {
                Totals& t = rowTotals.back().second;
                t.logical += row.logical;
                t.allocated += row.allocated;
                t.files += row.files;
            } else {
                rowTotals.push_back({top, Totals{row.logical, row.allocated, row.files}});
            }
        }
        first += count;
    }
    sqlite3_clear_bindings(insert_->handle());
    for (const MultiInsert& insert : insertMany_) {
        sqlite3_clear_bindings(insert.statement->handle());
    }
    if (!error_ && (!batch.withdrawn_.empty() || !batch.otherNames_.empty())) {
        writeSettlement(batch);
    }
    if (!rowTotals.empty()) {
        std::lock_guard totalsLock(totalsMutex_);
        for (const auto& [top, add] : rowTotals) {
            std::string key(top);
            auto it = totalsIndex_.find(key);
            if (it == totalsIndex_.end()) {
                it = totalsIndex_.emplace(key, totals_.size()).first;
                totals_.push_back({std::move(key), Totals{}});
            }
            Totals& t = totals_[it->second].second;
            t.logical += add.logical;
            t.allocated += add.allocated;
            t.files += add.files;
        }
    }
}

void ScanIndex::countChild(std::string_view parent)
{
    // Rows come sorted by path, so siblings mostly follow each other.
    if (lastParentCount_ && parent == lastParent_) {
        *lastParentCount_ += 1;
        return;
    }
    auto it = childCounts_.find(parent);
    if (it == childCounts_.end()) {
        it = childCounts_.emplace(std::string(parent), 0).first;
    }
    it->second += 1;
    lastParent_.assign(parent);
    lastParentCount_ = &it->second; // elements stay put when the table grows
}

void ScanIndex::writeChildCounts()
{
    std::vector<const std::pair<const std::string, qint64>*> counts;
    counts.reserve(childCounts_.size());
    for (const auto& entry : childCounts_) {
        counts.push_back(&entry);
    }
    // In key order the table's pages fill one after another.
    std::sort(counts.begin(), counts.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    SQLiteStatement insert = db_->prepare("INSERT INTO child_counts VALUES(?,?)");
    for (const auto* entry : counts) {
        sqlite3_bind_text(insert.handle(), 1, entry->first.data(), int(entry->first.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert.handle(), 2, entry->second);
        const int rc = sqlite3_step(insert.handle());
        sqlite3_reset(insert.handle());
        if (rc != SQLITE_DONE) {
            throw SQLiteError(SQLiteError::Kind::Step, db_->errorMessage());
        }
    }
    insert.finalize();
    lastParentCount_ = nullptr;
    std::unordered_map<std::string, qint64, TextHash, std::equal_to<>>().swap(childCounts_);
}

std::exception_ptr ScanIndex::failure() const
{
    std::lock_guard lock(stateMutex_);
    return error_;
}

bool ScanIndex::hasFailure() const { return failed_.load(); }

std::vector<ScanPreview> ScanIndex::preview() const
{
    std::vector<ScanPreview> out;
    {
        std::lock_guard lock(totalsMutex_);
        out.reserve(totals_.size());
        for (const auto& [name, t] : totals_) {
            out.push_back(ScanPreview{FileNameCodec::decode(name), t.logical, t.allocated,
                                      t.files});
        }
    }
    // Drawn as the charts draw their items: ties by name.
    std::stable_sort(out.begin(), out.end(), [](const ScanPreview& a, const ScanPreview& b) {
        return a.allocated != b.allocated ? a.allocated > b.allocated
                                          : FileNameCodec::compareAsBytes(a.name, b.name) < 0;
    });
    if (out.size() > kMaxPreview) {
        out.resize(kMaxPreview);
    }
    return out;
}

void ScanIndex::stopWriter()
{
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointStop_ = true;
        checkpointWake_.notify_all();
    }
    if (checkpointer_.joinable()) {
        checkpointer_.join();
    }
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
        queueChanged_.notify_all();
    }
    if (writer_.joinable()) {
        writer_.join();
    }
}

void ScanIndex::finish()
{
    {
        std::unique_lock lock(queueMutex_);
        queueChanged_.wait(lock, [this] { return (queue_.empty() && !writerBusy_) || stopping_; });
        closed_ = true;
    }
    stopWriter();
    std::lock_guard lock(stateMutex_);
    if (error_) {
        std::rethrow_exception(error_);
    }
    if (!db_) {
        throw FileError(FileError::Code::fileNoSuchFile, path_);
    }
    // Every row on disk first: copy the log into the file and sync the file
    // (pages earlier checkpoints copied unsynced included), then commit the
    // mark with a synced log. A power cut before the mark leaves an
    // incomplete index, never a complete one with rows missing.
    writeChildCounts();
    db_->execute("COMMIT;");
    sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    writerLease_->flush(true);
    db_->execute("PRAGMA synchronous = FULL; BEGIN IMMEDIATE; UPDATE metadata SET complete=1; COMMIT;");
    // Fold the log into the file now, so a finished index is one file that
    // readers open without replaying a log. The index is complete either way:
    // a checkpoint a reader keeps from finishing is not a failure.
    sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void ScanIndex::discard()
{
    {
        std::lock_guard lock(queueMutex_);
        closed_ = true;
        queue_.clear();
        queuedRows_ = 0;
        queueChanged_.notify_all();
    }
    stopWriter();
    std::lock_guard lock(stateMutex_);
    insertMany_.clear();
    insert_.reset();
    if (db_) {
        try {
            db_->execute("ROLLBACK;");
        } catch (...) {
        }
        db_.reset();
    }
    deleteFiles();
}

} // namespace qv
