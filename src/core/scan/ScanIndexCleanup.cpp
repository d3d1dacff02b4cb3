/*
 * Deletes index files, with their "-wal" and "-shm" companions, that no lease, keep set or age
 * limit protects. `cleanIndexes` opens the folder once, collects its names, and then holds the
 * lease table locked while it filters them and hands the rest to `Pass::clean`. That method
 * inspects the files, locks the main one, checks again and unlinks, working relative to the same
 * folder descriptor throughout. Its outcome goes into the counters, and the bytes freed are added
 * to the shared result as it goes.
 */
#include "core/scan/ScanIndexCleanup.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/FileError.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/foundation/FileDescriptor.hpp"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::ScanIndexCleanup {

namespace {

// Device and inode identify the file seen at inspection, so a later look can tell whether the name
// now stands for another one.
struct Remembered {
    QByteArray name;
    dev_t device;
    ino_t inode;
    off_t size;
};

bool isCandidateName(const QString& name)
{
    static const QLatin1String suffix(".sqlite");
    if (!name.endsWith(suffix)) {
        return false;
    }
    // The length test limits the UUID to its 36-character form without braces. Companion names end
    // differently, so they are reached only through their main file.
    const QString stem = name.left(name.size() - suffix.size());
    return stem.size() == 36 && !QUuid::fromString(stem).isNull();
}

// A file with a second hard link is refused: unlinking one name would free no space.
bool plainFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

enum class Outcome { removed, skipped, failure };

class Pass {
public:
    Pass(int dirFd, const std::optional<QDateTime>& olderThan) : dirFd_(dirFd)
    {
        if (olderThan) {
            hasCutoff_ = true;
            cutoffSeconds_ = double(olderThan->toMSecsSinceEpoch()) / 1000.0;
        }
    }

