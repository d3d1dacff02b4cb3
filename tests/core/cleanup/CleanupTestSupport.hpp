#pragma once
// Shared by this folder's tests: readable output for Qt strings, and the
// file-system checks that must not follow symbolic links.

#include <QFile>
#include <QString>

#include <ostream>

#include <sys/stat.h>

// The path as the file system takes it.
inline QByteArray enc(const QString& p) { return QFile::encodeName(p); }

// True for anything at the path, a dangling link included.
inline bool exists(const QString& p)
{
    struct stat st {};
    return ::lstat(enc(p).constData(), &st) == 0;
}
