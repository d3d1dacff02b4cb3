#pragma once
// The state the settings window's cards share: the scan-storage figures and
// their refresh, index maintenance with its outcome line, and the command
// line tool link with its feedback line.
//
//   SettingsState settings(loader, maintenance, QCoreApplication::applicationDirPath());
//   settings.refreshStorageHealth();   // measures on a pool thread
//
// GUI thread. refreshStorageHealth() never overlaps itself (a call while one
// runs does nothing); the measurement runs on QThreadPool and its outcome
// is applied on this object's thread, unless discardPendingRefresh() was
// called since it started (the window was closed): then only the busy flag
// clears. Each card action replaces its own outcome line; nothing else
// clears it.

#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexCleanup.hpp"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace qv {

class SettingsState : public QObject {
    Q_OBJECT
public:
    // Blocking measurement, run on a pool thread; may throw (its what() is shown).
    using StorageLoader = std::function<ScanIndex::StorageHealth()>;
    // Asked on this object's thread at each refresh for the measurement to run.
    // The measurement may outlive whoever gave it, so it must not reach back
    // into them: the source hands over a self-contained function instead.
    using StorageLoaderSource = std::function<StorageLoader()>;
    using MaintenanceDone =
        std::function<void(std::optional<ScanIndexCleanup::CleanupResult>, std::optional<QString> error)>;
    // Removes unused indexes, answering once on this thread.
    using Maintenance = std::function<void(MaintenanceDone)>;

    SettingsState(StorageLoaderSource loader, Maintenance maintenance, QString appDirectory, QString linkPath,
                  QObject* parent = nullptr);

    const std::optional<ScanIndex::StorageHealth>& storageHealth() const { return storageHealth_; }
    const std::optional<QString>& storageHealthError() const { return storageHealthError_; }
    bool refreshingStorageHealth() const { return refreshing_; }
    const std::optional<QDateTime>& storageRefreshedAt() const { return refreshedAt_; }
    bool maintainingIndexes() const { return maintaining_; }
    const std::optional<QString>& maintenanceMessage() const { return maintenanceMessage_; }
    bool cliInstalled() const { return cliInstalled_; }
    const std::optional<QString>& cliStatusMessage() const { return cliStatusMessage_; }
    const QString& linkPath() const { return linkPath_; }

    void refreshStorageHealth();
    void discardPendingRefresh();
    // Removes unused scan indexes, then remeasures.
    void removeUnusedIndexes();

    void installCLI();
    // The snippet for the clipboard; sets the feedback line.
    QString copyMCPJSON();
    QString copyClaudeCommand();

    // "Removed 2 unused indexes (1.2 MB). 1 kept; 0 could not be removed."
    static QString maintenanceText(const ScanIndexCleanup::CleanupResult& result);

signals:
    void storageChanged();
    void maintenanceChanged();
    void cliChanged();

private:
    void finishRefresh(quint64 generation, std::optional<ScanIndex::StorageHealth> health, std::optional<QString> error);

    StorageLoaderSource loader_;
    Maintenance maintenance_;
    QString appDirectory_;
    QString linkPath_;
    std::optional<ScanIndex::StorageHealth> storageHealth_;
    std::optional<QString> storageHealthError_;
    bool refreshing_ = false;
    std::optional<QDateTime> refreshedAt_;
    quint64 generation_ = 0;
    bool maintaining_ = false;
    bool maintenanceWaitsForRefresh_ = false;
    std::optional<QString> maintenanceMessage_;
    bool cliInstalled_ = false;
    std::optional<QString> cliStatusMessage_;
    // Its own pool, waited for on destruction: a measurement never runs
    // past the state it reports to, nor waits behind unrelated pool work.
    QThreadPool pool_;
};

} // namespace qv
