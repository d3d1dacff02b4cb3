/*
 * Examines findings one at a time in the background and keeps the answers by finding id. Entries
 * queued by judge() are started by next(), whose completion step stores the answer through
 * record() and calls next() again until the queue is empty. The stop source cancels a run, and its
 * identity tells the completion step whether clear() came in between.
 */
#include "core/developer/ProjectCacheVerdicts.hpp"

#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/PoolTask.hpp"

#include <QPointer>

#include <algorithm>

namespace qv {

ProjectCacheVerdicts::ProjectCacheVerdicts(QObject* parent)
    : QObject(parent), stop_(std::make_shared<std::stop_source>())
{
    pool_.setMaxThreadCount(1);
}

ProjectCacheVerdicts::~ProjectCacheVerdicts()
{
    stop_->request_stop();
    pool_.waitForDone();
}

std::optional<QString> ProjectCacheVerdicts::checkoutOf(const DeveloperFinding& finding)
{
    if (finding.win.requiresToolManagedCleanup) {
        return std::nullopt;
    }
    CleanupItem staged; // as the finding stages it
    staged.path = finding.item.path;
    staged.kind = CleanupItem::Kind::quickWin;
    return ProjectCacheCheck::projectRoot(staged);
}

void ProjectCacheVerdicts::judge(const std::vector<DeveloperFinding>& findings)
{
    for (const DeveloperFinding& finding : findings) {
        const QString id = finding.id();
        // Skips what is judged, running or queued, so a view may pass its whole list again.
        if (verdicts_.contains(id) || id == running_ ||
            std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.id == id; })) {
            continue;
        }
        if (const std::optional<QString> root = checkoutOf(finding)) {
            pending_.push_back({id, {finding.item.path, finding.item.allocatedSize}, *root});
        }
    }
    // During a run the completion step carries the queue on; starting here too would overwrite
    // running_.
    if (running_.isEmpty()) {
        next();
    }
}

std::optional<QString> ProjectCacheVerdicts::refusal(const QString& findingID) const
{
    return verdicts_.value(findingID);
}

void ProjectCacheVerdicts::record(const QString& findingID, const std::optional<QString>& refusal)
{
    // Has to be read before the insert. A first verdict counts as a change even when it is a pass.
    const bool same = verdicts_.contains(findingID) && verdicts_.value(findingID) == refusal;
    verdicts_.insert(findingID, refusal);
    std::erase_if(pending_, [&](const Pending& p) { return p.id == findingID; });
    if (!same) {
        emit changed(findingID);
    }
}

void ProjectCacheVerdicts::clear()
{
    stop_->request_stop();
    // A requested stop cannot be withdrawn, so later runs need a new source.
    stop_ = std::make_shared<std::stop_source>();
    pending_.clear();
    running_.clear();
    // The verdicts are emptied before the signals go out, so a slot that asks refusal() gets none.
    const QStringList judged = verdicts_.keys();
    verdicts_.clear();
    for (const QString& id : judged) {
        emit changed(id);
    }
}

void ProjectCacheVerdicts::next()
{
    if (pending_.empty()) {
        return;
    }
    const Pending item = pending_.front();
    pending_.pop_front();
    running_ = item.id;
    struct Outcome {
        std::optional<QString> refusal;
    };
    QPointer<ProjectCacheVerdicts> self(this);
    const std::shared_ptr<std::stop_source> stop = stop_;
    whenFinished<Outcome>(
        this, pool_,
        [item, run = examine, setup = setup, token = stop->get_token()] {
            Outcome outcome;
            try {
                // The returned item is ignored: coming back without an exception is the pass.
                run(item.cache, item.root, setup, token);
            } catch (...) {
                outcome.refusal = ProjectCacheCheck::refusalText(std::current_exception());
            }
            return outcome;
        },
        [self, stop, id = item.id](Outcome outcome) {
            // Dropped when cleared meanwhile (another stop source).
            if (!self || self->stop_ != stop) {
                return;
            }
            self->running_.clear();
            // An answer recorded during the run is fresher and stays.
            if (!self->verdicts_.contains(id)) {
                self->record(id, outcome.refusal);
            }
            self->next();
        });
}

} // namespace qv
