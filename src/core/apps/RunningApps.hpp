#pragma once
// Which installed applications have a running process, read from a /proc
// folder through ProcFileSystem (injectable: tests hand in a fake one). A process belongs to an app
// when its cgroup names it ("app-flatpak-<id>-…", "snap.<name>.…",
// "app-…-<desktop id>-…"), else when its executable lies inside the app's
// bundle (or is the AppImage), else when its command name equals the program
// of the desktop entry's Exec. Blocking; any thread.

#include "core/apps/InstalledApp.hpp"

#include <QSet>
#include <QString>

#include <vector>

namespace qv::RunningApps {

// The ids (InstalledApp::id) of the apps with a running process.
QSet<QUuid> running(const std::vector<InstalledApp>& apps, const QString& procRoot = QStringLiteral("/proc"));

} // namespace qv::RunningApps
