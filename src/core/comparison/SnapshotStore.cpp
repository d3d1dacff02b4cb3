/*
 * Keeps comparison points in SQLite and mirrors the newest ones as summaries in snapshots_.
 * Opening, loading, removing and capturing share one pattern: a task on the single-thread pool
 * works on copied values with its own connection, and a second function applies its outcome to the
 * members on the main thread. Because tasks run in the order they were queued, a load or delete
 * sees the effect of a save started before it. Failures travel back as text and end up in
 * lastError, while the in-memory list changes only after the database step has succeeded.
 */
#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/ErrorText.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// QUuid writes lower-case hex, and SQLite compares this text key case-sensitively by default.
// Inserting, loading, deleting and pruning must all build the key here, or they would miss
// existing rows.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

void createSchema(SQLiteDatabase& db)
{
    db.execute("CREATE TABLE IF NOT EXISTS snapshots(id TEXT PRIMARY KEY, created REAL NOT NULL, "
               "payload BLOB NOT NULL)");
    const std::vector<QString> columns = db.query<QString>(
        "PRAGMA table_info(snapshots)", {}, [](SQLiteStatement& s) { return s.text(1).value_or(QString()); });
    // SQLite has no "add column if missing", and adding an existing column fails, hence the look
    // at the column names (field 1 of table_info). A new table takes this path too, since the
    // CREATE above leaves summary out. Rows already present get NULL, which readList looks for.
    if (std::find(columns.begin(), columns.end(), QStringLiteral("summary")) == columns.end()) {
        db.execute("ALTER TABLE snapshots ADD COLUMN summary BLOB");
    }
}

void insert(const ScanSnapshot& snapshot, SQLiteDatabase& db)
{
    // Payload and summary are written together from the same point, so they agree. Writing an id
    // that exists replaces its row, which makes repeating an import harmless to rows already
    // there.
    db.run("INSERT OR REPLACE INTO snapshots(id,created,payload,summary) VALUES(?,?,?,?)",
           {SQLiteValue(idText(snapshot.id)), SQLiteValue(toReferenceSeconds(snapshot.createdAt)),
            SQLiteValue::blob(snapshot.toJsonBytes()),
            SQLiteValue::blob(SnapshotStore::summary(snapshot).toJsonBytes())});
}

// Moves a row that cannot be decoded out of the list into
// `unreadable_snapshots`, kept as it was, so it no longer blocks the others.
void setAside(SQLiteDatabase& db, const QString& id)
{
    db.execute("CREATE TABLE IF NOT EXISTS unreadable_snapshots(id TEXT PRIMARY KEY, created REAL, "
               "payload BLOB, summary BLOB)");
    // Copy and delete share a transaction, so a failure between them can neither lose the row nor
    // leave it in both tables.
    db.immediateTransaction([&] {
        db.run("INSERT OR REPLACE INTO unreadable_snapshots(id,created,payload,summary) "
               "SELECT id,created,payload,summary FROM snapshots WHERE id=?",
               {SQLiteValue(id)});
        db.run("DELETE FROM snapshots WHERE id=?", {SQLiteValue(id)});
    });
}

// Writes the points of an earlier JSON file in one transaction. An unreadable
// file stops the start before anything is written, so the import is tried
// again next time.
void importLegacy(SQLiteDatabase& db, const QString& path)
{
    QFile file(path);
    // A missing file is a normal result, not an error: the caller then records the import as done,
    // so a file that appears later is not picked up.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The file “snapshots.json” could not be read.");
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Malformed JSON yields a null document, which is not an array, so parse errors are caught
    // here as well.
    if (!document.isArray()) {
        throw std::runtime_error("The file “snapshots.json” is not in the correct format.");
    }
    // Every point is decoded before the first insert; one bad entry therefore rejects the whole
    // file and leaves the table as it was.
    std::vector<ScanSnapshot> points;
    for (const QJsonValue& value : document.array()) {
        std::optional<ScanSnapshot> point = value.isObject() ? ScanSnapshot::fromJson(value.toObject()) : std::nullopt;
        if (!point) {
            throw std::runtime_error("The file “snapshots.json” is not in the correct format.");
        }
        points.push_back(std::move(*point));
    }
    db.immediateTransaction([&] {
        for (const ScanSnapshot& point : points) {
            insert(point, db);
        }
    });
}

} // namespace

