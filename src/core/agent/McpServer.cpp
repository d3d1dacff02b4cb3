/*
 * Answers JSON-RPC requests that arrive as one message a line on a file descriptor. runStdioLoop()
 * cuts the byte stream into lines, trimmedLine() strips each, and handleMessage() turns it into a
 * reply or into silence; tool calls go on to callTool(). Between reads the loop keeps only an
 * unfinished line and a flag for skipping the rest of one that was too long, so its memory stays
 * bounded. The constructor puts defaults in place of settings the caller left empty, and
 * sanitizeUntrusted() makes foreign text fit for a single line of limited length.
 */
#include "core/agent/McpServer.hpp"
#include "core/platform/FileSafety.hpp"

#include "core/agent/AgentStagingBridge.hpp"
#include "core/agent/DiskBudgetService.hpp"
#include "core/comparison/GrowthLedger.hpp"
#include "core/managed/GuidedActionCatalog.hpp"

#include <QDir>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <unistd.h>

namespace qv {

McpServer::McpServer(QString proposalsDirectory, QString budgetLedger)
    : McpServer(std::move(proposalsDirectory), std::move(budgetLedger), Environment{})
{
}

McpServer::McpServer(QString proposalsDirectory, QString budgetLedger, Environment environment)
    : proposalsDirectory_(proposalsDirectory.isEmpty() ? AgentStagingBridge::defaultDirectory() : proposalsDirectory),
      budgetLedger_(budgetLedger.isEmpty() ? DiskBudgetService::defaultLedgerPath() : budgetLedger),
      environment_(std::move(environment))
{
    // The tests look at environment_, the stored member, because the parameter has been moved from
    // by now.
    if (environment_.home.isEmpty()) {
        environment_.home = QDir::homePath();
    }
    if (!environment_.capacity) {
        environment_.capacity = &VolumeCapacity::read;
    }
    if (!environment_.growth) {
        // Read only, through the audit; the guardian writes the ledger.
        environment_.growth = [](const QDateTime& since, int limit) {
            QHash<QString, qint64> growth;
            for (const GrowthDelta& delta : GrowthLedger().topDeltas(since, limit)) {
                // The growth is a signed difference: 300 bytes now against 100 before is stored as
                // 200.
                growth.insert(delta.path, delta.currentBytes - delta.previousBytes);
            }
            return growth;
        };
    }
    if (!environment_.guidedActions) {
        // Each action as the command a person would type: tool and arguments.
        environment_.guidedActions = [](const QString& ruleID) {
            QStringList lines;
            for (const GuidedActionSpec& spec : GuidedActionCatalog::shared().actions(ruleID)) {
                lines << (QStringList{spec.binaryName} + spec.executeArguments).join(' ');
            }
            return lines;
        };
    }
    if (!environment_.isRunning) {
        environment_.isRunning = &AgentAuditService::defaultProcessCheck;
    }
}

// ---------------------------------------------------------------- text

namespace {

bool isLineSpace(char32_t c)
{
    return c == '\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029
           || QChar::category(c) == QChar::Separator_Space;
}

// Line breaks are left out here, unlike in isLineSpace(), because sanitizeUntrusted() has already
// turned them into spaces when it asks.
bool isHorizontalSpace(char32_t c)
{
    return c == '\t' || QChar::category(c) == QChar::Separator_Space;
}

// Shown as a space: controls, and what would reorder or break the line.
bool isUnsafeInText(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0x2028 || c == 0x2029;
}

} // namespace

QByteArray McpServer::trimmedLine(QByteArrayView raw)
{
    // Fast path: plain ASCII lines need no decoding.
    qsizetype begin = 0;
    qsizetype end = raw.size();
    bool ascii = true;
    for (char c : raw) {
        // char may be signed, and a byte such as 0xC3 would then be negative and pass for ASCII
        // without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        auto space = [](char c) { return c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D); };
        while (begin < end && space(raw[begin])) {
            ++begin;
        }
        while (end > begin && space(raw[end - 1])) {
            --end;
        }
        return raw.sliced(begin, end - begin).toByteArray();
    }
    // Spaces beyond ASCII, such as U+00A0, take several bytes in UTF-8, so trimming has to work on
    // code points. Invalid bytes become U+FFFD on this path, in the middle of the line too.
    const QList<uint> ucs = QString::fromUtf8(raw).toUcs4();
    qsizetype b = 0;
    qsizetype e = ucs.size();
    while (b < e && isLineSpace(ucs[b])) {
        ++b;
    }
    while (e > b && isLineSpace(ucs[e - 1])) {
        --e;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()) + b, e - b).toUtf8();
}

