#pragma once
// Opening a user's file or folder for reading without changing its access
// time: what we report as "last accessed" (and the Age Map's folder times)
// must not become the moment we looked. The kernel allows O_NOATIME only to
// the item's owner or a privileged process: when the caller already knows
// the owner (from a stat it made anyway), O_NOATIME is asked for only where
// it will be granted, so someone else's folder costs one openat, not two.
// Otherwise it is asked for first and an EPERM is retried without it,
// silently.
//
//   FileDescriptor fd(QuietOpen::openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, st.st_uid));
//   DIR* dir = QuietOpen::openDirectory(path);      // ::closedir() it
//   QFile file; QuietOpen::openFile(file, path);    // read-only

#include <QFile>
#include <QString>

#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>

namespace qv::QuietOpen {

// openat(2) with O_NOATIME added where allowed; flags with O_PATH are passed
// as they are (nothing is read through such a descriptor). owner is the
// item's user when the caller knows it. -1 with errno set when the item
// cannot be opened.
int openAt(int dirFd, const char* path, int flags, std::optional<uid_t> owner = std::nullopt);
inline int open(const char* path, int flags, std::optional<uid_t> owner = std::nullopt)
{
    return openAt(AT_FDCWD, path, flags, owner);
}

// A listing of the folder at path (links followed), or null.
DIR* openDirectory(const QString& path);

// Opens file read-only on path (no link refused); false when it cannot be.
// The file owns the descriptor.
bool openFile(QFile& file, const QString& path);

// A test seam: every openat(2) made here goes through call while it is set
// (nullptr restores the system call).
using OpenAtCall = int (*)(int dirFd, const char* path, int flags);
void setOpenAtCallForTests(OpenAtCall call);

} // namespace qv::QuietOpen
