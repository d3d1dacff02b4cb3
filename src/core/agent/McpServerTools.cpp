// The eight tools of the MCP server: catalogue, dispatch and each tool.

#include "core/agent/AgentStagingBridge.hpp"
#include "core/agent/DiskBudgetService.hpp"
#include "core/agent/McpServer.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Saturating.hpp"
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/scan/DiskScanner.hpp"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

using Object = JsonValue::Object;
using Array = JsonValue::Array;

// Builds the JSON Schema for one argument of a tool. The type is a schema word such as "string" or
// "integer", and the description is the text the agent reads to decide what to pass.
JsonValue property(const char* type, const char* description)
{
    return Object{{"type", type}, {"description", description}};
}

// Wraps a name, a description and the argument schemas in the shape tools/list answers with. A
// tool without arguments passes an empty properties object, which still yields an "inputSchema" of
// type "object".
JsonValue tool(const char* name, const QString& description, Object properties, Array required = {})
{
    Object schema{{"type", "object"}, {"properties", std::move(properties)}};
    // With nothing required the member is left out altogether instead of being sent as an empty
    // list.
    if (!required.empty()) {
        schema.emplace_back("required", std::move(required));
    }
    return Object{{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

// Argument reading shared by every tool.
std::optional<QString> stringArgument(const JsonValue& arguments, const char16_t* key)
{
    // A value of another type counts as missing, so {"path": 5} gives the same answer as {}. Each
    // caller chooses its own default or error for that case.
    const JsonValue* v = arguments.find(QStringView(key));
    return v && v->isString() ? std::optional(v->toString()) : std::nullopt;
}

// Accepts true and false as well as numbers; the JsonValue conversions then decide their value. A
// null pointer, which is how find reports a missing key, is refused here so that callers need no
// test of their own.
bool isNumberArgument(const JsonValue* v)
{
    return v && (v->isNumber() || v->isBool());
}

// Any fraction dropped; out-of-range amounts saturate (1e300 is the largest
// int64, never undefined behaviour).
std::optional<qint64> integerArgument(const JsonValue& arguments, const char16_t* key)
{
    const JsonValue* v = arguments.find(QStringView(key));
    // Digits inside a string are no number: "4096" in quotes gives nothing, and the caller's
    // default applies.
    return isNumberArgument(v) ? std::optional(v->toInt64Clamped()) : std::nullopt;
}

// Keeps the fraction, unlike integerArgument. No range is checked here, so the callee has to cope
// with negative and very large values.
std::optional<double> doubleArgument(const JsonValue& arguments, const char16_t* key)
{
    const JsonValue* v = arguments.find(QStringView(key));
    return isNumberArgument(v) ? std::optional(v->toDouble()) : std::nullopt;
}

// An empty array comes back as an empty list, not as nothing, so a caller that needs at least one
// element must test for both.
std::optional<QStringList> stringArrayArgument(const JsonValue& arguments, const char16_t* key)
{
    const JsonValue* v = arguments.find(QStringView(key));
    if (!v || !v->isArray()) {
        return std::nullopt;
    }
    QStringList out;
    for (const auto& element : v->toArray()) {
        // One element of another type refuses the whole array. Dropping just that element would
        // let a tool act on fewer items than the agent believes it named.
        if (!element.isString()) {
            return std::nullopt;
        }
        out << element.toString();
    }
    return out;
}

// Puts the object, as JSON text, inside a text result. Members are sorted by name on the way out,
// so the order in which the tools below list them has no effect on the reply.
JsonValue jsonResult(const JsonValue& object, bool isError)
{
    const auto text = object.serialize(JsonValue::SortKeys::yes);
    // If the object can't be serialised the agent still gets valid JSON, an empty object, with the
    // same error flag.
    return McpServer::textToolResult(text ? QString::fromUtf8(*text) : QStringLiteral("{}"), isError);
}

// A refusal as plain words with the error flag set. It is not JSON, so an agent must look at the
// flag before it parses the text.
JsonValue failure(const QString& text)
{
    return McpServer::textToolResult(text, true);
}

const char* consequenceText(CleanupConsequence consequence)
{
    // There is no default label, so a compiler that checks switches can point here when a new
    // consequence is added. The empty string after the switch serves values outside the
    // enumeration.
    switch (consequence) {
    case CleanupConsequence::rebuildableCache: return "Rebuildable cache";
    case CleanupConsequence::uniqueArtifact: return "Potentially unique files";
    case CleanupConsequence::toolManaged: return "Manage in the owning app";
    }
    return "";
}

Array stringArray(const QStringList& list)
{
    Array out;
    out.reserve(size_t(list.size()));
    for (const QString& s : list) {
        out.emplace_back(s);
    }
    return out;
}

// What a scan gave to a tool. When error is set, result and wins must not be used; when it is not,
// result.root is non-null and was readable. Callers test error first and then dereference root
// without a further check.
struct ScanOutcome {
    QString path;
    ScanResult result;
    std::vector<QuickWin> wins;
    std::optional<QString> error;
};

// A fresh summary-only scan (no index file) and the opportunities in it.
ScanOutcome scanForTool(const QString& rawPath)
{
    ScanOutcome out;
    // Made absolute before the scan, so that the reply names the folder that was really read even
    // if the agent passed a relative path.
    out.path = FileNameCodec::absolutePath(rawPath);
    ScanConfiguration configuration = ScanConfiguration::defaults();
    configuration.summaryOnly = true;
    try {
        DiskScanner scanner;
        out.result = scanner.scan(out.path, configuration, DiskScanner::defaultIndexFactory(), {});
    } catch (const ScanError& e) {
        // Handlers are tried in order. The two specific ones come first because they carry wording
        // of their own; the general one must stay last or it could take their place.
        out.error = e.agentDescription();
        return out;
    } catch (const FileError& e) {
        out.error = e.description();
        return out;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
        return out;
    }
    // A folder that could not be listed is no empty folder: say why.
    if (!out.result.root || out.result.root->isUnreadable) {
        // Uses the wording of the scanner's own error, so an agent sees one text whether the scan
        // threw or came back with an unreadable root.
        out.error = ScanError::rootUnreadable(out.path).agentDescription();
        return out;
    }
    // Reached with a readable root only, which is what makes the dereference valid.
    out.wins = QuickWinDetector::detect(*out.result.root, true);
    return out;
}

} // namespace

// The catalogue sent for tools/list. Each name here must match a comparison in callTool, or agents
// are offered a tool that answers "Unknown tool". The "required" lists inform the agent but
// enforce nothing in this code: each tool reads its arguments itself and either refuses or falls
// back to a default, and the default lifetime of 3600 seconds named here must agree with the one
// in reserveDiskBudget.
JsonValue McpServer::toolDefinitions()
{
    // A file name is bytes: an agent must know how one that is not UTF-8
    // travels, or it cannot name that file back to us.
    const QString paths = QStringLiteral(
        " Paths are JSON strings of UTF-8; a byte of a path that is not UTF-8 is written \\udcNN (NN its two hex "
        "digits), and a path written so is passed back exactly as it came.");
    // The note on paths is appended to the tools that take or return paths; those that deal in
    // bytes and reservation ids go without it.
    return Array{
        tool("disk_health_summary",
             "Returns startup volume capacity, free space, available/purgeable space, and pending Quorvane agent "
             "proposals.",
             {}),
        tool("inspect_project_footprint",
             QStringLiteral("Scans a project folder (read-only) and returns allocated bytes, top subdirectories, "
                            "and detected build/dependency caches.") +
                 paths,
             {{"path", property("string", "Absolute path to the project directory to inspect.")}}, {"path"}),
        tool("find_safe_reclaimable",
             QStringLiteral("Scans a directory (default: user home) and returns Quorvane Developer Rules 2.0 "
                            "findings including AI-agent bloat, caches, and tool-managed stores.") +
                 paths,
             {{"path", property("string", "Optional directory path to scan (defaults to user home).")}}),
        tool("agent_bloat_report",
             QStringLiteral("Fast read-only audit of AI coding agent storage (Codex SQLite/WAL/TUI logs, Claude Code "
                            "transcripts & retention, Cursor state.vscdb, Gemini/Antigravity) with live process "
                            "status and 24h growth.") +
                 paths,
             {}),
        tool("check_space",
             "Checks whether a requested byte budget is available after subtracting active parallel-agent disk "
             "reservations.",
             {{"needed_bytes", property("integer", "Required free bytes before starting a build or worktree.")}},
             {"needed_bytes"}),
        tool("reserve_disk_budget",
             "Reserves a temporary TTL disk budget lease so parallel coding agents do not oversubscribe free SSD "
             "space.",
             {{"bytes", property("integer", "Bytes to reserve.")},
              {"agent_name", property("string", "Calling agent name.")},
              {"reason", property("string", "Task or worktree description.")},
              {"ttl_seconds", property("integer", "Lease lifetime in seconds (default 3600).")}},
             {"bytes", "reason"}),
        tool("release_disk_budget", "Releases an active disk budget reservation by UUID.",
             {{"reservation_id", property("string", "UUID returned by reserve_disk_budget.")}}, {"reservation_id"}),
        tool("propose_cleanup_plan",
             QStringLiteral("Validates paths against Quorvane CleanupPolicy and stages them into Quorvane's "
                            "human-reviewed Review Queue. Never deletes files directly.") +
                 paths,
             {{"paths", Object{{"type", "array"},
                               {"items", Object{{"type", "string"}}},
                               {"description", "Absolute paths to stage for human review."}}},
              {"agent_name",
               property("string", "Name of the calling AI agent (e.g. Claude Code, Cursor, Codex).")},
              {"reason", property("string", "Why these items are safe/useful to review for cleanup.")}},
             {"paths", "reason"}),
    };
}

// Picks the tool by an exact, case-sensitive comparison of its name. Tools without arguments are
// called without them, so whatever an agent sends along is ignored there.
JsonValue McpServer::callTool(const QString& name, const JsonValue& arguments)
{
    if (name == QLatin1String("disk_health_summary")) return diskHealthSummary();
    if (name == QLatin1String("inspect_project_footprint")) return inspectProjectFootprint(arguments);
    if (name == QLatin1String("find_safe_reclaimable")) return findSafeReclaimable(arguments);
    if (name == QLatin1String("agent_bloat_report")) return agentBloatReport();
    if (name == QLatin1String("check_space")) return checkSpace(arguments);
    if (name == QLatin1String("reserve_disk_budget")) return reserveDiskBudget(arguments);
    if (name == QLatin1String("release_disk_budget")) return releaseDiskBudget(arguments);
    if (name == QLatin1String("propose_cleanup_plan")) return proposeCleanupPlan(arguments);
    // An unknown name is answered as a tool result with the error flag, so the agent can read the
    // reason like any other tool failure.
    return failure("Unknown tool: " + name);
}

// Reports on the volume that holds "/", whatever volume the home lies on, together with the
// proposals still waiting in the proposals directory.
JsonValue McpServer::diskHealthSummary()
{
    const VolumeCapacity capacity = environment_.capacity(QStringLiteral("/"));
    const auto proposals = AgentStagingBridge::pendingProposals(proposalsDirectory_);
    qint64 proposalBytes = 0;
    for (const auto& p : proposals) {
        // The sizes come from stored proposals, so the sum stops at the largest value instead of
        // overflowing into a negative one.
        proposalBytes = saturatingAdd(proposalBytes, p.measuredBytes);
    }
    // A capacity figure the system didn't give is sent as 0, so a 0 here can mean unknown as well
    // as full.
    return jsonResult(Object{{"volume", "/"},
                             {"totalBytes", std::int64_t(capacity.total.value_or(0))},
                             {"freeBytes", std::int64_t(capacity.free.value_or(0))},
                             {"availableForImportantUsageBytes",
                              std::int64_t(capacity.availableForImportantUsage.value_or(0))},
                             {"pendingAgentProposals", std::int64_t(proposals.size())},
                             {"pendingAgentProposalBytes", std::int64_t(proposalBytes)}},
                      false);
}

// Scans one folder and reports its largest direct children and the opportunities found anywhere in
// it. The scan is made anew for each call, so the figures are current but a large project takes
// its time.
JsonValue McpServer::inspectProjectFootprint(const JsonValue& arguments)
{
    const auto path = stringArgument(arguments, u"path");
    // An empty path is refused like a missing one. findSafeReclaimable differs here: it takes the
    // home instead.
    if (!path || path->isEmpty()) {
        return failure(QStringLiteral("Missing required 'path' argument."));
    }
    ScanOutcome scan = scanForTool(*path);
    if (scan.error) {
        return failure(*scan.error);
    }
    // A copy of the list of pointers, so sorting leaves the scanned tree in its own order.
    std::vector<DiskNodePtr> children = scan.result.root->children;
    // Largest first; children of equal size keep the order of the tree, which makes the cut below
    // repeatable for the same tree.
    std::stable_sort(children.begin(), children.end(),
                     [](const DiskNodePtr& a, const DiskNodePtr& b) { return a->allocatedSize > b->allocatedSize; });
    Array top;
    // At most 15 children are listed, so the reply stays short for wide folders. With 40 children
    // the 25 smallest are left out, while "allocatedBytes" of the whole still includes them; the
    // listed sizes need not add up to it.
    for (size_t i = 0; i < children.size() && i < 15; ++i) {
        const DiskNode& child = *children[i];
        // The name is text for the agent to read; the path names the item,
        // exactly, so that another tool given it finds the same one.
        top.push_back(Object{{"name", sanitizeUntrusted(child.name, 260)},
                             {"path", child.path},
                             {"allocatedBytes", std::int64_t(child.allocatedSize)},
                             {"isDirectory", child.isDirectory}});
    }
    Array findings;
    for (const QuickWin& win : scan.wins) {
        // The paths are sent as they are, without the clean-up applied to a child's name above,
        // because an altered path would no longer lead to the item.
        findings.push_back(Object{{"ruleID", win.ruleID},
                                  {"title", win.title},
                                  {"owner", win.owner},
                                  {"allocatedBytes", std::int64_t(win.size)},
                                  {"requiresToolManagedCleanup", win.requiresToolManagedCleanup},
                                  {"paths", stringArray(win.paths)}});
    }
    return jsonResult(Object{{"path", scan.path},
                             {"allocatedBytes", std::int64_t(scan.result.root->allocatedSize)},
                             {"fileCount", std::int64_t(scan.result.root->fileCount)},
                             {"topChildren", std::move(top)},
                             {"findings", std::move(findings)}},
                      false);
}

// Works like inspectProjectFootprint but lists opportunities only, each with its category, its
// consequence and the command lines that guide a person through the clean-up. Nothing is removed
// here.
JsonValue McpServer::findSafeReclaimable(const JsonValue& arguments)
{
    const auto given = stringArgument(arguments, u"path");
    // A missing, empty or non-string path all mean the home.
    ScanOutcome scan = scanForTool(given && !given->isEmpty() ? *given : environment_.home);
    if (scan.error) {
        return failure(*scan.error);
    }
    Array findings;
    for (const QuickWin& win : scan.wins) {
        // The lookup may be left unset, and calling an empty std::function throws; without one the
        // list of actions is empty.
        const QStringList actions = environment_.guidedActions ? environment_.guidedActions(win.ruleID) : QStringList();
        findings.push_back(Object{{"ruleID", win.ruleID},
                                  {"title", win.title},
                                  {"category", DeveloperCategories::label(win.category)},
                                  {"owner", win.owner},
                                  {"consequence", consequenceText(win.consequence)},
                                  {"allocatedBytes", std::int64_t(win.size)},
                                  {"requiresToolManagedCleanup", win.requiresToolManagedCleanup},
                                  {"guidedActions", stringArray(actions)},
                                  {"paths", stringArray(win.paths)}});
    }
    // Counted before the findings are moved into the reply, since a moved-from array no longer
    // tells its size.
    const auto count = std::int64_t(findings.size());
    return jsonResult(Object{{"scannedPath", scan.path}, {"findingCount", count}, {"findings", std::move(findings)}},
                      false);
}

// Turns the audit of the agents' stores in the home into JSON. The growth lookup and the process
// check come from the environment, which lets tests supply fixed answers.
JsonValue McpServer::agentBloatReport()
{
    const AgentAuditReport report = AgentAuditService::audit(environment_.home, environment_.growth,
                                                             environment_.isRunning);
    Array findings;
    for (const auto& f : report.findings) {
        // Unknown values are flattened for the agent: no growth figure becomes 0 and no retention
        // setting becomes an empty string, so neither can be told from a real 0 or an empty
        // setting.
        findings.push_back(Object{{"storeID", f.storeID},
                                  {"agent", f.agent},
                                  {"label", f.label},
                                  {"path", f.path},
                                  {"allocatedBytes", std::int64_t(f.allocatedBytes)},
                                  {"walSidecarBytes", std::int64_t(f.walSidecarBytes)},
                                  {"growth24hBytes", std::int64_t(f.growth24hBytes.value_or(0))},
                                  {"processRunning", f.processRunning},
                                  {"retentionSetting", f.retentionSetting.value_or(QString())},
                                  {"recommendedAction", f.recommendedAction}});
    }
    const auto count = std::int64_t(findings.size());
    // The totals are those of the audit report itself; they are not added up again from the
    // findings.
    return jsonResult(Object{{"totalAllocatedBytes", std::int64_t(report.totalAllocatedBytes)},
                             {"totalWalSidecarBytes", std::int64_t(report.totalWalSidecarBytes)},
                             {"findingCount", count},
                             {"findings", std::move(findings)}},
                      false);
}

// Asks whether a number of bytes still fits on "/" once the reservations in the ledger are taken
// into account. It takes no reservation, so two agents asking at the same time may both hear yes;
// reserveDiskBudget is the call that records a claim.
JsonValue McpServer::checkSpace(const JsonValue& arguments)
{
    // A missing or non-numeric amount becomes 0 and is passed on, not refused here.
    const qint64 needed = integerArgument(arguments, u"needed_bytes").value_or(0);
    const DiskGuardResult result = DiskBudgetService::checkSpace(needed, QStringLiteral("/"), budgetLedger_,
                                                                 QDateTime::currentDateTimeUtc(), environment_.capacity);
    // A refusal carries the error flag but keeps the full JSON with its figures, so the agent can
    // see why it was refused.
    return jsonResult(result.toJson(), !result.allowed);
}

// Takes a lease on free space for one agent and returns the id it needs for releaseDiskBudget. A
// refusal by the budget service or a file error comes back as a failure text without an id.
JsonValue McpServer::reserveDiskBudget(const JsonValue& arguments)
{
    const qint64 bytes = integerArgument(arguments, u"bytes").value_or(0);
    // Both texts come from the agent and go into the ledger, so control and direction characters
    // are replaced and the length is limited first: 64 characters for the name, 160 for the
    // reason.
    const QString agent = sanitizeUntrusted(stringArgument(arguments, u"agent_name").value_or("AI Agent"), 64);
    const QString reason = sanitizeUntrusted(stringArgument(arguments, u"reason").value_or("Agent build"), 160);
    // Read as a double, so a lifetime such as 0.5 seconds keeps its fraction.
    const double ttl = doubleArgument(arguments, u"ttl_seconds").value_or(3600.0);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    try {
        const DiskReservation lease = DiskBudgetService::reserve(bytes, agent, reason, ttl, QStringLiteral("/"),
                                                                 budgetLedger_, now, environment_.capacity);
        // The lease counts its seconds from the reference date, so the offset to the Unix epoch is
        // added first. Rounding down means the time told is not later than the real end: a lease
        // that ends at 12:00:05.9 is reported as 12:00:05.
        const QDateTime expires = QDateTime::fromSecsSinceEpoch(
            qint64(std::floor(lease.expiresAt + kReferenceDateUnixSeconds)), Qt::UTC);
        // The id goes out in upper case and without braces, a form that the pattern in
        // releaseDiskBudget accepts.
        return jsonResult(Object{{"reservationID", lease.id.toString(QUuid::WithoutBraces).toUpper()},
                                 {"bytes", std::int64_t(lease.bytes)},
                                 {"expiresAt", expires.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))}},
                          false);
    } catch (const DiskBudgetError& e) {
        return failure(e.errorDescription());
    } catch (const FileError& e) {
        return failure(e.description());
    }
}

