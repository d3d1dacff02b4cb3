#pragma once
// The state of the tray guardian: the startup volume's capacity, the
// processes (and the disk) writing fast enough to wear an SSD, the AI agents'
// stores, their pending cleanup proposals and the stores that grew most in
// the last 24 hours.
//
// It never polls: refresh() runs when the panel is shown and when the user
// presses Refresh. A refresh audits the agents' stores (reading their growth
// from the ledger first), records each store's size in the growth ledger (the
// ledger's only writer), then reads the 24-hour growth; these readings run on
// the model's worker thread and are applied on the GUI thread, and a refresh
// asked for while one runs follows it. Write-rate alerts compare each refresh
// with the one before, so the first refresh shows none. GUI thread only.

#include "core/agent/AgentAuditService.hpp"
#include "core/agent/AgentProposal.hpp"
#include "core/comparison/GrowthDelta.hpp"
#include "core/monitor/SSDWriteRateMonitor.hpp"
#include "core/platform/VolumeCapacity.hpp"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class CleanupQueue;

class GuardianModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLowSpaceBytes = 26'843'545'600; // 25 GiB

    struct Environment {
        QString procRoot = QStringLiteral("/proc");
        QString sysRoot = QStringLiteral("/sys");
        // The ledger file and the folder whose disk is watched.
        QString ledgerPath;
        QString dataDirectory;
        // Where agents leave proposals; the data directory's "AgentProposals" when empty.
        QString proposalsDirectory;
        QString home;
        AgentAuditService::ProcessCheck isRunning = &AgentAuditService::defaultProcessCheck;
        CapacityReader capacity = &VolumeCapacity::read;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit GuardianModel(QObject* parent = nullptr);
    GuardianModel(Environment environment, QObject* parent = nullptr);
    ~GuardianModel() override;

    void refresh();
    bool isRefreshing() const { return refreshing_; }

    const VolumeCapacity& capacity() const { return capacity_; }
    // Available for important usage, else free; none when neither is known.
    std::optional<qint64> available() const;
    bool lowSpace() const;
    const std::vector<SSDWriteAlert>& writeAlerts() const { return writeAlerts_; }
    const std::vector<GrowthDelta>& deltas() const { return deltas_; }
    const std::vector<AgentProposal>& proposals() const { return proposals_; }
    const std::optional<AgentAuditReport>& agentReport() const { return agentReport_; }

    // Imports the proposal (AgentProposalImporter::importProposal: stages its
    // item through the queue's staging pool, the queue keeping a refusal in
    // lastError, deletes exactly the file it was read from either way and
    // opens the queue's review), then reads the pending proposals again. Its
    // row leaves proposals() at once, so it is never imported twice; a
    // refresh meanwhile leaves it out too.
    void importProposal(const AgentProposal& proposal, CleanupQueue& queue);

signals:
    void changed();

private:
    struct Reading {
        VolumeCapacity capacity;
        std::vector<AgentProposal> proposals;
        AgentAuditReport report;
        std::vector<GrowthDelta> deltas;
        std::vector<ProcessWriteSample> writes;
        std::optional<DiskWriteSample> disk;
    };
    void apply(Reading reading);
    // The pending proposals but those being imported.
    void setProposals(std::vector<AgentProposal> proposals);

    Environment environment_;
    bool refreshing_ = false;
    bool again_ = false;
    VolumeCapacity capacity_;
    std::vector<GrowthDelta> deltas_;
    std::vector<AgentProposal> proposals_;
    QSet<QString> importing_; // the files of proposals being imported
    std::optional<AgentAuditReport> agentReport_;
    std::vector<ProcessWriteSample> previousWrites_;
    std::optional<DiskWriteSample> previousDisk_;
    std::vector<SSDWriteAlert> writeAlerts_;
    QThreadPool worker_;
};

} // namespace qv
