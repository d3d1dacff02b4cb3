/*
 * Collects the guardian's readings on one worker thread and publishes them on the model's own
 * thread. refresh() gives the worker a copy of the environment and gets back a Reading; apply()
 * stores it, derives the write alerts from it and the previous samples, and emits changed().
 * refreshing_ and again_ fold overlapping requests into a single follow-up run. importProposal()
 * works beside that cycle: importing_ names the files in progress, and both paths set the list
 * through setProposals(), which leaves those files out.
 */
#include "core/monitor/GuardianModel.hpp"

#include "core/agent/AgentProposalImporter.hpp"
#include "core/agent/AgentStagingBridge.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/comparison/GrowthLedger.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QDir>
#include <QPointer>
#include <QThread>

namespace qv {

GuardianModel::GuardianModel(QObject* parent) : GuardianModel(Environment{}, parent) {}

GuardianModel::GuardianModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    // With a single thread two readings cannot overlap, so one refresh's ledger reads and writes
    // do not mix with another's.
    worker_.setMaxThreadCount(1);
    // The data directory must be settled first, since the default proposals folder is built from
    // it.
    if (environment_.dataDirectory.isEmpty()) {
        environment_.dataDirectory = RuntimePaths::persistedDataDirectory();
    }
    if (environment_.proposalsDirectory.isEmpty()) {
        environment_.proposalsDirectory = QDir(environment_.dataDirectory).filePath(QStringLiteral("AgentProposals"));
    }
    if (environment_.home.isEmpty()) {
        environment_.home = QDir::homePath();
    }
    // Read at once on the constructing thread, so available() and lowSpace() can answer before the
    // first refresh. Without a capacity reader the value stays a default one.
    capacity_ = environment_.capacity ? environment_.capacity(QStringLiteral("/")) : VolumeCapacity();
}

// Blocks until a running reading has ended, so destroying the model can take as long as the rest
// of an audit.
GuardianModel::~GuardianModel() { worker_.waitForDone(); }

std::optional<qint64> GuardianModel::available() const
{
    return capacity_.availableForImportantUsage ? capacity_.availableForImportantUsage : capacity_.free;
}

bool GuardianModel::lowSpace() const
{
    const std::optional<qint64> space = available();
    // Unknown space does not count as low, and neither does exactly 25 GiB.
    return space && *space < kLowSpaceBytes;
}

void GuardianModel::refresh()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (refreshing_) {
        // This is a flag and not a count: five requests during one run lead to one further run.
        again_ = true;
        return;
    }
    refreshing_ = true;
    emit changed();
    const Environment env = environment_;
    // The environment's callbacks (capacity, isRunning, now) are called on the worker thread here,
    // so a replacement must not rely on the GUI thread. The lambda captures the copy and not the
    // model.
    whenFinished<Reading>(this, worker_, [env] {
        Reading reading;
        reading.capacity = env.capacity ? env.capacity(QStringLiteral("/")) : VolumeCapacity();
        reading.proposals = AgentStagingBridge::pendingProposals(env.proposalsDirectory);
        const GrowthLedger ledger(env.ledgerPath.isEmpty() ? std::nullopt : std::optional<QString>(env.ledgerPath));
        // The audit reads the growth before this refresh records its sizes.
        const auto growth = [&ledger](const QDateTime& since, int limit) {
            QHash<QString, qint64> grown;
            for (const GrowthDelta& delta : ledger.topDeltas(since, limit)) {
                grown.insert(delta.path, delta.growth());
            }
            return grown;
        };
        reading.report = AgentAuditService::audit(env.home, growth, env.isRunning);
        std::vector<GrowthLedger::Sample> samples;
        for (const AgentStoreFinding& finding : reading.report.findings) {
            samples.push_back({finding.path, finding.allocatedBytes});
        }
        try {
            ledger.record(samples, env.now());
        } catch (...) {
            // A failed recording only means less growth history.
        }
        try {
            // 86'400 seconds are 24 hours, and at most five stores are asked for. This follows the
            // recording so that the sizes just stored can count.
            reading.deltas = ledger.topDeltas(env.now().addSecs(-86'400), 5);
        } catch (...) {
            // An unreadable ledger shows no growth.
        }
        reading.writes = SSDWriteRateMonitor::snapshot(env.now(), env.procRoot);
        reading.disk = SSDWriteRateMonitor::diskSnapshot(env.dataDirectory, env.now(), env.sysRoot);
        return reading;
    }, [this](Reading reading) { apply(std::move(reading)); });
}

void GuardianModel::apply(Reading reading)
{
    Q_ASSERT(QThread::currentThread() == thread());
    capacity_ = reading.capacity;
    setProposals(std::move(reading.proposals));
    agentReport_ = std::move(reading.report);
    deltas_ = std::move(reading.deltas);
    // With no earlier sample of either kind there is nothing to compare, so writeAlerts_ is left
    // as it was.
    if (!previousWrites_.empty() || previousDisk_) {
        std::vector<ProcessWriteRate> rates = SSDWriteRateMonitor::computeRates(previousWrites_, reading.writes, 10);
        if (const auto disk = SSDWriteRateMonitor::diskRate(previousDisk_, reading.disk)) {
            // The whole disk's rate goes ahead of the processes' rates in the list given to
            // alerts().
            rates.insert(rates.begin(), *disk);
        }
        writeAlerts_ = SSDWriteRateMonitor::alerts(rates, SSDWriteRateMonitor::kDefaultAlertBytesPerHour);
    }
    // The new samples become the baseline only after the comparison above; storing them earlier
    // would compare the reading with itself.
    previousWrites_ = std::move(reading.writes);
    previousDisk_ = reading.disk;
    // Cleared before changed(), so listeners see the refresh as finished, and before the refresh()
    // below, which would otherwise only set again_ once more.
    refreshing_ = false;
    emit changed();
    if (again_) {
        // If the flag stayed set, each finished run would start another without end.
        again_ = false;
        refresh();
    }
}

void GuardianModel::setProposals(std::vector<AgentProposal> proposals)
{
    // A reading begun before an import may still list that proposal's file, so the filter is
    // applied when the list arrives and not when it is read.
    std::erase_if(proposals, [this](const AgentProposal& p) { return importing_.contains(p.sourceFile); });
    proposals_ = std::move(proposals);
}

void GuardianModel::importProposal(const AgentProposal& proposal, CleanupQueue& queue)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (importing_.contains(proposal.sourceFile)) {
        return;
    }
    // The file must be in the set before setProposals() runs, because the filter there is what
    // takes the row away.
    importing_.insert(proposal.sourceFile);
    setProposals(proposals_);
    emit changed();
    // The import can finish after the model is gone; the QPointer is then null and the callback
    // does nothing.
    QPointer<GuardianModel> self(this);
    AgentProposalImporter::importProposal(proposal, queue, environment_.proposalsDirectory,
                                          [self, file = proposal.sourceFile](bool) {
                                              if (!self) {
                                                  return;
                                              }
                                              // Success and failure are treated alike. The mark is
                                              // lifted before the folder is read again, so a
                                              // proposal whose file is still there shows up once
                                              // more.
                                              self->importing_.remove(file);
                                              self->setProposals(AgentStagingBridge::pendingProposals(
                                                  self->environment_.proposalsDirectory));
                                              emit self->changed();
                                          });
}

} // namespace qv
