/*
 * Prepares the current scan as a comparison point, compares it with a saved point on request and
 * keeps the outcome for display. Two guards decide whether background results still count: a run
 * number for preparing the point and a random token for loading and comparing. Showing the screen
 * or receiving a different scan while visible starts a new preparation, which also clears the
 * comparison and the baseline held behind the links. A comparison can start only once a prepared
 * point exists on a known volume.
 */
#include "core/comparison/SavedComparisons.hpp"

#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/scan/DiskNode.hpp"

#include <QPointer>
#include <QThread>

namespace qv {

SavedComparisons::SavedComparisons(SnapshotStore& store, Links links, QObject* parent)
    : QObject(parent), store_(store), links_(std::move(links)), makePoint_(&SnapshotStore::makeSnapshot)
{
    pool_.setMaxThreadCount(2);
    connect(&store_, &SnapshotStore::changed, this, &SavedComparisons::changed);
}

SavedComparisons::~SavedComparisons() { pool_.waitForDone(); }

// Prepares again even for the same scan, because hidden() has thrown the built point away.
void SavedComparisons::shown(const std::optional<ScanResult>& scan)
{
    visible_ = true;
    comparisonRequest_ = QUuid::createUuid();
    loadingSnapshotID_.reset();
    scan_ = scan;
    prepare();
}

// Nothing running is cancelled. Raising the run number and replacing the token make the callbacks
// discard their results when they arrive. The scan and the kind filter are kept.
void SavedComparisons::hidden()
{
    visible_ = false;
    ++preparation_;
    comparisonRequest_ = QUuid::createUuid();
    loadingSnapshotID_.reset();
    preparingCurrent_ = false;
    comparison_.reset();
    currentSnapshot_.reset();
    if (links_.setCompareAgainst) {
        links_.setCompareAgainst(std::nullopt);
    }
    emit changed();
}

void SavedComparisons::scanChanged(const std::optional<ScanResult>& scan)
{
    // Two absent scans count as the same, as do two with equal ids; then only the stored copy is
    // refreshed and the shown comparison survives. While hidden, the scan is merely stored.
    const bool same = scan_.has_value() == scan.has_value() && (!scan || scan_->id == scan->id);
    scan_ = scan;
    if (visible_ && !same) {
        prepare();
    }
}

// Everything that rests on the old point is cleared before changed() is emitted, so a listener
// does not find an old comparison beside a new scan.
void SavedComparisons::prepare()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const quint64 run = ++preparation_;
    comparison_.reset();
    if (links_.setCompareAgainst) {
        links_.setCompareAgainst(std::nullopt);
    }
    currentSnapshot_.reset();
    preparationError_.reset();
    loadingSnapshotID_.reset();
    comparisonRequest_ = QUuid::createUuid();
    if (!scan_) {
        preparingCurrent_ = false;
        emit changed();
        return;
    }
    preparingCurrent_ = true;
    emit changed();
    const ScanResult scan = *scan_;
    // The reader's own text says nothing the user can act on: a failure is nothing.
    whenFinished<std::optional<ScanSnapshot>>(
        this, pool_,
        [maker = makePoint_, scan]() -> std::optional<ScanSnapshot> {
            try {
                return maker(scan);
            } catch (...) {
                return std::nullopt;
            }
        },
        [this, run, id = scan.id](std::optional<ScanSnapshot> point) {
            // The run number also rejects an older preparation of the same scan, which the id
            // alone would let through.
            if (run != preparation_ || !scan_ || scan_->id != id) {
                return;
            }
            currentSnapshot_ = std::move(point);
            if (!currentSnapshot_) {
                preparationError_ = kPreparationError;
            }
            preparingCurrent_ = false;
            emit changed();
        });
}

void SavedComparisons::setSelectedKind(std::optional<FolderChangeKind> kind)
{
    selectedKind_ = kind;
    emit changed();
}

// Without a scan or its root, every point counts as another folder, which also makes canCompare()
// false.
bool SavedComparisons::differentFolder(const ScanSnapshot& point) const
{
    return !scan_ || !scan_->root || scan_->root->path != point.rootPath;
}