JsonValue McpServer::releaseDiskBudget(const JsonValue& arguments)
{
    // Hyphenated groups of 8, 4, 4, 4 and 12 hex digits in either case. Checked before QUuid sees
    // the text, because QUuid also takes an id in braces and turns unreadable text into the null
    // id instead of reporting an error.
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const auto text = stringArgument(arguments, u"reservation_id");
    if (!text || !uuidForm.match(*text).hasMatch()) {
        return failure(QStringLiteral("Invalid reservation_id UUID."));
    }
    const QUuid id(*text);
    try {
        // When release returns false the agent gets "released": false in a normal reply. Only an
        // exception from the budget service or the file layer sets the error flag.
        const bool released = DiskBudgetService::release(id, budgetLedger_, QDateTime::currentDateTimeUtc());
        return jsonResult(Object{{"released", released},
                                 {"reservationID", id.toString(QUuid::WithoutBraces).toUpper()}},
                          false);
    } catch (const DiskBudgetError& e) {
        return failure(e.errorDescription());
    } catch (const FileError& e) {
        return failure(e.description());
    }
}

// Stages each path separately, so one refusal doesn't stop the rest, and reports both lists. Of
// three paths with one refused the reply says stagedCount 2 and rejectedCount 1 and is no error.
// Each path is handed on as it came, and the policy checks happen inside the propose call.
JsonValue McpServer::proposeCleanupPlan(const JsonValue& arguments)
{
    const auto paths = stringArrayArgument(arguments, u"paths");
    if (!paths || paths->isEmpty()) {
        return failure(QStringLiteral("Missing non-empty 'paths' array."));
    }
    // The catalogue marks the reason as required, but a call without one still goes through with
    // this text.
    const QString reason = stringArgument(arguments, u"reason").value_or("Proposed by AI agent");
    const QString agent = stringArgument(arguments, u"agent_name").value_or("AI Agent");
    Array staged;
    Array rejected;
    for (const QString& path : *paths) {
        try {
            const AgentProposal p = AgentStagingBridge::propose(path, agent, reason, proposalsDirectory_);
            // Gives the path held by the proposal, whereas a rejected entry repeats the agent's
            // own spelling so that it can find the item in its request.
            staged.push_back(Object{{"id", p.id.toString(QUuid::WithoutBraces).toUpper()},
                                    {"path", p.path},
                                    {"measuredBytes", std::int64_t(p.measuredBytes)}});
        } catch (const CleanupPolicyError& e) {
            rejected.push_back(Object{{"path", path}, {"error", e.errorDescription()}});
        } catch (const FileError& e) {
            rejected.push_back(Object{{"path", path}, {"error", e.description()}});
        } catch (const std::exception&) {
            // The project-cache check's refusal, as every road words it.
            rejected.push_back(
                Object{{"path", path}, {"error", ProjectCacheCheck::refusalText(std::current_exception())}});
        }
    }
    // The flag and both counts are taken before the arrays are moved into the reply. The call
    // counts as failed only when no path at all was staged.
    const bool nothingStaged = staged.empty();
    const auto stagedCount = std::int64_t(staged.size());
    const auto rejectedCount = std::int64_t(rejected.size());
    return jsonResult(Object{{"stagedCount", stagedCount},
                             {"rejectedCount", rejectedCount},
                             {"staged", std::move(staged)},
                             {"rejected", std::move(rejected)},
                             {"note", "No files were deleted. Items are staged in Quorvane's Review Queue for human "
                                      "confirmation."}},
                      nothingStaged);
}

} // namespace qv
