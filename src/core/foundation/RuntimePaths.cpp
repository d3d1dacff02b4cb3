/*
 * Decides where the application keeps its data and logs, and carries old preferences over once.
 * Folders derive from the XDG variables with fallbacks under the home folder, and an existing
 * legacy data folder is preferred to the current name. The migration depends on the identity that
 * setApplicationIdentity stores on the application object, so that call has to come first.
 */
#include "core/foundation/RuntimePaths.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace qv::RuntimePaths {

QString dataDirectory(const QString& applicationSupport)
{
    const QString legacy = QDir(applicationSupport).filePath("Tessmoor");
    // The legacy folder wins even when a "Quorvane" folder exists beside it. Nothing is created
    // here, so the returned path may not exist yet.
    if (QFileInfo(legacy).isDir()) {
        return legacy;
    }
    return QDir(applicationSupport).filePath("Quorvane");
}

namespace {
QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value counts as unset: XDG_CACHE_HOME=cache gives home + "/.cache", not a folder
    // that depends on the working directory.
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}
} // namespace

QString xdgDataHome(const QString& home) { return xdgFolder("XDG_DATA_HOME", home + "/.local/share"); }
QString xdgConfigHome(const QString& home) { return xdgFolder("XDG_CONFIG_HOME", home + "/.config"); }
QString xdgStateHome(const QString& home) { return xdgFolder("XDG_STATE_HOME", home + "/.local/state"); }
QString xdgCacheHome(const QString& home) { return xdgFolder("XDG_CACHE_HOME", home + "/.cache"); }

QStringList xdgDataDirs()
{
    QStringList dirs;
    // The order of the entries is kept. "/opt/share/:data" yields just "/opt/share", and the
    // defaults apply only when no absolute entry is left.
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            dirs << QDir::cleanPath(dir);
        }
    }
    return dirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")} : dirs;
}

QString applicationSupportDirectory() { return xdgDataHome(); }

QString version() { return QStringLiteral(QV_VERSION); }

QString buildNumber() { return QStringLiteral(QV_BUILD); }

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationVersion(version());
    // Properties need a live application object; without one, preferenceMigration finds no
    // identifier and does nothing.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->setProperty("bundleIdentifier", QString::fromLatin1(kBundleIdentifier));
        app->setProperty("buildVersion", buildNumber());
    }
}

QString persistedDataDirectory()
{
    // Chosen once per base folder, so a "Tessmoor" folder that appears later
    // does not move the data of a running process.
    static std::mutex mutex;
    static QString base;
    static QString directory;
    const QString current = applicationSupportDirectory();
    std::lock_guard lock(mutex);
    // A changed base, such as a new XDG_DATA_HOME, makes the choice again; otherwise the first
    // answer stands.
    if (directory.isEmpty() || base != current) {
        base = current;
        directory = dataDirectory(current);
    }
    return directory;
}

QString logsDirectory()
{
    return xdgStateHome() + "/Quorvane/Logs";
}

void migratePreferences(const QVariantMap& legacy, UserDefaults& target)
{
    if (target.boolValue(kMigrationMarker)) {
        return;
    }
    static const char* const keys[] = {"recentScans.v1", "folderBookmarks.v1", "themeID", "crashReporting.v1"};
    for (const char* key : keys) {
        // A value already in target is newer than the legacy one and is kept.
        if (target.contains(key)) {
            continue;
        }
        const auto it = legacy.constFind(key);
        if (it != legacy.constEnd()) {
            target.setValue(key, it.value());
        }
    }
    // Set even when legacy held nothing, so a key the user removes later is not brought back by
    // the next start.
    target.setValue(kMigrationMarker, true);
    target.sync();
}

void preferenceMigration()
{
    static std::once_flag once;
    // An early return below also uses up the flag: a call made before the identity is set rules
    // out migration for the rest of the process.
    std::call_once(once, [] {
        const QString identifier = QCoreApplication::instance()
                                       ? QCoreApplication::instance()->property("bundleIdentifier").toString()
                                       : QString();
        if (identifier != QLatin1String(kBundleIdentifier)) {
            return;
        }
        UserDefaults defaults;
        migratePreferences(UserDefaults::persistentDomain(kLegacyDomain), defaults);
    });
}

} // namespace qv::RuntimePaths
