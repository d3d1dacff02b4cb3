#pragma once
// A comparison point: the folder sizes of one scan, kept as a baseline for a
// later scan of the same folder. The comparison-point store keeps its JSON as
// the payload of each stored point.
//
// JSON (key order carries no meaning):
//   "id"             string, upper-case UUID 8-4-4-4-12      always
//   "createdAt"      number, seconds since 2001-01-01 UTC     always
//   "rootPath"       string                                   always
//   "rootName"       string                                   always
//   "totalAllocated" integer                                  always
//   "filesWalked"    integer                                  always
//   "folderSizes"    object, path → integer bytes             always
//   "skippedCount"   integer                                  only when present
//   "completeIndex"  true/false                               only when present
//   "volumeID"       string                                   only when present
//   "unmeasuredCount" integer                                 only when present
// Decoding requires the seven always-written keys with the right types (an
// integer must be a whole number); the optional ones may be missing or null.
// Unknown keys are ignored.
//
// skippedCount is everything the scan excluded or could not read;
// unmeasuredCount, of those, what may hold data (unreadable items, other
// volumes, folders cut at the safety limit). Points saved before it was kept
// have only skippedCount.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

struct ScanSnapshot {
    QUuid id;
    QDateTime createdAt;
    QString rootPath;
    QString rootName;
    qint64 totalAllocated = 0;
    qint64 filesWalked = 0;
    // Folder path → allocated bytes.
    QHash<QString, qint64> folderSizes;
    std::optional<qint64> skippedCount;
    std::optional<bool> completeIndex;
    std::optional<QString> volumeID;
    std::optional<qint64> unmeasuredCount;

    // Whether the scan may have left data unmeasured: the unmeasured count
    // where the point has one, else (an older point) anything skipped. An
    // absent count says it may.
    bool mayMissData() const;

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static std::optional<ScanSnapshot> fromJson(const QJsonObject& object);
    static std::optional<ScanSnapshot> fromJsonBytes(const QByteArray& bytes);

    // All eleven fields; the folder map as a whole, whatever its insertion order.
    bool operator==(const ScanSnapshot& other) const;
};

size_t qHash(const ScanSnapshot& snapshot, size_t seed = 0);

} // namespace qv
