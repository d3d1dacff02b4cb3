#pragma once
// Where the application keeps its own files, and the one-time carry-over of
// the earlier product's preferences.
//
// The data directory is "Quorvane" in the user's data folder
// (${XDG_DATA_HOME:-~/.local/share}), or the earlier product's "Tessmoor"
// folder there when that folder already exists (used in place, never moved).
// It is chosen once per process. Stores that write files take their folder
// from it; nothing here creates it.

#include "core/foundation/UserDefaults.hpp"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv::RuntimePaths {

inline constexpr const char* kBundleIdentifier = "com.quorvane.app";
inline constexpr const char* kLegacyDomain = "com.tessmoor.app";
inline constexpr const char* kMigrationMarker = "quorvane.identityMigration.v1";

// Names the running application: organisation and application name, its
// version and build number (shown in crash reports and the About box) and
// its bundle identifier. Call right after the application object exists.
void setApplicationIdentity();
QString version();
QString buildNumber();

// "Tessmoor" inside applicationSupport when that is a folder, else "Quorvane".
QString dataDirectory(const QString& applicationSupport);

// The user's data folder (XDG_DATA_HOME, else ~/.local/share).
// The XDG base folders: the variable when it holds an absolute path, else
// the standard folder below home. The one place they are resolved.
QString xdgDataHome(const QString& home = QDir::homePath());
QString xdgConfigHome(const QString& home = QDir::homePath());
QString xdgStateHome(const QString& home = QDir::homePath());
QString xdgCacheHome(const QString& home = QDir::homePath());
// The shared data folders (XDG_DATA_DIRS): its absolute entries, cleaned and
// in order, else "/usr/local/share" and "/usr/share".
QStringList xdgDataDirs();

QString applicationSupportDirectory();

// dataDirectory(applicationSupportDirectory()), chosen once per base folder:
// a "Tessmoor" folder made later does not move it; a new XDG_DATA_HOME does.
QString persistedDataDirectory();

// Copies the earlier product's four preferences into target unless the marker
// is set; a value already in target wins. Sets the marker.
void migratePreferences(const QVariantMap& legacy, UserDefaults& target);

// Runs the migration once per process, when the application's identifier
// (QCoreApplication property "bundleIdentifier") is "com.quorvane.app".
// Touch before any direct use of the standard user defaults.
void preferenceMigration();

// The user's crash-report folder (${XDG_STATE_HOME:-~/.local/state}/Quorvane/Logs).
QString logsDirectory();

} // namespace qv::RuntimePaths
