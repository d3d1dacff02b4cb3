/*
 * Copies a file or folder tree into a hidden job folder in the destination, compares the copy with
 * its source, and only then renames it to a visible name beside the job folder. copy() drives it
 * all: it lists the source, opens and locks the job folder, reuses files an earlier run finished,
 * copies the rest one by one, and compares both trees before the final rename. The job folder's
 * name depends only on the source path, which is how an interrupted run is found and resumed.
 * Errors leave as exceptions, and describe() turns them into text.
 */
#include "core/cleanup/VerifiedArchive.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/FileIdentity.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/FileDescriptor.hpp"
#include "core/cleanup/VerifiedArchiveFiles.hpp"
#include "core/platform/FileSafety.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qv::VerifiedArchive {

namespace {

using Kind = Failure::Kind;

using detail::copyFile;
using detail::equalFile;
using detail::fail;

// The bytes live only as long as the returned array. A constData() pointer taken straight from the
// call is good until the end of that statement and must not be stored.
QByteArray encoded(const QString& path) { return FileNameCodec::encode(path); }

// Holds the job folder's lock for the length of a run.
class JobLock {
public:
    // Does not take the lock: the flock call must already have succeeded on fd. The descriptor is
    // borrowed and has to stay open longer than this object.
    explicit JobLock(int fd) : fd_(fd) {}
    // A copy would unlock in its own destructor and end the exclusion while the run is still
    // going.
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    // The lock belongs to the open file description, which duplicates of the descriptor share.
    // Unlocking explicitly releases it even if a duplicate is still open.
    ~JobLock() { ::flock(fd_, LOCK_UN); }

private:
    int fd_;
};

using Identity = FileIdentity;

Identity readIdentity(const QString& path) { return FileIdentity::read(path); }

// realpath(3): every symbolic link resolved, the result standardised.
std::optional<QString> resolved(const QString& path)
{
    // With a null buffer realpath allocates the result itself, so it must be released with free()
    // once the bytes are copied.
    char* real = ::realpath(encoded(path).constData(), nullptr);
    if (!real) {
        return std::nullopt;
    }
    const QByteArray raw(real);
    ::free(real);
    const QString text = FileNameCodec::decode(raw);
    // A path whose bytes change on the way through QString would name something else when encoded
    // again, so it counts as unresolvable.
    if (FileNameCodec::encode(text) != raw) {
        return std::nullopt;
    }
    return text;
}

// One entry of a listed tree. relative is empty for the root and otherwise slash-separated below
// it; path is absolute. identity is the state at listing time, which copy() compares with later
// readings to notice a source that changed meanwhile.
struct Item {
    QString relative;
    QString path;
    Identity identity;
    bool directory = false;
    QByteArray sortKey;
};

// Names that differ only in composed or decomposed form get the same key: "é" as one code point
// and as "e" plus an accent compare equal. The key is for ordering and comparing; files are opened
// through path.
QByteArray sortKeyOf(const QString& relative) { return relative.normalized(QString::NormalizationForm_C).toUtf8(); }

// Names in one folder, hidden ones included. A name that does not survive the
// trip through QString could not be opened again, so it is refused up front.
QStringList listNames(const QString& folder)
{
    const int fd = QuietOpen::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw FileError::forRead(folder, errno);
    }
    // From here the stream owns fd and closedir() closes it. Only when fdopendir fails does fd
    // still have to be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // Saved first, because close() may overwrite errno.
        const int code = errno;
        ::close(fd);
        throw FileError::forRead(folder, code);
    }
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // must be zero before each call; otherwise an old value would look like a failed listing.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            const int code = errno;
            ::closedir(dir);
            if (code != 0) {
                throw FileError::forRead(folder, code);
            }
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        const QString name = FileNameCodec::decode(raw);
        if (FileNameCodec::encode(name) != raw) {
            ::closedir(dir);
            fail(Kind::unsafe);
        }
        names.push_back(name);
    }
    return names;
}

