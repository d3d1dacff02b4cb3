/*
 * Tracks the current scan, finds its baseline among the saved points and holds the last
 * comparison. A new scan resets the held result and starts a volume reading on the pool; the
 * baseline is then derived from the scan, the volume and the store's list each time it is asked
 * for. A comparison runs in stages: the store loads the full baseline, a pool thread builds the
 * current point and compares, and the callback stores the result. Listeners learn of each step
 * through one signal and read the state back.
 */
#include "core/comparison/HomeGrowth.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/comparison/ComparisonText.hpp"
#include "core/comparison/GrowthSummary.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QPointer>

namespace qv {

// The store's signals are passed on because the baseline is computed from its list on demand, so a
// change there can alter what this object reports. Two threads let a volume reading and a
// comparison run side by side.
HomeGrowth::HomeGrowth(SnapshotStore& store, QObject* parent)
    : QObject(parent), store_(store), readVolume_([](const QString& path) {
          return ScanIndexReaders::volumeIdentity(path);
      }),
      makePoint_(&SnapshotStore::makeSnapshot)
{
    pool_.setMaxThreadCount(2);
    connect(&store_, &SnapshotStore::snapshotsChanged, this, &HomeGrowth::changed);
    connect(&store_, &SnapshotStore::isSavingChanged, this, &HomeGrowth::changed);
}

// Blocks until the pool's work has ended, while the other members still exist.
HomeGrowth::~HomeGrowth() { pool_.waitForDone(); }

void HomeGrowth::scanChanged(const std::optional<ScanResult>& scan)
{
    const quint64 generation = ++scanGeneration_;
    scan_ = scan;
    report_.reset();
    reportBaseline_.reset();
    message_.reset();
    volumeChecked_ = false;
    // Without an index there is nothing to read, so the volume counts as checked at once and no
    // callback will follow.
    if (!scan_ || !scan_->indexPath) {
        currentVolumeID_.reset();
        volumeChecked_ = true;
        emit changed();
        return;
    }
    emit changed();
    const QString index = *scan_->indexPath;
    // The worker gets its own copy of the reader, so a later setVolumeReader() does not touch a
    // running task.
    VolumeReader read = readVolume_;
    whenFinished<std::optional<QString>>(
        this, pool_,
        [read, index]() -> std::optional<QString> {
            // An exception must not leave the pool task. A failed reading becomes no volume, and
            // without a volume no baseline can match.
            try {
                return read(index);
            } catch (...) {
                return std::nullopt;
            }
        },
        [this, generation](std::optional<QString> volume) {
            // A reading for a scan that is no longer current is not applied.
            if (generation != scanGeneration_) {
                return;
            }
            currentVolumeID_ = std::move(volume);
            volumeChecked_ = true;
            emit changed();
        });
}

// The order matters: a scan without an index is reported before the volume state is looked at, and
// a missing baseline is reported only once the reading is in.
HomeGrowth::Content HomeGrowth::content() const
{
    if (!scan_) {
        return Content::noScan;
    }
    if (scan_->summaryOnly || !scan_->indexPath) {
        return Content::noIndex;
    }
    if (!volumeChecked_) {
        return Content::checking;
    }
    return baseline() ? Content::baseline : Content::noBaseline;
}

std::optional<ScanSnapshot> HomeGrowth::baseline() const
{
    return GrowthSummary::baseline(scan_ ? &*scan_ : nullptr, currentVolumeID_, store_.snapshots());
}

const SnapshotComparison* HomeGrowth::shownReport() const
{
    // The baseline is looked up afresh, so if the compared point is deleted from the store, its
    // report stops being shown although it is still held.
    const std::optional<ScanSnapshot> found = baseline();
    if (report_ && reportBaseline_ && found && reportBaseline_->id == found->id) {
        return &*report_;
    }
    return nullptr;
}

void HomeGrowth::compare(const ScanSnapshot& baseline)
{
    if (!scan_) {
        return;
    }
    isComparing_ = true;
    message_.reset();
    emit changed();
    // The whole chain works on this copy; the id tells at the end whether the same scan is still
    // current.
    const ScanResult scan = *scan_;
    const QUuid scanID = scan.id;
    const auto fail = [this](const QString& text) {
        message_ = text;
        isComparing_ = false;
        emit changed();
    };
    store_.load(baseline, this, [this, scan, scanID, baseline, fail, maker = makePoint_](std::optional<ScanSnapshot> full) {
        if (!full) {
            fail(QStringLiteral("The baseline could not be loaded."));
            return;
        }
        whenFinished<std::optional<SnapshotComparison>>(
            this, pool_,
            [scan, maker, older = std::move(*full)]() -> std::optional<SnapshotComparison> {
                try {
                    return SnapshotComparison::compare(older, maker(scan));
                } catch (...) {
                    return std::nullopt;
                }
            },
            [this, scanID, baseline, fail](std::optional<SnapshotComparison> result) {
                if (!result) {
                    fail(QStringLiteral("This scan could not be prepared for comparison."));
                    return;
                }
                // A result for a replaced scan is dropped, but the busy flag below is cleared in
                // either case.
                if (scan_ && scan_->id == scanID) {
                    report_ = std::move(*result);
                    reportBaseline_ = baseline;
                }
                isComparing_ = false;
                emit changed();
            });
    });
}

QString HomeGrowth::baselineLine(const ScanSnapshot& baseline)
{
    return QStringLiteral("Baseline: ") + FileNameCodec::displayable(baseline.rootName) + QStringLiteral(" saved ") +
           ComparisonText::dateTime(baseline.createdAt) + QStringLiteral(" · ") +
           ComparisonText::bytes(baseline.totalAllocated) + QStringLiteral(" then.");
}

} // namespace qv
