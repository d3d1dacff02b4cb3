/*
 * Keeps finished scans in an SQLite database and reads them back as trees. A database job runs on
 * writer_, a pool of one thread, and returns a closure that onWriter() runs on the object's own
 * thread; jobs touch connection_, closures touch history_, lastError_ and the signals. Saving
 * flattens the tree into numbered rows, prunes old scans and lists the history again; loading
 * rebuilds the tree from those rows, parents' paths first and then children before parents.
 * loadResult() and write() open connections of their own, so neither needs connection_ for its
 * queries. A scan's index file lives outside the database and is cleaned up in a separate step
 * after its row has gone.
 */
#include "core/history/ScanStore.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/ErrorText.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace qv {

namespace {

// decodeScan() reads these columns by position, so a column added or moved here must be matched
// there. Newest first is also a rule: mostRecent() takes the first match in the list. Rows still
// at complete = 0 stay out of the history.
const char* const kHistoryQuery =
    "SELECT id, root_path, root_name, started_at, finished_at, files_walked,\n"
    "       folders_walked, skipped_count, skipped_sample, logical_size,\n"
    "       allocated_size, volume_name, volume_capacity, volume_free, index_path, coverage_json\n"
    "FROM scans WHERE complete = 1 ORDER BY finished_at DESC;";

// The list becomes one compact JSON array in a text column, such as ["/a","/b"]; an empty list
// becomes [], the same as the column's default.
QString encodeSkipped(const QStringList& paths)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
}

// All or nothing: text that is not a JSON array, or an array holding even one value that is not a
// string, gives an empty list instead of a partial one. A damaged sample therefore does not stop
// the scan from loading.
QStringList decodeSkipped(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        return {};
    }
    QStringList paths;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            return {};
        }
        paths << value.toString();
    }
    return paths;
}

// The numbers are column positions in kHistoryQuery, counted from 0. Missing text becomes an empty
// string, except for index_path and coverage_json, where NULL has a meaning of its own: the scan
// has no index, or no coverage was recorded.
PersistedScan decodeScan(SQLiteStatement& s)
{
    PersistedScan scan;
    scan.id = s.int64(0);
    scan.rootPath = s.text(1).value_or(QString());
    scan.rootName = s.text(2).value_or(QString());
    scan.startedAt = fromReferenceSeconds(s.doubleValue(3));
    scan.finishedAt = fromReferenceSeconds(s.doubleValue(4));
    scan.filesWalked = s.int64(5);
    scan.foldersWalked = s.int64(6);
    scan.skippedCount = s.int64(7);
    scan.skippedSample = decodeSkipped(s.text(8).value_or(QString()));
    scan.logicalSize = s.int64(9);
    scan.allocatedSize = s.int64(10);
    scan.volumeName = s.text(11).value_or(QString());
    scan.volumeCapacity = s.int64(12);
    scan.volumeFree = s.int64(13);
    scan.indexPath = s.text(14);
    if (const std::optional<QString> coverage = s.text(15)) {
        scan.coverage = ScanCoverage::fromJsonBytes(coverage->toUtf8());
    }
    return scan;
}

// A missing date is stored as NULL and not as 0, since 0 is a valid number of seconds and would
// come back as a real date. readTree() tests for NULL before it reads the number.
SQLiteValue optionalDate(const std::optional<QDateTime>& date)
{
    return date ? SQLiteValue(toReferenceSeconds(*date)) : SQLiteValue::null();
}

