#include "core/foundation/QuietOpen.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <cerrno>
#include <unistd.h>

namespace qv::QuietOpen {

int openAt(int dirFd, const char* path, int flags)
{
    if (flags & O_PATH) {
        return ::openat(dirFd, path, flags);
    }
    const int fd = ::openat(dirFd, path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return ::openat(dirFd, path, flags);
}

DIR* openDirectory(const QString& path)
{
    const int fd = open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
    }
    return dir;
}

bool openFile(QFile& file, const QString& path)
{
    const int fd = open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace qv::QuietOpen
