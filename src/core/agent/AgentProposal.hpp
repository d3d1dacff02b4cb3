#pragma once
// An agent's cleanup proposal: one JSON file in the "AgentProposals" folder,
// written by `quorvane mcp` and imported into the Review Queue by the app.
//
// File JSON, keys in this order when written: "id" (upper-case UUID),
// "agentName", "url" (the item as a percent-escaped file URL), "name",
// "measuredBytes" (integer), "reason", "createdAt" (seconds since
// 2001-01-01 UTC) and "identity" (the ten FileIdentity integers). Reading
// accepts any key order and needs all of them. Agent texts are stored as the
// agent sent them: clean them (McpServer::sanitizeUntrusted) before showing.

#include "core/foundation/JsonValue.hpp"
#include "core/cleanup/FileIdentity.hpp"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

struct AgentProposal {
    QUuid id;
    QString agentName;
    QString path;           // absolute, standardised
    QString name;           // last component of path, as the agent's file claims it
    qint64 measuredBytes = 0;
    QString reason;
    double createdAt = 0;   // reference-date seconds
    FileIdentity identity;

    // Not stored: the file the proposal was read from (empty for a new one).
    QString sourceFile;

    JsonValue toJson() const;
    static std::optional<AgentProposal> fromJson(const JsonValue& value);

    bool operator==(const AgentProposal& other) const
    {
        return id == other.id && agentName == other.agentName && path == other.path && name == other.name
               && measuredBytes == other.measuredBytes && reason == other.reason && createdAt == other.createdAt
               && identity == other.identity;
    }
};

} // namespace qv
