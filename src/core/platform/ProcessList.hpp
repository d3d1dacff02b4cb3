#pragma once
// Which programs run, read from /proc (the Linux form of the running
// application list). Stateless, any thread; a /proc that cannot be read
// gives "not running".

#include <QString>
#include <QStringList>

namespace qv::ProcessList {

// The names of the running processes: each one's /proc/<pid>/comm and the
// last component of its first command-line argument, lower-cased.
QStringList runningNames(const QString& procRoot = QStringLiteral("/proc"));

// True at the first process whose name, lower-cased, equals name lower-cased
// or begins with it followed by "-".
bool isRunning(const QString& name, const QString& procRoot = QStringLiteral("/proc"));

} // namespace qv::ProcessList
