#pragma once
// "Understanding Storage": a fresh reading of the volume that holds the
// scan root beside what the scan measured, with the texts of the sheet.
// The loader reads the volume off the GUI thread and keeps only a reading
// taken for the current scan: a reading started for a scan that has since
// been replaced never replaces the explanation of the current one.
//
//   StorageExplanationLoader loader;             // reads the running system
//   loader.load(model.scan());                   // on open and on every scan change
//   connect(&loader, &StorageExplanationLoader::changed, ...);  loader.explanation()

#include "core/cleanup/CleanupSession.hpp"
#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

struct StorageExplanation {
    std::optional<VolumeSample> volume;
    QString scanRoot;
    QDateTime scanFinished;
    qint64 scannedAllocated = 0;
    qint64 scannedLogical = 0;
    bool estimated = false;
    bool summaryOnly = false;
    std::optional<ScanCoverage> coverage;
    qint64 skippedCount = 0;

    bool operator==(const StorageExplanation& other) const;

    static StorageExplanation make(const ScanResult& scan, const std::optional<VolumeSample>& volume);

    // A sample with both total and free capacity.
    bool hasComparableVolume() const;
    // Blocks in use: capacity minus every free block, the root-only reserve
    // included (that reserve is free space no user file holds).
    std::optional<qint64> used() const;
    // "Volume now — <name>" or "Volume now — unavailable".
    QString volumeHeader() const;
    // The "Not measured: …" or "… locations could not be read." note, if any.
    std::optional<QString> coverageNote() const;
    // The value of "Used minus measured": only for a scan of "/" with a
    // comparable reading; a negative difference starts with U+2212.
    std::optional<QString> usedMinusMeasured() const;
    // What section 3 says instead of that row (for "/" without a reading,
    // or for any other root); none when the row is shown.
    std::optional<QString> comparisonText() const;
};

class StorageExplanationLoader : public QObject {
    Q_OBJECT
public:
    // Reads one volume sample for a path (blocking); the default reads the
    // running system.
    using VolumeReader = std::function<std::optional<VolumeSample>(const QString& path)>;

    explicit StorageExplanationLoader(VolumeReader reader = {}, QObject* parent = nullptr);
    ~StorageExplanationLoader() override;

    // Starts a reading for this scan when its identity differs from the last
    // one loaded; no scan clears the explanation.
    void load(const std::optional<ScanResult>& scan);
    const std::optional<StorageExplanation>& explanation() const { return explanation_; }
    bool isReading() const { return reading_ > 0; }
    void waitForReadings();

signals:
    void changed();

private:
    VolumeReader reader_;
    QThreadPool pool_;
    std::optional<QUuid> loaded_;
    bool everLoaded_ = false;
    int reading_ = 0;
    std::optional<StorageExplanation> explanation_;
};

} // namespace qv
