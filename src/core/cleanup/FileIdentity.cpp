/*
 * Captures a file-system item as ten numbers and carries them through JSON and hashing. A path is
 * split, the item and its parent folder are queried separately, and both results are merged into
 * one identity. Decoding is strict: a missing, fractional or out-of-range number yields no
 * identity at all rather than a partial one. The key table and the two range tables share one
 * order, which the decoder relies on when it assigns fields by index.
 */
#include "core/cleanup/FileIdentity.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"

#include <QFile>
#include <QHashFunctions>
#include <QJsonValue>

#include <limits>

namespace qv {

FileIdentity FileIdentity::fromStat(const struct stat& item, const struct stat& parent)
{
    FileIdentity id;
    id.device = qint64(item.st_dev);
    id.inode = quint64(item.st_ino);
    id.mode = quint16(item.st_mode);
    id.size = qint64(item.st_size);
    id.modifiedSeconds = qint64(item.st_mtim.tv_sec);
    id.modifiedNanos = qint64(item.st_mtim.tv_nsec);
    id.changedSeconds = qint64(item.st_ctim.tv_sec);
    id.changedNanos = qint64(item.st_ctim.tv_nsec);
    id.parentDevice = qint64(parent.st_dev);
    id.parentInode = quint64(parent.st_ino);
    return id;
}

FileIdentity FileIdentity::read(const QString& path)
{
    QString parent;
    QString name;
    if (!CleanupPaths::split(path, &parent, &name)) {
        throw CleanupPolicyError::unavailable();
    }
    struct stat item {};
    struct stat folder {};
    // Trailing slashes would make lstat follow a final link: use parent/name.
    const QString exact = parent == "/" ? "/" + name : parent + "/" + name;
    // lstat describes a final link itself, so replacing a file by a link to that same file changes
    // the identity.
    if (::lstat(FileNameCodec::encode(exact).constData(), &item) != 0) {
        throw CleanupPolicyError::unavailable();
    }
    // The parent is resolved through links, so the identity records the folder that really holds
    // the item. Moving the item to another folder therefore shows even if its own numbers stay the
    // same.
    if (::stat(FileNameCodec::encode(parent).constData(), &folder) != 0) {
        throw CleanupPolicyError::unavailable();
    }
    return fromStat(item, folder);
}

namespace {

// The position of a key is its slot in mins, maxs and v in fromJson, so all four must be reordered
// or extended together.
const char* const kKeys[] = {"device",        "inode",          "mode",         "size",         "modifiedSeconds",
                             "modifiedNanos", "changedSeconds", "changedNanos", "parentDevice", "parentInode"};

// An integral JSON number that fits [min, max]. Values beyond the 64-bit
// signed range cannot be read exactly and are rejected.
bool readInteger(const QJsonValue& value, qint64 min, qint64 max, qint64* out)
{
    if (!value.isDouble()) {
        return false;
    }
    // toInteger returns its default when the number is not integral, so two calls with different
    // defaults expose that case. 7 gives 7 twice; 1.5 gives the smallest and then the largest
    // value, which differ.
    const qint64 a = value.toInteger(std::numeric_limits<qint64>::min());
    const qint64 b = value.toInteger(std::numeric_limits<qint64>::max());
    if (a != b) {
        return false; // not an integer
    }
    // The range check keeps the later narrowing casts lossless: a mode of 65536 is refused here
    // instead of wrapping to 0.
    if (a < min || a > max) {
        return false;
    }
    *out = a;
    return true;
}

constexpr qint64 kLargestInt64 = std::numeric_limits<qint64>::max();
constexpr qint64 kSmallestInt64 = std::numeric_limits<qint64>::min();

} // namespace

QJsonObject FileIdentity::toJson() const
{
    QJsonObject o;
    o.insert("device", device);
    // Inodes above the signed range lose precision in JSON; such an identity
    // then decodes unequal and the item is refused as changed (fail closed).
    o.insert("inode", inode <= quint64(kLargestInt64) ? QJsonValue(qint64(inode)) : QJsonValue(double(inode)));
    o.insert("mode", qint64(mode));
    o.insert("size", size);
    o.insert("modifiedSeconds", modifiedSeconds);
    o.insert("modifiedNanos", modifiedNanos);
    o.insert("changedSeconds", changedSeconds);
    o.insert("changedNanos", changedNanos);
    o.insert("parentDevice", parentDevice);
    o.insert("parentInode",
             parentInode <= quint64(kLargestInt64) ? QJsonValue(qint64(parentInode)) : QJsonValue(double(parentInode)));
    return o;
}

std::optional<FileIdentity> FileIdentity::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    qint64 v[10];
    // In kKeys order: inode, mode and parentInode (slots 1, 2 and 9) may not be negative because
    // they become unsigned fields. Times may be, for dates before 1970.
    const qint64 mins[10] = {kSmallestInt64, 0, 0, kSmallestInt64, kSmallestInt64, kSmallestInt64, kSmallestInt64, kSmallestInt64, kSmallestInt64, 0};
    const qint64 maxs[10] = {kLargestInt64, kLargestInt64, 0xFFFF, kLargestInt64, kLargestInt64, kLargestInt64, kLargestInt64, kLargestInt64, kLargestInt64, kLargestInt64};
    for (int i = 0; i < 10; ++i) {
        if (!o.contains(kKeys[i]) || !readInteger(o.value(kKeys[i]), mins[i], maxs[i], &v[i])) {
            return std::nullopt;
        }
    }
    FileIdentity id;
    id.device = v[0];
    id.inode = quint64(v[1]);
    id.mode = quint16(v[2]);
    id.size = v[3];
    id.modifiedSeconds = v[4];
    id.modifiedNanos = v[5];
    id.changedSeconds = v[6];
    id.changedNanos = v[7];
    id.parentDevice = v[8];
    id.parentInode = quint64(v[9]);
    return id;
}

size_t qHash(const FileIdentity& i, size_t seed) noexcept
{
    // Equality is defaulted and picks up a new field by itself, but toJson and fromJson do not. A
    // field missing there would decode to its default and could make an unchanged item compare
    // unequal.
    return qHashMulti(seed, i.device, i.inode, i.mode, i.size, i.modifiedSeconds, i.modifiedNanos, i.changedSeconds,
                      i.changedNanos, i.parentDevice, i.parentInode);
}

} // namespace qv