// Lists root and everything below it, sorted by sortKey. The walk keeps indexes of unread folders
// on a stack instead of recursing, so deep trees do not use up the call stack. Anything other than
// a regular file or folder ends the whole listing with unsafe; nothing is skipped silently.
std::vector<Item> inventory(const QString& root, const std::stop_token& stop)
{
    const Identity rootIdentity = readIdentity(root);
    // Checked before resolving, since resolved() would follow the link and hide it.
    if (S_ISLNK(rootIdentity.mode)) {
        fail(Kind::unsafe);
    }
    const std::optional<QString> base = resolved(root);
    if (!base) {
        fail(Kind::unsafe);
    }
    std::vector<Item> items;
    auto add = [&](const QString& relative, const QString& path) {
        checkCancellation(stop);
        // Tested before the push, so a tree of exactly kMaxEntries items, root included, still
        // passes and the next one fails.
        if (qsizetype(items.size()) >= kMaxEntries) {
            fail(Kind::tooLarge);
        }
        const Identity id = readIdentity(path);
        if (!S_ISREG(id.mode) && !S_ISDIR(id.mode)) {
            fail(Kind::unsafe);
        }
        items.push_back(Item{relative, path, id, S_ISDIR(id.mode), sortKeyOf(relative)});
    };
    add(QString(), *base);
    if (items.front().directory) {
        // Indexes, not pointers or references: add() grows items, which may move its elements.
        std::vector<size_t> waiting{0};
        while (!waiting.empty()) {
            const size_t index = waiting.back();
            waiting.pop_back();
            checkCancellation(stop);
            // Copied out of items for the same reason; a reference would dangle after the first
            // add() in the loop below.
            const QString folderPath = items[index].path;
            const QString folderRelative = items[index].relative;
            const QStringList names = listNames(folderPath);
            // Refuses an oversized folder before reading the identity of each of its names.
            if (qsizetype(items.size()) + names.size() > kMaxEntries) {
                fail(Kind::tooLarge);
            }
            for (const QString& name : names) {
                const QString relative = folderRelative.isEmpty() ? name : folderRelative + QLatin1Char('/') + name;
                add(relative, folderPath + QLatin1Char('/') + name);
                if (items.back().directory) {
                    waiting.push_back(items.size() - 1);
                }
            }
        }
    }
    // UTF-8 byte order is Unicode scalar order; a folder's own path is a
    // prefix of its contents', so it sorts first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sortKey < b.sortKey; });
    return items;
}

// A component must be one plain name. An empty name, a dot name or one with a slash could lead
// openat out of the folder it is meant to stay below.
bool badComponent(const QString& name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'));
}

// Opens (and with create, makes) a chain of folders below fd, one component
// at a time, never following a link. The caller owns the result.
FileDescriptor directory(int fd, const QStringList& components, bool create, bool* created = nullptr)
{
    // Works on a duplicate, so the caller's descriptor stays open when current moves down the
    // chain. With no components the duplicate itself is returned.
    FileDescriptor current(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!current) {
        fail(Kind::unsafe);
    }
    for (const QString& component : components) {
        if (badComponent(component)) {
            fail(Kind::unsafe);
        }
        const QByteArray name = encoded(component);
        if (create) {
            // An existing name is accepted here whatever it is; the openat below then refuses it
            // unless it is a real folder. created is only ever set to true, so the caller must
            // start it at false.
            if (::mkdirat(current.get(), name.constData(), 0700) == 0) {
                ::fsync(current.get());
                if (created) {
                    *created = true;
                }
            } else if (errno != EEXIST) {
                fail(Kind::unsafe);
            }
        }
        FileDescriptor next(::openat(current.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (!next) {
            fail(Kind::unsafe);
        }
        current = std::move(next);
    }
    return current;
}

// Path of an item below the job folder. Payload "Photos" with relative "trip/a.jpg" gives Photos,
// trip, a.jpg; the root's empty relative gives just Photos, as empty parts are skipped.
QStringList payloadComponents(const QString& payloadName, const QString& relative)
{
    QStringList components{payloadName};
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        components.push_back(part);
    }
    return components;
}

// True for the prefix followed by 36 characters that parse as a UUID. It has to accept exactly
// what newTemporaryName() makes, so change both together: a name it misses is never cleared up,
// and a looser test could delete other files.
bool isTemporaryName(const QByteArray& name)
{
    const QByteArray prefix(kTemporaryPrefix);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 36) {
        return false;
    }
    const QUuid uuid = QUuid::fromString(QLatin1String(name.mid(prefix.size())));
    return !uuid.isNull();
}

