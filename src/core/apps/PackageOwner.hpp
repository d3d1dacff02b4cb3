#pragma once
// The package manager that owns an installed application, read on disk (a
// Flatpak deployment, a snap's own metadata, a dpkg file list), never by
// running the tool, and the command that removes the application.
//
// A match needs the package's own record to point at the very application:
// the Flatpak deployment folder of that id, the snap whose "meta/snap.yaml"
// names itself, the dpkg package whose file list holds that desktop entry. A
// file that merely shares the name is no match.
//
// Flatpak and Snap removal run as guided actions (confirmed by the user,
// destructive: the Flatpak command deletes the app's data too); a dpkg
// package needs root, so its command is only shown, to copy.

#include "core/managed/GuidedActionSpec.hpp"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class GuidedActionCatalog;

struct PackageOwner {
    enum class Kind { flatpak, snap, dpkg };
    Kind kind = Kind::dpkg;
    // The Flatpak app id, the snap name or the dpkg package name.
    QString package;
    // A per-user Flatpak installation (adds --user).
    bool perUser = false;

    // The removal command as an argument list (program first): the guided
    // action's tool and arguments, or apt's command to copy.
    QStringList uninstallArguments() const;
    // The guided action that removes a Flatpak or Snap app, tools resolved by
    // the catalogue's trusted paths; absent for a dpkg package (needs root)
    // and for a name the tool could read as an option.
    std::optional<GuidedActionSpec> guidedUninstall(const GuidedActionCatalog& catalog) const;
    std::optional<GuidedActionSpec> guidedUninstall() const;
    // The same as one line for display ("flatpak uninstall --delete-data --user org.x.App").
    QString uninstallCommandLine() const;
    // Whether the application runs the command (false: the user copies it).
    bool runsAsGuidedAction() const { return kind != Kind::dpkg; }
    // "Flatpak", "Snap", "Debian package".
    QString managerName() const;

    bool operator==(const PackageOwner&) const = default;
};

namespace PackageRecords {

// The Flatpak owner of a deployment folder "<root>/<id>": needs
// "<root>/<id>/current/active" to exist. perUser when root is the user's.
std::optional<PackageOwner> flatpak(const QString& deploymentsRoot, const QString& id, bool perUser);
// The snap owner of "<snaps>/<name>": its "current/meta/snap.yaml" must name it.
std::optional<PackageOwner> snap(const QString& snaps, const QString& name);
// The "version:" of a snap's own metadata.
std::optional<QString> snapVersion(const QString& snaps, const QString& name);

// Desktop-entry paths listed by dpkg packages: path → package. Reads every
// "*.list" of dpkgInfo once, keeping only lines ending in ".desktop".
QHash<QString, QString> desktopEntryOwners(const QString& dpkgInfo);
// The allocated bytes of the regular files a package lists.
qint64 packageFilesSize(const QString& dpkgInfo, const QString& package);
// The "Version:" of an installed package in dpkg's status file.
std::optional<QString> packageVersion(const QString& dpkgStatus, const QString& package);

} // namespace PackageRecords
} // namespace qv
