#pragma once
// The read-only audit of the stores AI coding agents keep under the home
// folder: ten fixed stores of Codex, Claude Code, Cursor and Gemini /
// Antigravity, each measured (SQLite databases with their "-wal" and "-shm"
// files), with its 24-hour growth from the growth ledger, whether its agent
// runs, Claude Code's transcript retention and one advice text.
//
//   AgentAuditReport report = AgentAuditService::audit(QDir::homePath(), growth);
//   print(report.formattedTable());
//
// Paths are the home folder plus the store's path; the Cursor stores are
// looked for in ".config/Cursor/…" as well as in their macOS folder, and the
// one that exists is reported. Nothing is opened for writing, nothing cached.
// Synchronous on the caller's thread; never fails.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

struct AgentStoreFinding {
    QString storeID;
    QString agent;
    QString label;
    QString path;
    qint64 allocatedBytes = 0;   // at least 1
    qint64 walSidecarBytes = 0;
    std::optional<qint64> growth24hBytes;
    bool processRunning = false;
    std::optional<QString> retentionSetting;
    QString recommendedAction;

    bool operator==(const AgentStoreFinding&) const = default;
};

struct AgentAuditReport {
    QDateTime generatedAt;
    qint64 totalAllocatedBytes = 0;
    qint64 totalWalSidecarBytes = 0;
    std::vector<AgentStoreFinding> findings; // largest first, table order on ties

    // The plain-text report, lines joined by "\n", no final line feed.
    QString formattedTable() const;

    bool operator==(const AgentAuditReport&) const = default;
};

namespace AgentAuditService {

inline constexpr qint64 kEntryLimit = 100'000;

// Growth within a window: path → bytes grown, as the growth ledger reports
// its top deltas since a moment (at most limit paths). May throw; the audit
// then reports no growth.
using GrowthLookup = std::function<QHash<QString, qint64>(const QDateTime& since, int limit)>;
using ProcessCheck = std::function<bool(const QString& processKey)>;

// A process of that name runs ("cursor", "codex", "claude", "antigravity").
bool defaultProcessCheck(const QString& processKey);

AgentAuditReport audit(const QString& home, const GrowthLookup& growth = {},
                       const ProcessCheck& isRunning = &defaultProcessCheck);

// Claude Code's "cleanupPeriodDays" from <home>/.claude/settings.json, when it
// is a JSON number with an integral value.
std::optional<qint64> readClaudeCleanupPeriodDays(const QString& home);

} // namespace AgentAuditService

} // namespace qv