// An unknown volume on either side rules the comparison out: two missing ids are not taken as a
// match.
bool SavedComparisons::canCompare(const ScanSnapshot& point) const
{
    return !preparingCurrent_ && !loadingSnapshotID_ && !differentFolder(point) && point.volumeID &&
           currentSnapshot_ && currentSnapshot_->volumeID && *currentSnapshot_->volumeID == *point.volumeID;
}

QString SavedComparisons::compareTitle(const ScanSnapshot& point) const
{
    if (loadingSnapshotID_ == point.id) {
        return QStringLiteral("Loading comparison…");
    }
    const std::optional<ScanSnapshot> compared = links_.compareAgainst ? links_.compareAgainst() : std::nullopt;
    if (compared && compared->id == point.id) {
        return QStringLiteral("Hide comparison");
    }
    return QStringLiteral("Compare with current scan");
}

// The links can name this point while no comparison is held here, so both are required.
bool SavedComparisons::showsDashboard(const ScanSnapshot& point) const
{
    const std::optional<ScanSnapshot> compared = links_.compareAgainst ? links_.compareAgainst() : std::nullopt;
    return currentSnapshot_ && compared && compared->id == point.id && comparison_;
}

// Comparing optionals makes "no scan then and none now" count as unchanged.
bool SavedComparisons::sameScan(const std::optional<QUuid>& id) const
{
    return (scan_ ? std::optional<QUuid>(scan_->id) : std::nullopt) == id;
}

// Acts as a toggle: the point already compared is hidden, another one is loaded and compared. The
// new token turns away the callbacks of an earlier request in both cases.
void SavedComparisons::compareOrHide(const ScanSnapshot& point)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QUuid token = QUuid::createUuid();
    comparisonRequest_ = token;
    const std::optional<ScanSnapshot> compared = links_.compareAgainst ? links_.compareAgainst() : std::nullopt;
    if (compared && compared->id == point.id) {
        links_.setCompareAgainst(std::nullopt);
        comparison_.reset();
        emit changed();
        return;
    }
    const std::optional<QUuid> scanID = scan_ ? std::optional<QUuid>(scan_->id) : std::nullopt;
    loadingSnapshotID_ = point.id;
    emit changed();
    store_.load(point, this, [this, token, scanID](std::optional<ScanSnapshot> loaded) {
        // Checked after the load and again after the comparison, since the scan or the request can
        // change during either wait.
        if (comparisonRequest_ != token || !sameScan(scanID)) {
            return;
        }
        // A failed load only ends the loading state; a comparison already shown stays as it was.
        if (!loaded || !currentSnapshot_) {
            loadingSnapshotID_.reset();
            emit changed();
            return;
        }
        whenFinished<SnapshotComparison>(
            this, pool_,
            [older = *loaded, newer = *currentSnapshot_] { return SnapshotComparison::compare(older, newer); },
            [this, token, scanID, loaded](SnapshotComparison result) {
                if (comparisonRequest_ != token || !sameScan(scanID)) {
                    return;
                }
                // The result is stored before the baseline is published, so code reacting to the
                // link already finds the matching comparison. The filter chosen for the previous
                // one is dropped.
                comparison_ = std::move(result);
                selectedKind_.reset();
                loadingSnapshotID_.reset();
                links_.setCompareAgainst(loaded);
                emit changed();
            });
    });
}

// Abandons any load in progress, even one for another point. The comparison is cleared only after
// the store confirms the deletion, so a failed removal leaves it on screen.
void SavedComparisons::remove(const ScanSnapshot& point)
{
    Q_ASSERT(QThread::currentThread() == thread());
    comparisonRequest_ = QUuid::createUuid();
    loadingSnapshotID_.reset();
    emit changed();
    store_.remove(point, this, [this, id = point.id](bool removed) {
        if (!removed || !links_.compareAgainst) {
            return;
        }
        // Asked for again here, as the compared point may have changed while the deletion ran.
        const std::optional<ScanSnapshot> compared = links_.compareAgainst();
        if (compared && compared->id == id) {
            links_.setCompareAgainst(std::nullopt);
            comparison_.reset();
            emit changed();
        }
    });
}

} // namespace qv
