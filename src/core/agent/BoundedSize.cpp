/*
 * Adds up the disk blocks of the regular files at or below a path, stopping once an entry limit is
 * passed. allocatedBytes() settles whether the top is a file, a link or a folder; walkFolder()
 * takes over the opened folder and reaches everything below through its descriptor. Whatever
 * cannot be read adds nothing, so the result may be lower than the real size.
 */
#include "core/agent/BoundedSize.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/scan/WalkContext.hpp"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::BoundedSize {

namespace {

// st_blocks counts 512-byte units: 8 blocks are 4,096 bytes, whatever the file's length. Folders
// and links count 0.
qint64 fileBytes(const struct stat& st)
{
    return S_ISREG(st.st_mode) ? qint64(st.st_blocks) * 512 : 0;
}

// Walks depth first with an explicit stack of open folder descriptors.
qint64 walkFolder(int rootFd, qint64 maxEntries)
{
    qint64 sum = 0;
    qint64 seen = 0;
    std::vector<DIR*> stack;
    // On success the stream owns the descriptor and closedir() closes it; close() is for the
    // failure alone.
    if (DIR* root = ::fdopendir(rootFd)) {
        stack.push_back(root);
    } else {
        ::close(rootFd);
        return 0;
    }
    while (!stack.empty()) {
        DIR* dir = stack.back();
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ::closedir(dir);
            stack.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        // Folders and links count too: with a limit of 3, the fourth entry ends the walk
        // unmeasured.
        if (++seen > maxEntries) {
            break;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (ScanRules::isPackageName(name)) {
                continue;
            }
            const int fd =
                QuietOpen::openAt(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, st.st_uid);
            if (fd < 0) {
                continue;
            }
            if (DIR* child = ::fdopendir(fd)) {
                stack.push_back(child);
            } else {
                ::close(fd);
            }
            continue;
        }
        sum += fileBytes(st);
    }
    // Stopping at the limit leaves the open levels on the stack.
    for (DIR* dir : stack) {
        ::closedir(dir);
    }
    return sum;
}

} // namespace

qint64 allocatedBytes(const QString& path, qint64 maxEntries, bool followTopLink)
{
    const QByteArray native = FileNameCodec::encode(path);
    struct stat followed {};
    // Existence is judged through links: a dangling link is nothing.
    if (::stat(native.constData(), &followed) != 0) {
        return 0;
    }
    struct stat top = followed;
    if (!followTopLink && ::lstat(native.constData(), &top) != 0) {
        return 0;
    }
    if (!S_ISDIR(top.st_mode)) {
        return fileBytes(top);
    }
    // O_NOFOLLOW makes the open fail if a link has replaced the folder since lstat().
    const int fd = QuietOpen::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followTopLink ? 0 : O_NOFOLLOW),
                                   top.st_uid);
    if (fd < 0) {
        return 0;
    }
    return walkFolder(fd, maxEntries);
}

} // namespace qv::BoundedSize
