#pragma once
// The fingerprint of one file-system item: taken when the item is staged and
// again just before anything is done to it. Equality over all ten fields is
// the only proof that the item is the one the user reviewed.
//
//   const FileIdentity before = FileIdentity::read(path); // throws unavailable
//   ... later ...
//   if (FileIdentity::read(path) != before) throw CleanupPolicyError::changed();
//
// JSON: one object with exactly the ten field names as keys, each an integer
// in its field's range; decoding needs all ten and ignores other keys.
// `device` is 64-bit here: Linux device numbers do not fit 32 bits.

#include <QJsonObject>
#include <QString>

#include <optional>
#include <sys/stat.h>

namespace qv {

struct FileIdentity {
    qint64 device = 0;        // st_dev of the item itself (a final link is not followed)
    quint64 inode = 0;        // st_ino
    quint16 mode = 0;         // st_mode: type and permission bits
    qint64 size = 0;          // st_size
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanos = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanos = 0;
    qint64 parentDevice = 0;  // of the parent folder, links followed
    quint64 parentInode = 0;

    // lstat of the item, stat of its parent. Throws
    // CleanupPolicyError::unavailable when either fails, and for a path
    // without a usable last component ("/", ".", "..", relative).
    static FileIdentity read(const QString& path);
    static FileIdentity fromStat(const struct stat& item, const struct stat& parent);

    bool isDirectory() const { return S_ISDIR(mode); }
    bool isRegularFile() const { return S_ISREG(mode); }

    QJsonObject toJson() const;
    static std::optional<FileIdentity> fromJson(const QJsonValue& value);

    bool operator==(const FileIdentity&) const = default;
};

size_t qHash(const FileIdentity& identity, size_t seed = 0) noexcept;

} // namespace qv
