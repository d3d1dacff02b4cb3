#pragma once
// Agent cleanup proposals on disk: the one way an agent's suggestion reaches
// the Review Queue. An agent's `quorvane mcp` writes them; the app lists,
// imports and removes them (AgentProposalImporter).
//
// Folder: "AgentProposals" in the data directory (0700, created on the first
// proposal); one file "<UPPER-CASE UUID>.json" per proposal (0600 from
// creation, written atomically, never rewritten). No lock: every proposal has
// a file of its own.
//
// Stateless, any thread; propose() walks the item to measure it.

#include "core/agent/AgentProposal.hpp"

#include <QString>
#include <QUuid>

#include <vector>

namespace qv::AgentStagingBridge {

inline constexpr qint64 kMeasureEntryLimit = 50'000;
// A proposal file is a few hundred bytes; anything far larger is not one.
inline constexpr qint64 kMaxProposalFileBytes = 1 << 20;

// The data directory's "AgentProposals".
QString defaultDirectory();

// Checks path (standardised first) against the cleanup policy, reads its
// identity (lstat), runs the project-cache check a finding gets
// (ProjectCacheCheck::check), measures it and writes the proposal. Throws
// CleanupPolicyError (toolManaged, protected_, unavailable), the project-cache
// check's refusals or FileError; nothing is written on a refusal. currentApp and dataDirectory are the
// policy's own locations (default: this program's folder and the data
// directory).
AgentProposal propose(const QString& path, const QString& agentName, const QString& reason,
                      const QString& directory, const QString& currentApp = {}, const QString& dataDirectory = {});

// Every readable "*.json" proposal in the folder, newest first (stable);
// sourceFile is set. Unreadable or undecodable files are skipped and left.
std::vector<AgentProposal> pendingProposals(const QString& directory);

// Deletes "<ID>.json" only: a file under another name that holds the same
// id stays, and stays listed. Never fails.
void remove(const QUuid& id, const QString& directory);

// Deletes exactly the file the proposal was read from (or its "<ID>.json").
void remove(const AgentProposal& proposal, const QString& directory);

} // namespace qv::AgentStagingBridge
