#pragma once
// The Model Context Protocol server of `quorvane mcp`: JSON-RPC 2.0, one
// message a line, over a pair of file descriptors (standard input and
// output), protocol "2024-11-05", server "quorvane" 1.5.0.
//
// Methods: initialize, ping, tools/list and tools/call with eight tools (four
// read-only inspections, three disk-budget tools, one cleanup proposal tool
// that only writes a proposal for a person to review). Messages without an
// "id" are notifications and get no reply. Replies are compact JSON with
// every object's members sorted by name and '/' written "\/".
//
//   McpServer server;              // data-directory defaults
//   return server.runStdioLoop();  // until end of input
//
// One message at a time, in order; each reply is written (one write of the
// whole line) before the next line is read. A line longer than kMaxLineBytes
// is answered with a parse error and skipped, never buffered whole. A write
// that fails (the agent closed its end; SIGPIPE must be ignored by the host)
// ends the loop. Nothing is written to standard error.

#include "core/agent/AgentAuditService.hpp"
#include "core/foundation/JsonValue.hpp"
#include "core/platform/VolumeCapacity.hpp"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

class McpServer {
public:
    static constexpr const char* kProtocolVersion = "2024-11-05";
    static constexpr const char* kServerName = "quorvane";
    static constexpr const char* kServerVersion = "1.5.0";
    static constexpr qsizetype kMaxLineBytes = qsizetype(1) << 20;

    // What the tools read of the machine; tests substitute parts.
    struct Environment {
        QString home;                           // default: QDir::homePath()
        CapacityReader capacity;                // default: VolumeCapacity::read
        AgentAuditService::GrowthLookup growth; // default: the data directory's growth ledger
        AgentAuditService::ProcessCheck isRunning; // default: AgentAuditService::defaultProcessCheck
        std::function<QStringList(const QString& ruleID)> guidedActions; // command lines of a rule's guided actions
    };

    // Empty arguments take the data directory's "AgentProposals" and
    // "DiskReservations.json". Creates nothing.
    explicit McpServer(QString proposalsDirectory = {}, QString budgetLedger = {});
    McpServer(QString proposalsDirectory, QString budgetLedger, Environment environment);

    const QString& proposalsDirectory() const { return proposalsDirectory_; }
    const QString& budgetLedger() const { return budgetLedger_; }

    // Serves inFd until its end or until a write to outFd fails. Returns 0.
    int runStdioLoop(int inFd = 0, int outFd = 1);

    // One trimmed line in; the serialised reply (without line feed) out, or
    // nothing when no reply is due.
    std::optional<QByteArray> handleMessage(QByteArrayView line);

    static JsonValue toolDefinitions();
    JsonValue callTool(const QString& name, const JsonValue& arguments);

    static JsonValue textToolResult(const QString& message, bool isError);
    static std::optional<QByteArray> encodeError(const JsonValue& id, int code, const QString& message);

    // Agent text made safe to show: C0 and C1 controls, DEL, bidirectional
    // embeddings, overrides and isolates and the line and paragraph
    // separators become spaces; spaces and tabs trimmed; cut to maxLength
    // user-perceived characters, the last being "…" when cut.
    static QString sanitizeUntrusted(const QString& text, int maxLength);

    // The line as the loop hands it on: invalid UTF-8 replaced by U+FFFD,
    // white space and line breaks trimmed at both ends.
    static QByteArray trimmedLine(QByteArrayView raw);

private:
    JsonValue diskHealthSummary();
    JsonValue inspectProjectFootprint(const JsonValue& arguments);
    JsonValue findSafeReclaimable(const JsonValue& arguments);
    JsonValue agentBloatReport();
    JsonValue checkSpace(const JsonValue& arguments);
    JsonValue reserveDiskBudget(const JsonValue& arguments);
    JsonValue releaseDiskBudget(const JsonValue& arguments);
    JsonValue proposeCleanupPlan(const JsonValue& arguments);

    QString proposalsDirectory_;
    QString budgetLedger_;
    Environment environment_;
};

} // namespace qv
