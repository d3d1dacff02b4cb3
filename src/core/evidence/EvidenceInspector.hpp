#pragma once
// The probing behind the evidence inspector: for each newly selected item
// it runs the three file-system probes (extent evidence, cloud status,
// cleanup verdict) one after another on a worker thread, and applies their
// results only while that item is still the selection; a superseded pass
// finishes its probes and drops what it found.
//
//   EvidenceInspector inspector;                 // probes of the running system
//   connect(&model, &AppState::selectionChanged, [&] { inspector.follow(model.selection()); });
//   inspector.evidence(*node, scan)              // the verdict only once assessed
//
// GUI thread only (the probes run on its own worker).

#include "core/evidence/CloudFileStatus.hpp"
#include "core/evidence/FileEvidence.hpp"
#include "core/evidence/StorageEvidence.hpp"

#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class EvidenceInspector : public QObject {
    Q_OBJECT
public:
    struct Probes {
        std::function<std::optional<FileEvidence>(const DiskNode& node)> fileEvidence;
        // Not called for synthetic nodes.
        std::function<std::optional<CloudFileStatus>(const DiskNode& node)> cloudStatus;
        std::function<StorageEvidence::Verdict(const DiskNode& node)> protection;
    };

    explicit EvidenceInspector(Probes probes = {}, QObject* parent = nullptr);
    ~EvidenceInspector() override;

    // Starts a pass when the selected item's id differs from the last one
    // followed; the same id again starts none.
    void follow(const DiskNodePtr& selection);

    const std::optional<FileEvidence>& cloneEvidence() const { return cloneEvidence_; }
    const std::optional<CloudFileStatus>& cloudStatus() const { return cloudStatus_; }
    StorageEvidence::Protection protection() const { return verdict_.protection; }
    // The item whose pass completed last; none while a pass runs.
    const std::optional<QUuid>& assessedID() const { return assessedID_; }
    bool isProbing() const { return running_ > 0; }

    // The node's evidence with the stored verdict when it was assessed for
    // this node, else "checking".
    StorageEvidence evidence(const DiskNode& node, const ScanResult* scan) const;
    // The extent evidence when it belongs to this node.
    std::optional<FileEvidence> cloneEvidenceFor(const DiskNode& node) const;

    // Blocks until every started pass has finished (tests, shutdown).
    void waitForProbes();

signals:
    void changed();

private:
    struct Found {
        std::optional<FileEvidence> file;
        std::optional<CloudFileStatus> cloud;
        StorageEvidence::Verdict verdict;
    };
    void apply(quint64 generation, const QUuid& id, const Found& found);

    Probes probes_;
    QThreadPool pool_;
    std::optional<QUuid> followed_;
    quint64 generation_ = 0;
    int running_ = 0;
    std::optional<FileEvidence> cloneEvidence_;
    std::optional<CloudFileStatus> cloudStatus_;
    StorageEvidence::Verdict verdict_;
    std::optional<QUuid> assessedID_;
};

} // namespace qv
