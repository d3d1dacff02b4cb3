/*
 * Lists installed applications with their size, their last use and the data they keep in the home.
 * The Linux search gathers Flatpaks, snaps, AppImages and desktop entries into one vector, in that
 * order: a shared set of claimed ids keeps the last step from listing a package twice, and
 * launchers of known AppImages are folded into them. Data folders are then matched to each app by
 * id or name, and ".app" bundles, which bring their own leftovers, are appended before sorting by
 * total size. A stop request is polled between items and returns what was found so far.
 */
#include "core/apps/AppInventory.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileDescriptor.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"

#include "core/foundation/ReferenceDate.hpp"
#include "core/apps/DesktopEntry.hpp"
#include "core/apps/PackageOwner.hpp"
#include "core/apps/RunningApps.hpp"
#include "core/scan/WalkContext.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::AppInventory {

namespace {

// A folder whose direct entries are compared with an app's name and id, and the category under
// which a match is shown.
struct Root {
    QString folder;
    QString label;
};

// The Library folders that are searched for what a ".app" bundle leaves behind. The folders need
// not exist: visibleEntries gives an empty list for one that can't be opened. Some labels differ
// from the folder name, such as "Saved state".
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
    DIR* dir = QuietOpen::openDirectory(folder);
    if (!dir) {
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        const QString name = FileNameCodec::decode(entry->d_name);
        // The test for a leading dot also drops "." and "..", so callers can join each name to the
        // folder without a check.
        if (!name.startsWith('.')) {
            names << name;
        }
    }
    ::closedir(dir);
    return names;
}

// st_blocks counts units of 512 bytes whatever the block size of the file system, so 8 blocks are
// 4096 bytes. This is the space taken on disk, which for a sparse file is less than its length.
qint64 blocksOf(const struct stat& st) { return qint64(st.st_blocks) * 512; }

std::optional<QDateTime> accessTimeOf(const struct stat& st)
{
    // A time of 0 or earlier counts as unknown, so no app appears to have been last used in 1970.
    if (st.st_atime > 0) {
        return QDateTime::fromSecsSinceEpoch(st.st_atime, Qt::UTC);
    }
    return std::nullopt;
}

// Access times are read before the item is: a fallback open without
// O_NOATIME would otherwise report our own read as the last use.
std::optional<QDateTime> accessTime(const QString& path)
{
    struct stat st {};
    // Follows links, so a linked item reports the use of its target.
    if (::stat(FileNameCodec::encode(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return accessTimeOf(st);
}

// Adds up the allocated bytes below an open folder. It takes over dirFd: the stream closes it at
// the end, and it is closed by hand when no stream can be made. The folders' own blocks are not
// counted, and entries that can't be examined add nothing. One descriptor stays open for each
// level of depth.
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
        // Everything is addressed relative to the open folder, so renaming a parent during the
        // walk doesn't lead it elsewhere.
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // Links are counted as themselves because the status was read without following them.
            total += blocksOf(st);
            continue;
        }
        if (ScanRules::isPackageName(name)) {
            continue; // a nested package is not entered and adds nothing
        }
        // If the folder was replaced by a link since the check above, O_NOFOLLOW makes this open
        // fail and the entry adds nothing.
        const int child =
            QuietOpen::openAt(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, st.st_uid);
        if (child >= 0) {
            total += treeSize(child);
        }
    }
    ::closedir(dir);
    return total;
}

// Finds the entries that belong to a ".app" bundle, ignoring case. For the id "com.example.Tool"
// it takes "com.example.tool", "com.example.tool.plist" and "com.example.Tool.savedState"; for the
// name "Tool" it takes an entry called exactly "tool" in any case. Parts of names don't match, so
// "Tool Helper" is left alone.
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
            // An id is strong evidence and gets the plain label. A match by name alone gets the
            // marker as well, because another program may use the same name. An entry that matches
            // both ways counts as found by id.
            found.push_back({QUuid::createUuid(), path, allocatedSize(path),
                             byID ? root.label : root.label + QString::fromUtf8(kNameMatchMarker)});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
    return found;
}

} // namespace

// The folders searched for ".app" bundles: the one for all users and the one in the home.
QStringList applicationFolders(const QString& home)
{
    return {QStringLiteral("/Applications"), QDir(home).filePath("Applications")};
}

// Size on disk of a file, a link or a folder with its content; 0 when the item is missing or can't
// be opened. A link is measured as itself and not followed. The path given here is not put to the
// package test that treeSize applies to nested folders, so a bundle passed in directly is
// measured.
qint64 allocatedSize(const QString& path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        return blocksOf(st);
    }
    const int fd = QuietOpen::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, st.st_uid);
    // treeSize owns the descriptor from here on, so it must not be closed in this function.
    return fd < 0 ? 0 : treeSize(fd);
}

