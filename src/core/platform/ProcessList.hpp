#pragma once
// The running processes, read from /proc through ProcFileSystem: the Linux
// form of the running application list and of the process-name listing.
//
//   for (const ProcessEntry& p : ProcessList::running()) ...   // every readable /proc/<pid>
//   ProcessList::isRunning("codex")                            // "codex" or "codex-…"
//   ProcessList::holding({dbPath, dbPath + "-wal"})            // other processes with one of them open
//
// Names come from /proc/<pid>/comm (at most 15 bytes, as the kernel keeps
// them) and from the last component of the first word of /proc/<pid>/cmdline
// (a script run by an interpreter often sets its title there). Processes of
// other users whose files cannot be read are listed by name but their open
// files stay unknown; a /proc that cannot be read gives "not running".
// Stateless; blocking reads of /proc, any thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace qv {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    QString name;        // comm
    QString commandName; // last component of argv[0]; may equal name or be empty
};

namespace ProcessList {

// Every process of /proc in ascending pid order, this process included.
QList<ProcessEntry> running(const QString& procRoot = QStringLiteral("/proc"));

// The names of the running processes: each one's comm and the last component
// of its first command-line argument, lower-cased.
QStringList runningNames(const QString& procRoot = QStringLiteral("/proc"));

// Whether the process's comm or command name, lower-cased, equals name
// lower-cased or begins with it followed by "-".
bool matches(const ProcessEntry& process, const QString& name);

// True at the first process that matches name.
bool isRunning(const QString& name, const QString& procRoot = QStringLiteral("/proc"));

// Processes other than this one holding any of the files open (matched by
// device and inode, so other names of the same file count too).
QList<ProcessEntry> holding(const QStringList& paths, const QString& procRoot = QStringLiteral("/proc"));

} // namespace ProcessList

} // namespace qv
