/*
 * Measures a fixed table of agent stores under a home folder and turns those that hold bytes into
 * a report, which can then be printed as text. audit() reads the retention setting and the growth
 * figures once, before the loop; each table row is then resolved to a path, measured, and given
 * its process state and advice. Sorting and the totals come last, over the finished findings.
 * formattedTable() works from the report alone, so it shows the disk as it was at audit time.
 */
#include "core/agent/AgentAuditService.hpp"

#include "core/agent/BoundedSize.hpp"
#include "core/foundation/JsonValue.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/Saturating.hpp"
#include "core/platform/HomeLocations.hpp"
#include "core/platform/ProcessList.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// One row of the store table. relativePath hangs below the home folder, and isSQLiteDB decides
// whether the files at path + "-wal" and path + "-shm" are looked for and counted. processKey is
// what the process check gets; its answer picks between the two advice texts.
struct StoreSpec {
    const char* id;
    const char* agent;
    const char* label;
    const char* relativePath;
    bool isSQLiteDB;
    const char* processKey;
    const char* safeActionStopped;
    const char* safeActionRunning;
};

// Row order is visible: findings of equal size keep it. The agent text is also compared in
// audit(), where rows named exactly "Claude Code" get the retention setting, so rewording it here
// alone would drop that setting from the report.
const StoreSpec kSpecs[] = {
    {"codex.logs2", "Codex", "SQLite log DB (logs_2.sqlite)", ".codex/logs_2.sqlite", true, "codex",
     "Use Quorvane Safe SQLite Vacuum (atomic WAL checkpoint + backup to Trash).",
     "Quit Codex CLI first \u2014 live WAL database must not be modified while running."},
    {"codex.logs1", "Codex", "SQLite log DB (logs_1.sqlite)", ".codex/logs_1.sqlite", true, "codex",
     "Use Quorvane Safe SQLite Vacuum (atomic WAL checkpoint + backup to Trash).",
     "Quit Codex CLI first \u2014 live WAL database must not be modified while running."},
    {"codex.tuiLog", "Codex", "TUI retry log (codex-tui.log)", ".codex/log/codex-tui.log", false, "codex",
     "Review & stage in Quorvane Review Queue.", "Quit Codex CLI before truncating or staging codex-tui.log."},
    {"codex.sessions", "Codex", "Session & subagent logs", ".codex/sessions", false, "codex",
     "Inspect old subagent sessions and stage unwanted folders in Review Queue.",
     "Codex is running; inspect read-only and stage only closed older sessions."},
    {"claude.projects", "Claude Code", "Session transcripts (.claude/projects)", ".claude/projects", false, "claude",
     "Set `cleanupPeriodDays` in ~/.claude/settings.json or stage old project logs in Review Queue.",
     "Claude Code is running; prefer setting `cleanupPeriodDays` in ~/.claude/settings.json."},
    {"claude.fileHistory", "Claude Code", "File-history snapshots", ".claude/file-history", false, "claude",
     "Review and stage old snapshots in Review Queue (credentials untouched).",
     "Claude Code is running; wait until session exits before staging."},
    {"claude.debug", "Claude Code", "Debug logs", ".claude/debug", false, "claude",
     "Stage disposable debug logs in Review Queue.", "Claude Code is running; wait until session exits before staging."},
    {"cursor.stateDB", "Cursor", "Global state DB (state.vscdb)",
     "Library/Application Support/Cursor/User/globalStorage/state.vscdb", true, "cursor",
     "Use Quorvane Safe Offline SQLite Vacuum to reclaim freelist bloat without losing chat history.",
     "Quit Cursor before compacting state.vscdb."},
    {"cursor.caches", "Cursor", "Chromium & V8 caches", "Library/Application Support/Cursor/Cache_Data", false,
     "cursor", "Stage rebuildable Chromium cache in Review Queue.", "Quit Cursor before staging Cache_Data."},
    {"gemini.brain", "Gemini / Antigravity", "Conversation artifacts (.gemini/antigravity/brain)",
     ".gemini/antigravity/brain", false, "antigravity",
     "Review saved reports & recordings before staging old conversations.",
     "Inspect read-only; keep active conversation folders."},
};

bool exists(const QString& path)
{
    return QFileInfo::exists(path); // links followed
}

// A missing path counts 0. The `true` follows a link at the top, so a store moved elsewhere and
// linked back is still measured. The walk stops after kEntryLimit entries, so for a very large
// folder the result is a lower bound.
qint64 measure(const QString& path)
{
    return exists(path) ? BoundedSize::allocatedBytes(path, AgentAuditService::kEntryLimit, true) : 0;
}

// The first form of the store's path that exists (with its log, for a
// database), else the first form: the store as its tool keeps it here.
QString storePath(const QString& home, const StoreSpec& spec)
{
    const QStringList forms = HomeLocations::forms(QString::fromUtf8(spec.relativePath));
    for (const QString& relative : forms) {
        const QString path = home + "/" + relative;
        // A log without its database file still marks this form as the one in use, so that
        // leftover gets reported.
        if (exists(path) || (spec.isSQLiteDB && exists(path + "-wal"))) {
            return path;
        }
    }
    return home + "/" + forms.front();
}

} // namespace

bool AgentAuditService::defaultProcessCheck(const QString& processKey)
{
    return ProcessList::isRunning(processKey);
}

