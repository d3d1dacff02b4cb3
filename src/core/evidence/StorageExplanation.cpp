/*
 * Sets a scan's totals beside a reading of its volume and words the comparison. make copies the
 * figures out of the scan, and the other methods of StorageExplanation derive their texts from
 * those copies. The loader takes the volume reading on a pool, then builds the explanation if the
 * same scan is still the loaded one. loaded_ holds that scan's id and reading_ counts the readings
 * under way.
 */
#include "core/evidence/StorageExplanation.hpp"

#include <algorithm>

#include "core/foundation/Formatters.hpp"
#include "core/foundation/PoolTask.hpp"

#include <QMetaObject>

namespace qv {

// Compares field by field, coverage included, so a field added to either type must be added here
// or differing explanations will compare equal.
bool StorageExplanation::operator==(const StorageExplanation& other) const
{
    auto sameCoverage = [](const std::optional<ScanCoverage>& a, const std::optional<ScanCoverage>& b) {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        // Both are present or both absent at this point, so testing a alone is enough before
        // reading b.
        return !a || (a->mountedVolumeCount == b->mountedVolumeCount && a->unreadableCount == b->unreadableCount &&
                      a->otherExcludedCount == b->otherExcludedCount &&
                      a->mountedVolumePaths == b->mountedVolumePaths);
    };
    return volume == other.volume && scanRoot == other.scanRoot && scanFinished == other.scanFinished &&
           scannedAllocated == other.scannedAllocated && scannedLogical == other.scannedLogical &&
           estimated == other.estimated && summaryOnly == other.summaryOnly && sameCoverage(coverage, other.coverage) &&
           skippedCount == other.skippedCount;
}

StorageExplanation StorageExplanation::make(const ScanResult& scan, const std::optional<VolumeSample>& volume)
{
    StorageExplanation e;
    e.volume = volume;
    // Without a root the path and sizes keep their defaults, while the finish time, coverage and
    // skipped count are still copied.
    if (scan.root) {
        e.scanRoot = scan.root->path;
        e.scannedAllocated = scan.root->allocatedSize;
        e.scannedLogical = scan.root->logicalSize;
        e.estimated = scan.root->allocationIsEstimated;
    }
    e.scanFinished = scan.finishedAt;
    e.summaryOnly = scan.summaryOnly;
    e.coverage = scan.coverage;
    e.skippedCount = scan.skippedCount;
    return e;
}

bool StorageExplanation::hasComparableVolume() const
{
    return volume && volume->total && volume->free;
}

std::optional<qint64> StorageExplanation::used() const
{
    if (!hasComparableVolume()) {
        return std::nullopt;
    }
    // Reserved space counts as neither used nor free: total 100, free 30 and reserved 5 give 65.
    // An absent reserve counts as 0 and gives 70. The floor of 0 covers readings whose free and
    // reserved parts exceed the total.
    return std::max<qint64>(0, *volume->total - *volume->free - volume->reserved.value_or(0));
}

QString StorageExplanation::volumeHeader() const
{
    return QStringLiteral("Volume now — ") + (volume ? volume->volumeName : QStringLiteral("unavailable"));
}

std::optional<QString> StorageExplanation::coverageNote() const
{
    // The breakdown takes precedence over the bare skipped count. Coverage whose three counts are
    // all 0 falls through to that count.
    if (coverage && coverage->mountedVolumeCount + coverage->unreadableCount + coverage->otherExcludedCount > 0) {
        return QStringLiteral("Not measured: ") + QString::number(coverage->unreadableCount) +
               QStringLiteral(" unreadable, ") + QString::number(coverage->mountedVolumeCount) +
               QStringLiteral(" other volumes, ") + QString::number(coverage->otherExcludedCount) +
               QStringLiteral(" excluded system or bookkeeping locations.");
    }
    if (skippedCount >= 1) {
        return CountFormat::counted(skippedCount, QStringLiteral("location could not be read."),
                                    QStringLiteral("locations could not be read."));
    }
    return std::nullopt;
}

std::optional<QString> StorageExplanation::usedMinusMeasured() const
{
    // One folder's size says nothing about the whole volume, so other roots give no figure. The
    // second test also guarantees that used() holds a value when it is dereferenced below.
    if (scanRoot != QLatin1String("/") || !hasComparableVolume()) {
        return std::nullopt;
    }
    const qint64 difference = *used() - scannedAllocated;
    // The difference is negative when the scan measured more than the volume reports as used. The
    // minus sign is put in front by hand and the formatter gets the positive amount: 50 used and
    // 60 measured passes 10.
    if (difference < 0) {
        return QString(QChar(0x2212)) + ByteFormat::string(-difference);
    }
    return ByteFormat::string(difference);
}

std::optional<QString> StorageExplanation::comparisonText() const
{
    if (scanRoot == QLatin1String("/")) {
        // Nothing needs explaining here, because usedMinusMeasured has a figure in just this case.
        if (hasComparableVolume()) {
            return std::nullopt;
        }
        return QStringLiteral("A comparable volume reading is unavailable.");
    }
    return QStringLiteral("This scan covers one folder, so the rest of the volume is not described here. Scan Full "
                          "Computer for a whole-volume comparison.");
}

StorageExplanationLoader::StorageExplanationLoader(VolumeReader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader))
{
    // Asks for a single path, so the first sample is the one wanted. An empty answer leads to an
    // explanation without a volume.
    if (!reader_) {
        reader_ = [](const QString& path) -> std::optional<VolumeSample> {
            const std::vector<VolumeSample> samples = VolumeSample::read({path}, QDateTime::currentDateTime());
            if (samples.empty()) {
                return std::nullopt;
            }
            return samples.front();
        };
    }
}

StorageExplanationLoader::~StorageExplanationLoader()
{
    pool_.waitForDone();
}

void StorageExplanationLoader::waitForReadings()
{
    pool_.waitForDone();
}

void StorageExplanationLoader::load(const std::optional<ScanResult>& scan)
{
    const std::optional<QUuid> key = scan ? std::optional<QUuid>(scan->id) : std::nullopt;
    // everLoaded_ is needed because an empty loaded_ also stands for "no scan"; without it a first
    // call with no scan would return before emitting changed.
    if (everLoaded_ && key == loaded_) {
        return;
    }
    everLoaded_ = true;
    loaded_ = key;
    if (!scan) {
        // A reading still under way is dropped when it lands, as loaded_ no longer matches its
        // scan.
        explanation_.reset();
        emit changed();
        return;
    }
    // The previous explanation stays on screen until this reading lands.
    ++reading_;
    emit changed();
    // The worker uses copies of the scan and the reader, not the members.
    const ScanResult taken = *scan;
    const VolumeReader reader = reader_;
    whenFinished<std::optional<VolumeSample>>(
        this, pool_, [taken, reader] { return taken.root ? reader(taken.root->path) : std::optional<VolumeSample>(); },
        [this, taken](std::optional<VolumeSample> sample) {
            // Counts down before the check, so dropped readings also balance the increment in
            // load.
            --reading_;
            // A reading for a scan that is no longer current is dropped.
            if (loaded_ != taken.id) {
                // The explanation stays as it was, but the number of running readings has changed,
                // so listeners are told.
                emit changed();
                return;
            }
            explanation_ = StorageExplanation::make(taken, sample);
            emit changed();
        });
}

} // namespace qv
