#pragma once
// Where the application inventory looks, as one injectable value: tests point
// every folder into a fixture home; forHome() gives the real places.
//
// Sources, in the order they are listed: Flatpak deployments (per user, then
// system), snaps, AppImages (in the folders below, and wherever in the home a
// desktop entry's Exec names one), desktop entries (the user's data home first,
// then every XDG data dir; the first entry of a desktop id wins), and `.app`
// bundles (kept for fixtures). Package records are read from `dpkgInfo`
// (one "<package>.list" per package) and `dpkgStatus`, never by running a
// package tool.

#include <QString>
#include <QStringList>

namespace qv {

struct AppSources {
    QString home;
    // "$XDG_DATA_HOME" (default "~/.local/share").
    QString dataHome;
    // "$XDG_DATA_DIRS" (default "/usr/local/share:/usr/share").
    QStringList dataDirs;
    QString flatpakUser;   // "<dataHome>/flatpak/app"
    QString flatpakSystem; // "/var/lib/flatpak/app"
    QString snaps;         // "/snap"
    // "~/Applications", "~/.local/bin" and the download folder as user-dirs.dirs
    // names it ("~/Herunterladen"; "~/Downloads" when it names none).
    QStringList appImageFolders;
    QStringList bundleFolders;   // "/Applications", "~/Applications"
    QString dpkgInfo;            // "/var/lib/dpkg/info"
    QString dpkgStatus;          // "/var/lib/dpkg/status"

    // The real places for a home folder, following the XDG variables.
    static AppSources forHome(const QString& home);
    // Every place below one fixture root: "<root>/var/lib/flatpak/app", … and
    // the home given, with its data in "<home>/.local/share" and its user
    // folders in "<home>/.config/user-dirs.dirs".
    static AppSources underRoot(const QString& root, const QString& home);
};

} // namespace qv
