#pragma once
// Brings an agent's proposal into the Review Queue: the app-side half of
// the proposal hand-over (the guardian window calls it for each proposal the
// user imports).
//
// What is shown comes from the disk, not from the proposal file: the name is
// the last component of the proposed path, the size a fresh lstat
// measurement. The agent's name and reason are cleaned of controls and
// bidirectional overrides and bounded before they become the item's reason,
// "[" + agent + "] " + reason. GUI thread (the queue's); measures on the
// caller's thread.

#include "core/agent/AgentProposal.hpp"
#include "core/cleanup/CleanupItem.hpp"

#include <QString>

namespace qv {

class CleanupQueue;

namespace AgentProposalImporter {

// The queue item for a proposal (a new id, kind quickWin, the identity the
// proposal recorded).
CleanupItem itemFor(const AgentProposal& proposal);

// Stages the item with its identity read again now (the person reviews the
// item as it is), deletes exactly the file the proposal was read from
// whether or not the queue took it, and opens the Review Queue's review.
// True when staged; on a refusal the queue's lastError says why.
bool importProposal(const AgentProposal& proposal, CleanupQueue& queue, const QString& directory);

} // namespace AgentProposalImporter

} // namespace qv