// Reads the string values of a property list in XML form. Depth 1 is the plist element, depth 2
// its dictionary and depth 3 the keys and values; deeper levels are passed over. Returns nothing
// when the file can't be opened, isn't well-formed XML or has no top dictionary, which differs
// from an empty table for a dictionary without strings.
std::optional<QHash<QString, QString>> readPropertyListStrings(const QString& path)
{
    QFile file;
    if (!QuietOpen::openFile(file, path)) {
        return std::nullopt;
    }
    QXmlStreamReader xml(&file);
    // plist → dict; only the top-level dictionary's keys are read.
    int depth = 0;
    // inTopDict says where the reader is now; sawTopDict stays set, so that the end can tell an
    // empty dictionary from none.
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
                    // readElementText also consumes the closing tag, so the loop won't see that
                    // end element and the depth is put back by hand. Without this each key would
                    // push the count one level too deep and later keys would be missed.
                    key = xml.readElementText();
                    --depth;
                } else if (name == QLatin1String("string")) {
                    const QString text = xml.readElementText();
                    --depth;
                    // A string counts only straight after a key. The key is cleared afterwards, so
                    // a second string can't overwrite the value under the same key.
                    if (!key.isNull()) {
                        values.insert(key, text);
                    }
                    key = QString();
                } else {
                    // A value of another type, such as an array or a nested dictionary, uses up
                    // its key; otherwise the next string would be stored under the wrong one.
                    key = QString();
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Tested before the depth goes down, because the closing tag of the dictionary is met
            // while the depth is still 2.
            if (depth == 2) {
                inTopDict = false;
            }
            --depth;
        }
    }
    // Strings collected before a syntax error are thrown away: a damaged file counts as
    // unreadable, not as half read.
    if (xml.hasError() || !sawTopDict) {
        return std::nullopt;
    }
    return values;
}

