#include "core/platform/ProcessList.hpp"

#include <QDir>
#include <QFile>

namespace qv::ProcessList {

namespace {
QByteArray readSmall(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}
} // namespace

QStringList runningNames(const QString& procRoot)
{
    QStringList names;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        const QString comm = QString::fromUtf8(readSmall(procRoot + "/" + pid + "/comm")).trimmed().toLower();
        if (!comm.isEmpty()) {
            names << comm;
        }
        const QByteArray cmdline = readSmall(procRoot + "/" + pid + "/cmdline");
        const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0'));
        const QString base = QString::fromUtf8(argv0.mid(argv0.lastIndexOf('/') + 1)).toLower();
        if (!base.isEmpty() && base != comm) {
            names << base;
        }
    }
    return names;
}

bool isRunning(const QString& name, const QString& procRoot)
{
    const QString key = name.toLower();
    if (key.isEmpty()) {
        return false;
    }
    for (const QString& running : runningNames(procRoot)) {
        if (running == key || running.startsWith(key + "-")) {
            return true;
        }
    }
    return false;
}

} // namespace qv::ProcessList