QByteArray newTemporaryName()
{
    return QByteArray(kTemporaryPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

// Removes ".copy-" files a killed run left in one folder of the job. Only
// called while the job lock is held, so no live run owns them. Names the
// source itself holds at this place are kept.
void removeStaleTemporaries(int folder, const QString& relativeFolder, const QSet<QString>* sourceEntries)
{
    // closedir() closes the descriptor it was given, and folder is still needed for the unlinks
    // and belongs to the caller.
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) {
        // Clearing up is best effort: a folder that cannot be listed ends it without an error, and
        // a file that cannot be removed is left in place.
        return;
    }
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    // Names are collected first and removed after the listing is closed, so the folder does not
    // change while it is being read.
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (!isTemporaryName(raw)) {
            continue;
        }
        if (sourceEntries) {
            const QString name = FileNameCodec::decode(raw);
            // Built the same way as Item::relative in inventory(), since it is looked up in a set
            // of those.
            const QString relative = relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name;
            if (sourceEntries->contains(relative)) {
                continue;
            }
        }
        stale.push_back(raw);
    }
    ::closedir(dir);
    bool removed = false;
    for (const QByteArray& name : stale) {
        struct stat st {};
        // Only regular files go. A link or folder that happens to have such a name is left alone.
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && ::unlinkat(folder, name.constData(), 0) == 0) {
            removed = true;
        }
    }
    if (removed) {
        ::fsync(folder);
    }
}

// Opens the parent folder of the last component below the job folder, never
// creating or following anything.
FileDescriptor openParent(int jobFolder, const QStringList& components)
{
    // For a single component the chain is empty and the result is a duplicate of jobFolder. A
    // parent that is missing throws Failure, which bytesAlreadyCopied() relies on.
    return directory(jobFolder, components.mid(0, components.size() - 1), false);
}

// Strictly later, with nanoseconds deciding within one second: 100 s 7 ns is later than 100 s 5
// ns, while equal times are not.
bool laterThan(const struct timespec& a, qint64 seconds, qint64 nanos)
{
    return a.tv_sec > seconds || (a.tv_sec == seconds && a.tv_nsec > nanos);
}

QByteArray encodeJob(const QString& source, const Identity& id)
{
    QJsonObject object;
    object.insert(QStringLiteral("source"), source);
    object.insert(QStringLiteral("device"), QJsonValue(id.device));
    // Stored as the same 64 bits so any inode number comes back unchanged.
    object.insert(QStringLiteral("inode"), QJsonValue(qint64(id.inode)));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What a job folder remembers of its source: the resolved path, which must match for a run to
// continue, and the object's device and inode, which may differ after the file was replaced.
struct JobRecord {
    QString source;
    qint64 device = 0;
    quint64 inode = 0;
};

// Returns nothing for broken JSON, a missing field or one of the wrong type. The caller treats
// that like a record of another source and stops.
std::optional<JobRecord> decodeJob(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue source = object.value(QStringLiteral("source"));
    const QJsonValue device = object.value(QStringLiteral("device"));
    const QJsonValue inode = object.value(QStringLiteral("inode"));
    if (!source.isString() || !device.isDouble() || !inode.isDouble()) {
        return std::nullopt;
    }
    // Marker for a number that is not a whole qint64: toInteger() returns its argument for a value
    // such as 1.5, and the check below then rejects the record.
    const qint64 missing = std::numeric_limits<qint64>::min();
    const qint64 deviceValue = device.toInteger(missing);
    const qint64 inodeValue = inode.toInteger(missing);
    if (deviceValue == missing || inodeValue == missing) {
        return std::nullopt;
    }
    return JobRecord{source.toString(), deviceValue, quint64(inodeValue)};
}

// Writes a job record under a temporary name and moves it into place.
void writeJobRecord(int jobFolder, const QByteArray& data, bool replace)
{
    const QByteArray target(kJobRecordName);
    // Without replace the record is created directly under its final name. With replace the old
    // record stays readable until the rename swaps in the new one.
    const QByteArray temporary = replace ? newTemporaryName() : target;
    // O_EXCL makes the open fail if the name is already taken, so an existing file or link is
    // never written to.
    FileDescriptor file(::openat(jobFolder, temporary.constData(), O_WRONLY | O_NOFOLLOW | O_CREAT | O_EXCL | O_CLOEXEC,
                             0600));
    if (!file) {
        fail(Kind::unsafe);
    }
    auto failWith = [&] {
        // Taken before closing and unlinking, which may both change errno.
        const int code = errno;
        file.reset();
        if (replace) {
            ::unlinkat(jobFolder, temporary.constData(), 0);
        }
        throw FileError(FileError::Code::fileWriteUnknown, QString::fromLatin1(kJobRecordName), code);
    };
    if (!FileSafety::writeAll(file.get(), data.constData(), size_t(data.size()))) {
        failWith();
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // on an empty or partial record.
    if (::fsync(file.get()) != 0) {
        failWith();
    }
    file.reset();
    if (replace && ::renameat(jobFolder, temporary.constData(), jobFolder, target.constData()) != 0) {
        failWith();
    }
    ::fsync(jobFolder);
}

QByteArray readJobRecord(int fd)
{
    QByteArray data(kJobRecordLimit, Qt::Uninitialized);
    qint64 total = 0;
    while (total < kJobRecordLimit) {
        // read may return fewer bytes than asked for, so it is repeated until the end of the file
        // or the limit. An interrupted call is simply tried again.
        const ssize_t n = ::read(fd, data.data() + total, size_t(kJobRecordLimit - total));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError::forRead(QString::fromLatin1(kJobRecordName), errno);
        }
        if (n == 0) {
            break;
        }
        total += n;
    }
    // The buffer was allocated at full size and not initialised; only the first total bytes hold
    // data.
    data.truncate(total);
    return data;
}

// Stops at the largest qint64 instead of overflowing: max - 5 plus 10 gives max. Only the upper
// end is guarded; both callers pass a positive b.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b) {
        return std::numeric_limits<qint64>::max();
    }
    return a + b;
}

