/*
 * Builds process rows from ProcFileSystem readings and answers questions about names and open
 * files with them. running() and holding() open the proc root and walk it anew on each call, so
 * nothing is kept and two calls may see different processes. runningNames() and isRunning() both
 * start from the complete list of running().
 */
#include "core/platform/ProcessList.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/ProcFileSystem.hpp"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::ProcessList {

namespace {

// Takes the values without their outcomes: a failed reading leaves an empty name or a parent of 0.
// A command line of "/usr/bin/codex", NUL, "--flag" gives "codex".
ProcessEntry entryOf(const ProcFileSystem::Processes& files, pid_t pid)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = files.name(pid).value;
    entry.parent = files.stat(pid).value.parent;
    const QByteArray cmdline = files.bytes(pid, "cmdline").value;
    const QByteArray first = cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0'));
    entry.commandName = QString::fromUtf8(first.mid(first.lastIndexOf('/') + 1));
    return entry;
}

} // namespace

QList<ProcessEntry> running(const QString& procRoot)
{
    const ProcFileSystem::Processes files(procRoot);
    QList<ProcessEntry> out;
    for (pid_t pid : files.list()) {
        ProcessEntry entry = entryOf(files, pid);
        // Kernel threads have an empty command line and stay in by their comm; a process that
        // ended after list() has neither name and drops out.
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
    // Without this test an empty name would equal any empty commandName.
    if (key.isEmpty()) {
        return false;
    }
    for (const QString& candidate : {process.name, process.commandName}) {
        const QString lower = candidate.toLower();
        // The dash limits the prefix: "codex" does not take "codexer".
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
    std::set<ProcFileSystem::FileKey> wanted;
    for (const QString& path : paths) {
        struct stat st{};
        // stat follows links just as openFiles() does, so both sides hold the target's key. A path
        // that fails here is left out.
        if (::stat(FileNameCodec::encode(path).constData(), &st) == 0) {
            wanted.insert({st.st_dev, st.st_ino});
        }
    }
    QList<ProcessEntry> out;
    // With no file to look for, the walk over all processes is spared.
    if (wanted.empty()) {
        return out;
    }
    const ProcFileSystem::Processes files(procRoot);
    const pid_t self = ::getpid();
    for (pid_t pid : files.list()) {
        if (pid == self) {
            continue;
        }
        const std::vector<ProcFileSystem::FileKey> open = files.openFiles(pid).value;
        const auto wantedFile = [&](const ProcFileSystem::FileKey& key) { return wanted.count(key) > 0; };
        if (std::any_of(open.begin(), open.end(), wantedFile)) {
            out << entryOf(files, pid);
        }
    }
    return out;
}

} // namespace qv::ProcessList
