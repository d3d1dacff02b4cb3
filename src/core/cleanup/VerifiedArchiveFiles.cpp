/*
 * Copies one file between open descriptors and decides whether a copy equals its source.
 * copyFile() carries data, then mode, then attributes, then times, and stops at the first step
 * that fails. equalFile() goes from cheap checks to costly ones: type and size, SHA-256, fork
 * size, fork bytes, and last a second look at both files' metadata. Attribute calls go through the
 * Environment, so a test can replace them, while data is read with plain system calls.
 */
#include "core/cleanup/VerifiedArchiveFiles.hpp"

#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileDescriptor.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/FileSafety.hpp"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::VerifiedArchive::detail {

namespace {

constexpr size_t kReadChunk = 1024 * 1024;
constexpr qint64 kForkLimit = 4294967296LL;

using Kind = Failure::Kind;

// Hashes from the start whatever the descriptor's offset, which matters for a copy just written,
// whose offset stands at its end. The offset is left at the end again. The stop token is checked
// before each read of up to 1 MiB.
QByteArray digest(int fd, const std::stop_token& stop)
{
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        fail(Kind::verification);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        checkCancellation(stop);
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Kind::verification);
        }
        if (n == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    return hash.result();
}

bool unsupportedOrAbsent(int code) { return code == ENODATA || code == ENOTSUP || code == EOPNOTSUPP; }

// Size of the fork attribute; a file system without extended attributes has
// no fork, which counts as an empty one.
qint64 forkSize(const Environment& env, int fd)
{
    const ssize_t n = env.getAttribute(fd, kForkAttribute, nullptr, 0);
    if (n >= 0) {
        return n;
    }
    if (unsupportedOrAbsent(errno)) {
        return 0;
    }
    fail(Kind::verification);
}

// The size comes from an earlier forkSize() call. A fork that has grown or shrunk since then does
// not return exactly that many bytes, and this ends the comparison with a verification failure.
QByteArray readFork(const Environment& env, int fd, qint64 size)
{
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t n = env.getAttribute(fd, kForkAttribute, value.data(), size_t(size));
    if (n != ssize_t(size)) {
        fail(Kind::verification);
    }
    return value;
}

// Change time is compared as well as modification time because a program can set the latter back
// but not the former. Access time is left out, since the comparison's own reads may move it.
bool sameTimes(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// copy_file_range where the kernel can, plain reads and writes where it cannot.
bool copyData(int in, int out)
{
    // Both ways of copying use the descriptors' own offsets. If copy_file_range fails after some
    // data has gone over, read and write therefore carry on at the next byte, with nothing
    // repeated or skipped.
    bool fallback = false;
    std::vector<char> buffer;
    for (;;) {
        if (!fallback) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) {
                fallback = true;
                buffer.resize(kReadChunk);
                continue;
            }
            return false;
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!FileSafety::writeAll(out, buffer.data(), size_t(n))) {
            return false;
        }
    }
}

// Carries the user attributes and the access list. An attribute the
// destination's file system cannot hold counts as absent there.
bool copyAttributes(const Environment& env, int in, int out)
{
    // The first call asks only for the length of the name list and the second fetches it. The list
    // may have become shorter in between, hence the truncate to the size really returned.
    ssize_t size = env.listAttributes(in, nullptr, 0);
    if (size < 0) {
        return unsupportedOrAbsent(errno);
    }
    QByteArray names(size, Qt::Uninitialized);
    size = env.listAttributes(in, names.data(), size_t(names.size()));
    if (size < 0) {
        return false;
    }
    names.truncate(size);
    // Names end with a zero byte, so "user.a\0user.b\0" splits into "user.a", "user.b" and an
    // empty piece, which the next test skips. The fork attribute starts with "user." and is
    // carried by this same loop.
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty() || !(name.startsWith("user.") || name == "system.posix_acl_access")) {
            continue;
        }
        const ssize_t length = env.getAttribute(in, name.constData(), nullptr, 0);
        if (length < 0) {
            return false;
        }
        QByteArray value(length, Qt::Uninitialized);
        // A value whose length changed since it was measured fails the copy instead of being
        // stored cut short.
        if (env.getAttribute(in, name.constData(), value.data(), size_t(value.size())) != length) {
            return false;
        }
        if (env.setAttribute(out, name.constData(), value.constData(), size_t(value.size())) != 0) {
            if (unsupportedOrAbsent(errno)) {
                continue;
            }
            return false;
        }
    }
    return true;
}

} // namespace

bool equalFile(const QString& path, int copy, const Environment& env, const std::stop_token& stop)
{
    FileDescriptor source(
        QuietOpen::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW makes a link in the last path component fail to open, and O_NONBLOCK keeps a pipe
    // put in the file's place from hanging the open. Such a pipe is then turned down by the
    // regular-file test below.
    if (!source) {
        fail(Kind::unsafe);
    }
    struct stat sourceBefore {};
    struct stat copyBefore {};
    if (::fstat(source.get(), &sourceBefore) != 0 || ::fstat(copy, &copyBefore) != 0) {
        return false;
    }
    if (!S_ISREG(sourceBefore.st_mode) || !S_ISREG(copyBefore.st_mode) || sourceBefore.st_size != copyBefore.st_size) {
        return false;
    }
    if (digest(source.get(), stop) != digest(copy, stop)) {
        return false;
    }
    const qint64 sourceFork = forkSize(env, source.get());
    const qint64 copyFork = forkSize(env, copy);
    if (sourceFork != copyFork) {
        return false;
    }
    if (sourceFork > 0) {
        checkCancellation(stop);
        // Checked before readFork() allocates, since both forks are held in memory whole. Exactly
        // 4294967296 bytes is already too large.
        if (sourceFork >= kForkLimit) {
            fail(Kind::tooLarge);
        }
        const QByteArray a = readFork(env, source.get(), sourceFork);
        const QByteArray b = readFork(env, copy, copyFork);
        // The steps exist to let a cancel in between: a fork of 2.5 MiB is compared as 1, 1 and
        // 0.5 MiB.
        for (qint64 at = 0; at < sourceFork; at += qint64(kReadChunk)) {
            checkCancellation(stop);
            const qint64 length = std::min<qint64>(qint64(kReadChunk), sourceFork - at);
            if (std::memcmp(a.constData() + at, b.constData() + at, size_t(length)) != 0) {
                return false;
            }
        }
    }
    // Equal hashes prove little if a file was written to during the reads, so size and times must
    // match those taken before the first read, on both sides.
    struct stat sourceAfter {};
    struct stat copyAfter {};
    if (::fstat(source.get(), &sourceAfter) != 0 || ::fstat(copy, &copyAfter) != 0) {
        return false;
    }
    return sameTimes(sourceBefore, sourceAfter) && sameTimes(copyBefore, copyAfter);
}

bool copyFile(const Environment& env, int in, int out, const struct stat& source)
{
    if (!copyData(in, out)) {
        return false;
    }
    // Set explicitly because the mode given at creation is subject to the umask. The mask keeps
    // only the permission bits: 04755 becomes 0755.
    if (::fchmod(out, source.st_mode & 0777) != 0) {
        return false;
    }
    if (!copyAttributes(env, in, out)) {
        return false;
    }
    // Times go last because writing data sets the modification time to now and would undo them.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return ::futimens(out, times) == 0;
}

} // namespace qv::VerifiedArchive::detail
