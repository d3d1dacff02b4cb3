#pragma once
// Fixture helpers for tests that need real Git repositories, files with real
// allocated blocks, or screenshots.

#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace qvtest {

// Runs /usr/bin/git in folder with a fixed identity and no system config;
// true when it exits with 0.
inline bool git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_AUTHOR_NAME", "t");
    env.insert("GIT_AUTHOR_EMAIL", "t@example.com");
    env.insert("GIT_COMMITTER_NAME", "t");
    env.insert("GIT_COMMITTER_EMAIL", "t@example.com");
    process.setProcessEnvironment(env);
    process.start("/usr/bin/git", arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file whose blocks are really allocated (posix_fallocate), so a scan
// measures its size; parents are created.
inline bool allocatedFile(const QString& path, qint64 size)
{
    QDir().mkpath(path.section('/', 0, -2));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::posix_fallocate(fd, 0, size) == 0;
    ::close(fd);
    return ok;
}

// Where a screenshot goes: QV_SCREENSHOT_DIR, else the sandbox.
inline QString screenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = sandboxRoot() + "/screenshots";
    }
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Lets queued rebuilds and their layout passes finish.
inline void settleEvents(int rounds = 8)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace qvtest
