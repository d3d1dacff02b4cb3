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

void SavedComparisons::shown(const std::optional<ScanResult>& scan)
{
    visible_ = true;
    comparisonRequest_ = QUuid::createUuid();
    loadingSnapshotID_.reset();
    scan_ = scan;
    prepare();
}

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
    const bool same = scan_.has_value() == scan.has_value() && (!scan || scan_->id == scan->id);
    scan_ = scan;
    if (visible_ && !same) {
        prepare();
    }
}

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
    QPointer<SavedComparisons> self(this);
    runTask(pool_, [maker = makePoint_, scan] { return maker(scan); })
        .then(this, [self, run, id = scan.id](QFuture<ScanSnapshot> done) {
            if (!self || run != self->preparation_ || !self->scan_ || self->scan_->id != id) {
                return;
            }
            try {
                self->currentSnapshot_ = done.result();
            } catch (...) {
                // The reader's own text says nothing the user can act on.
                self->preparationError_ = kPreparationError;
            }
            self->preparingCurrent_ = false;
            emit self->changed();
        });
}

void SavedComparisons::setSelectedKind(std::optional<FolderChangeKind> kind)
{
    selectedKind_ = kind;
    emit changed();
}

bool SavedComparisons::differentFolder(const ScanSnapshot& point) const
{
    return !scan_ || !scan_->root || scan_->root->path != point.rootPath;
}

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

bool SavedComparisons::showsDashboard(const ScanSnapshot& point) const
{
    const std::optional<ScanSnapshot> compared = links_.compareAgainst ? links_.compareAgainst() : std::nullopt;
    return currentSnapshot_ && compared && compared->id == point.id && comparison_;
}

bool SavedComparisons::sameScan(const std::optional<QUuid>& id) const
{
    return (scan_ ? std::optional<QUuid>(scan_->id) : std::nullopt) == id;
}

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
    QPointer<SavedComparisons> self(this);
    store_.load(point).then(this, [self, token, scanID](std::optional<ScanSnapshot> loaded) {
        if (!self || self->comparisonRequest_ != token || !self->sameScan(scanID)) {
            return;
        }
        if (!loaded || !self->currentSnapshot_) {
            self->loadingSnapshotID_.reset();
            emit self->changed();
            return;
        }
        runTask(self->pool_, [older = *loaded, newer = *self->currentSnapshot_] {
            return SnapshotComparison::compare(older, newer);
        }).then(self, [self, token, scanID, loaded](SnapshotComparison result) {
            if (!self || self->comparisonRequest_ != token || !self->sameScan(scanID)) {
                return;
            }
            self->comparison_ = std::move(result);
            self->selectedKind_.reset();
            self->loadingSnapshotID_.reset();
            self->links_.setCompareAgainst(loaded);
            emit self->changed();
        });
    });
}

void SavedComparisons::remove(const ScanSnapshot& point)
{
    Q_ASSERT(QThread::currentThread() == thread());
    comparisonRequest_ = QUuid::createUuid();
    loadingSnapshotID_.reset();
    emit changed();
    QPointer<SavedComparisons> self(this);
    store_.remove(point).then(this, [self, id = point.id](bool removed) {
        if (!self || !removed || !self->links_.compareAgainst) {
            return;
        }
        const std::optional<ScanSnapshot> compared = self->links_.compareAgainst();
        if (compared && compared->id == id) {
            self->links_.setCompareAgainst(std::nullopt);
            self->comparison_.reset();
            emit self->changed();
        }
    });
}

} // namespace qv
