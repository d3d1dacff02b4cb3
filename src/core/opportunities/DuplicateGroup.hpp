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
    // Absolute paths of the copies.
    QStringList files;

    // Bytes a user could free by keeping one copy: (copies − 1) × size.
    qint64 wastedBytes() const { return files.isEmpty() ? 0 : qint64(files.size() - 1) * size; }

    // The files with every further name of one (device, inode) left out, so
    // hard links of one file are never counted as copies; files that cannot
    // be inspected any more are left out too.
    static QStringList distinctCopies(const QStringList& files);
};

} // namespace qv