// Writes one scan in one immediate transaction; returns the new row id.
qint64 write(const ScanResult& result, const QString& databasePath)
{
    // A connection just for this write, closed on return. The caller's list() then sees the new
    // row through connection_ because the transaction has been committed by that time.
    SQLiteDatabase db(databasePath);
    return db.immediateTransaction([&] {
        const DiskNode& root = *result.root;
        db.run("INSERT INTO scans\n"
               "    (root_path, root_name, started_at, finished_at, files_walked,\n"
               "     folders_walked, skipped_count, skipped_sample, logical_size,\n"
               "     allocated_size, volume_name, volume_capacity, volume_free, complete)\n"
               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,0);",
               {SQLiteValue(root.path), SQLiteValue(root.name), SQLiteValue(toReferenceSeconds(result.startedAt)),
                SQLiteValue(toReferenceSeconds(result.finishedAt)), SQLiteValue(std::int64_t(result.filesWalked)),
                SQLiteValue(std::int64_t(result.foldersWalked)), SQLiteValue(std::int64_t(result.skippedCount)),
                SQLiteValue(encodeSkipped(result.skippedPaths)), SQLiteValue(std::int64_t(root.logicalSize)),
                SQLiteValue(std::int64_t(root.allocatedSize)), SQLiteValue(result.volumeName),
                SQLiteValue(std::int64_t(result.volumeCapacity)), SQLiteValue(std::int64_t(result.volumeFree))});
        // Taken as soon as the scan row exists, since each node row below refers to it through
        // scan_id.
        const qint64 id = db.lastInsertRowId();
        db.run("UPDATE scans SET coverage_json=? WHERE id=?",
               {result.coverage ? SQLiteValue(QString::fromUtf8(result.coverage->toJsonBytes())) : SQLiteValue::null(),
                SQLiteValue(std::int64_t(id))});
        db.run("UPDATE scans SET index_path=? WHERE id=?",
               {result.indexPath ? SQLiteValue(*result.indexPath) : SQLiteValue::null(), SQLiteValue(std::int64_t(id))});

        SQLiteStatement insert = db.prepare(
            "INSERT INTO nodes\n"
            "    (scan_id, node_id, parent_id, name, is_directory, is_package,\n"
            "     is_synthetic, logical_size, allocated_size, file_count, modified, created, estimated)\n"
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?);");
        // An explicit stack instead of recursion, so a very deep folder tree cannot exhaust the
        // thread's call stack. Each entry pairs a node with its parent's number; only the root has
        // none.
        std::vector<std::pair<const DiskNode*, std::optional<qint64>>> stack{{&root, std::nullopt}};
        qint64 counter = 0;
        while (!stack.empty()) {
            // Copied out before pop_back(), which destroys the entry; a reference would dangle.
            const auto [node, parent] = stack.back();
            stack.pop_back();
            insert.bind({SQLiteValue(std::int64_t(id)), SQLiteValue(std::int64_t(counter)),
                         parent ? SQLiteValue(std::int64_t(*parent)) : SQLiteValue::null(), SQLiteValue(node->name),
                         SQLiteValue(node->isDirectory ? 1 : 0), SQLiteValue(node->isPackage ? 1 : 0),
                         SQLiteValue(node->isSynthetic ? 1 : 0), SQLiteValue(std::int64_t(node->logicalSize)),
                         SQLiteValue(std::int64_t(node->allocatedSize)), SQLiteValue(std::int64_t(node->fileCount)),
                         optionalDate(node->modified), optionalDate(node->created),
                         SQLiteValue(node->allocationIsEstimated ? 1 : 0)});
            insert.step();
            // Pushed in reverse so that the first child is popped first, which numbers the nodes
            // in pre-order. A root with children A (holding A1) and B gives root 0, A 1, A1 2, B
            // 3. A parent's number is thus lower than its children's, and readTree() depends on
            // that.
            for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
                stack.push_back({child->get(), counter});
            }
            // Raised only after the children are pushed, because they record the current value as
            // their parent's number.
            ++counter;
        }
        insert.finalize();
        // The last change in the transaction: the row counts as history only once its nodes are in
        // place. The constructor deletes rows still at 0 when it opens the database.
        db.run("UPDATE scans SET complete = 1 WHERE id = ?;", {SQLiteValue(std::int64_t(id))});
        return id;
    });
}

// One row of the nodes table, held until the whole tree can be built. A DiskNode is created with
// its path and its children together, and these need opposite orders: a path needs the parent
// first, the children must exist before the parent.
struct PersistedNode {
    qint64 nodeID = 0;
    std::optional<qint64> parentID;
    QString name;
    bool isDirectory = false;
    bool isPackage = false;
    bool isSynthetic = false;
    qint64 logicalSize = 0;
    qint64 allocatedSize = 0;
    qint64 fileCount = 0;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created;
    bool estimated = false;
};

