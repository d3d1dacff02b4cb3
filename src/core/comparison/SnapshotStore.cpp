#include "core/comparison/SnapshotStore.hpp"

#include "core/platform/ErrorText.hpp"
#include "core/platform/ReferenceDate.hpp"
#include "core/scan/SQLiteDatabase.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

void createSchema(SQLiteDatabase& db)
{
    db.execute("CREATE TABLE IF NOT EXISTS snapshots(id TEXT PRIMARY KEY, created REAL NOT NULL, "
               "payload BLOB NOT NULL)");
    const std::vector<QString> columns = db.query<QString>(
        "PRAGMA table_info(snapshots)", {}, [](SQLiteStatement& s) { return s.text(1).value_or(QString()); });
    if (std::find(columns.begin(), columns.end(), QStringLiteral("summary")) == columns.end()) {
        db.execute("ALTER TABLE snapshots ADD COLUMN summary BLOB");
    }
}

void insert(const ScanSnapshot& snapshot, SQLiteDatabase& db)
{
    db.run("INSERT OR REPLACE INTO snapshots(id,created,payload,summary) VALUES(?,?,?,?)",
           {SQLiteValue(idText(snapshot.id)), SQLiteValue(toReferenceSeconds(snapshot.createdAt)),
            SQLiteValue::blob(snapshot.toJsonBytes()),
            SQLiteValue::blob(SnapshotStore::summary(snapshot).toJsonBytes())});
}

// Writes the points of an earlier JSON file in one transaction. An unreadable
// file stops the start before anything is written, so the import is tried
// again next time.
void importLegacy(SQLiteDatabase& db, const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The file “snapshots.json” could not be read.");
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        throw std::runtime_error("The file “snapshots.json” is not in the correct format.");
    }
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
    open();
}

SnapshotStore::~SnapshotStore() { pool_.waitForDone(); }

QString SnapshotStore::databasePath() const { return QDir(directory_).filePath("snapshots.sqlite"); }