QString McpServer::sanitizeUntrusted(const QString& text, int maxLength)
{
    maxLength = std::max(maxLength, 1);
    // By UTF-16 unit, so that an escaped byte of a file name (a lone
    // surrogate) stays itself: decoding to code points would make it U+FFFD.
    QString cleaned = text;
    // data() detaches the copy, so the caller's text stays as it was. Units are replaced one for
    // one, which keeps n valid through the loop and the trimming.
    QChar* units = cleaned.data();
    const qsizetype n = cleaned.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1].unicode())) {
            ++i; // a pair: neither a control nor a space
        } else if (!QChar::isSurrogate(c) && isUnsafeInText(c)) {
            units[i] = QLatin1Char(' ');
        }
    }
    const auto horizontalSpaceAt = [&](qsizetype i) {
        const char16_t c = cleaned.at(i).unicode();
        return !QChar::isSurrogate(c) && isHorizontalSpace(c);
    };
    qsizetype b = 0;
    qsizetype e = n;
    while (b < e && horizontalSpaceAt(b)) {
        ++b;
    }
    while (e > b && horizontalSpaceAt(e - 1)) {
        --e;
    }
    cleaned = cleaned.sliced(b, e - b);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    int count = 0;
    qsizetype cut = -1;
    // Counts graphemes, so a cut never parts a letter from its accent. With maxLength 4, "abcd" is
    // returned whole; for "abcdef" the cut is set after "abc", and the fifth grapheme triggers
    // "abc…", again four long. With maxLength 1 the cut would belong at count 0, which is never
    // seen, so it stays -1; left(-1) would return the whole text, hence the special case.
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
        if (count == maxLength - 1) {
            cut = graphemes.position();
        }
        if (count > maxLength) {
            return (maxLength == 1 ? QString() : cleaned.left(cut)) + QChar(0x2026);
        }
    }
    return cleaned;
}

// ---------------------------------------------------------------- envelope

namespace {

std::optional<QByteArray> encodeEnvelope(const JsonValue& id, const char* kind, JsonValue body)
{
    return JsonValue(JsonValue::Object{{"jsonrpc", "2.0"}, {"id", id}, {kind, std::move(body)}})
        .serialize(JsonValue::SortKeys::yes);
}

} // namespace

std::optional<QByteArray> McpServer::encodeError(const JsonValue& id, int code, const QString& message)
{
    return encodeEnvelope(id, "error", JsonValue::Object{{"code", code}, {"message", message}});
}

// isError reports a failure inside an ordinary "result", unlike encodeError(), whose replies carry
// "error" in place of a result.
JsonValue McpServer::textToolResult(const QString& message, bool isError)
{
    return JsonValue::Object{
        {"content", JsonValue::Array{JsonValue::Object{{"type", "text"}, {"text", message}}}},
        {"isError", isError},
    };
}

