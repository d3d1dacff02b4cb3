#pragma once
// The saved-scan history ("tessmoor.sqlite" in the data directory) and the
// housekeeping of the scan-index files in "Indexes" beside it.
//
// The application model owns one store. It saves each finished full scan to
// the history (the newest ten are kept), reopens saved scans, and before
// every scan frees index files nothing uses any more. Main thread only, but
// no SQLite call ever runs on it: opening, listing, pruning, deletion, saves
// and index clean-ups run one at a time, in call order, on the store's
// writer thread (so a clean-up always sees the saves requested before it,
// and a prune never waits on the busy time-out behind a save); reads of
// saved trees and index sizes run on a reader pool. Every callback and every
// new listing is delivered on the main thread (dropped once the store is
// gone). Destruction waits for work in flight.
//
// States: opening (isReady false, history empty) → available or unavailable
// (`ready` is emitted once either way). On opening, a background pass
// removes index files older than seven days that no saved scan refers to;
// its failures are ignored.
//
// Schema (PRAGMA user_version 5): `scans` holds one row per saved scan with
// its totals, volume figures, `index_path` and `coverage_json`; `nodes`
// holds every node of its tree, numbered in pre-order from 0 (the root),
// with `parent_id`. A save writes `complete = 0` first and sets it to 1 in
// the same transaction; rows still at 0 are dropped at the next open.

#include "core/scan/ScanIndexCleanup.hpp"
#include "core/scan/ScanModels.hpp"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

class SQLiteDatabase;

// One saved scan as listed; equality uses all fields.
struct PersistedScan {
    qint64 id = 0;
    QString rootPath;
    QString rootName;
    QDateTime startedAt;
    QDateTime finishedAt;
    qint64 filesWalked = 0;
    qint64 foldersWalked = 0;
    qint64 skippedCount = 0;
    QStringList skippedSample;
    qint64 logicalSize = 0;
    qint64 allocatedSize = 0;
    QString volumeName;
    qint64 volumeCapacity = 0;
    qint64 volumeFree = 0;
    std::optional<QString> indexPath;
    std::optional<ScanCoverage> coverage;

    bool operator==(const PersistedScan&) const = default;
};

class ScanStore : public QObject {
    Q_OBJECT
public:
    // Files younger than this are never freed by removeUnusedIndexes: a scan
    // may be writing them.
    static constexpr int kUnusedIndexGraceSeconds = 300;
    static constexpr int kStartupCleanupAgeSeconds = 604'800;
    static constexpr int kRetention = 10;

    // The five schema steps, oldest first.
    static const QStringList& migrations();

    // The history in the given folder (the data directory), opened on the
    // writer. Never fails: a database that cannot be opened or upgraded
    // leaves the store unavailable with the reason in lastError.
    explicit ScanStore(const QString& directory, QObject* parent = nullptr);
    ~ScanStore() override;

    QString directory() const { return directory_; }
    QString databasePath() const;
    // The folder of the scan-index files beside the history.
    QString indexesDirectory() const;
    // Whether the open has finished, and whether it succeeded.
    bool isReady() const { return ready_; }
    bool isAvailable() const { return available_; }

    // The saved scans, newest finish first.
    const std::vector<PersistedScan>& history() const { return history_; }
    // The first saved scan whose root path is exactly path.
    std::optional<PersistedScan> mostRecent(const QString& path) const;

    // The message of the latest failed operation.
    std::optional<QString> lastError() const { return lastError_; }
    void setLastError(std::optional<QString> message);

    // Saves a finished scan as a new history row after any earlier save,
    // keeps the newest ten and lists again; done gets the new row id, or
    // nothing when the store is unavailable or the write fails (the message
    // is then in lastError).
    void persist(const ScanResult& result, std::function<void(std::optional<qint64>)> done);

    // Deletes one saved scan (after pending saves) and lists again; done,
    // when given, learns whether it worked (the message is in lastError).
    void deleteScan(const PersistedScan& scan, std::function<void(bool)> done = {});

    // Frees the index files that no saved scan refers to, keeping `protecting`
    // and files in use or younger than five minutes; `releasing` lifts the
    // age test for the given files. Runs after every save requested before
    // it. done gets the counts, or the failure's text.
    using CleanupDone = std::function<void(std::optional<ScanIndexCleanup::CleanupResult>, std::optional<QString>)>;
    void removeUnusedIndexes(const std::optional<QString>& protecting, const QSet<QString>& releasing,
                             CleanupDone done);

    // Deletes a saved scan (after pending saves), lists again and frees
    // unused index files, releasing the deleted scan's own index file and
    // keeping `protecting`.
    void deleteAndMaintain(const PersistedScan& scan, const std::optional<QString>& protecting, CleanupDone done);

    // The allocated bytes of each listed scan's index file with its "-wal"
    // and "-shm" files (0 without an index or when nothing can be measured),
    // measured on the reader pool. Never fails.
    using IndexSizes = QHash<qint64, qint64>;
    void indexSizes(std::function<void(IndexSizes)> done);
    // The same for the given scans, on the calling thread.
    static IndexSizes measureIndexSizes(const std::vector<PersistedScan>& scans);

    // Reads a saved scan back into a result on a connection of its own; any
    // thread. With an index path it first takes a retention token on that
    // file and throws its failure (missing or locked file); nothing when the
    // saved scan has no rows; CancellationError once the token stops.
    // onReadStart is called (on this thread) once the index is held.
    std::optional<ScanResult> loadResult(const PersistedScan& scan, std::stop_token stop = {},
                                         const std::function<void()>& onReadStart = {}) const;

    // The short user message for a database failure's description.
    static QString failureMessage(const QString& description);

signals:
    void ready();
    void changed();
    void historyChanged();
    void lastErrorChanged();

private:
    // A fresh listing made on the writer: the rows, or the failure's text.
    struct Listing {
        std::optional<std::vector<PersistedScan>> rows;
        QString failure;
    };
    // Writer thread: the store's connection.
    Listing list();
    std::optional<QString> prune();
    std::optional<QString> deleteRow(qint64 id);
    // Main thread.
    void applyListing(const Listing& listing);
    // Runs work on the writer, then after on the main thread.
    void onWriter(std::function<std::function<void()>()> work);

    QString directory_;
    bool ready_ = false;
    bool available_ = false;
    // Touched only by tasks on the writer thread.
    std::unique_ptr<SQLiteDatabase> connection_;
    std::vector<PersistedScan> history_;
    std::optional<QString> lastError_;
    std::optional<QString> refreshFailure_;
    QThreadPool writer_;
    QThreadPool readers_;
};

} // namespace qv
