/*
 * Measures the unused space in a SQLite database and compacts the file by swapping in a rebuilt
 * copy. inspect() gathers sizes, page counts and the largest keys, and merely reports which
 * programs use the file, whereas safeVacuum() refuses to go on if there are such programs. The
 * compaction takes a write transaction, builds and checks a copy beside the original, makes a
 * backup and then renames the copy into place. Up to that rename a failure throws and two guards
 * delete the copy and the backup; after it, a backup that cannot be trashed only adds a warning.
 */
#include "core/managed/SQLiteBloatInspector.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/SQLiteDatabase.hpp"
#include "core/platform/FreedesktopTrash.hpp"
#include "core/platform/ProcessList.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// Cuts off the fraction: 255 free pages of 1000 give 25. A page count of zero returns 0 instead of
// dividing by it.
qint64 SQLiteBloatReport::freelistPercent() const
{
    if (pageCount <= 0) {
        return 0;
    }
    return qint64(double(freelistCount) / double(pageCount) * 100.0);
}

// what_ comes from description(), which reads the other three members, so they have to be
// initialised before it.
SQLiteBloatError::SQLiteBloatError(Kind kind, QStringList names, QString detail)
    : kind_(kind), names_(std::move(names)), detail_(std::move(detail)), what_(description().toUtf8())
{
}

QString SQLiteBloatError::description() const
{
    switch (kind_) {
    case Kind::owningAppRunning:
        return "Quit " + names_.join(QStringLiteral(", ")) + " before compacting this database.";
    case Kind::integrityCheckFailed:
        return "Compacted database failed SQLite integrity verification (" + detail_ +
               "). Original file was left untouched.";
    case Kind::sqliteFailure: return "SQLite operation failed: " + detail_;
    case Kind::fileMissing: return QStringLiteral("The SQLite database could not be found.");
    case Kind::logNotRemoved:
        return "The database's write-ahead log could not be removed (" + detail_ +
               "). Original file was left untouched.";
    }
    return detail_;
}