// The saved tree; a folder at one of the unreadable paths is marked so.
DiskNodePtr readTree(qint64 scanID, SQLiteDatabase& db, const std::stop_token& stop, const QSet<QString>& unreadable)
{
    // Returns nullptr when the scan has no row or no nodes; loadResult() passes that on as no
    // result. Database errors are not caught here and reach the caller.
    checkCancellation(stop);
    // The node rows store names only, so the full paths are rebuilt from this one.
    const std::vector<QString> roots = db.query<QString>("SELECT root_path FROM scans WHERE id=?",
                                                         {SQLiteValue(std::int64_t(scanID))},
                                                         [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
    if (roots.empty()) {
        return nullptr;
    }
    const QString rootPath = roots.front();
    std::vector<PersistedNode> rows;
    SQLiteStatement query = db.prepare(
        "SELECT node_id, parent_id, name, is_directory, is_package,\n"
        "       is_synthetic, logical_size, allocated_size, file_count, modified, created, estimated\n"
        "FROM nodes WHERE scan_id = ? ORDER BY node_id DESC;");
    // Rows arrive with the highest node_id first, so children come before their parent, as the
    // build loop below needs.
    query.bind({SQLiteValue(std::int64_t(scanID))});
    while (query.step()) {
        // Checks at rows 0, 256, 512 and so on, which keeps the reading loop cheap while a stop is
        // still noticed soon in a large scan.
        if (rows.size() % 256 == 0) {
            checkCancellation(stop);
        }
        PersistedNode row;
        row.nodeID = query.int64(0);
        if (!query.isNull(1)) {
            row.parentID = query.int64(1);
        }
        row.name = query.text(2).value_or(QString());
        row.isDirectory = query.int64(3) != 0;
        row.isPackage = query.int64(4) != 0;
        row.isSynthetic = query.int64(5) != 0;
        row.logicalSize = query.int64(6);
        row.allocatedSize = query.int64(7);
        row.fileCount = query.int64(8);
        if (!query.isNull(9)) {
            row.modified = fromReferenceSeconds(query.doubleValue(9));
        }
        if (!query.isNull(10)) {
            row.created = fromReferenceSeconds(query.doubleValue(10));
        }
        row.estimated = query.int64(11) != 0;
        rows.push_back(std::move(row));
    }
    query.finalize();
    if (rows.empty()) {
        return nullptr;
    }

    // First pass, walking the rows backwards and so in rising node_id: a parent's path is known
    // before its children ask for it. A row whose parent is not found is placed directly under the
    // root path.
    std::unordered_map<qint64, QString> paths;
    paths.reserve(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        checkCancellation(stop);
        if (!row->parentID) {
            paths[row->nodeID] = rootPath;
            continue;
        }
        const auto parent = paths.find(*row->parentID);
        QString path = parent == paths.end() ? rootPath : parent->second;
        // The slash is added only when missing, since a root of "/" already ends in one: "/" and
        // "usr" give "/usr", while "/home" and "me" give "/home/me".
        if (!path.endsWith('/')) {
            path += '/';
        }
        paths[row->nodeID] = path + row->name;
    }

    // Second pass, in falling node_id: finished nodes wait here under their parent's number until
    // that parent's row comes up. With root 0, A 1, A1 2 and B 3, B waits under 0 and A1 under 1;
    // A then collects A1 and waits under 0, and the root collects B and A.
    std::unordered_map<qint64, std::vector<DiskNodePtr>> waiting;
    waiting.reserve(rows.size() / 4 + 1);
    DiskNodePtr root;
    for (const PersistedNode& row : rows) {
        checkCancellation(stop);
        std::vector<DiskNodePtr> children;
        if (const auto found = waiting.find(row.nodeID); found != waiting.end()) {
            // Moved out and the entry erased, so the map shrinks as the tree grows instead of
            // holding every list to the end.
            children = std::move(found->second);
            waiting.erase(found);
        }
        // Children were gathered by falling node_id, which says nothing about size, so the display
        // order is set again here before the node takes them over.
        std::stable_sort(children.begin(), children.end(), LargerFirst());
        const auto path = paths.find(row.nodeID);
        const QString nodePath = path == paths.end() ? rootPath : path->second;
        // The id is new on each load; a saved node has no lasting UUID, so ids from two loads of
        // one scan do not match. Synthetic nodes are not marked unreadable, even when the path
        // built for them is in the set.
        DiskNodePtr node = DiskNode::create({.id = QUuid::createUuid(), .path = nodePath, .name = row.name,
                                             .isDirectory = row.isDirectory, .isPackage = row.isPackage,
                                             .logicalSize = row.logicalSize, .allocatedSize = row.allocatedSize,
                                             .allocationIsEstimated = row.estimated, .fileCount = row.fileCount,
                                             .modified = row.modified, .created = row.created,
                                             .children = std::move(children), .isSynthetic = row.isSynthetic,
                                             .isUnreadable = !row.isSynthetic && unreadable.contains(nodePath)});
        if (!row.parentID) {
            root = node;
        } else if (*row.parentID < row.nodeID) {
            // A parent numbered at or above its child has already gone by in this falling order,
            // or is the child itself, and could no longer collect it. Such a row is left out of
            // the tree; write() does not produce one.
            waiting[*row.parentID].push_back(std::move(node));
        }
    }
    return root;
}

} // namespace

// The steps depend on their order: the fourth copies the estimated column that the third adds, and
// drops the old table, which takes its index along, hence the second CREATE INDEX. Existing
// databases have already run the earlier steps, so a schema change belongs in a new step at the
// end. The default of 1 makes nodes saved before the estimated column existed read as estimated.
const QStringList& ScanStore::migrations()
{
    static const QStringList steps{
        "CREATE TABLE scans (\n"
        "    id              INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    root_path       TEXT    NOT NULL,\n"
        "    root_name       TEXT    NOT NULL,\n"
        "    started_at      REAL    NOT NULL,\n"
        "    finished_at     REAL    NOT NULL,\n"
        "    files_walked    INTEGER NOT NULL,\n"
        "    folders_walked  INTEGER NOT NULL,\n"
        "    skipped_count   INTEGER NOT NULL,\n"
        "    skipped_sample  TEXT    NOT NULL DEFAULT '[]',\n"
        "    logical_size    INTEGER NOT NULL,\n"
        "    allocated_size  INTEGER NOT NULL,\n"
        "    volume_name     TEXT    NOT NULL,\n"
        "    volume_capacity INTEGER NOT NULL,\n"
        "    volume_free     INTEGER NOT NULL,\n"
        "    complete        INTEGER NOT NULL DEFAULT 0\n"
        ");\n"
        "\n"
        "CREATE TABLE nodes (\n"
        "    scan_id        INTEGER NOT NULL REFERENCES scans(id) ON DELETE CASCADE,\n"
        "    node_id        INTEGER NOT NULL,\n"
        "    parent_id      INTEGER,\n"
        "    name           TEXT    NOT NULL,\n"
        "    is_directory   INTEGER NOT NULL,\n"
        "    is_package     INTEGER NOT NULL,\n"
        "    is_synthetic   INTEGER NOT NULL,\n"
        "    logical_size   INTEGER NOT NULL,\n"
        "    allocated_size INTEGER NOT NULL,\n"
        "    file_count     INTEGER NOT NULL,\n"
        "    modified       REAL,\n"
        "    created        REAL,\n"
        "    PRIMARY KEY (scan_id, node_id)\n"
        ") WITHOUT ROWID;\n"
        "\n"
        "CREATE INDEX idx_nodes_children ON nodes (scan_id, parent_id, allocated_size DESC);",
        "ALTER TABLE scans ADD COLUMN index_path TEXT;",
        "ALTER TABLE nodes ADD COLUMN estimated INTEGER NOT NULL DEFAULT 1;",
        "CREATE TABLE nodes_v4 (\n"
        "    scan_id INTEGER NOT NULL REFERENCES scans(id) ON DELETE CASCADE,\n"
        "    node_id INTEGER NOT NULL, parent_id INTEGER, name TEXT NOT NULL,\n"
        "    is_directory INTEGER NOT NULL, is_package INTEGER NOT NULL,\n"
        "    is_synthetic INTEGER NOT NULL, logical_size INTEGER NOT NULL,\n"
        "    allocated_size INTEGER NOT NULL, file_count INTEGER NOT NULL,\n"
        "    modified REAL, created REAL, estimated INTEGER NOT NULL DEFAULT 1,\n"
        "    PRIMARY KEY (scan_id, node_id)\n"
        ") WITHOUT ROWID;\n"
        "INSERT INTO nodes_v4 SELECT scan_id, node_id, parent_id, name,\n"
        "    is_directory, is_package, is_synthetic, logical_size, allocated_size,\n"
        "    file_count, modified, created, estimated FROM nodes;\n"
        "DROP TABLE nodes;\n"
        "ALTER TABLE nodes_v4 RENAME TO nodes;\n"
        "CREATE INDEX idx_nodes_children ON nodes (scan_id, parent_id, allocated_size DESC);",
        "ALTER TABLE scans ADD COLUMN coverage_json TEXT;",
    };
    return steps;
}

ScanStore::ScanStore(const QString& directory, QObject* parent) : QObject(parent), directory_(directory)
{
    // One thread makes the pool a queue: database jobs run one after another in the order they
    // were added, so connection_ needs no lock. The readers do not touch connection_ and may run
    // two at a time.
    writer_.setMaxThreadCount(1);
    readers_.setMaxThreadCount(2);
    const QString path = databasePath();
    onWriter([this, path]() -> std::function<void()> {
        try {
            auto db = std::make_unique<SQLiteDatabase>(path);
            db->migrate(migrations());
            db->execute("DELETE FROM scans WHERE complete = 0;");
            // Stored only after opening, migrating and clearing have all worked. If one of them
            // throws, connection_ stays null, and that is what the later jobs test to see whether
            // the store is usable.
            connection_ = std::move(db);
        } catch (...) {
            const QString description = errorText(std::current_exception());
            qWarning("ScanStore: unavailable — %s", qPrintable(description));
            return [this, description] {
                // ready() is sent on failure too, so a caller waiting for it does not wait for
                // ever; the message tells what happened.
                ready_ = true;
                setLastError(QStringLiteral("Scan history is unavailable: ") + description);
                emit ready();
            };
        }
        Listing listing = list();
        QSet<QString> keeping;
        for (const PersistedScan& scan : listing.rows.value_or(std::vector<PersistedScan>{})) {
            if (scan.indexPath) {
                keeping.insert(*scan.indexPath);
            }
        }
        return [this, listing, keeping] {
            ready_ = true;
            available_ = true;
            // The history is filled before ready() goes out, so a slot connected to ready() can
            // already read it.
            applyListing(listing);
            emit ready();
            // Index files no saved scan keeps; one written since is younger
            // than the cut-off and stays.
            const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-kStartupCleanupAgeSeconds);
            whenFinished(
                this, writer_,
                [indexes = indexesDirectory(), keeping, cutOff] {
                    try {
                        ScanIndexCleanup::cleanIndexes(indexes, keeping, cutOff, {});
                    } catch (...) {
                        // A later pass tries again.
                    }
                },
                {});
        };
    });
}

