/*
 * Fills one value with the folders and files where applications are looked for. Both factories end
 * in build(), which joins a root prefix, a home and the XDG folders handed to it. forHome() passes
 * an empty root, so the system paths start at "/", while underRoot() puts its prefix before each
 * of them.
 */
#include "core/apps/AppSources.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/platform/XdgUserDirs.hpp"

#include <QDir>

namespace qv {

namespace {

AppSources build(const QString& root, const QString& home, const QString& dataHome, const QString& configHome,
                 const QStringList& dataDirs)
{
    AppSources s;
    s.home = home;
    s.dataHome = dataHome;
    s.dataDirs = dataDirs;
    s.flatpakUser = QDir(dataHome).filePath("flatpak/app");
    s.flatpakSystem = root + "/var/lib/flatpak/app";
    s.snaps = root + "/snap";
    s.appImageFolders = {QDir(home).filePath("Applications"), QDir(home).filePath(".local/bin")};
    const QString downloads = XdgUserDirs::download(home, configHome);
    // A download folder set to "~/Applications" is already in the list and is not added twice.
    if (!downloads.isEmpty() && !s.appImageFolders.contains(downloads)) {
        s.appImageFolders << downloads;
    }
    s.bundleFolders = {root + "/Applications", QDir(home).filePath("Applications")};
    s.dpkgInfo = root + "/var/lib/dpkg/info";
    s.dpkgStatus = root + "/var/lib/dpkg/status";
    return s;
}

} // namespace

AppSources AppSources::forHome(const QString& home)
{
    // The home is cleaned for the XDG lookups only; build() gets it as given.
    const QString dataHome = RuntimePaths::xdgDataHome(QDir::cleanPath(home));
    return build(QString(), home, dataHome, RuntimePaths::xdgConfigHome(QDir::cleanPath(home)),
                 RuntimePaths::xdgDataDirs());
}

AppSources AppSources::underRoot(const QString& root, const QString& home)
{
    return build(root, home, QDir(home).filePath(".local/share"), QDir(home).filePath(".config"),
                 {root + "/usr/local/share", root + "/usr/share"});
}

} // namespace qv
