/*
 * Opens that read leave the access time alone where the kernel allows it. openDirectory and
 * openFile pass no owner, so openAt tries O_NOATIME first and repeats the call without it on
 * EPERM. Both then hand the descriptor to its new holder, a DIR or a QFile, and close it
 * themselves if that handover fails.
 */
#include "core/foundation/QuietOpen.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace qv::QuietOpen {

namespace {

std::atomic<OpenAtCall> testCall{nullptr};

int systemOpenAt(int dirFd, const char* path, int flags)
{
    if (const OpenAtCall call = testCall.load(std::memory_order_relaxed)) {
        return call(dirFd, path, flags);
    }
    return ::openat(dirFd, path, flags);
}

// Whether the kernel grants O_NOATIME on an item of owner; the EPERM retry
// still covers a root without the capability.
bool grantsNoAtime(uid_t owner)
{
    const uid_t self = ::geteuid();
    return self == 0 || owner == self;
}

} // namespace

int openAt(int dirFd, const char* path, int flags, std::optional<uid_t> owner)
{
    // With euid 1000 and a known owner 1001, this makes one plain call; owner 1000 or an unknown
    // owner goes on to the O_NOATIME attempt.
    if ((flags & O_PATH) || (owner && !grantsNoAtime(*owner))) {
        return systemOpenAt(dirFd, path, flags);
    }
    const int fd = systemOpenAt(dirFd, path, flags | O_NOATIME);
    // Only EPERM can come from the added flag; other errors, such as ENOENT, go straight to the
    // caller with errno intact.
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return systemOpenAt(dirFd, path, flags);
}

DIR* openDirectory(const QString& path)
{
    const int fd = open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // On success the stream owns fd, and closedir() closes it.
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

void setOpenAtCallForTests(OpenAtCall call) { testCall.store(call, std::memory_order_relaxed); }

} // namespace qv::QuietOpen
