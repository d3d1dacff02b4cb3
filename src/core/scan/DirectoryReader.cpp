/*
 * Opens a folder by descriptor, streams its raw directory records and reads entry attributes
 * relative to a folder's descriptor. The order is open(), a reader on the result, then next()
 * until it returns false, when error() tells a failure from the end. Attributes from
 * readAttributes() can be passed to open() as the expected ones, which ties the two steps to one
 * inode. Readers take their buffers from a pool kept per thread.
 */
#include "core/scan/DirectoryReader.hpp"

#include "core/foundation/QuietOpen.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

constexpr long kBufferSize = 64 * 1024;

struct linux_dirent64 {
    quint64 d_ino;
    qint64 d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Buffers are reused per thread: a walk nests readers (a package measured
// while its folder is listed), so this is a small stack, not one buffer.
struct BufferPool {
    std::vector<char*> free;
    ~BufferPool()
    {
        for (char* b : free) {
            delete[] b;
        }
    }
};

BufferPool& bufferPool()
{
    thread_local BufferPool pool;
    return pool;
}

char* takeBuffer()
{
    BufferPool& pool = bufferPool();
    if (!pool.free.empty()) {
        char* b = pool.free.back();
        pool.free.pop_back();
        return b;
    }
    return new char[kBufferSize];
}

void giveBuffer(char* buffer)
{
    BufferPool& pool = bufferPool();
    // At most eight idle buffers are kept, 8 x 64 KiB = 512 KiB a thread; buffers given back
    // beyond that are freed.
    if (pool.free.size() < 8) {
        pool.free.push_back(buffer);
    } else {
        delete[] buffer;
    }
}

} // namespace

FolderDescriptor::~FolderDescriptor()
{
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

// With own, the location is the bare name; without it the name is added to the path from the same
// base, so "a/b" and "c" give "a/b/c".
FolderLocation FolderLocation::child(std::string_view name, const std::shared_ptr<const FolderDescriptor>& own) const
{
    if (own) {
        return FolderLocation{own, std::string(name)};
    }
    FolderLocation out{base, relative};
    if (!out.relative.empty() && out.relative.back() != '/') {
        out.relative.push_back('/');
    }
    out.relative.append(name);
    return out;
}

int DirectoryReader::open(const FolderLocation& where, std::string_view fullPath, const ScanFaults* faults,
                          const EntryAttributes* expected, std::optional<quint32> owner, int* error)
{
    if (!where.base) {
        return open(AT_FDCWD, where.relative.c_str(), fullPath, faults, expected, owner, error);
    }
    const size_t lastSlash = where.relative.rfind('/');
    if (lastSlash == std::string::npos) {
        return open(where.base->fd(), where.relative.c_str(), fullPath, faults, expected, owner, error);
    }
    // Walks down the leading names holding at most two descriptors.
    int current = where.base->fd();
    bool ownsCurrent = false;
    std::string component;
    size_t start = 0;
    // For "a/b/c" the loop opens "a" and then "b" inside it, and leaves "c" to the other open(),
    // which applies the fault hook and the inode check.
    while (start < lastSlash) {
        const size_t slash = where.relative.find('/', start);
        component.assign(where.relative, start, slash - start);
        start = slash + 1;
        if (component.empty()) {
            continue;
        }
        // O_PATH needs no read permission on the folders passed through. With O_NOFOLLOW alone it
        // would open a link itself; O_DIRECTORY makes that fail.
        const int next = ::openat(current, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept before the close below, which may overwrite errno.
        const int openError = errno;
        if (ownsCurrent) {
            ::close(current);
        }
        if (next < 0) {
            *error = openError;
            return -1;
        }
        current = next;
        ownsCurrent = true;
    }
    const int fd = open(current, where.relative.c_str() + lastSlash + 1, fullPath, faults, expected, owner, error);
    if (ownsCurrent) {
        ::close(current);
    }
    return fd;
}

int DirectoryReader::open(int parentFd, const char* name, std::string_view fullPath, const ScanFaults* faults,
                          const EntryAttributes* expected, std::optional<quint32> owner, int* error,
                          bool followLink)
{
    if (faults && faults->openDirectory) {
        if (const int injected = faults->openDirectory(fullPath)) {
            *error = injected;
            return -1;
        }
    }
    const int fd = QuietOpen::openAt(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW),
                                     owner ? std::optional<uid_t>(*owner) : std::nullopt);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // Checked on the open descriptor, so a folder swapped in later cannot change the answer. An
    // inode number is unique only within its volume, so the device is compared too when it is
    // known; a mismatch gives ESTALE.
    if (expected && expected->inode) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || quint64(st.st_ino) != *expected->inode
            || (expected->volume && quint64(st.st_dev) != *expected->volume)) {
            ::close(fd);
            *error = ESTALE;
            return -1;
        }
    }
    *error = 0;
    return fd;
}

