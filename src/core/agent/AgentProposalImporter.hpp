#pragma once
// Brings an agent's proposal into the Review Queue: the app-side half of
// the proposal hand-over (the guardian window calls it for each proposal the
// user imports).
//
// What is shown comes from the disk, not from the proposal file: the name is
// the last component of the proposed path, the size a fresh lstat
// measurement. The agent's name and reason are cleaned of controls and
// bidirectional overrides and bounded before they become the item's reason,
// "[" + agent + "] " + reason. Called on the queue's thread; the item is
// measured, and checked as a project cache where it is one, on the queue's
// staging pool.

#include "core/agent/AgentProposal.hpp"
#include "core/cleanup/CleanupItem.hpp"

#include <QString>

#include <functional>

namespace qv {

class CleanupQueue;

namespace AgentProposalImporter {

// The queue item for a proposal (a new id, kind quickWin, the identity the
// proposal recorded).
CleanupItem itemFor(const AgentProposal& proposal);

// Stages the item with its identity read again (the person reviews the item
// as it is) through the queue's stageAll, and returns at once. When staging
// has answered: deletes exactly the file the proposal was read from whether
// or not the queue took it, opens the Review Queue's review, then calls done
// (optional) with whether it was staged; on a refusal the queue's lastError
// says why. Nothing is deleted if the queue goes first.
void importProposal(const AgentProposal& proposal, CleanupQueue& queue, const QString& directory,
                    std::function<void(bool staged)> done = {});

} // namespace AgentProposalImporter

} // namespace qv