ScanStore::~ScanStore()
{
    // Running jobs use connection_ and other members, so both pools must be idle before the
    // connection is closed and the members go away.
    writer_.waitForDone();
    readers_.waitForDone();
    connection_.reset();
}

// The work runs on the writer thread and must leave history_, lastError_ and the signals alone; it
// captures what those need in the closure it returns, which then runs on this object's thread. An
// empty closure means there is nothing to do afterwards. Must be called from the object's own
// thread.
void ScanStore::onWriter(std::function<std::function<void()>()> work)
{
    Q_ASSERT(QThread::currentThread() == thread());
    whenFinished<std::function<void()>>(this, writer_, std::move(work), [](std::function<void()> after) {
        if (after) {
            after();
        }
    });
}

QString ScanStore::databasePath() const { return QDir(directory_).filePath("tessmoor.sqlite"); }

QString ScanStore::indexesDirectory() const { return QDir(directory_).filePath("Indexes"); }

// The first match is the newest, because history_ keeps the order of kHistoryQuery. Paths are
// compared as exact strings: "/home/me/" does not find a scan of "/home/me". Until the first
// listing has been applied the answer is nullopt.
std::optional<PersistedScan> ScanStore::mostRecent(const QString& path) const
{
    for (const PersistedScan& scan : history_) {
        if (scan.rootPath == path) {
            return scan;
        }
    }
    return std::nullopt;
}