SnapshotStore::SnapshotStore(const QString& directory, QObject* parent) : QObject(parent), directory_(directory)
{
    pool_.setMaxThreadCount(1);
    // The pool runs one task at a time, so the list is in place before any
    // later save or delete is applied.
    whenFinished<Opened>(this, pool_, [directory] { return readList(directory); }, [this](Opened opened) {
        // changed goes out before the members are updated and snapshotsChanged after, so a
        // directly connected slot sees the old list on the first and the new one on the second.
        // The setters below keep the same order.
        emit changed();
        snapshots_ = std::move(opened.snapshots);
        // Set after a failed read too: ready means that the attempt is over, and lastError tells
        // whether it went well.
        ready_ = true;
        emit snapshotsChanged();
        if (opened.error) {
            setLastError(opened.error);
        }
    });
}

// Blocks until running and queued tasks have ended, so a save or delete already requested still
// gets its turn at the database.
SnapshotStore::~SnapshotStore() { pool_.waitForDone(); }

QString SnapshotStore::databasePath() const { return QDir(directory_).filePath("snapshots.sqlite"); }

// Runs on the worker and touches no members. The order matters: the schema must exist before
// summaries are filled in or points imported, and the import must precede the listing so that its
// points appear at this same start.
SnapshotStore::Opened SnapshotStore::readList(const QString& directory)
{
    Opened opened;
    int setAsideCount = 0;
    const QString path = QDir(directory).filePath("snapshots.sqlite");
    try {
        SQLiteDatabase db(path);
        createSchema(db);
        // Rows written before the summary column existed get theirs, one at a time.
        const std::vector<QString> missing = db.query<QString>(
            "SELECT id FROM snapshots WHERE summary IS NULL", {},
            [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
        // Only ids were fetched up front. A payload carries a whole folder map, so reading them in
        // turn avoids holding all of them in memory.
        for (const QString& id : missing) {
            const std::vector<QByteArray> payload = db.query<QByteArray>(
                "SELECT payload FROM snapshots WHERE id=?", {SQLiteValue(id)},
                [](SQLiteStatement& s) { return s.blob(0); });
            if (payload.empty()) {
                continue;
            }
            const std::optional<ScanSnapshot> point = ScanSnapshot::fromJsonBytes(payload.front());
            if (!point) {
                setAside(db, id);
                ++setAsideCount;
                continue;
            }
            db.run("UPDATE snapshots SET summary=? WHERE id=?",
                   {SQLiteValue::blob(summary(*point).toJsonBytes()), SQLiteValue(id)});
        }
        db.execute("CREATE TABLE IF NOT EXISTS migrations(name TEXT PRIMARY KEY)");
        // The marker row is written only after importLegacy returns, so an exception there leaves
        // the import pending for the next start. A stop between the two repeats the import, which
        // replaces rows by id instead of doubling them.
        if (db.query<QString>("SELECT name FROM migrations WHERE name='legacy-json'", {},
                              [](SQLiteStatement& s) { return s.text(0).value_or(QString()); })
                .empty()) {
            importLegacy(db, QDir(directory).filePath("snapshots.json"));
            db.run("INSERT INTO migrations VALUES('legacy-json')");
        }
        // Newest first; an unreadable summary is set aside and the next row
        // takes its place, so one bad row never hides the others.
        const auto rows = db.query<std::pair<QString, QByteArray>>(
            "SELECT id, summary FROM snapshots ORDER BY created DESC", {},
            [](SQLiteStatement& s) { return std::make_pair(s.text(0).value_or(QString()), s.blob(1)); });
        std::vector<ScanSnapshot> list;
        for (const auto& [id, bytes] : rows) {
            // The limit counts decoded points, not rows: with 32 rows whose newest two are
            // unreadable, both are set aside and the other 30 are listed. It is checked before
            // decoding, so rows past the limit stay in the table untouched. The query has already
            // finished, so setAside can delete rows during this loop.
            if (list.size() == size_t(kKeptPoints)) {
                break;
            }
            std::optional<ScanSnapshot> decoded = ScanSnapshot::fromJsonBytes(bytes);
            if (!decoded) {
                setAside(db, id);
                ++setAsideCount;
                continue;
            }
            list.push_back(std::move(*decoded));
        }
        // Assigned last, so an exception anywhere above returns an empty list with the error, not
        // a partial one.
        opened.snapshots = std::move(list);
    } catch (...) {
        opened.error = QStringLiteral("Snapshot history could not be loaded: ") + errorText(std::current_exception());
        return opened;
    }
    // Here the error accompanies a usable list; the constructor publishes both.
    if (setAsideCount > 0) {
        opened.error = setAsideCount == 1
                         ? QStringLiteral("1 saved comparison point could not be read and was set aside. "
                                          "The others are listed.")
                         : QStringLiteral("%1 saved comparison points could not be read and were set aside. "
                                          "The others are listed.")
                               .arg(setAsideCount);
    }
    return opened;
}

void SnapshotStore::setSaving(bool saving)
{
    // Q_ASSERT is compiled out of release builds, so keeping to the main thread remains the
    // caller's duty. The members have no lock.
    Q_ASSERT(QThread::currentThread() == thread());
    emit changed();
    isSaving_ = saving;
    emit isSavingChanged();
}

void SnapshotStore::setLastError(std::optional<QString> message)
{
    emit changed();
    lastError_ = std::move(message);
    emit lastErrorChanged();
}

void SnapshotStore::setLastNotice(std::optional<QString> message)
{
    emit changed();
    lastNotice_ = std::move(message);
    emit lastNoticeChanged();
}

// Copying everything and then clearing the map carries over any field added later. A summary is
// not enough for SnapshotComparison::compare, which would find no folders in it; load() fetches
// the full point.
ScanSnapshot SnapshotStore::summary(const ScanSnapshot& snapshot)
{
    ScanSnapshot copy = snapshot;
    copy.folderSizes.clear();
    return copy;
}

ScanSnapshot SnapshotStore::makeSnapshot(const ScanResult& result)
{
    ScanSnapshot snapshot;
    // The index wins when both sources exist. With neither, the folder map stays empty and the
    // point is still made.
    if (result.indexPath) {
        snapshot.folderSizes = ScanIndexReaders::folderSizes(*result.indexPath);
    } else if (result.root) {
        result.root->walk([&](const DiskNode& node) {
            if (node.isDirectory && !node.isSynthetic) {
                snapshot.folderSizes.insert(node.path, node.allocatedSize);
            }
        });
    }
    snapshot.id = QUuid::createUuid();
    snapshot.createdAt = result.finishedAt;
    if (result.root) {
        snapshot.rootPath = result.root->path;
        snapshot.rootName = result.root->name;
        snapshot.totalAllocated = result.root->allocatedSize;
    }
    snapshot.filesWalked = result.filesWalked;
    snapshot.skippedCount = result.skippedCount;
    // Without coverage the count stays absent rather than zero, because mayMissData treats an
    // absent count differently: it falls back to skippedCount.
    if (result.coverage) {
        snapshot.unmeasuredCount = result.coverage->unmeasuredCount();
    }
    snapshot.completeIndex = result.indexPath.has_value();
    // A point made from the tree alone gets no volumeID, and its completeIndex is false. compare()
    // therefore never treats it as comparable, though it can be saved and listed.
    if (result.indexPath) {
        snapshot.volumeID = ScanIndexReaders::volumeIdentity(*result.indexPath);
    }
    return snapshot;
}

namespace {

// A background step's value, or why it failed.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

// Turns any exception into text, so none leaves the pool task from here. Callers must test value,
// not error, to tell success from failure.
template <typename T, typename Function>
Outcome<T> outcomeOf(Function function)
{
    try {
        return {function(), {}};
    } catch (...) {
        return {std::nullopt, errorText(std::current_exception())};
    }
}

} // namespace

void SnapshotStore::load(const ScanSnapshot& snapshot, QObject* context,
                         std::function<void(std::optional<ScanSnapshot>)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString path = databasePath();
    const QString id = idText(snapshot.id);
    whenFinished<Outcome<ScanSnapshot>>(
        this, pool_,
        [path, id] {
            return outcomeOf<ScanSnapshot>([&] {
                SQLiteDatabase db(path);
                const std::vector<QByteArray> rows =
                    db.query<QByteArray>("SELECT payload FROM snapshots WHERE id=?", {SQLiteValue(id)},
                                         [](SQLiteStatement& s) { return s.blob(0); });
                // The caller's summary may be out of date: a save or delete queued earlier can
                // have removed the row by the time this runs.
                if (rows.empty()) {
                    throw std::runtime_error("The comparison point no longer exists.");
                }
                std::optional<ScanSnapshot> point = ScanSnapshot::fromJsonBytes(rows.front());
                if (!point) {
                    throw std::runtime_error("The comparison point is not in the correct format.");
                }
                return *point;
            });
        },
        [this, receiver = QPointer<QObject>(context), done = std::move(done)](Outcome<ScanSnapshot> read) {
            if (!read.value) {
                setLastError(QStringLiteral("Snapshot comparison could not be loaded: ") + read.error);
            }
            // The receiver is empty once context is destroyed, and also when null was passed; done
            // is then skipped, but the error above is published either way.
            if (receiver && done) {
                done(std::move(read.value));
            }
        });
}

void SnapshotStore::remove(const ScanSnapshot& snapshot, QObject* context, std::function<void(bool)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    setLastNotice(std::nullopt);
    const QString path = databasePath();
    const QString id = idText(snapshot.id);
    whenFinished<Outcome<bool>>(
        this, pool_,
        [path, id] {
            return outcomeOf<bool>([&] {
                SQLiteDatabase db(path);
                createSchema(db);
                db.run("DELETE FROM snapshots WHERE id=?", {SQLiteValue(id)});
                return true;
            });
        },
        [this, snapshot, receiver = QPointer<QObject>(context), done = std::move(done)](Outcome<bool> deleted) {
            if (!deleted.value) {
                setLastError(QStringLiteral("Comparison point could not be removed: ") + deleted.error);
            } else {
                emit changed();
                // The entry stays listed until the delete has run, so a failure needs no rollback.
                snapshots_.erase(std::remove_if(snapshots_.begin(), snapshots_.end(),
                                                [&](const ScanSnapshot& s) { return s.id == snapshot.id; }),
                                 snapshots_.end());
                emit snapshotsChanged();
                setLastError(std::nullopt);
                setLastNotice(QStringLiteral("Deleted comparison point for ") + FileNameCodec::displayable(snapshot.rootName) +
                              QStringLiteral(". Your files and other saved scans are unchanged."));
            }
            if (receiver && done) {
                done(deleted.value.has_value());
            }
        });
}

bool SnapshotStore::capture(const ScanResult& result)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Check and set both happen on the main thread, so two calls cannot both pass. A refused call
    // leaves the previous notice in place; true means only that the save has started.
    if (isSaving_) {
        return false;
    }
    setLastNotice(std::nullopt);
    setSaving(true);

    const QString path = databasePath();
    using Saved = std::pair<ScanSnapshot, std::vector<QString>>;
    whenFinished<Outcome<Saved>>(
        this, pool_,
        [result, path] {
            return outcomeOf<Saved>([&] {
                // Building the point can mean reading a whole index, so it is done on the worker,
                // before the database is opened. If it throws, nothing has been written.
                const ScanSnapshot snapshot = makeSnapshot(result);
                SQLiteDatabase db(path);
                createSchema(db);
                const QString id = idText(snapshot.id);
                // The new point stays whatever its date: the prune keeps it and the
                // 29 newest others, so a save never deletes what it just wrote.
                const std::vector<QString> pruned = db.immediateTransaction([&] {
                    insert(snapshot, db);
                    // With 30 rows stored, the insert makes 31; the inner query picks the 29
                    // newest of the 30 others, so the oldest one is deleted and 30 remain. The 29
                    // must stay one below kKeptPoints. ?1 is bound once and serves both places.
                    const QString others = "SELECT id FROM snapshots WHERE id<>?1 AND id NOT IN "
                                           "(SELECT id FROM snapshots WHERE id<>?1 ORDER BY created DESC LIMIT 29)";
                    // The ids must be read before the DELETE, which uses the same condition;
                    // afterwards nothing would match and the list could not be updated.
                    std::vector<QString> ids = db.query<QString>(
                        others, {SQLiteValue(id)}, [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
                    db.run("DELETE FROM snapshots WHERE id IN (" + others + ")", {SQLiteValue(id)});
                    return ids;
                });
                return std::make_pair(summary(snapshot), pruned);
            });
        },
        [this](Outcome<Saved> saved) {
            if (saved.value) {
                const auto& [point, pruned] = *saved.value;
                snapshots_.erase(std::remove_if(snapshots_.begin(), snapshots_.end(),
                                                [&](const ScanSnapshot& s) {
                                                    return std::find(pruned.begin(), pruned.end(), idText(s.id)) !=
                                                           pruned.end();
                                                }),
                                 snapshots_.end());
                snapshots_.insert(snapshots_.begin(), point);
                // A row deleted through another connection is not among the pruned ids, so the
                // list could otherwise reach 31.
                if (snapshots_.size() > size_t(kKeptPoints)) {
                    snapshots_.resize(kKeptPoints);
                }
                emit changed();
                emit snapshotsChanged();
                setLastError(std::nullopt);
                setLastNotice(QStringLiteral("Comparison point saved for ") + FileNameCodec::displayable(point.rootName) + ".");
            } else {
                setLastError(QStringLiteral("Snapshot was not saved: ") + saved.error);
            }
            // Comes last on both paths, so a listener reacting to isSavingChanged already finds
            // the outcome in lastNotice or lastError.
            setSaving(false);
        });
    return true;
}

} // namespace qv
