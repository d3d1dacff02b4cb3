#include "core/apps/RunningApps.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QDir>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace qv::RunningApps {

namespace {

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(8192) : QByteArray();
}

QString linkTarget(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(FileNameCodec::encode(path).constData(), buffer, sizeof buffer - 1);
    return n > 0 ? FileNameCodec::decode(QByteArray(buffer, int(n))) : QString();
}

bool cgroupNames(const QString& cgroup, const InstalledApp& app)
{
    if (!app.bundleIdentifier || app.bundleIdentifier->isEmpty()) {
        return false;
    }
    const QString id = *app.bundleIdentifier;
    switch (app.source) {
    case InstalledApp::Source::flatpak:
        return cgroup.contains(QStringLiteral("app-flatpak-") + id + '-');
    case InstalledApp::Source::snap:
        return cgroup.contains(QStringLiteral("snap.") + id + '.');
    case InstalledApp::Source::desktopEntry: {
        // Systemd scopes escape "-" in the desktop id as "\x2d".
        QString escaped = id;
        escaped.replace('-', QStringLiteral("\\x2d"));
        return cgroup.contains('-' + escaped + '-') || cgroup.contains('-' + escaped + '@');
    }
    default:
        return false;
    }
}

} // namespace

QSet<QUuid> running(const std::vector<InstalledApp>& apps, const QString& procRoot)
{
    QSet<QUuid> found;
    const QDir proc(procRoot);
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        const QString base = proc.filePath(pid);
        const QString cgroup = QString::fromUtf8(readSmall(base + "/cgroup"));
        const QString exe = linkTarget(base + "/exe");
        const QString comm = QString::fromUtf8(readSmall(base + "/comm")).trimmed();
        for (const InstalledApp& app : apps) {
            if (found.contains(app.id)) {
                continue;
            }
            const bool byExe = !exe.isEmpty() && app.source != InstalledApp::Source::desktopEntry &&
                               (exe == app.path || exe.startsWith(app.path + '/'));
            // The kernel keeps 15 bytes of the command name.
            const bool byComm = !app.execName.isEmpty() && !comm.isEmpty() && app.execName.left(15) == comm;
            if (cgroupNames(cgroup, app) || byExe || byComm) {
                found.insert(app.id);
            }
        }
    }
    return found;
}

} // namespace qv::RunningApps
