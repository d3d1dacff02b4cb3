/*
 * Turns a proposal into a queue item and hands it to the queue in two steps: one callback builds
 * the item, the other runs with the staged count and cleans up. Both hold their own copy of the
 * proposal, since they may run after importProposal() has returned.
 */
#include "core/agent/AgentProposalImporter.hpp"

#include "core/agent/AgentStagingBridge.hpp"
#include "core/agent/BoundedSize.hpp"
#include "core/agent/McpServer.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/FileIdentity.hpp"

#include <QFileInfo>

namespace qv::AgentProposalImporter {

CleanupItem itemFor(const AgentProposal& proposal)
{
    CleanupItem item;
    item.id = QUuid::createUuid();
    item.path = proposal.path;
    item.name = McpServer::sanitizeUntrusted(QFileInfo(proposal.path).fileName(), 260);
    // `false` measures a link itself, not its target; past the entry limit the size is a lower
    // bound.
    item.allocatedSize = BoundedSize::allocatedBytes(proposal.path, AgentStagingBridge::kMeasureEntryLimit, false);
    item.kind = CleanupItem::Kind::quickWin;
    // Tested for emptiness after cleaning, because a name made up entirely of removed characters
    // ends up empty too.
    QString agent = McpServer::sanitizeUntrusted(proposal.agentName, 64);
    if (agent.isEmpty()) {
        agent = QStringLiteral("AI Agent");
    }
    item.reason = "[" + agent + "] " + McpServer::sanitizeUntrusted(proposal.reason, 160);
    item.identity = proposal.identity;
    return item;
}

void importProposal(const AgentProposal& proposal, CleanupQueue& queue, const QString& directory,
                    std::function<void(bool staged)> done)
{
    CleanupQueue* target = &queue;
    queue.stageAll(
        [proposal] {
            CleanupItem item = itemFor(proposal);
            // The item as it is now: one deleted since the agent proposed it
            // has no identity, and the queue refuses it saying why.
            item.identity = readIdentityIfPossible(item.path);
            return std::vector<CleanupItem>{item};
        },
        [target, proposal, directory, done = std::move(done)](int staged) {
            // Runs for a refused item too (staged is 0), so that a refused proposal does not stay
            // listed.
            AgentStagingBridge::remove(proposal, directory);
            target->openReview();
            if (done) {
                done(staged > 0);
            }
        });
}

} // namespace qv::AgentProposalImporter