// Finds ".app" bundles in the given folders and looks up the leftovers of each. A bundle without a
// readable Info.plist is still listed, by its file name and without id or version. The result is
// sorted by total size unless the search was stopped.
std::vector<InstalledApp> discover(const QString& home, const QStringList& folders, std::stop_token stop)
{
    const std::vector<Root> roots = leftoverSearchRoots(home);
    std::vector<InstalledApp> apps;
    for (const QString& folder : folders) {
        for (const QString& entry : visibleEntries(folder)) {
            // ".app" is four characters long, so an entry needs at least one more to leave a name.
            if (!entry.endsWith(QLatin1String(".app")) || entry.size() <= 4) {
                continue;
            }
            // Checked before the costly measuring of each bundle. The apps found so far are
            // returned in the order they were found.
            if (stop.stop_requested()) {
                return apps;
            }
            const QString bundle = QDir(folder).filePath(entry);
            InstalledApp app;
            app.id = QUuid::createUuid();
            app.path = bundle;
            app.name = entry.left(entry.size() - 4);
            // Taken before Info.plist is read and the bundle is measured, so that these reads
            // can't pass for a use of the app.
            app.lastUsed = accessTime(bundle);
            if (const auto info = readPropertyListStrings(QDir(bundle).filePath("Contents/Info.plist"))) {
                if (info->contains("CFBundleIdentifier")) {
                    app.bundleIdentifier = info->value("CFBundleIdentifier");
                }
                // The short version is the one people know; the build number serves only when that
                // key is absent.
                if (info->contains("CFBundleShortVersionString")) {
                    app.version = info->value("CFBundleShortVersionString");
                } else if (info->contains("CFBundleVersion")) {
                    app.version = info->value("CFBundleVersion");
                }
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


namespace {

// Home-relative folders a Linux app keeps its data in, with their labels.
struct DataRoot {
    // A folder that holds one subfolder or file per app, and the label for what is found there.
    QString folder;
    QString label;
};

// The data folder comes from the sources; the other three are fixed places under the home and
// don't follow environment variables here.
std::vector<DataRoot> linuxDataRoots(const AppSources& sources)
{
    const QDir home(sources.home);
    return {{home.filePath(".config"), QStringLiteral("Configuration")},
            {home.filePath(".cache"), QStringLiteral("Caches")},
            {sources.dataHome, QStringLiteral("Application data")},
            {home.filePath(".local/state"), QStringLiteral("State")}};
}

// Moves newest forward to used if that is later or if nothing was known yet; an unknown time
// changes nothing.
void noteUse(std::optional<QDateTime>& newest, const std::optional<QDateTime>& used)
{
    if (used && (!newest || *used > *newest)) {
        newest = used;
    }
}

// The app's data folders; its last use becomes the newest access time of
// the bundle and of these.
std::vector<InstalledApp::Leftover> linuxLeftovers(InstalledApp& app, const AppSources& sources)
{
    // Starts from the launchers that takeLauncher has already added. They are moved out, so the
    // caller must assign the result back to app.leftovers or they are lost.
    std::vector<InstalledApp::Leftover> found = std::move(app.leftovers);
    const QDir home(sources.home);
    auto add = [&found, &app](const QString& path, const QString& category) {
        struct stat st {};
        // Only items that exist are added, which lets the fixed Flatpak and snap paths below be
        // tried without a check. A dangling link exists for lstat and is listed too.
        if (::lstat(FileNameCodec::encode(path).constData(), &st) == 0) {
            // The access time has to be read before allocatedSize walks the folder.
            noteUse(app.lastUsed, accessTime(path));
            found.push_back({QUuid::createUuid(), path, allocatedSize(path), category});
        }
    };
    // At most one id, in lower case like the entries it is compared with. An AppImage has none, so
    // its folders can be found by name only.
    QSet<QString> ids;
    if (app.bundleIdentifier && !app.bundleIdentifier->isEmpty()) {
        ids.insert(app.bundleIdentifier->toLower());
        if (app.source == InstalledApp::Source::flatpak) {
            // The id is used with its own spelling here, since this path is looked up directly and
            // the file system may tell case apart.
            add(home.filePath(".var/app/" + *app.bundleIdentifier), QStringLiteral("Flatpak data"));
        } else if (app.source == InstalledApp::Source::snap) {
            add(home.filePath("snap/" + *app.bundleIdentifier), QStringLiteral("Snap data"));
        }
    }
    const QSet<QString> names = AppInventory::dataFolderNames(app);
    for (const DataRoot& root : linuxDataRoots(sources)) {
        for (const QString& entry : visibleEntries(root.folder)) {
            const QString key = entry.toLower();
            // Comes before both matches, so a folder of the desktop itself is passed over even
            // when an app's id equals it. The Flatpak and snap folders added above don't go
            // through this check.
            if (AppInventory::isDesktopOwned(key)) {
                continue;
            }
            if (ids.contains(key)) {
                // An entry that fits both the id and a name is added once, without the name
                // marker.
                add(QDir(root.folder).filePath(entry), root.label);
            } else if (names.contains(key)) {
                add(QDir(root.folder).filePath(entry), root.label + QString::fromUtf8(kNameMatchMarker));
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
    return found;
}

// The first desktop entry of an exported id inside a deployment.
std::optional<DesktopEntry> exportedEntry(const QString& applications, const QString& id)
{
    // The plain name is tried first. The pattern below it then accepts longer ones: for
    // "org.example.Tool" also "org.example.Tool.Viewer.desktop". Files that can't be read as an
    // entry are skipped.
    if (auto entry = DesktopEntry::read(QDir(applications).filePath(id + ".desktop"))) {
        return entry;
    }
    for (const QString& file : QDir(applications).entryList({id + "*.desktop"}, QDir::Files)) {
        if (auto entry = DesktopEntry::read(QDir(applications).filePath(file))) {
            return entry;
        }
    }
    return std::nullopt;
}

// Takes the version from the first release element that names one, trying the ".metainfo.xml" file
// and then the older ".appdata.xml". A file without a usable release, or one that breaks off with
// a syntax error before it, leads on to the next name.
std::optional<QString> metainfoVersion(const QString& folder, const QString& id)
{
    for (const QString& name : {id + ".metainfo.xml", id + ".appdata.xml"}) {
        QFile file;
        if (!QuietOpen::openFile(file, QDir(folder).filePath(name))) {
            continue;
        }
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("release")) {
                const QString version = xml.attributes().value("version").toString();
                if (!version.isEmpty()) {
                    return version;
                }
            }
        }
    }
    return std::nullopt;
}

// Adds the Flatpaks of one installation. An id already claimed is skipped, so the installation
// that is searched first supplies the app. An id is claimed only when its app is added; a folder
// without a package record claims nothing and can still be found in the other installation.
void discoverFlatpaks(const QString& root, bool perUser, std::vector<InstalledApp>& apps, QSet<QString>& claimed,
                      const std::stop_token& stop)
{
    for (const QString& id : visibleEntries(root)) {
        if (stop.stop_requested()) {
            return;
        }
        const std::optional<PackageOwner> owner = PackageRecords::flatpak(root, id, perUser);
        if (!owner || claimed.contains(id)) {
            continue;
        }
        const QString active = QDir(root).filePath(id + "/current/active");
        InstalledApp app;
        app.id = QUuid::createUuid();
        app.source = InstalledApp::Source::flatpak;
        // The whole folder of the id is the app, not just the active deployment, so the size
        // measured below covers everything stored under it.
        app.path = QDir(root).filePath(id);
        app.lastUsed = accessTime(app.path);
        app.bundleIdentifier = id;
        app.owner = owner;
        // A name to fall back on, from the last part of the id: "org.example.Tool" gives "Tool".
        // The exported desktop entry replaces it when it has a name.
        app.name = id.section('.', -1);
        if (const auto entry = exportedEntry(active + "/export/share/applications", id)) {
            app.name = entry->name.isEmpty() ? app.name : entry->name;
            app.iconName = entry->icon;
            app.execName = entry->execProgram();
            app.windowClass = entry->startupWMClass;
        }
        app.version = metainfoVersion(active + "/files/share/metainfo", id);
        // Metadata may lie in either of two folders; the second is read only when the first gave
        // no version.
        if (!app.version) {
            app.version = metainfoVersion(active + "/files/share/appdata", id);
        }
        app.bundleSize = allocatedSize(app.path);
        claimed.insert(id);
        apps.push_back(std::move(app));
    }
}

// Adds the snaps, using the folder name as id, program name and fallback name. Claiming that name
// lets discoverDesktopEntries skip the launchers of the snap later on.
void discoverSnaps(const AppSources& sources, std::vector<InstalledApp>& apps, QSet<QString>& claimed,
                   const std::stop_token& stop)
{
    for (const QString& name : visibleEntries(sources.snaps)) {
        if (stop.stop_requested()) {
            return;
        }
        // "bin" holds launch links, and "snapd" and names that begin with "core", such as
        // "core22", are taken as parts of the snap system; none of them is listed as an app.
        if (name == QLatin1String("bin") || name.startsWith(QLatin1String("core")) || name == QLatin1String("snapd") ||
            claimed.contains(name)) {
            continue;
        }
        const std::optional<PackageOwner> owner = PackageRecords::snap(sources.snaps, name);
        if (!owner) {
            continue;
        }
        InstalledApp app;
        app.id = QUuid::createUuid();
        app.source = InstalledApp::Source::snap;
        app.path = QDir(sources.snaps).filePath(name);
        app.lastUsed = accessTime(app.path);
        app.bundleIdentifier = name;
        app.owner = owner;
        app.name = name;
        // The "current" link leads to the active revision, while app.path above it holds all of
        // them and is what gets measured.
        const QString gui = app.path + "/current/meta/gui";
        if (const auto entry = exportedEntry(gui, name)) {
            app.name = entry->name.isEmpty() ? name : entry->name;
            app.iconName = entry->icon;
            app.windowClass = entry->startupWMClass;
        }
        app.execName = name;
        app.version = PackageRecords::snapVersion(sources.snaps, name);
        app.bundleSize = allocatedSize(app.path);
        claimed.insert(name);
        apps.push_back(std::move(app));
    }
}

bool hasAppImageName(const QString& name)
{
    // ".AppImage" has nine characters, so a file called just that has no name left and is refused.
    // Case is ignored.
    return name.endsWith(QLatin1String(".AppImage"), Qt::CaseInsensitive) && name.size() > 9;
}

// An AppImage's header: an ELF file with the type marker "AI" 1 or 2 at
// byte 8, so one renamed without its ".AppImage" is known too.
bool hasAppImageHeader(const QString& path, const struct stat& st)
{
    // O_NOFOLLOW and O_NONBLOCK guard against the file having changed since the caller looked: a
    // link is not followed and a pipe can't make the open wait.
    const FileDescriptor fd(QuietOpen::open(FileNameCodec::encode(path).constData(),
                                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, st.st_uid));
    unsigned char head[11] = {};
    // Eleven bytes reach up to and including the type marker at offsets 8 to 10. A shorter file
    // fails the read and is no AppImage.
    if (!fd || ::pread(fd.get(), head, sizeof head, 0) != ssize_t(sizeof head)) {
        return false;
    }
    // The literal is split because "E" is a hex digit: written in one piece, the escape would
    // swallow it and give another byte.
    return std::memcmp(head, "\x7f" "ELF", 4) == 0 && head[8] == 'A' && head[9] == 'I' &&
           (head[10] == 1 || head[10] == 2);
}

// One AppImage file as an app: "Tool-1.2-x86_64.AppImage" → "Tool", version "1.2".
InstalledApp appImageApp(const QString& path, const struct stat& st)
{
    const QString entry = path.section('/', -1);
    InstalledApp app;
    app.id = QUuid::createUuid();
    app.source = InstalledApp::Source::appImage;
    app.path = path;
    app.lastUsed = accessTimeOf(st);
    // A file known only by its header has no ending to cut off, so its whole name is used.
    const QString base = hasAppImageName(entry) ? entry.left(entry.size() - 9) : entry;
    const QStringList parts = base.split('-', Qt::SkipEmptyParts);
    // Empty parts were dropped, so a name made of dashes alone has no parts and is kept as it is.
    // It also means parts[1] below has at least one character.
    app.name = parts.isEmpty() ? base : parts.front();
    // The second part is a version only if it begins with a digit: "Tool-x86_64.AppImage" gets the
    // name "Tool" and no version.
    if (parts.size() >= 2 && parts[1].front().isDigit()) {
        app.version = parts[1];
    }
    app.execName = entry;
    // The caller must pass the status of the file itself and not of a link, because size and last
    // use are both taken from it.
    app.bundleSize = blocksOf(st);
    return app;
}

// Looks only at the direct entries of the configured folders and goes by the file name. Files
// without the ending are found later, if a desktop entry starts them.
void discoverAppImages(const AppSources& sources, std::vector<InstalledApp>& apps, const std::stop_token& stop)
{
    for (const QString& folder : sources.appImageFolders) {
        for (const QString& entry : visibleEntries(folder)) {
            if (stop.stop_requested()) {
                return;
            }
            if (!hasAppImageName(entry)) {
                continue;
            }
            const QString path = QDir(folder).filePath(entry);
            struct stat st {};
            // Links are left out, so a link beside its AppImage doesn't list the app twice.
            if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            apps.push_back(appImageApp(path, st));
        }
    }
}

// Maps desktop file ids to paths, walking into subfolders. A subfolder becomes part of the id, as
// the desktop entry standard has it: "tools/edit.desktop" gives "tools-edit". An id already in the
// map is kept.
void collectDesktopFiles(const QString& folder, const QString& prefix, QMap<QString, QString>& byID)
{
    QStringList names = visibleEntries(folder);
    // Sorted so that the winner of a clash doesn't depend on the listing order: "tools" sorts
    // before "tools-edit.desktop", so the file inside the folder is taken for "tools-edit".
    names.sort();
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        // A linked entry counts; a linked folder is not entered (no loops).
        const QByteArray native = FileNameCodec::encode(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            continue;
        }
        const bool isLink = S_ISLNK(st.st_mode);
        // For a link the status is read again, now of its target, and isLink remembers what the
        // entry was. A link that leads nowhere is dropped.
        if (isLink && ::stat(native.constData(), &st) != 0) {
            continue;
        }
        if (S_ISREG(st.st_mode) && name.endsWith(QLatin1String(".desktop"))) {
            // Cuts off ".desktop", which has eight characters.
            const QString id = prefix + name.chopped(8);
            if (!byID.contains(id)) {
                byID.insert(id, path);
            }
        } else if (S_ISDIR(st.st_mode) && !isLink) {
            collectDesktopFiles(path, prefix + name + '-', byID);
        }
    }
}

// The AppImages found, by their index in apps: under their own path and
// their resolved one (the first app of each).
struct AppImagePaths {
    // The values are positions in the apps vector and not pointers, because adding apps can move
    // its elements. They stay right as long as apps are only appended and the vector isn't sorted.
    QHash<QString, size_t> listed;
    QHash<QString, size_t> resolved;

    void add(const std::vector<InstalledApp>& apps, size_t i)
    {
        if (!listed.contains(apps[i].path)) {
            listed.insert(apps[i].path, i);
        }
        // An empty result means the path couldn't be resolved and is not stored, so a failed
        // lookup can't match another failed one.
        const QString target = resolvingSymlinks(apps[i].path);
        if (!target.isEmpty() && !resolved.contains(target)) {
            resolved.insert(target, i);
        }
    }
};

// Indexes the AppImages found in the searched folders. Going through apps from the front gives the
// first app of each path the entry.
AppImagePaths appImagePaths(const std::vector<InstalledApp>& apps)
{
    AppImagePaths paths;
    for (size_t i = 0; i < apps.size(); ++i) {
        if (apps[i].source == InstalledApp::Source::appImage) {
            paths.add(apps, i);
        }
    }
    return paths;
}

// Where an entry's Exec program lies: its path, or a bare name in the
// folder where a user's own programs are on the path.
QString execFile(const DesktopEntry& entry, const AppSources& sources)
{
    const QString program = entry.execPath();
    if (program.isEmpty()) {
        return {};
    }
    // A bare "tool" becomes "~/.local/bin/tool". A program found elsewhere on the path isn't
    // searched for, and the file need not exist; the callers find that out.
    return program.contains('/') ? QDir::cleanPath(program) : QDir(sources.home).filePath(".local/bin/" + program);
}

// The AppImage an entry's Exec runs, by its index in apps: the first one
// at that path or resolving to where it leads.
std::optional<size_t> launchedAppImage(const DesktopEntry& entry, const AppImagePaths& images,
                                       const AppSources& sources)
{
    // Spares resolving links for each entry on a system without AppImages.
    if (images.listed.isEmpty()) {
        return std::nullopt;
    }
    const QString path = execFile(entry, sources);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    std::optional<size_t> found;
    if (const auto listed = images.listed.constFind(path); listed != images.listed.constEnd()) {
        found = *listed;
    }
    const auto it = images.resolved.constFind(resolvingSymlinks(path));
    // Both ways of matching may hit different apps. The smaller position wins, so the result
    // doesn't depend on which table was asked first.
    if (it != images.resolved.constEnd() && (!found || *it < *found)) {
        found = *it;
    }
    return found;
}

// An AppImage the entry's Exec runs that no searched folder holds: the file
// itself (links resolved), kept wherever it lies in the home ("~/Programme/
// Zettel/Zettel.AppImage"); none outside the home, where it is not the user's.
std::optional<InstalledApp> execAppImage(const DesktopEntry& entry, const AppSources& sources)
{
    const QString named = execFile(entry, sources);
    if (named.isEmpty() || !QDir::isAbsolutePath(named)) {
        return std::nullopt;
    }
    // The home is resolved as well, since it may itself be reached through a link and the two
    // paths would then not begin alike.
    const QString path = resolvingSymlinks(named);
    const QString home = resolvingSymlinks(sources.home);
    // The slash is part of the comparison so that "/home/ann2/x" doesn't pass as lying in
    // "/home/ann".
    if (!path.startsWith(home + '/')) {
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // The name is tried first because it costs nothing; the file is opened only when the ending is
    // missing.
    if (!hasAppImageName(path.section('/', -1)) && !hasAppImageHeader(path, st)) {
        return std::nullopt;
    }
    return appImageApp(path, st);
}

// A launcher of an AppImage is that app: it gives the name and icon the
// user knows, and a launcher of the user's own goes with the app.
void takeLauncher(InstalledApp& app, const DesktopEntry& entry, const QString& file,
                  const std::optional<QDateTime>& used, const AppSources& sources)
{
    // Replaces the name guessed from the file name. When several launchers start the same
    // AppImage, the one handled last gives the name, while icon and window class change only if
    // the entry has them.
    app.name = entry.name;
    if (!entry.icon.isEmpty()) {
        app.iconName = entry.icon;
    }
    if (!entry.startupWMClass.isEmpty()) {
        app.windowClass = entry.startupWMClass;
    }
    noteUse(app.lastUsed, used);
    // Only launchers in the user's own data folder become leftovers. One that lies in a system
    // folder still gives its name and icon but is not listed for removal with the app.
    if (file.startsWith(QDir(sources.dataHome).filePath("applications") + '/')) {
        app.leftovers.push_back({QUuid::createUuid(), file, allocatedSize(file), QStringLiteral("Launcher")});
    }
}

void discoverDesktopEntries(const AppSources& sources, std::vector<InstalledApp>& apps, const QSet<QString>& claimed,
                            const std::stop_token& stop)
{
    // The user's folder stands first, so an entry there replaces a system entry of the same id.
    QStringList folders{QDir(sources.dataHome).filePath("applications")};
    for (const QString& dir : sources.dataDirs) {
        // Flatpak and snap exports list apps found above.
        if (!dir.contains(QLatin1String("/flatpak/exports/")) && !dir.contains(QLatin1String("/snapd/"))) {
            folders << QDir(dir).filePath("applications");
        }
    }
    QMap<QString, QString> byID; // first folder wins
    for (const QString& folder : folders) {
        QMap<QString, QString> here;
        collectDesktopFiles(folder, QString(), here);
        for (auto it = here.cbegin(); it != here.cend(); ++it) {
            if (!byID.contains(it.key())) {
                byID.insert(it.key(), it.value());
            }
        }
    }
    // Reading the package file lists is put off until the first entry needs them, and is then done
    // once for all entries.
    QHash<QString, QString> owners;
    bool ownersRead = false;
    // Kept true below: an AppImage found through an entry joins it.
    AppImagePaths images = appImagePaths(apps);
    for (auto it = byID.cbegin(); it != byID.cend(); ++it) {
        if (stop.stop_requested()) {
            return;
        }
        const QString& id = it.key();
        // Snap launchers are named after the snap and the program: "tool_viewer" is skipped
        // because "tool" was claimed.
        if (claimed.contains(id) || claimed.contains(id.section('_', 0, 0))) {
            continue;
        }
        // Read before the entry is opened, so that reading it doesn't count as a use.
        const std::optional<QDateTime> used = accessTime(it.value());
        const std::optional<DesktopEntry> entry = DesktopEntry::read(it.value());
        // This comes after ids were settled by folder, so a user's hidden entry also hides the
        // system entry of the same id.
        if (!entry || !entry->isVisibleApplication()) {
            continue;
        }
        std::optional<size_t> image = launchedAppImage(*entry, images, sources);
        if (!image) {
            if (std::optional<InstalledApp> found = execAppImage(*entry, sources)) {
                // Positions found earlier stay valid because the app is appended. Adding it to
                // images lets a second launcher of the same file join this app instead of creating
                // another.
                apps.push_back(std::move(*found));
                image = apps.size() - 1;
                images.add(apps, *image);
            }
        }
        // Such an entry is part of the AppImage's app and makes no app of its own.
        if (image) {
            takeLauncher(apps[*image], *entry, it.value(), used, sources);
            continue;
        }
        InstalledApp app;
        app.id = QUuid::createUuid();
        app.source = InstalledApp::Source::desktopEntry;
        app.path = it.value();
        app.lastUsed = used;
        app.name = entry->name;
        app.bundleIdentifier = id;
        app.iconName = entry->icon;
        app.execName = entry->execProgram();
        app.windowClass = entry->startupWMClass;
        if (!ownersRead) {
            owners = PackageRecords::desktopEntryOwners(sources.dpkgInfo);
            ownersRead = true;
        }
        // The package's own file list must name this very entry.
        const auto owner = owners.constFind(it.value());
        // Ownership is looked up by path and not by id. A user's copy of a packaged entry
        // therefore has no owner, and its size is that of the small desktop file and not of the
        // package.
        if (owner != owners.constEnd()) {
            app.owner = PackageOwner{PackageOwner::Kind::dpkg, *owner, false};
            app.version = PackageRecords::packageVersion(sources.dpkgStatus, *owner);
            app.bundleSize = PackageRecords::packageFilesSize(sources.dpkgInfo, *owner);
        } else {
            app.bundleSize = allocatedSize(it.value());
        }
        apps.push_back(std::move(app));
    }
}

} // namespace

// Collects the lower-case names under which an app may keep its data, from its name, program,
// window class, package and id. linuxLeftovers marks matches on these names as weaker than those
// on the id, so a name too many costs less here than a folder wrongly shown as certain.
QSet<QString> dataFolderNames(const InstalledApp& app)
{
    // Programs that start other programs name nothing of the app's own.
    static const QSet<QString> launchers{"env",  "sh",   "bash",  "python", "python3", "java", "wine",
                                         "mono", "perl", "ruby",  "node",   "electron", "sudo", "pkexec",
                                         "gio",  "snap", "flatpak", "xdg-open", "gtk-launch", "exo-open"};
    QSet<QString> names;
    auto add = [&names](const QString& name) {
        const QString lower = name.toLower().trimmed();
        // Names of one or two letters fit too many folders by chance, and the names of launchers
        // and of the desktop's own folders would tie shared data to this app.
        if (lower.size() >= 3 && !launchers.contains(lower) && !isDesktopOwned(lower)) {
            names.insert(lower);
        }
    };
    // "Foo Bar" → "foo bar", "foobar", "foo-bar".
    auto addName = [&add](const QString& name) {
        const QString lower = name.toLower().trimmed();
        add(lower);
        add(QString(lower).remove(' '));
        add(QString(lower).replace(' ', '-'));
    };
    // "gimp-2.10" → "gimp-2.10", "gimp".
    auto addProgram = [&add](const QString& name) {
        add(name);
        static const QRegularExpression versionTail(QStringLiteral("-[0-9][^/]*$"));
        // Cuts at a dash followed by a digit; a name without such a tail is added again unchanged,
        // which the set absorbs.
        add(QString(name).remove(versionTail));
    };
    addName(app.name);
    // "ImageMagick (color depth=q16)" → "imagemagick".
    static const QRegularExpression note(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    addName(QString(app.name).remove(note));
    addProgram(app.execName);
    addProgram(app.windowClass);
    if (app.owner && app.owner->kind == PackageOwner::Kind::dpkg) {
        addProgram(app.owner->package);
    }
    // Takes the last part of ids in reverse-domain form: "org.example.Tool" gives "tool". With
    // fewer than two dots the last part is no dependable app name.
    if (app.bundleIdentifier && app.bundleIdentifier->count('.') >= 2) {
        add(app.bundleIdentifier->section('.', -1));
    }
    return names;
}

// Tells whether a folder name belongs to the desktop or to shared services and must not be
// attributed to a single app. The comparison is exact, so the caller has to pass the name in lower
// case.
bool isDesktopOwned(const QString& lowerName)
{
    static const QStringList exact{
        "gnome", "kde", "kdeglobals", "xdg", "fontconfig", "pulse", "dconf", "systemd", "ibus", "applications",
        "autostart", "mime", "icons", "fonts", "themes", "trash", "keyrings", "recently-used.xbel", "user-dirs.dirs",
        "user-dirs.locale", "mimeapps.list", "flatpak", "gvfs-metadata", "tracker", "tracker3", "evolution",
        "nautilus", "gnome-shell", "gnome-session", "gsconnect", "menus", "desktop-directories", "sounds",
        "wireplumber", "pipewire", "session", "thumbnails", "mesa_shader_cache", "fontconfig", "gstreamer-1.0",
        "quorvane", "tessmoor", "snap", "kwalletd", "plasma-workspace", "kscreen", "akonadi", "baloo", "xorg",
        "at-spi", "gtk-2.0", "gtk-3.0", "gtk-4.0", "enchant", "ibus-table", "speech-dispatcher", "zeitgeist"};
    if (exact.contains(lowerName)) {
        return true;
    }
    // These beginnings cover whole families, so "gtk-5.0" or "org.gnome.something" is recognised
    // without an entry in the list above.
    return lowerName.startsWith(QLatin1String("gtk-")) || lowerName.startsWith(QLatin1String("org.gnome.")) ||
           lowerName.startsWith(QLatin1String("org.kde.")) || lowerName.startsWith(QLatin1String("org.freedesktop.")) ||
           lowerName.startsWith(QLatin1String("kde")) || lowerName.startsWith(QLatin1String("plasma"));
}

// Runs the Linux searches in an order the later steps rely on, then adds data folders and bundles.
// A stop during the search of the sources returns the apps without sorting them, and those not yet
// reached have no data folders.
std::vector<InstalledApp> discover(const AppSources& sources, std::stop_token stop)
{
    std::vector<InstalledApp> apps;
    QSet<QString> claimed;
    // The user's installation goes first, so an app installed both ways is listed as the user's
    // own.
    discoverFlatpaks(sources.flatpakUser, true, apps, claimed, stop);
    discoverFlatpaks(sources.flatpakSystem, false, apps, claimed, stop);
    discoverSnaps(sources, apps, claimed, stop);
    // Must come before the desktop entries, which attach their launchers to the AppImages found
    // here.
    discoverAppImages(sources, apps, stop);
    discoverDesktopEntries(sources, apps, claimed, stop);
    for (InstalledApp& app : apps) {
        if (stop.stop_requested()) {
            return apps;
        }
        // Done after all sources were read, because a launcher may have changed the app's name and
        // so the folder names to look for. The call also brings app.lastUsed up to date.
        app.leftovers = linuxLeftovers(app, sources);
    }
    // Added after the loop above because these apps already carry leftovers from the Library
    // folders; the Linux folders are not searched for them.
    std::vector<InstalledApp> bundles = discover(sources.home, sources.bundleFolders, stop);
    std::move(bundles.begin(), bundles.end(), std::back_inserter(apps));
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp& a, const InstalledApp& b) { return a.totalSize() > b.totalSize(); });
    return apps;
}

// The search with the default sources of a home and no way to stop it, followed by a check of
// which apps are running.
std::vector<InstalledApp> discover(const QString& home)
{
    std::vector<InstalledApp> apps = discover(AppSources::forHome(home));
    // The running apps come back as a set of ids, so the match holds whatever the order of the
    // list. The ids are made anew on each search and can't be compared with those of an earlier
    // one.
    const QSet<QUuid> running = RunningApps::running(apps);
    for (InstalledApp& app : apps) {
        app.running = running.contains(app.id);
    }
    return apps;
}

} // namespace qv::AppInventory