// changed() goes out before the value is stored and lastErrorChanged() after it, so a slot called
// directly by changed() still reads the old message.
void ScanStore::setLastError(std::optional<QString> message)
{
    emit changed();
    lastError_ = std::move(message);
    emit lastErrorChanged();
}

// Picks the text by searching the lower-cased error for key words, and the first group that
// matches wins. SQLite's "database or disk is full" gives the free space text, "database is
// locked" the busy one, "database disk image is malformed" the recovery one. Anything else gets
// the general text.
QString ScanStore::failureMessage(const QString& description)
{
    const QString text = description.toLower();
    if (text.contains("full") || text.contains("no space")) {
        return QStringLiteral("There is not enough free space to update scan history. Free space and try again.");
    }
    if (text.contains("locked") || text.contains("busy")) {
        return QStringLiteral("Scan history is busy. Close other copies of the app and try again.");
    }
    if (text.contains("readonly") || text.contains("permission")) {
        return QStringLiteral("Scan history is not writable. Check the app data folder permissions.");
    }
    if (text.contains("malformed") || text.contains("corrupt")) {
        return QStringLiteral("The history database needs recovery. Keep it for support; do not delete it.");
    }
    return QStringLiteral(
        "A database error occurred. Your existing history has been kept; contact support if retrying fails.");
}

