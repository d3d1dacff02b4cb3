#pragma once
// The saved-scan history ("tessmoor.sqlite" in the data directory) and the
// housekeeping of the scan-index files in "Indexes" beside it.
//
// The application model owns one store. It saves each finished full scan to
// the history (the newest ten are kept), reopens saved scans, and before
// every scan frees index files nothing uses any more. Main thread only:
// listing, pruning and plain deletion run on the store's own connection;
// saves and index clean-ups run one at a time, in call order, on the store's
// writer (so a clean-up always sees the saves requested before it); every
// callback is delivered on the main thread (dropped once the store is gone).
// Destruction waits for work in flight.
//
// On opening, a background pass removes index files older than seven days
// that no saved scan refers to; its failures are ignored.
//
// Schema (PRAGMA user_version 5): `scans` holds one row per saved scan with
// its totals, volume figures, `index_path` and `coverage_json`; `nodes`
// holds every node of its tree, numbered in pre-order from 0 (the root),
// with `parent_id`. A save writes `complete = 0` first and sets it to 1 in
// the same transaction; rows still at 0 are dropped at the next open.

#include "core/scan/ScanIndexCleanup.hpp"
#include "core/scan/ScanModels.hpp"

#include <QFuture>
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

    // The history in the given folder (the data directory). Never fails: a
    // database that cannot be opened or upgraded leaves the store
    // unavailable with the reason in lastError.
    explicit ScanStore(const QString& directory, QObject* parent = nullptr);
    ~ScanStore() override;

    QString directory() const { return directory_; }
    QString databasePath() const;
    // The folder of the scan-index files beside the history.
    QString indexesDirectory() const;
    bool isAvailable() const { return connection_ != nullptr; }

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

    // Deletes one saved scan on the store's connection and lists again.
    bool deleteScan(const PersistedScan& scan);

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

    // Reads a saved scan back into a result on a connection of its own; any
    // thread. With an index path it first takes a retention token on that
    // file and throws its failure (missing or locked file); nothing when the
    // saved scan has no rows; CancellationError once the token stops.
    // onReadStart is called (on this thread) once the index is held.
    std::optional<ScanResult> loadResult(const PersistedScan& scan, std::stop_token stop = {},
                                         const std::function<void()>& onReadStart = {}) const;
    // loadResult on the store's reader pool.
    QFuture<std::optional<ScanResult>> loadResultAsync(const PersistedScan& scan, std::stop_token stop = {},
                                                       std::function<void()> onReadStart = {});

    // The short user message for a database failure's description.
    static QString failureMessage(const QString& description);

signals:
    void changed();
    void historyChanged();
    void lastErrorChanged();

private:
    void reloadHistory();
    void pruneAndReload();
    // Deletes one scan row on a connection of its own. Writer thread.
    static void deleteRow(const QString& databasePath, qint64 id);

    QString directory_;
    std::unique_ptr<SQLiteDatabase> connection_;
    std::vector<PersistedScan> history_;
    std::optional<QString> lastError_;
    std::optional<QString> refreshFailure_;
    QThreadPool writer_;
    QThreadPool readers_;
};

} // namespace qv