DirectoryReader::DirectoryReader(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd), buffer_(takeBuffer()) {}

DirectoryReader::~DirectoryReader()
{
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
    }
    giveBuffer(buffer_);
}

// Hands out records from the buffer and refills it when offset_ reaches filled_. done_ makes the
// end or an error final, so later calls return false without another system call.
bool DirectoryReader::next(std::string_view& name, unsigned char& type)
{
    for (;;) {
        if (offset_ >= filled_) {
            if (done_) {
                return false;
            }
            const long n = ::syscall(SYS_getdents64, fd_, buffer_, kBufferSize);
            if (n < 0) {
                error_ = errno;
                done_ = true;
                return false;
            }
            if (n == 0) {
                done_ = true;
                return false;
            }
            filled_ = n;
            offset_ = 0;
        }
        const auto* entry = reinterpret_cast<const linux_dirent64*>(buffer_ + offset_);
        offset_ += entry->d_reclen;
        const char* d = entry->d_name;
        if (d[0] == '.' && (d[1] == '\0' || (d[1] == '.' && d[2] == '\0'))) {
            continue;
        }
        name = std::string_view(d);
        // Some filesystems report DT_UNKNOWN here; the type then has to come from
        // readAttributes().
        type = entry->d_type;
        return true;
    }
}

int DirectoryReader::readAttributes(int dirFd, const char* name, std::string_view fullPath,
                                    std::string_view entryName, const ScanFaults* faults, EntryAttributes& out)
{
    if (faults && faults->readAttributes) {
        if (const int injected = faults->readAttributes(fullPath)) {
            return injected;
        }
    }
    struct statx stx {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE
        | STATX_BLOCKS | STATX_MTIME | STATX_BTIME;
    // AT_STATX_DONT_SYNC accepts cached attributes on network filesystems, and AT_NO_AUTOMOUNT
    // keeps the call from triggering an automount.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, mask, &stx) != 0) {
        return errno;
    }
    // Reset only after statx succeeds, so a failure leaves out as it was.
    out = EntryAttributes{};
    const unsigned mode = stx.stx_mode & S_IFMT;
    out.isDirectory = mode == S_IFDIR;
    out.isSymbolicLink = mode == S_IFLNK;
    out.isRegularFile = mode == S_IFREG;
    out.isHidden = !entryName.empty() && entryName.front() == '.';
    out.isPackage = out.isDirectory && ScanRules::isPackageName(entryName);
    // stx_mask tells which fields were really filled in; the others keep their defaults. A birth
    // time, for one, is missing on some filesystems.
    if (stx.stx_mask & STATX_SIZE) {
        out.fileSize = qint64(stx.stx_size);
    }
    if (stx.stx_mask & STATX_BLOCKS) {
        // stx_blocks counts 512-byte units whatever the filesystem's block size: 8 blocks are 4096
        // bytes.
        out.allocatedSize = qint64(stx.stx_blocks) * 512;
    }
    if (stx.stx_mask & STATX_MTIME) {
        out.modified = referenceSeconds(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    }
    if (stx.stx_mask & STATX_BTIME) {
        out.created = referenceSeconds(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
    }
    // Packed with makedev so that it compares with the st_dev that open() reads.
    out.volume = quint64(makedev(stx.stx_dev_major, stx.stx_dev_minor));
    if (stx.stx_mask & STATX_INO) {
        out.inode = quint64(stx.stx_ino);
    }
    if (stx.stx_mask & STATX_UID) {
        out.owner = stx.stx_uid;
    }
    out.linkCount = stx.stx_nlink;
#ifdef STATX_ATTR_MOUNT_ROOT
    // The mask tells a clear bit from one that is not reported; in the second case mountRootKnown
    // is not set.
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
        out.mountRootKnown = true;
        out.isMountRoot = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#endif
    return 0;
}

} // namespace qv