// Runs on the writer thread. There are three outcomes: rows on success, a failure text when the
// query throws, and neither when there is no connection, which applyListing() takes as nothing to
// do. Empty history is rows with no entries, not missing rows.
ScanStore::Listing ScanStore::list()
{
    Listing listing;
    if (!connection_) {
        return listing;
    }
    try {
        listing.rows =
            connection_->query<PersistedScan>(kHistoryQuery, {}, [](SQLiteStatement& s) { return decodeScan(s); });
    } catch (...) {
        listing.failure = QStringLiteral("Could not refresh scan history. ") +
                          failureMessage(errorText(std::current_exception()));
    }
    return listing;
}

void ScanStore::applyListing(const Listing& listing)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (listing.rows) {
        emit changed();
        history_ = *listing.rows;
        emit historyChanged();
        // A successful refresh clears only the message of an earlier failed refresh. Another
        // message, such as a pruning failure that persist() set just before, is still true and
        // stays. When a refresh fails, the old history_ is kept.
        if (refreshFailure_ && lastError_ == refreshFailure_) {
            setLastError(std::nullopt);
        }
        refreshFailure_.reset();
    } else if (!listing.failure.isEmpty()) {
        refreshFailure_ = listing.failure;
        setLastError(listing.failure);
    }
}

// Keeps the kRetention newest scans, the higher id winning when two finished at the same time:
// with a limit of 2 and ids 1, 2, 3 finished at 10, 20, 20, only id 1 goes. Returns a message on
// failure and nullopt otherwise. The new scan is already committed, so a failure here does not
// undo it. Index files are not touched.
std::optional<QString> ScanStore::prune()
{
    if (!connection_) {
        return std::nullopt;
    }
    try {
        connection_->run("DELETE FROM scans WHERE id NOT IN (\n"
                         "    SELECT id FROM scans ORDER BY finished_at DESC, id DESC LIMIT ?\n"
                         ");",
                         {SQLiteValue(kRetention)});
    } catch (...) {
        return QStringLiteral("Scan saved, but older history could not be pruned. ") +
               failureMessage(errorText(std::current_exception()));
    }
    return std::nullopt;
}

// Returns the raw error text, which callers turn into a user's message with failureMessage(). An
// id that is no longer there is not an error: the DELETE then matches no row and still succeeds.
std::optional<QString> ScanStore::deleteRow(qint64 id)
{
    if (!connection_) {
        return QStringLiteral("Scan history is unavailable.");
    }
    try {
        connection_->run("DELETE FROM scans WHERE id = ?;", {SQLiteValue(std::int64_t(id))});
    } catch (...) {
        return errorText(std::current_exception());
    }
    return std::nullopt;
}

