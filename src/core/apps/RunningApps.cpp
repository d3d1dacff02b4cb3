/*
 * Reads the cgroup, executable link and command name of each listed process once, then tests them
 * against the apps not matched so far. The cgroup test is a text search whose pattern depends on
 * the app's source. One matching signal is enough, and an app's id goes into the result at its
 * first match, so several processes of one app give one entry.
 */
#include "core/apps/RunningApps.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/ProcFileSystem.hpp"

namespace qv::RunningApps {

namespace {

bool cgroupNames(const QString& cgroup, const InstalledApp& app)
{
    // An empty id would leave only fixed text to search for, such as "snap..", which names no app.
    if (!app.bundleIdentifier || app.bundleIdentifier->isEmpty()) {
        return false;
    }
    const QString id = *app.bundleIdentifier;
    switch (app.source) {
    case InstalledApp::Source::flatpak:
        // The closing "-" ends the id: "org.a.Draw" does not match
        // "app-flatpak-org.a.DrawPlus-12.scope".
        return cgroup.contains(QStringLiteral("app-flatpak-") + id + '-');
    case InstalledApp::Source::snap:
        return cgroup.contains(QStringLiteral("snap.") + id + '.');
    case InstalledApp::Source::desktopEntry: {
        // Systemd scopes escape "-" in the desktop id as "\x2d".
        QString escaped = id;
        // An id "my-app" is searched as "my\x2dapp", so the plain "-" on either side marks where
        // the id begins and ends.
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
    const ProcFileSystem::Processes files(procRoot);
    for (const std::int32_t pid : files.list()) {
        const QString cgroup = QString::fromUtf8(files.bytes(pid, "cgroup").value);
        const ProcFileSystem::Read<QByteArray> link = files.executable(pid);
        // An unreadable link leaves exe empty, which turns the executable test off; the cgroup and
        // the command name still count.
        const QString exe = link.ok() ? FileNameCodec::decode(link.value) : QString();
        const QString comm = files.name(pid).value;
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