    Outcome clean(const QString& name, bool exemptFromAge, const Hooks& hooks, CleanupResult& result)
    {
        const QByteArray base = FileNameCodec::encode(name);
        const bool ageTest = hasCutoff_ && !exemptFromAge;
        // Whole seconds are compared and equality counts as too young: with a cutoff of 1000, a
        // file modified at 1000 stays and one at 999 may go.
        auto tooYoung = [&](const struct stat& st) { return ageTest && double(st.st_mtim.tv_sec) >= cutoffSeconds_; };

        if (hooks.beforeInspection) {
            hooks.beforeInspection(name);
        }
        std::vector<Remembered> files;
        bool inspectable = true;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QByteArray fileName = base + suffix;
            struct stat st {};
            if (::fstatat(dirFd_, fileName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // A missing companion is normal; anything else leaves the index alone.
                if (!(errno == ENOENT && *suffix != '\0')) {
                    // A missing main file also lands here, so past the check below `files.front()`
                    // is the main file.
                    inspectable = false;
                }
                continue;
            }
            if (!plainFile(st) || tooYoung(st)) {
                return Outcome::skipped;
            }
            files.push_back({fileName, st.st_dev, st.st_ino, st.st_size});
        }
        if (!inspectable) {
            return Outcome::skipped;
        }
        if (hooks.afterInspection) {
            hooks.afterInspection(name);
        }

        // O_NONBLOCK keeps the open from hanging if the name has become a pipe. The descriptor
        // holds the lock until return. Closing it would drop SQLite's POSIX locks on a file this
        // process has open, so the caller must rule out registered leases first.
        const FileDescriptor main(::openat(dirFd_, base.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (main.get() < 0) {
            return Outcome::failure;
        }
        // Every holder of a lease, in any process, keeps a shared lock.
        if (::flock(main.get(), LOCK_EX | LOCK_NB) != 0) {
            return Outcome::skipped;
        }
        // The lock belongs to the file opened, which must be the one inspected.
        struct stat opened {};
        if (::fstat(main.get(), &opened) != 0 || opened.st_dev != files.front().device
            || opened.st_ino != files.front().inode) {
            return Outcome::skipped;
        }
        // Files may have been written or replaced before the lock was gained, so identity and age
        // are tested again.
        for (const Remembered& file : files) {
            struct stat st {};
            if (::fstatat(dirFd_, file.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != file.device
                || st.st_ino != file.inode || !plainFile(st) || tooYoung(st)) {
                return Outcome::skipped;
            }
        }

        // Companions first, the main file last (files.front() is the main file).
        std::vector<Remembered> order(files.begin() + 1, files.end());
        // If a removal fails part-way, the main file is still there for a later pass to find by
        // name.
        order.push_back(files.front());
        for (const Remembered& file : order) {
            struct stat st {};
            if (::fstatat(dirFd_, file.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != file.device
                || st.st_ino != file.inode || !plainFile(st)) {
                // A failure rather than a skip, since companions may already be gone.
                return Outcome::failure;
            }
            if (::unlinkat(dirFd_, file.name.constData(), 0) != 0) {
                return Outcome::failure;
            }
            result.reclaimedBytes += file.size;
        }
        return Outcome::removed;
    }

private:
    int dirFd_;
    bool hasCutoff_ = false;
    double cutoffSeconds_ = 0;
};

// The lease-key form: the folder resolved, the file name kept, so a path that
// is itself a link never stands for the file it points at.
QSet<QString> resolvedAll(const QSet<QString>& paths)
{
    QSet<QString> resolved;
    for (const QString& path : paths) {
        resolved.insert(ScanIndex::leaseKey(path));
    }
    return resolved;
}

} // namespace

// `releasing` lifts only the age limit; a kept or leased index stays even when it is listed there.
CleanupResult cleanIndexes(const QString& directory, const QSet<QString>& keeping,
                           const std::optional<QDateTime>& olderThan, const QSet<QString>& releasing,
                           const Hooks& hooks)
{
    CleanupResult result;
    const QByteArray native = FileNameCodec::encode(directory);
    const FileDescriptor dir(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        if (errno == ENOENT) {
            return result;
        }
        throw FileError(FileError::Code::fileReadNoPermission, directory, errno);
    }

    const QSet<QString> kept = resolvedAll(keeping);
    // Case-folded copies also protect a kept index whose name is spelled in another case.
    QSet<QString> keptFolded;
    for (const QString& path : kept) {
        keptFolded.insert(path.toCaseFolded());
    }
    const QSet<QString> released = resolvedAll(releasing);

    QStringList names;
    {
        // `closedir` closes the descriptor it was given, so the listing gets a duplicate and `dir`
        // stays usable.
        const int listFd = ::dup(dir.get());
        DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!listing) {
            const int error = errno;
            if (listFd >= 0) {
                ::close(listFd);
            }
            throw FileError::forRead(directory, error);
        }
        for (;;) {
            // `readdir` returns null both at the end and on error; only errno tells them apart.
            errno = 0;
            const struct dirent* entry = ::readdir(listing);
            if (!entry) {
                const int error = errno;
                ::closedir(listing);
                if (error != 0) {
                    throw FileError::forRead(directory, error);
                }
                break;
            }
            const QString name = FileNameCodec::decode(entry->d_name);
            if (name != QLatin1String(".") && name != QLatin1String("..")) {
                names.append(name);
            }
        }
    }

    const QString folder = ScanIndexReaders::resolvedPath(directory);
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    Pass pass(dir.get(), olderThan);

    // Held until return, so no lease can appear between the check and the unlink. The hooks run
    // under it and must not create or drop a lease.
    const ScanIndex::LeaseTableLock leases;
    for (const QString& name : names) {
        if (!isCandidateName(name)) {
            continue;
        }
        const QString path = prefix + name;
        if (kept.contains(path) || keptFolded.contains(path.toCaseFolded()) || leases.isRegistered(path)) {
            ++result.skippedIndexes;
            continue;
        }
        switch (pass.clean(name, released.contains(path), hooks, result)) {
        case Outcome::removed: ++result.removedIndexes; break;
        case Outcome::skipped: ++result.skippedIndexes; break;
        case Outcome::failure: ++result.failures; break;
        }
    }
    return result;
}

} // namespace qv::ScanIndexCleanup
