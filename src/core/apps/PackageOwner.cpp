/*
 * Ties an application to the package manager that installed it and builds the command that removes
 * it. The PackageRecords functions read the managers' files on disk, and flatpak() and snap()
 * return an owner only when the record confirms the name. A PackageOwner then turns its kind and
 * name into a guided action from the catalogue or, for dpkg, into an apt command line.
 */
#include "core/apps/PackageOwner.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/managed/GuidedActionCatalog.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace qv {

namespace {

// Package and app names the commands accept: no option look-alikes, no spaces.
bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith('-') || name.size() > 255) {
        return false;
    }
    for (const QChar c : name) {
        // Names what is allowed, so slashes, quotes, "=" and ":" are refused too; letters of any
        // script pass.
        if (!(c.isLetterOrNumber() || c == '.' || c == '-' || c == '_' || c == '+')) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<GuidedActionSpec> PackageOwner::guidedUninstall(const GuidedActionCatalog& catalog) const
{
    if (!isSafeName(package)) {
        return std::nullopt;
    }
    switch (kind) {
    case Kind::flatpak: return catalog.flatpakUninstall(package, perUser);
    case Kind::snap: return catalog.snapRemove(package);
    case Kind::dpkg: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<GuidedActionSpec> PackageOwner::guidedUninstall() const
{
    return guidedUninstall(GuidedActionCatalog::shared());
}

QStringList PackageOwner::uninstallArguments() const
{
    // Handled first because guidedUninstall() has no action for dpkg and would leave the list
    // empty.
    if (kind == Kind::dpkg) {
        return {QStringLiteral("apt"), QStringLiteral("remove"), package};
    }
    if (const std::optional<GuidedActionSpec> spec = guidedUninstall()) {
        return QStringList{spec->binaryName} + spec->executeArguments;
    }
    // Reached when the name is refused or the catalogue offers no action; the command line is then
    // empty as well.
    return {};
}

QString PackageOwner::uninstallCommandLine() const { return uninstallArguments().join(' '); }

QString PackageOwner::managerName() const
{
    switch (kind) {
    case Kind::flatpak: return QStringLiteral("Flatpak");
    case Kind::snap: return QStringLiteral("Snap");
    case Kind::dpkg: return QStringLiteral("Debian package");
    }
    return {};
}

namespace PackageRecords {

namespace {

// Reads single top-level lines, not YAML in general. The key must start the line, so an indented
// "name:" is passed over, and the first match wins.
std::optional<QString> yamlValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (line.startsWith(key + ':')) {
            QString value = line.mid(key.size() + 1).trimmed();
            // The length test leaves a lone quote as it is; '1.2' in quotes has five characters
            // and gives the middle three.
            if (value.size() >= 2 && (value.startsWith('\'') || value.startsWith('"'))) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PackageOwner> flatpak(const QString& deploymentsRoot, const QString& id, bool perUser)
{
    // isDir() follows links, so an "active" link whose target is gone yields no owner.
    if (!isSafeName(id) || !QFileInfo(QDir(deploymentsRoot).filePath(id + "/current/active")).isDir()) {
        return std::nullopt;
    }
    return PackageOwner{PackageOwner::Kind::flatpak, id, perUser};
}

std::optional<PackageOwner> snap(const QString& snaps, const QString& name)
{
    const std::optional<QString> declared = yamlValue(QDir(snaps).filePath(name + "/current/meta/snap.yaml"), "name");
    // A missing record compares unequal to any name, so an unreadable snap.yaml also ends here.
    if (!isSafeName(name) || declared != name) {
        return std::nullopt;
    }
    return PackageOwner{PackageOwner::Kind::snap, name, false};
}

std::optional<QString> snapVersion(const QString& snaps, const QString& name)
{
    return yamlValue(QDir(snaps).filePath(name + "/current/meta/snap.yaml"), "version");
}

QHash<QString, QString> desktopEntryOwners(const QString& dpkgInfo)
{
    QHash<QString, QString> owners;
    const QDir dir(dpkgInfo);
    for (const QString& list : dir.entryList({"*.list"}, QDir::Files)) {
        QString package = list.chopped(5);
        package = package.section(':', 0, 0); // "pkg:amd64.list"
        // Tested after the architecture is cut off, since the colon in "pkg:amd64" would be
        // refused.
        if (!isSafeName(package)) {
            continue;
        }
        QFile file(dir.filePath(list));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.endsWith(".desktop")) {
                // When two packages list the same entry, the one read last replaces the other.
                owners.insert(FileNameCodec::decode(line), package);
            }
        }
    }
    return owners;
}

qint64 packageFilesSize(const QString& dpkgInfo, const QString& package)
{
    QFile file(QDir(dpkgInfo).filePath(package + ".list"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Packages kept per architecture have names such as "pkg:amd64.list"; with several, the
        // first in the listing is measured.
        const QStringList arch = QDir(dpkgInfo).entryList({package + ":*.list"}, QDir::Files);
        if (arch.isEmpty()) {
            return 0;
        }
        file.setFileName(QDir(dpkgInfo).filePath(arch.front()));
        if (!file.open(QIODevice::ReadOnly)) {
            return 0;
        }
    }
    qint64 total = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        struct stat st {};
        // Lists name folders as well, which packages share, so only regular files count. A listed
        // file that is gone adds nothing.
        if (!line.isEmpty() && ::lstat(line.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks
            // are 4096 bytes.
            total += qint64(st.st_blocks) * 512;
        }
    }
    return total;
}

std::optional<QString> packageVersion(const QString& dpkgStatus, const QString& package)
{
    QFile file(dpkgStatus);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool inPackage = false;
    const QByteArray wanted = "Package: " + package.toUtf8();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("Package: ")) {
            // Each "Package: " line opens a new record and resets the flag. Comparing the whole
            // line keeps "tool" from matching "tool-data".
            inPackage = line == wanted;
        } else if (inPackage && line.startsWith("Version: ")) {
            // Skips the nine characters of "Version: "; the first matching record that has a
            // version decides.
            return QString::fromUtf8(line.mid(9));
        }
    }
    return std::nullopt;
}

} // namespace PackageRecords
} // namespace qv