// Bytes of files an earlier run already left under their final names, so a
// resumed copy is measured against what is still to copy. Only a measure:
// every such file is compared with its source before it is reused.
qint64 bytesAlreadyCopied(int destination, const QString& jobName, const QString& payloadName,
                          const std::vector<Item>& items)
{
    FileDescriptor job(::openat(destination, encoded(jobName).constData(),
                            O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    // No job folder means no earlier run, so everything is still to copy.
    if (!job) {
        return 0;
    }
    qint64 done = 0;
    for (const Item& item : items) {
        if (item.directory || item.identity.size <= 0) {
            continue;
        }
        const QStringList components = payloadComponents(payloadName, item.relative);
        try {
            const FileDescriptor parent = openParent(job.get(), components);
            struct stat st {};
            // Regular type and equal size are enough for an estimate. The contents are not read
            // here.
            if (::fstatat(parent.get(), encoded(components.back()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(st.st_mode) && st.st_size == item.identity.size) {
                done = saturatingAdd(done, item.identity.size);
            }
        } catch (const Failure&) {
            // A folder not there yet: nothing below it is done.
        }
    }
    return done;
}

// The checkpoint callback is optional. It runs on the copying thread in the middle of a step, and
// an exception it throws ends the run like any other failure.
void reach(const Environment& env, Checkpoint point, const QString& name)
{
    if (env.checkpoint) {
        env.checkpoint(point, name);
    }
}

// Copies one file into a temporary beside its final name, verifies it and
// gives it the final name. The temporary never outlives a failure here.
void copyOne(const Environment& env, const Item& item, int parent, const QByteArray& finalName,
             const std::stop_token& stop)
{
    const QByteArray temporary = newTemporaryName();
    // Opened for reading as well as writing, because equalFile() reads the finished copy back
    // through this same descriptor.
    FileDescriptor target(::openat(parent, temporary.constData(), O_RDWR | O_NOFOLLOW | O_CREAT | O_EXCL | O_CLOEXEC,
                               0600));
    if (!target) {
        fail(Kind::unsafe);
    }
    try {
        // O_NONBLOCK: a pipe swapped in after the listing must not hang the open.
        FileDescriptor source(
            QuietOpen::open(encoded(item.path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!source) {
            fail(Kind::unsafe);
        }
        struct stat st {};
        // The path may have been given to another file since the listing. Checking the opened
        // descriptor, not the path, proves that the bytes read come from the listed object.
        if (::fstat(source.get(), &st) != 0 || qint64(st.st_dev) != item.identity.device
            || quint64(st.st_ino) != item.identity.inode || !S_ISREG(st.st_mode)) {
            fail(Kind::changed);
        }
        if (!copyFile(env, source.get(), target.get(), st)) {
            fail(Kind::verification);
        }
        checkCancellation(stop);
        // The contents are flushed before the file gets its final name, so a name that a later run
        // finds does not stand for data still waiting to be written.
        if (::fsync(target.get()) != 0) {
            fail(Kind::verification);
        }
        source.reset();
        reach(env, Checkpoint::copied, item.relative);
        // Reads the source again by path and compares it with what was written. The identity check
        // after it catches a source that was modified while it was being copied or compared.
        if (!equalFile(item.path, target.get(), env, stop)) {
            fail(Kind::verification);
        }
        if (!(readIdentity(item.path) == item.identity)) {
            fail(Kind::verification);
        }
        // RENAME_NOREPLACE fails if something has taken the final name in the meantime, where a
        // plain rename would overwrite it.
        if (::renameat2(parent, temporary.constData(), parent, finalName.constData(), RENAME_NOREPLACE) != 0) {
            fail(Kind::changed);
        }
    } catch (...) {
        target.reset();
        ::unlinkat(parent, temporary.constData(), 0);
        throw;
    }
    ::fsync(parent);
}

// Declared ahead because copy() calls it, while its definition stands after equivalent() further
// down.
bool equivalentWith(const Environment& env, const QString& first, const QString& second, const std::stop_token& stop);

// Text after the last dot, without the dot: "a.tar.gz" gives "gz". A leading dot does not start an
// extension and a trailing one has nothing after it, so ".profile" and "notes." give an empty
// string.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) {
        return QString();
    }
    return name.mid(dot + 1);
}

} // namespace

// description() reads kind_, so kind_ must be declared before text_ in the class: members are
// initialised in the order of their declaration.
Failure::Failure(Kind kind) : kind_(kind), text_(description().toUtf8()) {}

QString Failure::description() const
{
    switch (kind_) {
    case Kind::unsafe:
        return QStringLiteral("Choose a personal file or folder and a writable folder on a different volume. Symbolic "
                              "links and special files are not supported.");
    case Kind::changed:
        return QStringLiteral("The source or archive changed. Review both locations before trying again.");
    case Kind::tooLarge:
        return QStringLiteral("This folder exceeds the archive verification limit. Choose a smaller folder.");
    case Kind::insufficientSpace:
        return QStringLiteral("The destination does not have enough available space for this copy.");
    case Kind::verification:
        return QStringLiteral("The copy could not be verified. Originals remain unchanged. Use a destination that keeps "
                              "extended attributes.");
    }
    return QString();
}

// The real system behind copy(). Each call goes through a callback, so a caller can replace single
// ones, for example to report a full disk or a failing attribute call.
Environment defaultEnvironment()
{
    Environment env;
    env.validateSource = [](const QString& path) {
        // The application's own folder stands for its bundle; the policy
        // protects it when it names a bundle.
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        CleanupPolicy::validate(path, app, RuntimePaths::persistedDataDirectory());
    };
    env.availableBytes = [](const QString& folder) -> qint64 {
        struct statvfs info {};
        if (::statvfs(encoded(folder).constData(), &info) != 0) {
            throw FileError::forRead(folder, errno);
        }
        // Multiplied in 128 bits because blocks times block size can exceed 64 bits; the result is
        // then capped at the largest qint64. f_bavail counts the blocks open to ordinary users,
        // without those reserved for root.
        const unsigned __int128 bytes = (unsigned __int128)info.f_bavail * info.f_frsize;
        return bytes > (unsigned __int128)std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max()
                                                                             : qint64(bytes);
    };
    env.getAttribute = [](int fd, const char* name, void* value, size_t size) {
        return ::fgetxattr(fd, name, value, size);
    };
    env.listAttributes = [](int fd, char* list, size_t size) { return ::flistxattr(fd, list, size); };
    // Flags of 0 create the attribute or replace its value, so setting it twice is no error.
    env.setAttribute = [](int fd, const char* name, const void* value, size_t size) {
        return ::fsetxattr(fd, name, value, size, 0);
    };
    return env;
}

// The same resolved path gives the same name in each run, which is how a later run finds the job.
// Twelve bytes of the hash become 24 hex digits, so the length does not depend on the path's.
QString jobFolderName(const QString& resolvedSource)
{
    const QByteArray hash = QCryptographicHash::hash(FileNameCodec::encode(resolvedSource), QCryptographicHash::Sha256);
    return QStringLiteral(".Quorvane-Archive-") + QString::fromLatin1(hash.left(12).toHex())
           + QStringLiteral(".partial");
}

// Puts the suffix before a file's extension so that the type stays recognisable: "notes.txt" with
// a UUID starting 1a2b3c4d becomes "notes — Quorvane 1A2B3C4D.txt". A folder's dots are part of
// its name: "v1.2" becomes "v1.2 — Quorvane 1A2B3C4D".
QString publishedName(const QString& sourceName, bool regularFile, const QString& uuidText)
{
    const QString suffix = QStringLiteral(" — Quorvane ") + uuidText.left(8).toUpper();
    const QString extension = regularFile ? extensionOf(sourceName) : QString();
    if (extension.isEmpty()) {
        return sourceName + suffix;
    }
    return sourceName.left(sourceName.size() - extension.size() - 1) + suffix + QLatin1Char('.') + extension;
}

// Both paths must be absolute. The source is only read. After a failure or a stop the job folder
// remains, and calling again with the same source and destination continues from it. The result
// holds the resolved source, the published path and the number of files, folders not counted.
Result copy(const QString& source, const QString& destinationFolder, bool requireDifferentVolume,
            std::stop_token stop, const Environment& env)
{
    // These callbacks are called without further checks, and calling an empty std::function
    // throws. Only checkpoint may be empty.
    if (!env.validateSource || !env.availableBytes || !env.getAttribute || !env.listAttributes
        || !env.setAttribute) {
        fail(Kind::unsafe);
    }
    if (!source.startsWith(QLatin1Char('/')) || !destinationFolder.startsWith(QLatin1Char('/'))) {
        fail(Kind::unsafe);
    }
    env.validateSource(source);
    // Has to look at the path as given: after resolving, a link in the last place would no longer
    // be visible.
    if (S_ISLNK(readIdentity(source).mode)) {
        fail(Kind::unsafe);
    }
    const std::optional<QString> resolvedSource = resolved(source);
    const std::optional<QString> resolvedDestination = resolved(destinationFolder);
    if (!resolvedSource || !resolvedDestination) {
        fail(Kind::unsafe);
    }
    const Identity sourceIdentity = readIdentity(*resolvedSource);
    const Identity destinationIdentity = readIdentity(*resolvedDestination);
    // A destination inside the source would put the copy into the tree being copied. The resolved
    // paths are compared, so links on the way cannot hide that.
    if (S_ISLNK(sourceIdentity.mode) || !S_ISDIR(destinationIdentity.mode)
        || CleanupPaths::isWithin(*resolvedDestination, *resolvedSource)
        || (requireDifferentVolume && sourceIdentity.device == destinationIdentity.device)) {
        fail(Kind::unsafe);
    }

    // Listing and the space check come before the job folder is made, so a source that is refused
    // there leaves nothing new in the destination.
    const std::vector<Item> items = inventory(*resolvedSource, stop);
    qint64 total = 0;
    qint64 fileCount = 0;
    for (const Item& item : items) {
        if (!item.directory) {
            ++fileCount;
            if (item.identity.size > 0) {
                total = saturatingAdd(total, item.identity.size);
            }
        }
    }

    QString payloadName = resolvedSource->section(QLatin1Char('/'), -1);
    // The root folder has no last component and is refused here.
    if (payloadName.isEmpty() || payloadName == QLatin1String(".") || payloadName == QLatin1String("..")) {
        fail(Kind::unsafe);
    }
    const QString sourceName = payloadName;
    // The payload lies beside the job record, so a source with the record's name would collide
    // with it. The fallback is used only inside the job folder; sourceName keeps the real name for
    // publishing.
    if (payloadName == QLatin1String(kJobRecordName)) {
        payloadName = QString::fromLatin1(kPayloadFallbackName);
    }
    const QString jobName = jobFolderName(*resolvedSource);

    FileDescriptor destination(::open(encoded(*resolvedDestination).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!destination) {
        fail(Kind::unsafe);
    }

    // With 500 bytes in total and 300 already there, 200 are needed. If usable is 150 the run
    // stops.
    const qint64 needed = total - bytesAlreadyCopied(destination.get(), jobName, payloadName, items);
    const qint64 usable = env.availableBytes(*resolvedDestination) - kSpaceReserve;
    // usable goes negative when less than the reserve is free. A run with nothing left to copy may
    // still go on then, as it only has to compare and rename.
    if (!(needed <= usable || (usable < 0 && needed == 0))) {
        fail(Kind::insufficientSpace);
    }

    bool jobCreated = false;
    const FileDescriptor job = directory(destination.get(), QStringList{jobName}, true, &jobCreated);
    // Does not wait: if another run holds this job, this one stops at once. Both would otherwise
    // write to the same payload and delete each other's temporaries.
    if (::flock(job.get(), LOCK_EX | LOCK_NB) != 0) {
        fail(Kind::changed);
    }
    // Declared after job and so destroyed before it, while the descriptor is still open.
    const JobLock lock(job.get());

    // The job record ties the folder to one source object at one path.
    {
        // The branches below tell a missing record from an unreadable one by errno, so nothing
        // that may change errno can be placed between this open and that test.
        FileDescriptor record(::openat(job.get(), kJobRecordName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (record) {
            struct stat st {};
            // A record larger than the limit is refused, not cut: readJobRecord() stops at the
            // limit without reporting that more follows.
            if (::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kJobRecordLimit) {
                fail(Kind::unsafe);
            }
            const std::optional<JobRecord> record_ = decodeJob(readJobRecord(record.get()));
            if (!record_ || record_->source != *resolvedSource) {
                fail(Kind::changed);
            }
            if (record_->device != sourceIdentity.device || record_->inode != sourceIdentity.inode) {
                // The same path now holds another object, as after an atomic
                // save. The job continues for it: every file already in the
                // job is compared with the new source before it is reused.
                record.reset();
                writeJobRecord(job.get(), encodeJob(*resolvedSource, sourceIdentity), true);
            }
        } else if (errno == ENOENT) {
            // A first run, or one that ended before its record was written, starts the record
            // here.
            writeJobRecord(job.get(), encodeJob(*resolvedSource, sourceIdentity), false);
            if (jobCreated) {
                ::fsync(destination.get());
            }
        } else {
            fail(Kind::unsafe);
        }
    }
    removeStaleTemporaries(job.get(), QString(), nullptr);

    // Paths the source really holds. A source file whose own name looks like a temporary must
    // survive the clearing of its folder in the job.
    QSet<QString> sourceEntries;
    sourceEntries.reserve(qsizetype(items.size()));
    for (const Item& item : items) {
        sourceEntries.insert(item.relative);
    }

    // The items are sorted with each folder ahead of its contents, so a file's parent already
    // exists in the job when openParent() looks for it.
    for (const Item& item : items) {
        checkCancellation(stop);
        // Stops early if an item changed since the listing, before any work is spent on it.
        if (!(readIdentity(item.path) == item.identity)) {
            fail(Kind::changed);
        }
        const QStringList components = payloadComponents(payloadName, item.relative);
        if (item.directory) {
            const FileDescriptor folder = directory(job.get(), components, true);
            removeStaleTemporaries(folder.get(), item.relative, &sourceEntries);
            continue;
        }
        const FileDescriptor parent = openParent(job.get(), components);
        const QByteArray finalName = encoded(components.back());
        // The last component is checked here because openParent() validates only the folders above
        // it.
        if (badComponent(components.back())) {
            fail(Kind::unsafe);
        }
        struct stat st {};
        if (::fstatat(parent.get(), finalName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            FileDescriptor existing(::openat(parent.get(), finalName.constData(),
                                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            if (!existing) {
                fail(Kind::unsafe);
            }
            struct stat existingStat {};
            // Asked of the opened descriptor, since the name may have been given to something else
            // after the fstatat.
            if (::fstat(existing.get(), &existingStat) != 0 || !S_ISREG(existingStat.st_mode)) {
                fail(Kind::changed);
            }
            if (equalFile(item.path, existing.get(), env, stop)) {
                continue; // verified by an earlier run
            }
            // The copy carries the source's modification time. A source saved
            // again since then is newer than its old copy: copy it afresh. A
            // copy that is newer than its source was changed in the job
            // folder; that needs the user's review.
            if (!laterThan(timespec{time_t(item.identity.modifiedSeconds), long(item.identity.modifiedNanos)},
                           existingStat.st_mtim.tv_sec, existingStat.st_mtim.tv_nsec)) {
                fail(Kind::changed);
            }
            existing.reset();
            if (::unlinkat(parent.get(), finalName.constData(), 0) != 0) {
                fail(Kind::changed);
            }
        } else if (errno != ENOENT) {
            fail(Kind::unsafe);
        }
        copyOne(env, item, parent.get(), finalName, stop);
        reach(env, Checkpoint::published, item.relative);
    }

    // The job folder must still be the one that was opened and locked.
    struct stat jobStat {};
    if (::fstat(job.get(), &jobStat) != 0) {
        fail(Kind::changed);
    }
    // The path is read afresh and compared with the locked descriptor. If the job folder was moved
    // or replaced, the comparison by path below would check a different tree from the one written.
    const Identity jobIdentity = readIdentity(*resolvedDestination + QLatin1Char('/') + jobName);
    if (jobIdentity.inode != quint64(jobStat.st_ino) || jobIdentity.device != qint64(jobStat.st_dev)) {
        fail(Kind::changed);
    }

    if (!(readIdentity(*resolvedSource) == sourceIdentity)) {
        fail(Kind::verification);
    }
    reach(env, Checkpoint::comparing, QString());
    const QString payloadPath = *resolvedDestination + QLatin1Char('/') + jobName + QLatin1Char('/') + payloadName;
    // Each file was compared when it was copied or reused; this pass covers the tree as a whole.
    // It also finds entries the source does not have, and changes made to files handled earlier in
    // the run.
    if (!equivalentWith(env, *resolvedSource, payloadPath, stop)) {
        // The comparison treats a stop as a mismatch; the user asked to stop.
        checkCancellation(stop);
        fail(Kind::verification);
    }
    const QString finalName =
        publishedName(sourceName, !items.front().directory, QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Last point where a stop takes effect; after the rename the copy is published.
    checkCancellation(stop);
    reach(env, Checkpoint::publishing, finalName);
    // One rename within the destination's file system, so the visible name appears with the
    // complete, compared payload or not at all. An existing name is not overwritten. The job
    // folder and its record stay behind.
    if (::renameat2(job.get(), encoded(payloadName).constData(), destination.get(), encoded(finalName).constData(),
                    RENAME_NOREPLACE)
        != 0) {
        fail(Kind::changed);
    }
    ::fsync(destination.get());
    ::fsync(job.get());
    return Result{*resolvedSource, *resolvedDestination + QLatin1Char('/') + finalName, fileCount};
}

// A false result does not say why: a difference, an unreadable entry, a tree over the limit and a
// requested stop all give false.
bool equivalent(const QString& first, const QString& second, std::stop_token stop)
{
    return equivalentWith(defaultEnvironment(), first, second, stop);
}

namespace {

// Both lists are sorted by the same key, so equal trees match position by position and a single
// pass is enough. The roots have an empty relative path, so their own names are not compared; that
// lets the payload carry the fallback name.
bool equivalentWith(const Environment& env, const QString& first, const QString& second, const std::stop_token& stop)
{
    try {
        const std::vector<Item> a = inventory(first, stop);
        const std::vector<Item> b = inventory(second, stop);
        // Needed before the loop, which indexes b with positions from a.
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (stop.stop_requested()) {
                return false;
            }
            if (a[i].sortKey != b[i].sortKey || a[i].directory != b[i].directory) {
                return false;
            }
            if (a[i].directory) {
                // For a folder only its place and type are compared; its contents follow as items
                // of their own.
                continue;
            }
            const FileDescriptor copy(::open(encoded(b[i].path).constData(),
                                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            if (!copy || !equalFile(a[i].path, copy.get(), env, stop)) {
                return false;
            }
        }
        return true;
    } catch (...) {
        // An error means equality could not be shown, so it counts as a difference. Cancellation
        // ends here too and does not reach the caller as an exception.
        return false;
    }
}

} // namespace

// error must hold an exception, as rethrowing a null pointer is undefined. The specific types are
// caught ahead of std::exception, which would otherwise take those derived from it and show what()
// in place of their own description.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return QString::fromUtf8(kCancelledText);
    } catch (const Failure& failure) {
        return failure.description();
    } catch (const FileError& fileError) {
        return fileError.description();
    } catch (const CleanupPolicyError& refusal) {
        return refusal.errorDescription();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return Failure(Failure::Kind::verification).description();
    }
}

} // namespace qv::VerifiedArchive