// done must not be empty; it is called on this object's thread with the new row id, or with
// nullopt when nothing was saved. The job holds its own copy of the result, so the caller may let
// go of its one at once.
void ScanStore::persist(const ScanResult& result, std::function<void(std::optional<qint64>)> done)
{
    if (!result.root) {
        // Sent through the writer although there is nothing to write, so done is called later and
        // after earlier jobs, as in the other cases, and not from inside persist().
        onWriter([done]() -> std::function<void()> { return [done] { done(std::nullopt); }; });
        return;
    }
    const QString path = databasePath();
    onWriter([this, result, path, done]() -> std::function<void()> {
        if (!connection_) {
            return [done] { done(std::nullopt); };
        }
        std::optional<qint64> id;
        std::optional<QString> failure;
        try {
            id = write(result, path);
        } catch (...) {
            const QString description = errorText(std::current_exception());
            qWarning("ScanStore: write failed — %s", qPrintable(description));
            failure = failureMessage(description);
        }
        if (!id) {
            return [this, failure, done] {
                setLastError(QStringLiteral("This scan could not be saved. ") +
                             failure.value_or(QStringLiteral("Please try again.")) +
                             QStringLiteral(" Current results remain available."));
                done(std::nullopt);
            };
        }
        const std::optional<QString> pruneFailure = prune();
        const Listing listing = list();
        return [this, id, pruneFailure, listing, done] {
            // The order matters: the old error is cleared first, then a pruning failure is set,
            // then the listing is applied, whose own failure would replace it. done comes last and
            // finds history_ already updated.
            setLastError(std::nullopt);
            if (pruneFailure) {
                setLastError(pruneFailure);
            }
            applyListing(listing);
            done(id);
        };
    });
}

void ScanStore::deleteScan(const PersistedScan& scan, std::function<void(bool)> done)
{
    // An earlier message is cleared at once, before the job has run, so that what shows up later
    // belongs to this deletion. Here done may be empty. The scan's index file stays;
    // deleteAndMaintain() is the variant that also cleans up.
    setLastError(std::nullopt);
    onWriter([this, id = scan.id, done]() -> std::function<void()> {
        if (!connection_) {
            return [this, done] {
                setLastError(QStringLiteral("Scan history is unavailable."));
                if (done) {
                    done(false);
                }
            };
        }
        if (const std::optional<QString> failure = deleteRow(id)) {
            return [this, failure, done] {
                setLastError(QStringLiteral("Could not delete saved scan. ") + failureMessage(*failure));
                if (done) {
                    done(false);
                }
            };
        }
        const Listing listing = list();
        return [this, listing, done] {
            applyListing(listing);
            if (done) {
                done(true);
            }
        };
    });
}

// An index is kept when a row in scans names it or when it is the protected one; the cut-off
// spares files too young to judge. Reading the rows and cleaning share one try block, so if the
// query throws, the cleanup is not reached and no file is removed on the strength of an incomplete
// list. done gets either a result or an error text.
void ScanStore::removeUnusedIndexes(const std::optional<QString>& protecting, const QSet<QString>& releasing,
                                    CleanupDone done)
{
    const QString path = databasePath();
    const QString indexes = indexesDirectory();
    onWriter([this, path, indexes, protecting, releasing, done = std::move(done)]() -> std::function<void()> {
        std::optional<ScanIndexCleanup::CleanupResult> result;
        std::optional<QString> error;
        try {
            QSet<QString> keeping;
            // An unavailable store still frees what it can, through a
            // connection of its own.
            std::unique_ptr<SQLiteDatabase> own;
            SQLiteDatabase* db = connection_.get();
            if (!db) {
                own = std::make_unique<SQLiteDatabase>(path);
                db = own.get();
            }
            for (const QString& saved :
                 db->query<QString>("SELECT index_path FROM scans WHERE index_path IS NOT NULL", {},
                                    [](SQLiteStatement& s) { return s.text(0).value_or(QString()); })) {
                keeping.insert(saved);
            }
            if (protecting) {
                keeping.insert(*protecting);
            }
            result = ScanIndexCleanup::cleanIndexes(
                indexes, keeping, QDateTime::currentDateTimeUtc().addSecs(-kUnusedIndexGraceSeconds), releasing);
        } catch (...) {
            error = errorText(std::current_exception());
        }
        return [done, result, error] { done(result, error); };
    });
}

// Two jobs in sequence: the row is deleted first, and only then is the cleanup queued, so its
// query no longer finds this scan's index among those to keep. A failed deletion ends the flow
// with the files untouched; done then gets the raw error while lastError_ gets the readable text.
void ScanStore::deleteAndMaintain(const PersistedScan& scan, const std::optional<QString>& protecting,
                                  CleanupDone done)
{
    onWriter([this, scan, protecting, done]() -> std::function<void()> {
        if (!connection_) {
            return [done] { done(std::nullopt, QStringLiteral("Scan history is unavailable.")); };
        }
        if (const std::optional<QString> failure = deleteRow(scan.id)) {
            return [this, failure, done] {
                setLastError(QStringLiteral("Could not delete saved scan. ") + failureMessage(*failure));
                done(std::nullopt, failure);
            };
        }
        const Listing listing = list();
        return [this, listing, scan, protecting, done] {
            setLastError(std::nullopt);
            applyListing(listing);
            QSet<QString> releasing;
            if (scan.indexPath) {
                releasing.insert(*scan.indexPath);
            }
            removeUnusedIndexes(protecting, releasing, done);
        };
    });
}

