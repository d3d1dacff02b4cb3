#include "core/apps/AppInventory.hpp"

#include "core/foundation/ReferenceDate.hpp"
#include "core/scan/WalkContext.hpp"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::AppInventory {

namespace {

struct Root {
    QString folder;
    QString label;
};

std::vector<Root> leftoverSearchRoots(const QString& home)
{
    const QDir library(QDir(home).filePath("Library"));
    return {{library.filePath("Application Support"), "Application Support"},
            {library.filePath("Caches"), "Caches"},
            {library.filePath("Preferences"), "Preferences"},
            {library.filePath("Logs"), "Logs"},
            {library.filePath("HTTPStorages"), "HTTP storage"},
            {library.filePath("Containers"), "Containers"},
            {library.filePath("Saved Application State"), "Saved state"}};
}

// Visible direct entries of a folder, in listing order; empty when unreadable.
QStringList visibleEntries(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith('.')) {
            names << name;
        }
    }
    ::closedir(dir);
    return names;
}

qint64 blocksOf(const struct stat& st) { return qint64(st.st_blocks) * 512; }

qint64 treeSize(int dirFd)
{
    qint64 total = 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            total += blocksOf(st);
            continue;
        }
        if (ScanRules::isPackageName(name)) {
            continue; // a nested package is not entered and adds nothing
        }
        const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            total += treeSize(child);
        }
    }
    ::closedir(dir);
    return total;
}

std::vector<InstalledApp::Leftover> findLeftovers(const QString& name, const std::optional<QString>& bundleID,
                                                  const std::vector<Root>& roots)
{
    const QString lowerName = name.toLower();
    const std::optional<QString> lowerID = bundleID ? std::optional(bundleID->toLower()) : std::nullopt;
    std::vector<InstalledApp::Leftover> found;
    for (const Root& root : roots) {
        for (const QString& entry : visibleEntries(root.folder)) {
            const QString key = entry.toLower();
            const bool byName = key == lowerName;
            const bool byID = lowerID && (key == *lowerID || key == *lowerID + ".plist" ||
                                          key == *lowerID + ".savedstate");
            if (!byName && !byID) {
                continue;
            }
            const QString path = QDir(root.folder).filePath(entry);
            found.push_back({QUuid::createUuid(), path, allocatedSize(path),
                             byID ? root.label : root.label + QString::fromUtf8(kNameMatchMarker)});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
    return found;
}

} // namespace

QStringList applicationFolders(const QString& home)
{
    return {QStringLiteral("/Applications"), QDir(home).filePath("Applications")};
}

qint64 allocatedSize(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        return blocksOf(st);
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? 0 : treeSize(fd);
}

std::optional<QHash<QString, QString>> readPropertyListStrings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QXmlStreamReader xml(&file);
    // plist → dict; only the top-level dictionary's keys are read.
    int depth = 0;
    bool inTopDict = false;
    bool sawTopDict = false;
    QString key;
    QHash<QString, QString> values;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.name();
            if (depth == 2) {
                if (name != QLatin1String("dict")) {
                    return std::nullopt;
                }
                inTopDict = sawTopDict = true;
                continue;
            }
            if (inTopDict && depth == 3) {
                if (name == QLatin1String("key")) {
                    key = xml.readElementText();
                    --depth;
                } else if (name == QLatin1String("string")) {
                    const QString text = xml.readElementText();
                    --depth;
                    if (!key.isNull()) {
                        values.insert(key, text);
                    }
                    key = QString();
                } else {
                    key = QString();
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2) {
                inTopDict = false;
            }
            --depth;
        }
    }
    if (xml.hasError() || !sawTopDict) {
        return std::nullopt;
    }
    return values;
}

std::vector<InstalledApp> discover(const QString& home, const QStringList& folders, std::stop_token stop)
{
    const std::vector<Root> roots = leftoverSearchRoots(home);
    std::vector<InstalledApp> apps;
    for (const QString& folder : folders) {
        for (const QString& entry : visibleEntries(folder)) {
            if (!entry.endsWith(QLatin1String(".app")) || entry.size() <= 4) {
                continue;
            }
            if (stop.stop_requested()) {
                return apps;
            }
            const QString bundle = QDir(folder).filePath(entry);
            InstalledApp app;
            app.id = QUuid::createUuid();
            app.url = bundle;
            app.name = entry.left(entry.size() - 4);
            if (const auto info = readPropertyListStrings(QDir(bundle).filePath("Contents/Info.plist"))) {
                if (info->contains("CFBundleIdentifier")) {
                    app.bundleIdentifier = info->value("CFBundleIdentifier");
                }
                if (info->contains("CFBundleShortVersionString")) {
                    app.version = info->value("CFBundleShortVersionString");
                } else if (info->contains("CFBundleVersion")) {
                    app.version = info->value("CFBundleVersion");
                }
            }
            struct stat st {};
            if (::stat(QFile::encodeName(bundle).constData(), &st) == 0 && st.st_atime > 0) {
                app.lastUsed = QDateTime::fromSecsSinceEpoch(st.st_atime, Qt::UTC);
            }
            app.leftovers = findLeftovers(app.name, app.bundleIdentifier, roots);
            app.bundleSize = allocatedSize(bundle);
            apps.push_back(std::move(app));
        }
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp& a, const InstalledApp& b) { return a.totalSize() > b.totalSize(); });
    return apps;
}

std::vector<InstalledApp> discover(const QString& home) { return discover(home, applicationFolders(home)); }

} // namespace qv::AppInventory
