/*
 * Moves one item into a Trash folder by rename and, separately, clears records whose item never
 * arrived. moveToTrash() opens the parent folder, picks a Trash on the item's device, writes the
 * record to claim a name, renames the item and compares its identity afterwards; failures after
 * the record is created remove it again, except where the item stays in the Trash.
 * removeRecordsOfUnmovedItem() works out the same Trash folders and Path values, so a change to
 * how one chooses them must be made in the other too. Both take the home Trash, user, clock and
 * mount lookup from options_, and neither keeps state between calls.
 */
#include "core/platform/FreedesktopTrash.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/platform/FileSafety.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/platform/VolumeEnumerator.hpp"
#include "core/foundation/FileDescriptor.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace qv {

// The text is kept a second time because std::system_error::what() adds the description of the
// error code, while this class returns the message alone.
TrashError::TrashError(int error, const QString& message)
    : std::system_error(error, std::generic_category(), message.toStdString()), text_(message.toStdString())
{
}

namespace {

QByteArray enc(const QString& path) { return FileNameCodec::encode(path); }

QString quoted(const QString& name)
{
    return QString::fromUtf8("“") + FileNameCodec::displayable(name) + QString::fromUtf8("”");
}

[[noreturn]] void fail(int error, const QString& message) { throw TrashError(error, message); }

QString leftInPlace(const QString& name)
{
    return " " + quoted(name) + " was left in place.";
}

// The device of path or of its nearest existing ancestor.
bool deviceOfNearest(QString path, dev_t* device)
{
    // Climbs one component at a time until stat() succeeds, because the Trash may not exist yet.
    // With /home/u/.local missing, /home/u/.local/Trash is judged by the device of /home/u, where
    // the folder would be created.
    for (;;) {
        struct stat st {};
        if (::stat(enc(path).constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        if (path == "/" || path.isEmpty()) {
            return false;
        }
        const int slash = path.lastIndexOf('/');
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
}

// A folder we own, created 0700 when missing; a link or a foreign folder is refused.
bool ensureOwnFolder(const QString& path, uid_t uid)
{
    // EEXIST is accepted here because lstat() below decides whether what already exists will do.
    // lstat() does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (::mkdir(enc(path).constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (::lstat(enc(path).constData(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid) {
        // No system call failed at this point, so errno is set by hand for callers that report it.
        errno = EPERM;
        return false;
    }
    return true;
}

// Shortens a name so "<name>.trashinfo" fits one path component.
QString fitName(QString name)
{
    // The limit counts encoded bytes, not characters: NAME_MAX is 255 and the suffix takes 10,
    // which leaves 245 for the name. The result can be empty, and moveToTrash() refuses that.
    while (!name.isEmpty() && enc(name + ".trashinfo").size() > NAME_MAX) {
        name.chop(1);
        // Cutting the second half of a surrogate pair would leave a lone first half that is no
        // character, so both halves go.
        if (!name.isEmpty() && name.back().isHighSurrogate()) {
            name.chop(1);
        }
    }
    return name;
}

} // namespace

QByteArray FreedesktopTrash::encodeInfoPath(const QString& path)
{
    // The encoding works on the file name's bytes, so a name that is not valid text can still be
    // recorded. A space becomes %20: "/home/u/a b" is stored as "/home/u/a%20b".
    return enc(path).toPercentEncoding("/");
}

QString FreedesktopTrash::mountPointFromMountInfo(const QString& realPath)
{
    const auto mount = VolumeEnumerator::mountContaining(realPath, VolumeEnumerator::allMounts());
    return mount ? mount->mountPoint : QStringLiteral("/");
}

int FreedesktopTrash::removeRecordsOfUnmovedItem(const QString& path, const QDateTime& notBefore) const
{
    const QString clean = QDir::cleanPath(path);
    struct stat itemSt {};
    // Without the item in place a record may be the only trace of where it came from, so a failed
    // lstat() ends the call with nothing removed.
    if (!clean.startsWith('/') || clean == "/" || ::lstat(enc(clean).constData(), &itemSt) != 0) {
        return 0;
    }
    // The Trash folders a move of this item could have written to, each with
    // the Path its record holds there (as moveToTrash picks them).
    const int slash = clean.lastIndexOf('/');
    // Only the parent is resolved. The last component stays as it is, because a link is trashed as
    // a link and recorded under its own name.
    const QString realParent = resolvingSymlinks(slash == 0 ? QStringLiteral("/") : clean.left(slash));
    const QString realItem = (realParent == "/" ? QString() : realParent) + clean.mid(slash);
    std::vector<std::pair<QString, QString>> places;
    dev_t homeDevice = 0;
    if (deviceOfNearest(options_.homeTrash, &homeDevice) && homeDevice == itemSt.st_dev) {
        places.emplace_back(options_.homeTrash, realItem);
    } else {
        const QString topdir = options_.mountPointOf(realItem);
        const QString top = topdir == "/" ? QString() : topdir;
        // Paths outside the home Trash are recorded relative to the mount: with topdir /mnt/usb,
        // /mnt/usb/docs/a becomes docs/a. The root mount is a case of its own, as its one slash is
        // both the mount point and the separator.
        const QString relative = topdir == "/" ? realItem.mid(1) : realItem.mid(topdir.size() + 1);
        const QString uid = QString::number(options_.uid);
        // Both folders are searched, since which one a move used depended on the state of .Trash
        // at that moment.
        places.emplace_back(top + "/.Trash/" + uid, relative);
        places.emplace_back(top + "/.Trash-" + uid, relative);
    }

    // DeletionDate holds whole seconds, so the limit is cut to seconds as well. A record stamped
    // 12:00:05 still counts for a move begun at 12:00:05.7.
    const qint64 since = notBefore.toSecsSinceEpoch();
    int removed = 0;
    for (const auto& [root, recorded] : places) {
        const QByteArray wanted = enc(recorded);
        FileDescriptor filesFd(::open(enc(root + "/files").constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        DIR* listing = QuietOpen::openDirectory(root + "/info");
        // Both folders must open: without "files" nothing can show that an item is missing, and
        // without "info" there are no records to read.
        if (filesFd.get() < 0 || !listing) {
            if (listing) {
                ::closedir(listing);
            }
            continue;
        }
        // Names are gathered first and unlinked after the loop, so the folder does not change
        // while readdir() walks it.
        std::vector<QByteArray> orphans;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (!name.endsWith(".trashinfo")) {
                continue;
            }
            const auto info = TrashLocations::readInfo(::dirfd(listing), entry->d_name);
            if (!info || info->path != wanted) {
                continue;
            }
            // The stored date has no zone and is read as local time, which matches how
            // moveToTrash() writes it.
            const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(info->deletionDate), Qt::ISODate);
            if (!deleted.isValid() || deleted.toSecsSinceEpoch() < since) {
                continue;
            }
            const QByteArray itemName = name.chopped(int(std::strlen(".trashinfo")));
            struct stat st {};
            // Only ENOENT proves the item missing. After another error the record is kept, as it
            // may belong to an item that is there.
            if (::fstatat(filesFd.get(), itemName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                orphans.push_back(name);
            }
        }
        for (const QByteArray& name : orphans) {
            if (::unlinkat(::dirfd(listing), name.constData(), 0) == 0) {
                ++removed;
            }
        }
        ::closedir(listing);
    }
    return removed;
}

QString FreedesktopTrash::infoPathFor(const QString& trashedPath)
{
    const QString files = QFileInfo(trashedPath).path();
    return QFileInfo(files).path() + "/info/" + QFileInfo(trashedPath).fileName() + ".trashinfo";
}

FreedesktopTrash::Options FreedesktopTrash::defaultOptions()
{
    Options o;
    o.homeTrash = RuntimePaths::xdgDataHome() + "/Trash";
    o.mountPointOf = mountPointFromMountInfo;
    o.uid = ::geteuid();
    o.now = [] { return QDateTime::currentDateTime(); };
    o.renameAt = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        return ::renameat2(fromDir, from, toDir, to, flags);
    };
    return o;
}

FreedesktopTrash::FreedesktopTrash(Options options) : options_(std::move(options))
{
    // Only unset fields are filled in. uid is taken as given, because 0 is also a real user and
    // cannot mean "unset".
    const Options defaults = defaultOptions();
    if (!options_.mountPointOf) {
        options_.mountPointOf = defaults.mountPointOf;
    }
    if (!options_.now) {
        options_.now = defaults.now;
    }
    if (!options_.renameAt) {
        options_.renameAt = defaults.renameAt;
    }
    if (options_.homeTrash.isEmpty()) {
        options_.homeTrash = defaults.homeTrash;
    }
}

FreedesktopTrash::Moved FreedesktopTrash::moveToTrash(const QString& path, const Verifier& verify) const
{
    // Split without touching the disk; "/", "." and ".." have nothing to move.
    QString trimmed = path;
    // "/a/b/" must become "/a/b", or the part after the last slash would be empty and the item
    // refused as nameless.
    while (trimmed.size() > 1 && trimmed.endsWith('/')) {
        trimmed.chop(1);
    }
    const int slash = trimmed.lastIndexOf('/');
    const QString name = trimmed.mid(slash + 1);
    if (!trimmed.startsWith('/') || name.isEmpty() || name == "." || name == "..") {
        fail(EINVAL, "Only a named item can be moved to the Trash.");
    }
    const QString parent = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    const QByteArray nameBytes = enc(name);

    // O_PATH needs no read permission on the folder. The descriptor keeps naming the same folder
    // even if its path is renamed or replaced during the move.
    FileDescriptor parentFd(::open(enc(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0) {
        fail(errno, "The folder of " + quoted(name) + " could not be opened." + leftInPlace(name));
    }
    struct stat parentSt {};
    struct stat itemSt {};
    if (::fstat(parentFd.get(), &parentSt) != 0
        || ::fstatat(parentFd.get(), nameBytes.constData(), &itemSt, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(errno, quoted(name) + " could not be found." + leftInPlace(name));
    }
    // This first check runs before a Trash folder or record is created, so a refusal here leaves
    // nothing behind.
    if (verify) {
        verify(parentSt, itemSt);
    }

    // Where the opened folder really is, for the recorded original location.
    char buffer[PATH_MAX + 1];
    // The kernel's link for the descriptor gives the path of the opened folder with symbolic links
    // resolved, so the record names the real location. If it cannot be read, the parent as passed
    // in is used.
    const QByteArray fdLink = "/proc/self/fd/" + QByteArray::number(parentFd.get());
    const ssize_t length = ::readlink(fdLink.constData(), buffer, PATH_MAX);
    const QString realParent = length > 0 ? FileNameCodec::decode(QByteArray(buffer, int(length))) : parent;
    const QString realItem = realParent == "/" ? "/" + name : realParent + "/" + name;

    // Pick the Trash of the item's file system.
    QString trashRoot;
    QString infoPathValue;
    dev_t homeDevice = 0;
    if (deviceOfNearest(options_.homeTrash, &homeDevice) && homeDevice == itemSt.st_dev) {
        // A new Trash is private to its user.
        const QString trashParent = QFileInfo(options_.homeTrash).absolutePath();
        // mkpath() would create the Trash itself with the umask's mode, so it makes only the
        // parents and mkdir() adds the last folder as 0700.
        if (!QDir().mkpath(trashParent)
            || (::mkdir(enc(options_.homeTrash).constData(), 0700) != 0 && errno != EEXIST)) {
            fail(errno ? errno : EACCES, "The Trash folder could not be created." + leftInPlace(name));
        }
        trashRoot = options_.homeTrash;
        infoPathValue = realItem;
    } else {
        const QString topdir = options_.mountPointOf(realItem);
        const QString uid = QString::number(options_.uid);
        const QString shared = (topdir == "/" ? QString() : topdir) + "/.Trash";
        struct stat sharedSt {};
        // lstat() makes a link named .Trash unusable. The sticky bit is required because, in a
        // folder many users can write to, it stops them renaming or removing each other's entries.
        const bool sharedUsable = ::lstat(enc(shared).constData(), &sharedSt) == 0 && S_ISDIR(sharedSt.st_mode)
                                  && (sharedSt.st_mode & S_ISVTX);
        // If the user's folder inside the shared Trash cannot be used, the move goes on to
        // .Trash-uid instead of failing.
        if (sharedUsable && ensureOwnFolder(shared + "/" + uid, options_.uid)) {
            trashRoot = shared + "/" + uid;
        } else {
            const QString own = (topdir == "/" ? QString() : topdir) + "/.Trash-" + uid;
            if (!ensureOwnFolder(own, options_.uid)) {
                fail(errno ? errno : EACCES,
                     "No usable Trash folder exists on the volume of " + quoted(name) + "." + leftInPlace(name));
            }
            trashRoot = own;
        }
        // Below a mount's top the location is recorded relative to it.
        infoPathValue = topdir == "/" ? realItem.mid(1) : realItem.mid(topdir.size() + 1);
    }
    const QString filesDir = trashRoot + "/files";
    const QString infoDir = trashRoot + "/info";
    for (const QString& folder : {filesDir, infoDir}) {
        if (!ensureOwnFolder(folder, options_.uid)) {
            fail(errno ? errno : EACCES, "The Trash folder could not be prepared." + leftInPlace(name));
        }
    }
    FileDescriptor filesFd(::open(enc(filesDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FileDescriptor infoFd(::open(enc(infoDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (filesFd.get() < 0 || infoFd.get() < 0) {
        fail(errno, "The Trash folder could not be opened." + leftInPlace(name));
    }
    struct stat filesSt {};
    if (::fstat(filesFd.get(), &filesSt) != 0) {
        fail(errno, "The Trash folder could not be opened." + leftInPlace(name));
    }
    const QString crossDevice = quoted(name)
                                + " is on a different file system than its Trash. Quorvane only moves items "
                                  "within one file system and never copies and deletes them, so it was left in place.";
    // The device was judged from the Trash folder or the mount until now; "files" itself may lie
    // on another file system, so the opened folder is compared.
    if (filesSt.st_dev != itemSt.st_dev) {
        fail(EXDEV, crossDevice);
    }

    // Built once before the loop, so the date and original path stay the same whichever name is
    // finally free.
    const QByteArray info = "[Trash Info]\nPath=" + encodeInfoPath(infoPathValue) + "\nDeletionDate="
                            + options_.now().toLocalTime().toString("yyyy-MM-ddTHH:mm:ss").toUtf8() + "\n";
    const QString base = fitName(name);
    if (base.isEmpty()) {
        fail(ENAMETOOLONG, "The name of " + quoted(name) + " is too long for the Trash." + leftInPlace(name));
    }
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QString trashName = attempt == 1 ? base : fitName(base + "." + QString::number(attempt));
        const QByteArray trashBytes = enc(trashName);
        const QByteArray infoName = trashBytes + ".trashinfo";
        // Creating the record with O_EXCL claims the name: of two moves trying the same one, only
        // one succeeds and the other gets EEXIST. For notes.txt the next name tried is
        // notes.txt.2.
        const int infoFile =
            ::openat(infoFd.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (infoFile < 0) {
            if (errno == EEXIST) {
                continue;
            }
            fail(errno, "The Trash record for " + quoted(name) + " could not be written." + leftInPlace(name));
        }
        bool ok = FileSafety::writeAll(infoFile, info.constData(), size_t(info.size()));
        // The record is flushed before the item moves, so that after a crash a trashed item does
        // not lack its original location.
        ok = ok && ::fsync(infoFile) == 0;
        // Saved at once, because close() and unlinkat() may change errno.
        const int writeError = ok ? 0 : errno;
        ::close(infoFile);
        if (!ok) {
            ::unlinkat(infoFd.get(), infoName.constData(), 0);
            fail(writeError ? writeError : EIO,
                 "The Trash record for " + quoted(name) + " could not be written." + leftInPlace(name));
        }

        // Check again right before the rename, relative to the open folder.
        if (verify) {
            struct stat nowParent {};
            struct stat nowItem {};
            if (::fstat(parentFd.get(), &nowParent) != 0
                || ::fstatat(parentFd.get(), nameBytes.constData(), &nowItem, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                ::unlinkat(infoFd.get(), infoName.constData(), 0);
                fail(error, quoted(name) + " could not be found." + leftInPlace(name));
            }
            // The verifier refuses by throwing, so the record is removed before the same exception
            // goes on to the caller.
            try {
                verify(nowParent, nowItem);
            } catch (...) {
                ::unlinkat(infoFd.get(), infoName.constData(), 0);
                throw;
            }
            // The identity check after the rename must compare with the item just verified, not
            // with the one seen at the start.
            itemSt = nowItem;
        }
        // Both ends are relative to open descriptors, so replacing a folder on either path cannot
        // redirect the move. RENAME_NOREPLACE keeps an item already in "files" from being
        // overwritten.
        if (options_.renameAt(parentFd.get(), nameBytes.constData(), filesFd.get(), trashBytes.constData(),
                              RENAME_NOREPLACE)
            != 0) {
            const int error = errno;
            ::unlinkat(infoFd.get(), infoName.constData(), 0);
            if (error == EEXIST) {
                continue; // a leftover without its record: take the next name
            }
            if (error == EXDEV) {
                fail(EXDEV, crossDevice);
            }
            fail(error, quoted(name) + " could not be moved to the Trash: "
                            + QString::fromLocal8Bit(std::strerror(error)) + "." + leftInPlace(name));
        }

        // The name may have been swapped between the check and the rename:
        // the moved object must be the verified one.
        struct stat movedSt {};
        // A rename within one file system keeps device and inode, so a difference means another
        // object took the name before the move.
        const bool same = ::fstatat(filesFd.get(), trashBytes.constData(), &movedSt, AT_SYMLINK_NOFOLLOW) == 0
                          && movedSt.st_dev == itemSt.st_dev && movedSt.st_ino == itemSt.st_ino;
        if (!same) {
            // Putting back also refuses to replace, since something new may have taken the old
            // name. In that case the record stays, so the item can still be restored from the
            // Trash.
            if (::renameat2(filesFd.get(), trashBytes.constData(), parentFd.get(), nameBytes.constData(), RENAME_NOREPLACE)
                == 0) {
                ::unlinkat(infoFd.get(), infoName.constData(), 0);
                fail(ESTALE, quoted(name) + " changed while it was being moved. It was put back and left in place.");
            }
            fail(ESTALE, quoted(name) + " changed while it was being moved and could not be put back. It is in the "
                                        "Trash as " + quoted(trashName) + "; restore it from there.");
        }
        ::fsync(infoFd.get());
        ::fsync(filesFd.get());
        return {filesDir + "/" + trashName, infoPathFor(filesDir + "/" + trashName)};
    }
    // Reached only when all 10000 attempts met a name already taken; other failures leave the loop
    // by throwing.
    fail(EEXIST, "The Trash has no free name for " + quoted(name) + "." + leftInPlace(name));
}

} // namespace qv
