/*
 * Probes the selected item on a one-thread pool and publishes the results on the object's own
 * thread. follow records the id, raises the generation and queues a pass; apply stores what the
 * pass found if both still match. assessedID_ names the node the stored results belong to, and
 * evidence and cloneEvidenceFor check it before handing them out.
 */
#include "core/evidence/EvidenceInspector.hpp"

#include "core/evidence/FileEvidenceProbe.hpp"
#include "core/foundation/PoolTask.hpp"

#include <QDir>
#include <QMetaObject>
#include <QThread>

namespace qv {

EvidenceInspector::EvidenceInspector(Probes probes, QObject* parent) : QObject(parent), probes_(std::move(probes))
{
    // Each empty probe gets its default separately, so a caller can replace one and keep the
    // others.
    if (!probes_.fileEvidence) {
        probes_.fileEvidence = [](const DiskNode& node) { return FileEvidenceProbe::inspect(node.path); };
    }
    if (!probes_.cloudStatus) {
        probes_.cloudStatus = [](const DiskNode& node) -> std::optional<CloudFileStatus> {
            return CloudFileStatus::evaluate(node.path, LocalMetadataSource().readMetadata(node.path), QDir::homePath());
        };
    }
    if (!probes_.protection) {
        probes_.protection = [](const DiskNode& node) { return StorageEvidence::assessProtection(node); };
    }
    // One worker: passes, and the probes inside a pass, never overlap.
    pool_.setMaxThreadCount(1);
}

EvidenceInspector::~EvidenceInspector()
{
    pool_.waitForDone();
}

void EvidenceInspector::waitForProbes()
{
    pool_.waitForDone();
}

void EvidenceInspector::follow(const DiskNodePtr& selection)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // No selection gives an empty key, which equals the initial followed_, so clearing a selection
    // before one was made emits nothing.
    const std::optional<QUuid> key = selection ? std::optional<QUuid>(selection->id) : std::nullopt;
    if (key == followed_) {
        return;
    }
    followed_ = key;
    // Selecting A, B and A again starts generations 1, 2 and 3. The id alone would let the first
    // pass through; the number rejects it. Raising it before the null check also retires running
    // passes when the selection is cleared.
    const quint64 generation = ++generation_;
    // verdict_ keeps its old value here, which is why evidence compares assessedID_ before using
    // it.
    assessedID_.reset();
    if (!selection) {
        emit changed();
        return;
    }
    cloneEvidence_.reset();
    cloudStatus_.reset();
    ++running_;
    emit changed();
    // The node is kept alive by the pass; the probes read only its fields.
    const DiskNodePtr node = selection;
    // The pass works on a copy, so the worker does not reach into this object's members.
    const Probes probes = probes_;
    whenFinished<Found>(
        this, pool_,
        [node, probes] {
            Found found;
            found.file = probes.fileEvidence(*node);
            if (!node->isSynthetic) {
                found.cloud = probes.cloudStatus(*node);
            }
            found.verdict = probes.protection(*node);
            return found;
        },
        [this, generation, id = node->id](Found found) { apply(generation, id, found); });
}

void EvidenceInspector::apply(quint64 generation, const QUuid& id, const Found& found)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Counting down before the check balances the increment in follow for superseded passes too.
    --running_;
    if (generation != generation_ || followed_ != id) {
        return;  // a later selection superseded this pass
    }
    cloneEvidence_ = found.file;
    cloudStatus_ = found.cloud;
    verdict_ = found.verdict;
    assessedID_ = id;
    emit changed();
}

StorageEvidence EvidenceInspector::evidence(const DiskNode& node, const ScanResult* scan) const
{
    const bool assessed = assessedID_ && *assessedID_ == node.id;
    // A default Verdict means "checking".
    return StorageEvidence(node, scan, assessed ? verdict_ : StorageEvidence::Verdict());
}

std::optional<FileEvidence> EvidenceInspector::cloneEvidenceFor(const DiskNode& node) const
{
    if (assessedID_ && *assessedID_ == node.id) {
        return cloneEvidence_;
    }
    return std::nullopt;
}

} // namespace qv