// Counts disk space taken, not file length: st_blocks is in units of 512 bytes, so 8 blocks are
// 4096 bytes. SQLite's -wal and -shm companions belong to the index and are added when present. A
// missing file or a symbolic link counts as 0, and a scan without an index still gets an entry of
// 0.
ScanStore::IndexSizes ScanStore::measureIndexSizes(const std::vector<PersistedScan>& scans)
{
    IndexSizes sizes;
    for (const PersistedScan& scan : scans) {
        qint64 total = 0;
        if (scan.indexPath) {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                struct stat info {};
                const QByteArray name = FileNameCodec::encode(*scan.indexPath + QLatin1String(suffix));
                if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
                    total += qint64(info.st_blocks) * 512;
                }
            }
        }
        sizes.insert(scan.id, total);
    }
    return sizes;
}

void ScanStore::indexSizes(std::function<void(IndexSizes)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A copy, because history_ may be replaced on this thread while the reader is still measuring.
    const std::vector<PersistedScan> scans = history_;
    whenFinished<IndexSizes>(this, readers_, [scans] { return measureIndexSizes(scans); }, std::move(done));
}

namespace {

// The folders a saved scan could not read: the ones its coverage names, and
// when it counted more than it named, the ones its index marks.
QSet<QString> unreadableFolders(const PersistedScan& scan)
{
    QSet<QString> folders;
    if (!scan.coverage) {
        return folders;
    }
    for (const QString& path : scan.coverage->unreadablePaths) {
        folders.insert(path);
    }
    // With 500 counted and 100 named, the index is asked for the rest; with 100 and 100 it is not
    // opened at all. The set removes paths that both sources give.
    if (scan.indexPath && scan.coverage->unreadableCount > qint64(scan.coverage->unreadablePaths.size())) {
        try {
            for (const QString& path : ScanIndexReaders::unreadableFolders(*scan.indexPath)) {
                folders.insert(path);
            }
        } catch (...) {
            // Without the index only the named ones are known.
        }
    }
    return folders;
}

} // namespace

// Blocks until the whole tree is read. It uses its own connection and the scan passed in, not
// connection_ or history_, so it can run beside the writer's jobs. nullopt means the scan's rows
// are gone; database errors are thrown to the caller.
std::optional<ScanResult> ScanStore::loadResult(const PersistedScan& scan, std::stop_token stop,
                                                const std::function<void()>& onReadStart) const
{
    checkCancellation(stop);
    std::shared_ptr<ScanIndexRetentionToken> retention;
    if (scan.indexPath) {
        // Taken before anything is read, since unreadableFolders() may open the index below. On
        // success it moves into the result and lives as long as that does; on a throw or an empty
        // result it is dropped here.
        retention = ScanIndexRetentionToken::make(*scan.indexPath);
    }
    if (onReadStart) {
        onReadStart();
    }
    DiskNodePtr root;
    {
        SQLiteDatabase db(databasePath());
        root = readTree(scan.id, db, stop, unreadableFolders(scan));
    }
    if (!root) {
        return std::nullopt;
    }
    ScanResult result;
    // A new id for each load, so the same saved scan loaded twice gives two distinct results.
    result.id = QUuid::createUuid();
    result.root = root;
    result.startedAt = scan.startedAt;
    result.finishedAt = scan.finishedAt;
    result.filesWalked = scan.filesWalked;
    result.foldersWalked = scan.foldersWalked;
    result.skippedPaths = scan.skippedSample;
    result.skippedCount = scan.skippedCount;
    result.volumeName = scan.volumeName;
    result.volumeCapacity = scan.volumeCapacity;
    result.volumeFree = scan.volumeFree;
    result.indexPath = scan.indexPath;
    result.indexRetention = std::move(retention);
    result.summaryOnly = false;
    result.coverage = scan.coverage;
    return result;
}

} // namespace qv
