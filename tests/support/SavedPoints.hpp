#pragma once
// Comparison points for tests: a complete point of chosen folder sizes, and a
// snapshot store in a temporary folder that already holds some, written the
// way a save writes them.

#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"

#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace qvtest {

// A complete point of the given sizes (the root first) on volume V.
inline qv::ScanSnapshot pointOf(const QString& root, const QDateTime& created, QHash<QString, qint64> sizes)
{
    qv::ScanSnapshot p;
    p.id = QUuid::createUuid();
    p.createdAt = created;
    p.rootPath = root;
    p.rootName = root.section('/', -1);
    p.totalAllocated = sizes.value(root);
    p.folderSizes = std::move(sizes);
    p.skippedCount = 0;
    p.completeIndex = true;
    p.volumeID = QString("V");
    return p;
}

struct SavedPoints {
    QTemporaryDir dir;
    std::unique_ptr<qv::SnapshotStore> store;

    explicit SavedPoints(const std::vector<qv::ScanSnapshot>& points)
    {
        {
            qv::SnapshotStore seed(dir.path());
            waitUntil([&] { return seed.isReady(); });
        }
        qv::SQLiteDatabase db(dir.filePath("snapshots.sqlite"));
        for (const qv::ScanSnapshot& p : points) {
            db.run("INSERT INTO snapshots(id,created,payload,summary) VALUES(?,?,?,?)",
                   {qv::SQLiteValue(p.id.toString(QUuid::WithoutBraces).toUpper()),
                    qv::SQLiteValue(qv::toReferenceSeconds(p.createdAt)), qv::SQLiteValue::blob(p.toJsonBytes()),
                    qv::SQLiteValue::blob(qv::SnapshotStore::summary(p).toJsonBytes())});
        }
        store = std::make_unique<qv::SnapshotStore>(dir.path());
        waitUntil([&] { return store->isReady(); });
    }
};

} // namespace qvtest
