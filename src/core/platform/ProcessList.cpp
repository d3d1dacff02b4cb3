#include "core/platform/ProcessList.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv::ProcessList {

namespace {

QByteArray readSmall(const QByteArray& path, qint64 limit)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray out;
    char buffer[4096];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, n);
    }
    ::close(fd);
    return out.left(limit);
}

QList<pid_t> pids(const QByteArray& root)
{
    QList<pid_t> out;
    DIR* dir = ::opendir(root.constData());
    if (!dir) {
        return out;
    }
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && end && *end == '\0') {
            out << pid_t(pid);
        }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

ProcessEntry entryOf(const QByteArray& root, pid_t pid)
{
    const QByteArray base = root + '/' + QByteArray::number(pid);
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = QString::fromUtf8(readSmall(base + "/comm", 256).trimmed());
    // stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
    const QByteArray stat = readSmall(base + "/stat", 4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close >= 0) {
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1) {
            entry.parent = pid_t(fields[1].toLong());
        }
    }
    const QByteArray cmdline = readSmall(base + "/cmdline", 4096);
    const QByteArray first = cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0'));
    entry.commandName = QString::fromUtf8(first.mid(first.lastIndexOf('/') + 1));
    return entry;
}

} // namespace

QList<ProcessEntry> running(const QString& procRoot)
{
    const QByteArray root = FileNameCodec::encode(procRoot);
    QList<ProcessEntry> out;
    for (pid_t pid : pids(root)) {
        ProcessEntry entry = entryOf(root, pid);
        if (!entry.name.isEmpty() || !entry.commandName.isEmpty()) {
            out << entry;
        }
    }
    return out;
}

QStringList runningNames(const QString& procRoot)
{
    QStringList names;
    for (const ProcessEntry& p : running(procRoot)) {
        const QString comm = p.name.toLower();
        const QString base = p.commandName.toLower();
        if (!comm.isEmpty()) {
            names << comm;
        }
        if (!base.isEmpty() && base != comm) {
            names << base;
        }
    }
    return names;
}

bool matches(const ProcessEntry& process, const QString& name)
{
    const QString key = name.toLower();
    if (key.isEmpty()) {
        return false;
    }
    for (const QString& candidate : {process.name, process.commandName}) {
        const QString lower = candidate.toLower();
        if (lower == key || lower.startsWith(key + '-')) {
            return true;
        }
    }
    return false;
}

bool isRunning(const QString& name, const QString& procRoot)
{
    for (const ProcessEntry& p : running(procRoot)) {
        if (matches(p, name)) {
            return true;
        }
    }
    return false;
}

QList<ProcessEntry> holding(const QStringList& paths, const QString& procRoot)
{
    std::set<std::pair<dev_t, ino_t>> wanted;
    for (const QString& path : paths) {
        struct stat st{};
        if (::stat(FileNameCodec::encode(path).constData(), &st) == 0) {
            wanted.insert({st.st_dev, st.st_ino});
        }
    }
    QList<ProcessEntry> out;
    if (wanted.empty()) {
        return out;
    }
    const QByteArray root = FileNameCodec::encode(procRoot);
    const pid_t self = ::getpid();
    for (pid_t pid : pids(root)) {
        if (pid == self) {
            continue;
        }
        const QByteArray fdDir = root + '/' + QByteArray::number(pid) + "/fd";
        DIR* dir = ::opendir(fdDir.constData());
        if (!dir) {
            continue;
        }
        bool holds = false;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            struct stat st{};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && wanted.count({st.st_dev, st.st_ino})) {
                holds = true;
                break;
            }
        }
        ::closedir(dir);
        if (holds) {
            out << entryOf(root, pid);
        }
    }
    return out;
}

} // namespace qv::ProcessList
