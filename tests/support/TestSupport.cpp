#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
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
} // namespace

QString installSandboxEnvironment()
{
    char pattern[] = "/tmp/quorvane-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) {
        std::abort();
    }
    const QString root = QString::fromLocal8Bit(made);
    rootStorage() = root;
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
    };
    for (const auto& v : vars) {
        QDir().mkpath(v.path);
        ::setenv(v.name, v.path.toLocal8Bit().constData(), 1);
    }
    ::chmod((root + "/runtime").toLocal8Bit().constData(), 0700);
    return root;
}

QString sandboxRoot() { return rootStorage(); }

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(bytes) == bytes.size();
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

QString writeScript(const QString& path, const QString& body)
{
    writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return path;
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
