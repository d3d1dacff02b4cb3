#pragma once
// The applications a user has installed: Flatpak apps, snaps, AppImages and
// desktop entries (AppSources says where), plus `.app` bundles in the
// bundle folders; each measured, with its identifier, version, last use, icon,
// owning package manager, running state and the data it keeps in the home
// folder (~/.config, ~/.cache, ~/.local/share, ~/.local/state,
// ~/.var/app/<id>, ~/snap/<name>, and the Library folders of a bundle).
// Data is matched by identifier first, else by one of dataFolderNames with
// kNameMatchMarker on its category; the desktop's own folders are never an
// app's data.
//
// Stateless and read-only; blocking: run it off the GUI thread. What cannot
// be read is left out, never reported.
//
//   const auto apps = AppInventory::discover(QDir::homePath());

#include "core/apps/AppSources.hpp"
#include "core/apps/InstalledApp.hpp"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <vector>

namespace qv::AppInventory {

// Marks a leftover found by the application's name alone.
inline constexpr const char* kNameMatchMarker = " (name match — review association)";

// "/Applications", then "Applications" in home.
QStringList applicationFolders(const QString& home);

// Applications (entries ending exactly in ".app") directly inside the
// folders, largest total first (stable). A stopped token ends the search with
// what was gathered, unsorted.
std::vector<InstalledApp> discover(const QString& home, const QStringList& folders, std::stop_token stop = {});
// Every source, largest total first (stable); with the running check read
// from procRoot.
std::vector<InstalledApp> discover(const AppSources& sources, std::stop_token stop = {});
// discover(AppSources::forHome(home)) with the running check of /proc.
std::vector<InstalledApp> discover(const QString& home);

// The lower-case names, besides its identifier, that an app's data folders
// go by on Linux: the displayed name (also without a trailing "(…)" note, and
// joined or dashed where it has spaces), the Exec program, StartupWMClass,
// the owning package, the last part of a reverse-DNS identifier, and each of
// the last four without a "-<version>" tail ("gimp-2.10" → "gimp"). Names
// shorter than three characters, launchers (env, sh, python3, java, …) and
// the desktop's own folders are left out.
QSet<QString> dataFolderNames(const InstalledApp& app);

// Whether a lower-case folder name in ~/.config, ~/.cache, ~/.local/share or
// ~/.local/state belongs to the desktop itself (gnome, kde, dconf, gtk-*, …).
bool isDesktopOwned(const QString& lowerName);

// Allocated bytes of a file, or of every file below a folder (packages
// nested inside count nothing; links are measured as links); 0 when unreadable.
qint64 allocatedSize(const QString& path);

// String values of the top-level dictionary of an XML property list; none
// when the file cannot be read or is not such a list.
std::optional<QHash<QString, QString>> readPropertyListStrings(const QString& path);

} // namespace qv::AppInventory
