#pragma once
// Opening a user's file or folder for reading without changing its access
// time: what we report as "last accessed" (and the Age Map's folder times)
// must not become the moment we looked. O_NOATIME is asked for first; the
// kernel allows it only to the item's owner or a privileged process, so an
// EPERM is retried without it, silently.
//
//   FileDescriptor fd(QuietOpen::openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
//   DIR* dir = QuietOpen::openDirectory(path);      // ::closedir() it
//   QFile file; QuietOpen::openFile(file, path);    // read-only

#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>

namespace qv::QuietOpen {

// openat(2) with O_NOATIME added where allowed; flags with O_PATH are passed
// as they are (nothing is read through such a descriptor). -1 with errno set
// when the item cannot be opened.
int openAt(int dirFd, const char* path, int flags);
inline int open(const char* path, int flags) { return openAt(AT_FDCWD, path, flags); }

// A listing of the folder at path (links followed), or null.
DIR* openDirectory(const QString& path);

// Opens file read-only on path (no link refused); false when it cannot be.
// The file owns the descriptor.
bool openFile(QFile& file, const QString& path);

} // namespace qv::QuietOpen
