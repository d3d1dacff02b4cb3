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
    item.allocatedSize = BoundedSize::allocatedBytes(proposal.path, AgentStagingBridge::kMeasureEntryLimit, false);
    item.kind = CleanupItem::Kind::quickWin;
    QString agent = McpServer::sanitizeUntrusted(proposal.agentName, 64);
    if (agent.isEmpty()) {
        agent = QStringLiteral("AI Agent");
    }
    item.reason = "[" + agent + "] " + McpServer::sanitizeUntrusted(proposal.reason, 160);
    item.identity = proposal.identity;
    return item;
}

bool importProposal(const AgentProposal& proposal, CleanupQueue& queue, const QString& directory)
{
    CleanupItem item = itemFor(proposal);
    // The item as it is now: one deleted since the agent proposed it has no
    // identity, and the queue refuses it saying why.
    try {
        item.identity = FileIdentity::read(item.path);
    } catch (...) {
        item.identity.reset();
    }
    const bool staged = queue.stage(item);
    AgentStagingBridge::remove(proposal, directory);
    queue.openReview();
    return staged;
}

} // namespace qv::AgentProposalImporter
