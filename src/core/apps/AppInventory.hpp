#pragma once
// The applications installed in the application folders ("/Applications"
// and "~/Applications" by default), each measured, with its identifier,
// version, last use and what it keeps in the user's Library folder.
//
// Stateless and read-only; blocking: run it off the GUI thread. What cannot
// be read is left out, never reported.
//
//   const auto apps = AppInventory::discover(QDir::homePath());

#include "core/apps/InstalledApp.hpp"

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
std::vector<InstalledApp> discover(const QString& home);

// Allocated bytes of a file, or of every file below a folder (packages
// nested inside count nothing; links are measured as links); 0 when unreadable.
qint64 allocatedSize(const QString& path);

// String values of the top-level dictionary of an XML property list; none
// when the file cannot be read or is not such a list.
std::optional<QHash<QString, QString>> readPropertyListStrings(const QString& path);

} // namespace qv::AppInventory