std::optional<qint64> AgentAuditService::readClaudeCleanupPeriodDays(const QString& home)
{
    QFile file(home + "/.claude/settings.json");
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // At most 16 MiB are read. An object cut off there is no longer valid JSON, so an oversized
    // file ends as "no setting".
    const auto json = JsonValue::parse(file.read(16 << 20));
    if (!json || !json->isObject()) {
        return std::nullopt;
    }
    const JsonValue* days = json->find(u"cleanupPeriodDays");
    // Booleans are turned away before the number conversion, so `true` can never pass as a day
    // count.
    if (!days || days->isBool()) {
        return std::nullopt;
    }
    return days->toInt64Exact(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

AgentAuditReport AgentAuditService::audit(const QString& home, const GrowthLookup& growth, const ProcessCheck& isRunning)
{
    const std::optional<qint64> retention = readClaudeCleanupPeriodDays(home);
    QHash<QString, qint64> growthMap;
    if (growth) {
        try {
            // The last 86,400 seconds, at most 100 paths: a store that grew but ranks below those
            // gets no growth figure.
            growthMap = growth(QDateTime::currentDateTimeUtc().addSecs(-86'400), 100);
        } catch (...) {
            growthMap.clear(); // an unreadable ledger only means no growth figures
        }
    }

    AgentAuditReport report;
    for (const StoreSpec& spec : kSpecs) {
        const QString path = storePath(home, spec);
        qint64 database = 0;
        qint64 wal = 0;
        qint64 shm = 0;
        if (spec.isSQLiteDB) {
            // A database counts as present when either file exists; with just the log left,
            // database measures 0 and the log makes up the size.
            if (!exists(path) && !exists(path + "-wal")) {
                continue;
            }
            database = measure(path);
            wal = measure(path + "-wal");
            shm = measure(path + "-shm");
        } else {
            if (!exists(path)) {
                continue;
            }
            database = measure(path);
        }
        // Sidecars belong to the store's size: a 40 MiB database with an 8 MiB log and no
        // shared-memory file gives 48 MiB here, with the 8 MiB shown again as walSidecarBytes.
        // Saturation keeps huge sums from wrapping to a negative total, which the next test would
        // drop.
        const qint64 total = saturatingAdd(saturatingAdd(database, wal), shm);
        // A store that exists but holds no bytes, such as an empty folder, is left out; this keeps
        // allocatedBytes at 1 or more.
        if (total <= 0) {
            continue;
        }
        AgentStoreFinding f;
        f.storeID = QString::fromUtf8(spec.id);
        f.agent = QString::fromUtf8(spec.agent);
        f.label = QString::fromUtf8(spec.label);
        f.path = path;
        f.allocatedBytes = total;
        f.walSidecarBytes = wal;
        // An empty isRunning counts as stopped; calling it would throw.
        f.processRunning = isRunning && isRunning(QString::fromUtf8(spec.processKey));
        // A missing, unreadable or non-integral setting is shown as the default of 30 days.
        if (f.agent == QLatin1String("Claude Code")) {
            f.retentionSetting = retention ? "cleanupPeriodDays=" + QString::number(*retention)
                                           : QStringLiteral("cleanupPeriodDays=30 (default)");
        }
        // Matched by exact path text, so the lookup must spell paths as storePath() does; another
        // spelling just loses the growth figure.
        if (const auto it = growthMap.constFind(path); it != growthMap.constEnd()) {
            f.growth24hBytes = *it;
        }
        f.recommendedAction = QString::fromUtf8(f.processRunning ? spec.safeActionRunning : spec.safeActionStopped);
        report.findings.push_back(std::move(f));
    }
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const AgentStoreFinding& a, const AgentStoreFinding& b) {
                         return a.allocatedBytes > b.allocatedBytes;
                     });
    report.generatedAt = QDateTime::currentDateTimeUtc();
    for (const auto& f : report.findings) {
        report.totalAllocatedBytes = saturatingAdd(report.totalAllocatedBytes, f.allocatedBytes);
        report.totalWalSidecarBytes = saturatingAdd(report.totalWalSidecarBytes, f.walSidecarBytes);
    }
    return report;
}

QString AgentAuditReport::formattedTable() const
{
    QStringList lines;
    lines << QStringLiteral("Quorvane Agents Storage Audit (read-only)");
    QString total = "Total AI-agent footprint: " + ByteFormat::string(totalAllocatedBytes);
    if (totalWalSidecarBytes > 0) {
        total += " (includes " + ByteFormat::string(totalWalSidecarBytes) + " in SQLite WAL sidecars)";
    }
    lines << total << QString();
    if (findings.empty()) {
        lines << QStringLiteral(
            "No Codex, Claude Code, Cursor, Windsurf, or Gemini agent stores found in this home directory.");
    }
    for (const auto& f : findings) {
        QString a = "[" + f.agent + "] " + f.label + " \u2014 " + ByteFormat::string(f.allocatedBytes);
        if (f.walSidecarBytes > 0) {
            a += " \u00b7 WAL " + ByteFormat::string(f.walSidecarBytes);
        }
        if (f.growth24hBytes && *f.growth24hBytes > 0) {
            a += " \u00b7 +" + ByteFormat::string(*f.growth24hBytes) + " / 24h";
        }
        a += f.processRunning ? " [RUNNING]" : " [stopped]";
        if (f.retentionSetting) {
            a += " \u00b7 " + *f.retentionSetting;
        }
        lines << a << "  Path:   " + f.path << "  Action: " + f.recommendedAction;
    }
    return lines.join('\n');
}

} // namespace qv
