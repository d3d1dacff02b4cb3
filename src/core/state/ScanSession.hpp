#pragma once
// The scan on screen and the work around it: the running scan's progress,
// the storage check before it, a saved scan being reopened, their errors,
// the mounted volumes and the storage volume, and running file operations.
// Written by AppState's scan operations (which hold the generations).
//
// GUI thread only. Every setter stores the value and emits its own signal,
// then changed(), for an observer of the whole part.

#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanModels.hpp"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace qv {

class ScanSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isCheckingScanStorage READ isCheckingScanStorage NOTIFY isCheckingScanStorageChanged)
    Q_PROPERTY(bool isReopeningScan READ isReopeningScan NOTIFY isReopeningScanChanged)

public:
    explicit ScanSession(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<ScanResult>& scan() const { return scan_; }
    void setScan(std::optional<ScanResult> value);
    const std::optional<ScanProgress>& progress() const { return progress_; }
    void setProgress(std::optional<ScanProgress> value);
    // The last progress of a cancelled scan, until the user dismisses it.
    const std::optional<ScanProgress>& cancelledProgress() const { return cancelledProgress_; }
    void setCancelledProgress(std::optional<ScanProgress> value);
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool value);
    bool isCheckingScanStorage() const { return isCheckingScanStorage_; }
    void setIsCheckingScanStorage(bool value);
    bool isReopeningScan() const { return isReopeningScan_; }
    void setIsReopeningScan(bool value);
    const std::optional<QString>& scanError() const { return scanError_; }
    void setScanError(std::optional<QString> value);
    // A scan error as its alert shows it: titled for what failed, read from
    // the fixed prefix the failure was published with ("Could not open saved
    // scan: …" gives "Could not open saved scan" over the rest), else "Scan
    // failed" over the whole message.
    static std::pair<QString, QString> errorAlertTexts(const QString& error);
    const std::optional<ScanIndex::StorageError>& scanStorageError() const { return scanStorageError_; }
    void setScanStorageError(std::optional<ScanIndex::StorageError> value);
    const std::optional<QString>& scanPreflightMessage() const { return scanPreflightMessage_; }
    void setScanPreflightMessage(std::optional<QString> value);
    // The folder held back by the storage check.
    const std::optional<QString>& pendingScanPath() const { return pendingScanPath_; }
    void setPendingScanPath(std::optional<QString> value);
    // The user turned the storage check down: no error, warning or scan waits.
    void dismissStorageCheck();
    const std::optional<qint64>& persistedScanID() const { return persistedScanID_; }
    void setPersistedScanID(std::optional<qint64> value);
    const std::optional<QDateTime>& viewingSavedScanFrom() const { return viewingSavedScanFrom_; }
    void setViewingSavedScanFrom(std::optional<QDateTime> value);
    // Running verified copies and exports; any entry blocks quitting.
    const QSet<QUuid>& activeFileOperations() const { return activeFileOperations_; }
    void setActiveFileOperations(QSet<QUuid> value);
    const std::vector<VolumeInfo>& volumes() const { return volumes_; }
    void setVolumes(std::vector<VolumeInfo> value);
    const std::optional<VolumeInfo>& storageVolume() const { return storageVolume_; }
    void setStorageVolume(std::optional<VolumeInfo> value);

signals:
    // After every change below.
    void changed();

    void scanChanged();
    void progressChanged();
    void cancelledProgressChanged();
    void isScanningChanged();
    void isCheckingScanStorageChanged();
    void isReopeningScanChanged();
    void scanErrorChanged();
    void scanStorageErrorChanged();
    void scanPreflightMessageChanged();
    void pendingScanPathChanged();
    void persistedScanIDChanged();
    void viewingSavedScanFromChanged();
    void activeFileOperationsChanged();
    void volumesChanged();
    void storageVolumeChanged();

private:
    std::optional<ScanResult> scan_;
    std::optional<ScanProgress> progress_;
    std::optional<ScanProgress> cancelledProgress_;
    bool isScanning_ = false;
    bool isCheckingScanStorage_ = false;
    bool isReopeningScan_ = false;
    std::optional<QString> scanError_;
    std::optional<ScanIndex::StorageError> scanStorageError_;
    std::optional<QString> scanPreflightMessage_;
    std::optional<QString> pendingScanPath_;
    std::optional<qint64> persistedScanID_;
    std::optional<QDateTime> viewingSavedScanFrom_;
    QSet<QUuid> activeFileOperations_;
    std::vector<VolumeInfo> volumes_;
    std::optional<VolumeInfo> storageVolume_;
};

} // namespace qv