void SnapshotStore::open()
{
    try {
        SQLiteDatabase db(databasePath());
        createSchema(db);
        // Rows written before the summary column existed get theirs, one at a time.
        const std::vector<QString> missing = db.query<QString>(
            "SELECT id FROM snapshots WHERE summary IS NULL", {},
            [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
        for (const QString& id : missing) {
            const std::vector<QByteArray> payload = db.query<QByteArray>(
                "SELECT payload FROM snapshots WHERE id=?", {SQLiteValue(id)},
                [](SQLiteStatement& s) { return s.blob(0); });
            if (payload.empty()) {
                continue;
            }
            const std::optional<ScanSnapshot> point = ScanSnapshot::fromJsonBytes(payload.front());
            if (!point) {
                throw std::runtime_error("A stored comparison point could not be read.");
            }
            db.run("UPDATE snapshots SET summary=? WHERE id=?",
                   {SQLiteValue::blob(summary(*point).toJsonBytes()), SQLiteValue(id)});
        }
        db.execute("CREATE TABLE IF NOT EXISTS migrations(name TEXT PRIMARY KEY)");
        if (db.query<QString>("SELECT name FROM migrations WHERE name='legacy-json'", {},
                              [](SQLiteStatement& s) { return s.text(0).value_or(QString()); })
                .empty()) {
            importLegacy(db, QDir(directory_).filePath("snapshots.json"));
            db.run("INSERT INTO migrations VALUES('legacy-json')");
        }
        const std::vector<QByteArray> rows =
            db.query<QByteArray>("SELECT summary FROM snapshots ORDER BY created DESC LIMIT 30", {},
                                 [](SQLiteStatement& s) { return s.blob(0); });
        std::vector<ScanSnapshot> list;
        for (const QByteArray& bytes : rows) {
            std::optional<ScanSnapshot> decoded = ScanSnapshot::fromJsonBytes(bytes);
            if (!decoded) {
                throw std::runtime_error("A stored comparison point could not be read.");
            }
            list.push_back(std::move(*decoded));
        }
        snapshots_ = std::move(list);
    } catch (...) {
        lastError_ = QStringLiteral("Snapshot history could not be loaded: ") + errorText(std::current_exception());
    }
}

void SnapshotStore::setSaving(bool saving)
{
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

ScanSnapshot SnapshotStore::summary(const ScanSnapshot& snapshot)
{
    ScanSnapshot copy = snapshot;
    copy.folderSizes.clear();
    return copy;
}

ScanSnapshot SnapshotStore::makeSnapshot(const ScanResult& result)
{
    ScanSnapshot snapshot;
    if (result.indexURL) {
        snapshot.folderSizes = ScanIndexReaders::folderSizes(*result.indexURL);
    } else if (result.root) {
        result.root->walk([&](const DiskNode& node) {
            if (node.isDirectory && !node.isSynthetic) {
                snapshot.folderSizes.insert(node.url, node.allocatedSize);
            }
        });
    }
    snapshot.id = QUuid::createUuid();
    snapshot.createdAt = result.finishedAt;
    if (result.root) {
        snapshot.rootPath = result.root->url;
        snapshot.rootName = result.root->name;
        snapshot.totalAllocated = result.root->allocatedSize;
    }
    snapshot.filesWalked = result.filesWalked;
    snapshot.skippedCount = result.skippedCount;
    snapshot.completeIndex = result.indexURL.has_value();
    if (result.indexURL) {
        snapshot.volumeID = ScanIndexReaders::volumeIdentity(*result.indexURL);
    }
    return snapshot;
}

QFuture<std::optional<ScanSnapshot>> SnapshotStore::load(const ScanSnapshot& snapshot)
{
    const QString path = databasePath();
    const QString id = idText(snapshot.id);
    QFuture<ScanSnapshot> read = QtConcurrent::run(&pool_, [path, id] {
        SQLiteDatabase db(path);
        const std::vector<QByteArray> rows = db.query<QByteArray>(
            "SELECT payload FROM snapshots WHERE id=?", {SQLiteValue(id)}, [](SQLiteStatement& s) { return s.blob(0); });
        if (rows.empty()) {
            throw std::runtime_error("The comparison point no longer exists.");
        }
        std::optional<ScanSnapshot> point = ScanSnapshot::fromJsonBytes(rows.front());
        if (!point) {
            throw std::runtime_error("The comparison point is not in the correct format.");
        }
        return *point;
    });
    QPointer<SnapshotStore> self(this);
    return read.then(this, [self](QFuture<ScanSnapshot> finished) -> std::optional<ScanSnapshot> {
        try {
            return finished.result();
        } catch (...) {
            if (self) {
                self->setLastError(QStringLiteral("Snapshot comparison could not be loaded: ") +
                                   errorText(std::current_exception()));
            }
            return std::nullopt;
        }
    });
}

bool SnapshotStore::remove(const ScanSnapshot& snapshot)
{
    setLastNotice(std::nullopt);
    try {
        SQLiteDatabase db(databasePath());
        createSchema(db);
        db.run("DELETE FROM snapshots WHERE id=?", {SQLiteValue(idText(snapshot.id))});
    } catch (...) {
        setLastError(QStringLiteral("Comparison point could not be removed: ") + errorText(std::current_exception()));
        return false;
    }
    emit changed();
    snapshots_.erase(std::remove_if(snapshots_.begin(), snapshots_.end(),
                                    [&](const ScanSnapshot& s) { return s.id == snapshot.id; }),
                     snapshots_.end());
    emit snapshotsChanged();
    setLastError(std::nullopt);
    setLastNotice(QStringLiteral("Deleted comparison point for ") + snapshot.rootName +
                  QStringLiteral(". Your files and other saved scans are unchanged."));
    return true;
}

QFuture<void> SnapshotStore::capture(const ScanResult& result)
{
    if (isSaving_) {
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    setLastNotice(std::nullopt);
    setSaving(true);

    const QString path = databasePath();
    QFuture<ScanSnapshot> saved = QtConcurrent::run(&pool_, [result, path] {
        const ScanSnapshot snapshot = makeSnapshot(result);
        SQLiteDatabase db(path);
        createSchema(db);
        db.immediateTransaction([&] {
            insert(snapshot, db);
            db.run("DELETE FROM snapshots WHERE id NOT IN (SELECT id FROM snapshots ORDER BY created DESC LIMIT 30)");
        });
        return summary(snapshot);
    });
    QPointer<SnapshotStore> self(this);
    return saved.then(this, [self](QFuture<ScanSnapshot> finished) {
        if (!self) {
            return;
        }
        try {
            const ScanSnapshot point = finished.result();
            self->snapshots_.insert(self->snapshots_.begin(), point);
            if (self->snapshots_.size() > size_t(kKeptPoints)) {
                self->snapshots_.resize(kKeptPoints);
            }
            emit self->changed();
            emit self->snapshotsChanged();
            self->setLastError(std::nullopt);
            self->setLastNotice(QStringLiteral("Comparison point saved for ") + point.rootName + ".");
        } catch (...) {
            self->setLastError(QStringLiteral("Snapshot was not saved: ") + errorText(std::current_exception()));
        }
        self->setSaving(false);
    });
}

} // namespace qv