namespace SQLiteBloatInspector {

namespace {

QByteArray native(const QString& path) { return FileNameCodec::encode(path); }

// lstat() does not follow links, so a link whose target is gone still counts as existing.
bool exists(const QString& path)
{
    struct stat st{};
    return ::lstat(native(path).constData(), &st) == 0;
}

// Counts allocated space, so a sparse file reports less than its length. st_blocks is in units of
// 512 bytes whatever the file system's block size: 8 blocks are 4096 bytes. The length is used
// when no blocks are reported, and a file that cannot be read counts as 0.
qint64 fileBytes(const QString& path)
{
    struct stat st{};
    if (::stat(native(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_blocks > 0 ? qint64(st.st_blocks) * 512 : qint64(st.st_size);
}

qint64 pragmaInt(SQLiteDatabase& db, const QString& sql)
{
    const auto rows = db.query<qint64>(sql, {}, [](SQLiteStatement& s) { return qint64(s.int64(0)); });
    return rows.empty() ? 0 : rows.front();
}

// The key list is an extra: without an ItemTable, or on any SQL failure, it is empty and the rest
// of the report still stands.
QList<SQLiteKeyEntry> largestKeys(SQLiteDatabase& db, int limit)
{
    try {
        const auto found = db.query<qint64>(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='ItemTable'"), {},
            [](SQLiteStatement& s) { return qint64(s.int64(0)); });
        if (found.empty() || found.front() != 1 || limit <= 0) {
            return {};
        }
        // LENGTH of a text counts characters, so the cast to BLOB is what makes it count bytes;
        // COALESCE turns a NULL value into 0.
        const auto rows = db.query<SQLiteKeyEntry>(
            QStringLiteral("SELECT key, COALESCE(LENGTH(CAST(value AS BLOB)), 0) AS bytes FROM ItemTable "
                           "ORDER BY bytes DESC LIMIT ?"),
            {SQLiteValue(limit)}, [](SQLiteStatement& s) {
                return SQLiteKeyEntry{s.text(0).value_or(QString()), qint64(s.int64(1))};
            });
        return QList<SQLiteKeyEntry>(rows.begin(), rows.end());
    } catch (const std::exception&) {
        return {};
    }
}

QString errorDetail(const std::exception& e)
{
    if (const auto* sqlite = dynamic_cast<const SQLiteError*>(&e)) {
        return sqlite->message();
    }
    return QString::fromUtf8(e.what());
}

// The first eight hex digits of a random UUID, which end just before its first hyphen. One token
// marks both the temporary copy and the backup of a run.
QString token()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

// Removes the temporary copy on every way out of the compaction.
struct RemoveOnExit {
    QString path;
    // After a successful rename this name no longer exists, so the unlink fails without effect.
    ~RemoveOnExit() { ::unlink(native(path).constData()); }
};

// A backup that must go again unless the swap happened.
struct BackupGuard {
    QString path;
    bool keep = false;
    ~BackupGuard()
    {
        if (!keep && !path.isEmpty()) {
            ::unlink(native(path).constData());
        }
    }
};

// A hard link costs no space and keeps the old contents reachable, because the later rename
// replaces only the directory entry under the original name.
void makeBackup(const QString& original, const QString& backup)
{
    if (::link(native(original).constData(), native(backup).constData()) == 0) {
        return;
    }
    // No hard links here (or another reason): a full copy with the same mode.
    if (!QFile::copy(original, backup)) {
        throw std::runtime_error("Could not copy the database to its backup " + backup.toStdString() + ".");
    }
}

// A supplied check replaces the default one entirely; the two results are not merged.
QStringList ownersNow(const QString& path, const RunningAppsCheck& runningApps)
{
    return runningApps ? runningApps(path) : defaultRunningApps(path);
}

} // namespace

// The first name of each pair is compared with lower-cased paths and process names, so a new entry
// must be lower case.
const QList<std::pair<QString, QString>>& knownEditorProcesses()
{
    // Path fragment's process names on Linux; the order is the lookup chain.
    static const QList<std::pair<QString, QString>> editors{
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("windsurf"), QStringLiteral("Windsurf")},
    };
    return editors;
}

bool isProcessRunning(const QString& name)
{
    return isProcessRunning(name, ProcessList::running());
}

bool isProcessRunning(const QString& name, const QList<ProcessEntry>& processes)
{
    for (const ProcessEntry& p : processes) {
        // Skips this process, so that the program can never report itself as the one running.
        if (p.pid != ::getpid() && ProcessList::matches(p, name)) {
            return true;
        }
    }
    return false;
}

// Collects names from the editor whose folder is in the path, from two command-line tools with
// their own folders, and from processes holding the files. An app may appear twice, once by
// display name and once as a holder; what matters to safeVacuum() is whether the list is empty.
QStringList defaultRunningApps(const QString& path)
{
    const QString lower = QDir::cleanPath(path).toLower();
    QStringList names;
    for (const auto& [process, display] : knownEditorProcesses()) {
        // The slashes demand a whole folder name: "/home/u/.config/Code/x.db" matches "code",
        // while a folder "Code - Insiders" does not.
        if (!lower.contains('/' + process + '/')) {
            continue;
        }
        // One entry per running instance: a process of that name whose
        // parent is not one too (editors run many helper processes).
        const QList<ProcessEntry> all = ProcessList::running();
        // All matching ids are gathered first, because a child may be listed before its parent. If
        // 100 is the parent of 101 and 102, only 100 adds a name.
        std::set<pid_t> matching;
        for (const ProcessEntry& p : all) {
            if (p.name.toLower() == process || p.commandName.toLower() == process) {
                matching.insert(p.pid);
            }
        }
        for (const ProcessEntry& p : all) {
            if (matching.count(p.pid) && !matching.count(p.parent)) {
                names << display;
            }
        }
        // The first editor found in the path ends the search, even when it is not running.
        break;
    }
    if (lower.contains(QLatin1String("/.codex/")) && isProcessRunning(QStringLiteral("codex"))) {
        names << QStringLiteral("Codex CLI");
    }
    if (lower.contains(QLatin1String("/.claude/")) && isProcessRunning(QStringLiteral("claude"))) {
        names << QStringLiteral("Claude Code");
    }
    QStringList holders;
    // The log and shared-memory files are included, since a process may be using the database
    // through them as well.
    for (const ProcessEntry& p : ProcessList::holding({path, path + "-wal", path + "-shm"})) {
        const QString name = p.name.isEmpty() ? p.commandName : p.name;
        if (!holders.contains(name)) {
            holders << name;
        }
    }
    return names + holders;
}

SQLiteBloatReport inspect(const QString& path, int topKeyLimit, const RunningAppsCheck& runningApps)
{
    if (!exists(path)) {
        throw SQLiteBloatError::missing();
    }
    SQLiteBloatReport report;
    report.path = path;
    report.fileSizeBytes = fileBytes(path);
    report.walSizeBytes = exists(path + "-wal") ? fileBytes(path + "-wal") : 0;
    {
        // The block closes this connection before ownersNow() looks for processes holding the
        // file.
        SQLiteDatabase db(path, true, true);
        report.pageSize = pragmaInt(db, QStringLiteral("PRAGMA page_size"));
        report.pageCount = pragmaInt(db, QStringLiteral("PRAGMA page_count"));
        report.freelistCount = pragmaInt(db, QStringLiteral("PRAGMA freelist_count"));
        report.topEntries = largestKeys(db, topKeyLimit);
    }
    report.owningAppsRunning = ownersNow(path, runningApps);
    return report;
}

SQLiteVacuumResult safeVacuum(const QString& path, const RunningAppsCheck& runningApps, const TrashHook& trash,
                              const RemoveHook& removeLog)
{
    if (!exists(path)) {
        throw SQLiteBloatError::missing();
    }
    if (const QStringList owners = ownersNow(path, runningApps); !owners.isEmpty()) {
        throw SQLiteBloatError::owners(owners);
    }
    const QString wal = path + "-wal";
    SQLiteVacuumResult result;
    result.path = path;
    // Measured before the checkpoint below, which empties the log; afterwards its share of the
    // space could no longer be counted.
    result.beforeBytes = fileBytes(path) + (exists(wal) ? fileBytes(wal) : 0);

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    const QString tok = token();
    // Both names lie in the database's own folder because rename() and link() cannot cross file
    // systems.
    const QString tempPath = folder + "/." + name + ".quorvane-vacuum-" + tok;
    const QString backupPath = folder + '/' + name + ".quorvane-backup-" + tok;
    // Set up before the copy exists, so a half-written one is also removed when VACUUM INTO fails.
    RemoveOnExit removeTemp{tempPath};

    // Keeps the mode and owner of the original, which the copy would otherwise lose, as it is
    // created as a new file.
    struct stat original{};
    if (::stat(native(path).constData(), &original) != 0) {
        throw SQLiteBloatError::missing();
    }

    // The lock: a write transaction on the source, held until the swap is done.
    std::unique_ptr<SQLiteDatabase> source;
    try {
        source = SQLiteDatabase::openExisting(path);
        // Moves the log's contents into the main file and cuts the log to zero bytes, so that
        // deleting it later loses no committed data.
        source->query<qint64>(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {},
                              [](SQLiteStatement& s) { return qint64(s.int64(0)); });
        // IMMEDIATE claims the write lock now rather than at the first write, which this
        // transaction never makes.
        source->execute(QStringLiteral("BEGIN IMMEDIATE;"));
    } catch (const std::exception& e) {
        throw SQLiteBloatError::sqlite(errorDetail(e));
    }
    // A missing log passes as well as an empty one, as with a database that does not use
    // write-ahead logging.
    if (struct stat log{}; ::stat(native(wal).constData(), &log) == 0 && log.st_size > 0) {
        // Another connection wrote between the checkpoint and the lock.
        throw SQLiteBloatError::sqlite(QStringLiteral("the database is in use; its write-ahead log is not empty"));
    }

    try {
        // VACUUM cannot run inside a transaction and source has one open, so a second connection
        // does the copying.
        SQLiteDatabase reader(path, true, true);
        QString target = tempPath;
        // The path sits inside a quoted SQL string, so a folder named "it's" must be written as
        // "it''s".
        target.replace('\'', QStringLiteral("''"));
        reader.execute("VACUUM INTO '" + target + "'");
    } catch (const std::exception& e) {
        throw SQLiteBloatError::sqlite(errorDetail(e));
    }

    QStringList rows;
    try {
        SQLiteDatabase copy(tempPath, true, true);
        const auto found = copy.query<QString>(QStringLiteral("PRAGMA integrity_check"), {},
                                               [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
        rows = QStringList(found.begin(), found.end());
    } catch (const std::exception& e) {
        throw SQLiteBloatError::integrity(errorDetail(e));
    }
    // A sound database yields exactly one row, "ok". Comparing the whole list also fails an empty
    // result and one with several problems.
    if (rows != QStringList{QStringLiteral("ok")}) {
        throw SQLiteBloatError::integrity(rows.join(QStringLiteral("; ")));
    }
    ::chmod(native(tempPath).constData(), original.st_mode & 07777);
    // Only root can give a file to another user. A failure is ignored, and the copy then keeps its
    // present owner.
    if (::geteuid() == 0) {
        [[maybe_unused]] const int ignored = ::chown(native(tempPath).constData(), original.st_uid, original.st_gid);
    }

    // The guard comes before the backup is made, so a copy that breaks off halfway is deleted too.
    BackupGuard backup{backupPath};
    makeBackup(path, backupPath);

    // Right before the swap: nobody may have started using the file.
    if (const QStringList owners = ownersNow(path, runningApps); !owners.isEmpty()) {
        throw SQLiteBloatError::owners(owners);
    }
    // A leftover log must not lie beside the new file, as it belongs to the old one. The hook
    // returns an errno value with 0 for success, and ENOENT is fine because there was nothing to
    // remove.
    const int removed = removeLog ? removeLog(wal) : (::unlink(native(wal).constData()) == 0 ? 0 : errno);
    if (removed != 0 && removed != ENOENT) {
        throw SQLiteBloatError(SQLiteBloatError::Kind::logNotRemoved, {}, QString::fromUtf8(std::strerror(removed)));
    }
    // rename() swaps in one step: whoever opens the path gets either the old file or the new one,
    // never a missing one.
    if (::rename(native(tempPath).constData(), native(path).constData()) != 0) {
        throw std::runtime_error(std::string("Could not replace the database with its compacted copy: ") +
                                 std::strerror(errno));
    }
    // From here on the backup is the only name left for the old contents, so the guard must not
    // delete it.
    backup.keep = true;
    // Syncing the folder makes the rename itself last through a power loss. If the folder cannot
    // be opened, this is skipped, as the swap has already happened.
    const int folderFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    ::unlink(native(path + "-shm").constData());
    // This connection still refers to the old file and has changed nothing in it, so a failed
    // rollback has no bearing on the result.
    try {
        source->execute(QStringLiteral("ROLLBACK;"));
    } catch (const std::exception&) {
    }
    // Closed before the backup is moved, because a hard-linked backup is the very file this
    // connection has open.
    source.reset();

    // The swap is not undone for a failure here; the backup stays where it is and the warning
    // gives its name.
    try {
        if (trash) {
            result.backupPath = trash(backupPath);
        } else {
            result.backupPath = FreedesktopTrash().moveToTrash(backupPath).trashedPath;
        }
    } catch (const std::exception& e) {
        result.warning = "The database was compacted, but its backup could not be moved to the Trash (" +
                         QString::fromUtf8(e.what()) + "). It stays next to the database as " +
                         QFileInfo(backupPath).fileName() + ".";
    }
    // No log is added this time, since the old one was removed before the swap.
    result.afterBytes = fileBytes(path);
    return result;
}

} // namespace SQLiteBloatInspector

} // namespace qv
