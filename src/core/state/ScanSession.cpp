/*
 * Stores the state of the current scan through publishPart, one field and one round of signals per
 * call. Two functions do more: errorAlertTexts splits a message into alert title and body without
 * touching any state, and dismissStorageCheck clears three related fields through their setters.
 */
#include "core/state/ScanSession.hpp"

#include "core/state/ModelPart.hpp"

namespace qv {

// Sets the result only; the progress, the isScanning flag and the saved scan's id and date keep
// their values.
void ScanSession::setScan(std::optional<ScanResult> value)
{
    publishPart(this, scan_, std::move(value), &ScanSession::scanChanged);
}

void ScanSession::setProgress(std::optional<ScanProgress> value)
{
    publishPart(this, progress_, std::move(value), &ScanSession::progressChanged);
}

void ScanSession::setCancelledProgress(std::optional<ScanProgress> value)
{
    publishPart(this, cancelledProgress_, std::move(value), &ScanSession::cancelledProgressChanged);
}

void ScanSession::setIsScanning(bool value)
{
    publishPart(this, isScanning_, std::move(value), &ScanSession::isScanningChanged);
}

void ScanSession::setIsCheckingScanStorage(bool value)
{
    publishPart(this, isCheckingScanStorage_, std::move(value), &ScanSession::isCheckingScanStorageChanged);
}

void ScanSession::setIsReopeningScan(bool value)
{
    publishPart(this, isReopeningScan_, std::move(value), &ScanSession::isReopeningScanChanged);
}

void ScanSession::setScanError(std::optional<QString> value)
{
    publishPart(this, scanError_, std::move(value), &ScanSession::scanErrorChanged);
}

std::pair<QString, QString> ScanSession::errorAlertTexts(const QString& error)
{
    // Each entry must match the start of the published message exactly, including case, and must
    // end in a colon and a space, because the title is made by cutting two characters.
    static const QStringList prefixes{QStringLiteral("Could not open saved scan: "),
                                      QStringLiteral("Duplicate search failed: "),
                                      QStringLiteral("Could not open indexed folder: "),
                                      QStringLiteral("Could not read ranked contents: ")};
    for (const QString& prefix : prefixes) {
        // A message that is nothing but the prefix would leave an empty body, so it falls through
        // to the general title.
        if (error.startsWith(prefix) && error.size() > prefix.size()) {
            // "Duplicate search failed: " has 25 characters: the title keeps the first 23 and the
            // body starts at index 25.
            return {prefix.chopped(2), error.mid(prefix.size())};
        }
    }
    return {QStringLiteral("Scan failed"), error};
}

void ScanSession::setScanStorageError(std::optional<ScanIndex::StorageError> value)
{
    publishPart(this, scanStorageError_, std::move(value), &ScanSession::scanStorageErrorChanged);
}

void ScanSession::setScanPreflightMessage(std::optional<QString> value)
{
    publishPart(this, scanPreflightMessage_, std::move(value), &ScanSession::scanPreflightMessageChanged);
}

// Goes through the setters so that observers of each field are told; that makes three rounds of
// signals, and changed() is emitted three times.
void ScanSession::dismissStorageCheck()
{
    // During this call's signals the message and the held path are still set; only after the last
    // call are all three empty.
    setScanStorageError(std::nullopt);
    setScanPreflightMessage(std::nullopt);
    setPendingScanPath(std::nullopt);
}

void ScanSession::setPendingScanPath(std::optional<QString> value)
{
    publishPart(this, pendingScanPath_, std::move(value), &ScanSession::pendingScanPathChanged);
}

void ScanSession::setPersistedScanID(std::optional<qint64> value)
{
    publishPart(this, persistedScanID_, std::move(value), &ScanSession::persistedScanIDChanged);
}

void ScanSession::setViewingSavedScanFrom(std::optional<QDateTime> value)
{
    publishPart(this, viewingSavedScanFrom_, std::move(value), &ScanSession::viewingSavedScanFromChanged);
}

void ScanSession::setActiveFileOperations(QSet<QUuid> value)
{
    publishPart(this, activeFileOperations_, std::move(value), &ScanSession::activeFileOperationsChanged);
}

void ScanSession::setVolumes(std::vector<VolumeInfo> value)
{
    publishPart(this, volumes_, std::move(value), &ScanSession::volumesChanged);
}

void ScanSession::setStorageVolume(std::optional<VolumeInfo> value)
{
    publishPart(this, storageVolume_, std::move(value), &ScanSession::storageVolumeChanged);
}

} // namespace qv
