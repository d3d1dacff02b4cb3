#pragma once
// Files with identical content, as the duplicate search reports them.

#include <QString>
#include <QStringList>
#include <QUuid>

namespace qv {

// Identity is `id`.
struct DuplicateGroup {
    QUuid id;
    // Hexadecimal SHA-256 digest of the content.
    QString hash;
    // Size of each copy in bytes.
    qint64 size = 0;
    // Absolute paths of the copies. Two names of one file (hard links) are
    // two members, like copies.
    QStringList files;

    // (copies − 1) × size: what keeping one copy would free if every member
    // were a file of its own. Orders the groups.
    qint64 wastedBytes() const { return files.isEmpty() ? 0 : qint64(files.size() - 1) * size; }

    // How many files moving the names in `leaving` takes off the disk, as
    // the disk is now: a file goes only with its last name, so a name whose
    // file keeps another one (in the group or anywhere else) frees nothing.
    // Names that cannot be inspected free nothing.
    static int filesFreed(const QStringList& leaving);

    // The bytes moving every member but `keeper` frees: size × filesFreed.
    qint64 bytesFreed(const QString& keeper) const;

    // Whether a member's file has further names (hard links), here or elsewhere.
    bool hasSharedNames() const;
};

} // namespace qv
