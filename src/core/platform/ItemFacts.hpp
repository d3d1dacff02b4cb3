#pragma once
// What a preview reads of one item: its type, size and modification time by
// lstat (a link is described, never followed), and the item opened for
// reading when it is a regular file (no link followed; opening never waits on
// a pipe or a device). Blocking file-system calls: call from background work.

#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>

namespace qv::ItemFacts {

struct Facts {
    bool exists = false;
    bool regular = false;
    bool folder = false;
    // "Folder", "Symbolic link", "Pipe", "Socket" or "Device"; empty for a regular file.
    QString kindText;
    qint64 size = 0;
    QDateTime modified;
};

Facts read(const QString& path);

// Null when the item is not a regular file or cannot be opened.
std::unique_ptr<QFile> openRegular(const QString& path);

} // namespace qv::ItemFacts
