/*
 * Creates private folders and writes files so that the final name holds either the old content or
 * the complete new one. writeFileAtomically() prepares the folder and hands over to
 * publishFileAtomically(), which fills a temporary file through writeAll() and then renames it.
 * Failures return false, with errno read into the caller's message before the cleanup calls can
 * change it.
 */
#include "core/platform/FileSafety.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::FileSafety {

namespace {
void setError(QString* error, const QString& what)
{
    if (error) {
        *error = what + ": " + QString::fromLocal8Bit(std::strerror(errno));
    }
}
} // namespace

bool ensurePrivateDirectory(const QString& path, QString* error)
{
    if (!QDir().mkpath(path)) {
        if (error) {
            *error = "Could not create folder " + path;
        }
        return false;
    }
    // mkpath() leaves the mode to the umask and accepts a folder that already exists, so the mode
    // is set here on each call.
    if (::chmod(FileNameCodec::encode(path).constData(), 0700) != 0) {
        setError(error, "Could not protect folder " + path);
        return false;
    }
    return true;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    return ::renameat2(AT_FDCWD, FileNameCodec::encode(from).constData(), AT_FDCWD, FileNameCodec::encode(to).constData(),
                       RENAME_NOREPLACE)
           == 0;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, bool noReplace, QString* error)
{
    if (!ensurePrivateDirectory(QFileInfo(path).absolutePath(), error)) {
        return false;
    }
    return publishFileAtomically(path, data, noReplace, error);
}

bool publishFileAtomically(const QString& path, const QByteArray& data, bool noReplace, QString* error)
{
    const QFileInfo info(path);
    // The temporary file sits in the target's own folder because a rename works only within one
    // file system.
    const QString temp = info.absolutePath() + "/." + info.fileName() + "."
                         + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".tmp";
    const QByteArray tempName = FileNameCodec::encode(temp);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, "Could not write " + path);
        return false;
    }
    if (!writeAll(fd, data.constData(), size_t(data.size()))) {
        setError(error, "Could not write " + path);
        ::close(fd);
        ::unlink(tempName.constData());
        return false;
    }
    // fsync() comes before the rename so that, after a crash, the final name does not point at
    // data that was never stored.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        setError(error, "Could not write " + path);
        ::close(fd);
        ::unlink(tempName.constData());
        return false;
    }
    ::close(fd);
    const bool moved = noReplace ? renameNoReplace(temp, path)
                                 : ::rename(tempName.constData(), FileNameCodec::encode(path).constData()) == 0;
    if (!moved) {
        setError(error, "Could not save " + path);
        ::unlink(tempName.constData());
        return false;
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = EIO; // a write that takes nothing would loop for ever
            return false;
        }
        // A write may take fewer bytes than asked: with 10 to write and 4 taken, the next turn
        // starts 4 bytes further on with 6 left.
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace qv::FileSafety
