#pragma once
// Comparison points for tests: a complete point of chosen folder sizes, the
// scan of a folder one is saved from, a snapshot store in a temporary folder
// that already holds some, written the way a save writes them, and a scan
// made again to compare with.

#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/state/AppState.hpp"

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

// A finished scan of one folder with nothing below it, as a comparison
// point is saved from.
inline qv::ScanResult folderScanOf(const QString& root)
{
    qv::ScanResult result;
    result.id = QUuid::createUuid();
    result.root = qv::DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = root.section('/', -1),
                                        .isDirectory = true, .logicalSize = 4096, .allocatedSize = 4096,
                                        .fileCount = 1});
    result.startedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    result.finishedAt = result.startedAt.addSecs(5);
    return result;
}

// A new scan of root in the model, waited for: true once the model holds it
// finished.
inline bool scanAgain(qv::AppState& model, const QString& root)
{
    const std::optional<QUuid> before =
        model.session().scan() ? std::optional<QUuid>(model.session().scan()->id) : std::nullopt;
    model.startScan(root);
    return waitUntil([&] {
        return model.session().scan() && model.session().scan()->id != before && !model.session().isScanning();
    }, 60000);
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
