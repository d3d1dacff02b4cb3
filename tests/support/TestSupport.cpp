#include "support/TestSupport.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

namespace {

QString& rootStorage()
{
    static QString root;
    return root;
}

QString& processRoot()
{
    static QString root;
    return root;
}

// The system's temporary folder as the process found it ($TMPDIR, else
// /tmp): the sandboxes live there, and every temporary folder made below
// them (QTemporaryDir, the tests' own) lands in the sandbox's own "tmp".
const QByteArray& systemTemp()
{
    static const QByteArray folder = [] {
        const char* set = ::getenv("TMPDIR");
        return QByteArray(set && *set ? set : "/tmp");
    }();
    return folder;
}

QString makeTempRoot()
{
    QByteArray pattern = systemTemp() + "/quorvane-test-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (!made) {
        std::abort();
    }
    return QString::fromLocal8Bit(made);
}

// Points HOME, the XDG folders, the temporary folder and the user settings
// at folders below root.
void pointEnvironmentAt(const QString& root)
{
    const QString home = root + "/home";
    const struct {
        const char* name;
        QString path;
    } vars[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_RUNTIME_DIR", root + "/runtime"},
        {"TMPDIR", root + "/tmp"},
    };
    for (const auto& v : vars) {
        QDir().mkpath(v.path);
        ::setenv(v.name, v.path.toLocal8Bit().constData(), 1);
    }
    ::chmod((root + "/runtime").toLocal8Bit().constData(), 0700);
    // Like the system's own temporary folder, the sandbox's may be passed
    // through and written by another account: a test that hands a folder it
    // made to an ordinary user (setpriv) reaches it there.
    ::chmod(root.toLocal8Bit().constData(), 0711);
    ::chmod((root + "/tmp").toLocal8Bit().constData(), 01777);
    // QSettings reads the user folder once per process unless told again.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, home + "/.config");
    }
    rootStorage() = root;
}

// Removes what a folder holds, entry by entry by its bytes (a name that is
// not UTF-8 included, which QDir cannot name), making folders a test left
// unreadable or unwritable open to their owner first.
void removeContents(int folder)
{
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (::unlinkat(folder, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) {
            continue;
        }
        ::fchmodat(folder, name, 0700, 0);
        const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            removeContents(inner);
        }
        ::unlinkat(folder, name, AT_REMOVEDIR);
    }
    ::closedir(listing); // closes folder too
}

} // namespace

void removeTree(const QString& root)
{
    const QByteArray raw = qv::FileNameCodec::encode(root);
    ::chmod(raw.constData(), 0700);
    const int folder = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        ::unlink(raw.constData());
        return;
    }
    removeContents(folder);
    ::rmdir(raw.constData());
}

namespace {

// Gives every test a fresh HOME, XDG folders (so its own Trash and data
// folder) and settings, and removes them when the test ends.
class FreshHomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        pointEnvironmentAt(makeTempRoot());
        // The tests' scans are small: a nearly full build machine must not
        // stop them at the free-space reserve. Tests of the reserve pass
        // their own reader.
        qv::ScanIndex::setDefaultFreeSpaceReader([](const QString&) {
            constexpr qint64 plenty = qint64(1) << 40;
            return qv::VolumeCapacity(2 * plenty, plenty, plenty);
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const QString root = rootStorage();
        pointEnvironmentAt(processRoot());
        removeTree(root);
    }
};

} // namespace

QString installSandboxEnvironment()
{
    processRoot() = makeTempRoot();
    pointEnvironmentAt(processRoot());
    return processRoot();
}

void removeSandboxEnvironment(const QString& root)
{
    removeTree(root);
    ::setenv("TMPDIR", systemTemp().constData(), 1);
}

void giveEachTestItsOwnHome()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest);
}

QString sandboxRoot() { return rootStorage(); }

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // By the path's bytes: QFile and QDir would turn a name that is not UTF-8
    // into another name.
    const QByteArray raw = qv::FileNameCodec::encode(path);
    for (qsizetype slash = raw.indexOf('/', 1); slash > 0; slash = raw.indexOf('/', slash + 1)) {
        ::mkdir(raw.left(slash).constData(), 0755);
    }
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

bool makeSparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool settled(const QObject& owner, int timeoutMs)
{
    // whenFinished hands each result over through a watcher the owner owns,
    // deleted once the result was handled.
    return waitUntil(
        [&owner] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return owner.findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly).isEmpty();
        },
        timeoutMs);
}

std::string caseName(const char* name)
{
    std::string out;
    bool inRun = false;
    for (const char* c = name; *c; ++c) {
        const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        if (plain) {
            out += *c;
        } else if (!inRun) {
            out += '_';
        }
        inRun = !plain;
    }
    return out;
}

QString writeScript(const QString& path, const QString& body)
{
    writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return path;
}

namespace {

std::mutex refusedMutex;
QSet<QByteArray> refusedPaths;

int refusingOpenAt(int dirFd, const char* path, int flags)
{
    {
        std::lock_guard lock(refusedMutex);
        if (refusedPaths.contains(QByteArray(path))) {
            errno = EACCES;
            return -1;
        }
    }
    return ::openat(dirFd, path, flags);
}

} // namespace

RefusedOpens::RefusedOpens(const QStringList& paths)
{
    std::lock_guard lock(refusedMutex);
    for (const QString& path : paths) {
        refusedPaths.insert(qv::FileNameCodec::encode(path));
    }
    qv::QuietOpen::setOpenAtCallForTests(refusingOpenAt);
}

RefusedOpens::~RefusedOpens()
{
    qv::QuietOpen::setOpenAtCallForTests(nullptr);
    std::lock_guard lock(refusedMutex);
    refusedPaths.clear();
}

ScopedHome::ScopedHome()
    : dir_(sandboxRoot() + "/home-XXXXXX")
{
    const QString h = home();
    const std::pair<const char*, QString> vars[] = {
        {"HOME", h},
        {"XDG_DATA_HOME", h + "/.local/share"},
        {"XDG_CONFIG_HOME", h + "/.config"},
        {"XDG_STATE_HOME", h + "/.local/state"},
        {"XDG_CACHE_HOME", h + "/.cache"},
    };
    for (const auto& [name, path] : vars) {
        const char* old = ::getenv(name);
        saved_.emplace_back(name, old ? std::optional<QByteArray>(old) : std::nullopt);
        QDir().mkpath(path);
        ::setenv(name, path.toLocal8Bit().constData(), 1);
    }
}

ScopedHome::~ScopedHome()
{
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.constData(), value->constData(), 1);
        } else {
            ::unsetenv(name.constData());
        }
    }
}

} // namespace qvtest