std::optional<QByteArray> McpServer::handleMessage(QByteArrayView line)
{
    const std::optional<JsonValue> message = JsonValue::parse(line);
    // Valid JSON that is not an object, an array for instance, gets the same answer as broken
    // JSON. The id is null because none can be read from it.
    if (!message || !message->isObject()) {
        return encodeError(nullptr, -32700, QStringLiteral("Parse error"));
    }
    const JsonValue* id = message->find(u"id");
    const JsonValue* method = message->find(u"method");
    // An error can only be addressed to an id, so a message that lacks both a method and an id is
    // dropped without a reply.
    if (!method || !method->isString()) {
        if (id) {
            return encodeError(*id, -32600, QStringLiteral("Invalid Request"));
        }
        return std::nullopt;
    }
    if (!id) {
        return std::nullopt; // a notification: nothing runs, nothing is said
    }
    const QString& name = method->toString();
    if (name == QLatin1String("initialize")) {
        return encodeEnvelope(*id, "result",
                              JsonValue::Object{
                                  {"protocolVersion", kProtocolVersion},
                                  {"capabilities", JsonValue::Object{{"tools", JsonValue::Object{}}}},
                                  {"serverInfo", JsonValue::Object{{"name", kServerName}, {"version", kServerVersion}}},
                              });
    }
    if (name == QLatin1String("ping")) {
        return encodeEnvelope(*id, "result", JsonValue::Object{});
    }
    if (name == QLatin1String("tools/list")) {
        return encodeEnvelope(*id, "result", JsonValue::Object{{"tools", toolDefinitions()}});
    }
    if (name == QLatin1String("tools/call")) {
        const JsonValue* params = message->find(u"params");
        const JsonValue* toolName = params ? params->find(u"name") : nullptr;
        if (!toolName || !toolName->isString()) {
            return encodeError(*id, -32602, QStringLiteral("Missing tool name"));
        }
        // params cannot be null here, since the tool name was found through it. Arguments that are
        // absent or not an object are replaced by an empty object, so callTool() is handed an
        // object in either case.
        const JsonValue* arguments = params->find(u"arguments");
        const JsonValue noArguments = JsonValue::Object{};
        return encodeEnvelope(*id, "result",
                              callTool(toolName->toString(),
                                       arguments && arguments->isObject() ? *arguments : noArguments));
    }
    return encodeError(*id, -32601, "Method not found: " + name);
}

// ---------------------------------------------------------------- loop

namespace {

bool writeAll(int fd, const QByteArray& data) { return FileSafety::writeAll(fd, data.constData(), size_t(data.size())); }

} // namespace

// Returns 0 for the end of input, a read error and a failed write alike, so the result does not
// tell them apart.
int McpServer::runStdioLoop(int inFd, int outFd)
{
    QByteArray pending;
    bool discarding = false; // inside a line already refused as too long
    char buffer[65536];

    // False when the reply could not be written: the agent has gone.
    auto serve = [&](QByteArrayView raw) -> bool {
        const QByteArray line = trimmedLine(raw);
        if (line.isEmpty()) {
            return true;
        }
        auto reply = handleMessage(line);
        if (!reply) {
            return true;
        }
        reply->append('\n');
        return writeAll(outFd, *reply);
    };
    auto refuseLongLine = [&]() -> bool {
        auto reply = encodeError(nullptr, -32700, QStringLiteral("Parse error"));
        reply->append('\n');
        return writeAll(outFd, *reply);
    };

    for (;;) {
        const ssize_t n = ::read(inFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // start marks the first byte not yet handed on. For a read of "ab", a newline and "cd",
        // the piece "ab" is served, start becomes 3, and "cd" waits in pending for its newline.
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                continue;
            }
            const QByteArrayView piece(buffer + start, i - start);
            start = i + 1;
            // This newline ends a line that has already been refused. Its tail is dropped without
            // a second error, and the next piece is served normally.
            if (discarding) {
                discarding = false;
                pending.clear();
                continue;
            }
            bool ok = true;
            // Measured before trimming and before the append. A line of exactly kMaxLineBytes is
            // still served.
            if (pending.size() + piece.size() > kMaxLineBytes) {
                ok = refuseLongLine();
                pending.clear();
            } else if (pending.isEmpty()) {
                ok = serve(piece);
            } else {
                pending.append(piece);
                ok = serve(pending);
                pending.clear();
            }
            if (!ok) {
                return 0;
            }
        }
        if (start < n && !discarding) {
            pending.append(buffer + start, n - start);
            // Refused as soon as the limit is passed, without waiting for a newline that may never
            // come; otherwise pending could grow without end.
            if (pending.size() > kMaxLineBytes) {
                pending.clear();
                pending.squeeze();
                discarding = true;
                if (!refuseLongLine()) {
                    return 0;
                }
            }
        }
    }
    // The last line may lack its newline and is answered all the same. The result of the write no
    // longer matters, as the loop is over.
    if (!discarding && !pending.isEmpty()) {
        serve(pending);
    }
    return 0;
}

} // namespace qv
