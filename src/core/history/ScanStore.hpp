#pragma once
// The saved-scan history ("tessmoor.sqlite" in the data directory) and the
// housekeeping of the scan-index files in "Indexes" beside it.
//
// The application model owns one store. It saves each finished full scan to
// the history and, before every scan, frees index files nothing uses any
// more. Main thread only; file work runs on the store's own worker pool and
// every callback is delivered on the main thread (dropped once the store is
// gone). Destruction waits for work in flight.
//
// On opening, a background pass removes index files older than seven days
// that no saved scan refers to; its failures are ignored.

#include "core/scan/ScanIndexCleanup.hpp"
#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace qv {

// One saved-scan row.
struct PersistedScan {
    qint64 id = 0;
    QDateTime finishedAt;
    QString rootPath;
    std::optional<QString> indexPath;
};

class ScanStore : public QObject {
    Q_OBJECT
public:
    // Files younger than this are never freed by removeUnusedIndexes: a scan
    // may be writing them.
    static constexpr int kUnusedIndexGraceSeconds = 300;
    static constexpr int kStartupCleanupAgeSeconds = 604'800;

    // The history in the given folder (the data directory).
    explicit ScanStore(const QString& directory, QObject* parent = nullptr);
    ~ScanStore() override;

    QString directory() const { return directory_; }
    // The folder of the scan-index files beside the history.
    QString indexesDirectory() const;

    // The message of the latest failed operation.
    std::optional<QString> lastError() const { return lastError_; }
    void setLastError(std::optional<QString> message);

    // Saves a finished scan as a new history row; done gets the new row id,
    // or nothing when the store cannot save it.
    void persist(const ScanResult& result, std::function<void(std::optional<qint64>)> done);

    // Frees the index files that no saved scan refers to, keeping `protecting`
    // and files in use or younger than five minutes; `releasing` lifts the
    // age test for the given files. done gets the counts, or the failure's
    // text.
    using CleanupDone = std::function<void(std::optional<ScanIndexCleanup::CleanupResult>, std::optional<QString>)>;
    void removeUnusedIndexes(const std::optional<QString>& protecting, const QSet<QString>& releasing,
                             CleanupDone done);

signals:
    void changed();
    void lastErrorChanged();

private:
    // The index paths the saved scans refer to.
    QSet<QString> savedIndexPaths() const;

    QString directory_;
    std::optional<QString> lastError_;
    QThreadPool pool_;
};

} // namespace qv
