#pragma once
// The saved-scan history ("tessmoor.sqlite" in the data directory) and the
// housekeeping of the scan-index files it refers to.
//
// The application model owns one store. It saves each finished full scan to
// the history and, before every scan, frees index files nothing uses any
// more. Main thread only; the work runs on background threads and every
// callback is delivered on the main thread.

#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QSet>
#include <QString>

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

    // Frees the index files in indexesDirectory() that no saved scan refers
    // to, keeping `protecting` and files in use. done gets the error text
    // when the clean-up failed, else nothing.
    void removeUnusedIndexes(const std::optional<QString>& protecting, const QSet<QString>& releasing,
                             std::function<void(std::optional<QString> error)> done);

signals:
    void changed();
    void lastErrorChanged();

private:
    QString directory_;
    std::optional<QString> lastError_;
};

} // namespace qv
