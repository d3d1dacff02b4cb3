#pragma once
// Measures the dead weight of an SQLite database (free pages, the
// write-ahead log), lists the largest values of the key-value table
// `ItemTable` that editor state databases keep, names the running owners of
// the file, and compacts it offline.
//
//   auto report = SQLiteBloatInspector::inspect(path, 10);          // read only
//   auto result = SQLiteBloatInspector::safeVacuum(path);           // throws SQLiteBloatError
//
// safeVacuum, in order (every exit removes the temporary copy):
//   1. the file must exist; no owner may be running (known owners by path,
//      and any other process holding the file or its log open);
//   2. the log is checkpointed (TRUNCATE) and the write lock is taken
//      (BEGIN IMMEDIATE) on the source and held until the swap is done, so
//      no other connection can commit meanwhile; a log that is not empty
//      under the lock means the database is busy and is refused;
//   3. "VACUUM INTO" writes ".NAME.quorvane-vacuum-TOKEN" in the same folder,
//      "PRAGMA integrity_check" must answer exactly "ok"; the copy gets the
//      original's mode;
//   4. the backup "NAME.quorvane-backup-TOKEN" is made (a hard link to the
//      original, else a copy): with the log checkpointed it holds every
//      committed row;
//   5. right before the swap the owners are checked again, and the empty log
//      is removed: when it cannot be, nothing is swapped;
//   6. the copy is renamed over the original, "-shm" removed, the lock let go;
//   7. the backup goes to the Trash; when that fails the compaction still
//      succeeded and the result carries a warning (the backup stays next to
//      the database under its backup name).
//
// Synchronous and blocking: run it off the GUI thread.

#include "core/platform/ProcessList.hpp"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace qv {

struct SQLiteKeyEntry {
    QString key;           // NULL key: ""
    qint64 valueBytes = 0; // byte length of the value as a blob; NULL: 0
    bool operator==(const SQLiteKeyEntry&) const = default;
};

struct SQLiteBloatReport {
    QString path;
    qint64 fileSizeBytes = 0;
    qint64 pageSize = 0;
    qint64 pageCount = 0;
    qint64 freelistCount = 0;
    qint64 walSizeBytes = 0;          // 0 without a "-wal" file
    QList<SQLiteKeyEntry> topEntries; // largest first; empty without ItemTable
    QStringList owningAppsRunning;

    qint64 freelistBytes() const { return freelistCount * pageSize; }
    // Whole percent of free pages; 0 without pages.
    qint64 freelistPercent() const;
    bool operator==(const SQLiteBloatReport&) const = default;
};

struct SQLiteVacuumResult {
    QString path;
    qint64 beforeBytes = 0; // main file plus its log before
    qint64 afterBytes = 0;  // main file after
    std::optional<QString> backupPath; // where the backup went in the Trash
    QString warning;        // non-empty when the backup could not be moved to the Trash
    bool operator==(const SQLiteVacuumResult&) const = default;
};

class SQLiteBloatError : public std::exception {
public:
    enum class Kind { owningAppRunning, integrityCheckFailed, sqliteFailure, fileMissing, logNotRemoved };
    SQLiteBloatError(Kind kind, QStringList names, QString detail = {});
    static SQLiteBloatError owners(const QStringList& names) { return {Kind::owningAppRunning, names}; }
    static SQLiteBloatError integrity(const QString& detail) { return {Kind::integrityCheckFailed, {}, detail}; }
    static SQLiteBloatError sqlite(const QString& detail) { return {Kind::sqliteFailure, {}, detail}; }
    static SQLiteBloatError missing() { return {Kind::fileMissing, {}}; }

    Kind kind() const { return kind_; }
    const QStringList& names() const { return names_; }
    QString description() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    QStringList names_;
    QString detail_;
    QByteArray what_;
};

namespace SQLiteBloatInspector {

using RunningAppsCheck = std::function<QStringList(const QString& path)>;
// Moves a file to the Trash and gives where it went; throws on failure.
using TrashHook = std::function<std::optional<QString>(const QString& path)>;

// Throws SQLiteBloatError::fileMissing or the wrapper's SQLiteError.
SQLiteBloatReport inspect(const QString& path, int topKeyLimit, const RunningAppsCheck& runningApps = {});

// Removes the old write-ahead log; gives 0 or the errno of the failure.
using RemoveHook = std::function<int(const QString& path)>;

// Throws SQLiteBloatError, or a file-system error (std::exception) of the
// backup copy or the swap. Empty hooks take the defaults.
SQLiteVacuumResult safeVacuum(const QString& path, const RunningAppsCheck& runningApps = {},
                              const TrashHook& trash = {}, const RemoveHook& removeLog = {});

// The display names of the running owners of a database: the editor its path
// belongs to ("/cursor/", else "/code/", else "/windsurf/"), "Codex CLI" under
// "/.codex/", "Claude Code" under "/.claude/", then every other process that
// holds the file or its log open, by process name.
QStringList defaultRunningApps(const QString& path);

// True when a process other than this one is named exactly `name`, or `name`
// followed by "-" (case-insensitive), by its kernel name or its command name.
bool isProcessRunning(const QString& name);
bool isProcessRunning(const QString& name, const QList<ProcessEntry>& processes);

// The display name of each known editor's process name.
const QList<std::pair<QString, QString>>& knownEditorProcesses();

} // namespace SQLiteBloatInspector

} // namespace qv
