/*
 * Looks through the data folders of a home for entries that no installed application accounts for,
 * and groups them by application. scan() first turns the installed applications into sets of
 * claimed names and ids, then lists each folder and drops entries that are claimed, protected, too
 * recent or too small. What remains is gathered under a lower-case root and sorted by size.
 * Matching is done on lower-case text throughout, while paths and titles keep the spelling found
 * on disk.
 */
#include "core/apps/OrphanFinder.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"

#include "core/apps/AppInventory.hpp"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace qv::OrphanFinder {

namespace {

// Accepts lower-case text only, so callers lower the name first. At least two pieces are needed,
// and each piece after the first has two characters or more: "org.example" matches, "org.x" and
// "tool" do not.
const QRegularExpression& reverseDNS()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]*(\\.[a-z0-9][a-z0-9-]+){1,}$"));
    return pattern;
}

bool isProtected(const QString& name)
{
    static const QStringList prefixes{"com.apple",         "apple",          "group.com.apple",
                                      "crashreporter",     "knowledge",      "clouddocs",
                                      "mobilesync",        "addressbook",    "com.crashlytics",
                                      "org.swift",         "com.docker",     "org.homebrew",
                                      "sh.brew",           "com.jetbrains",  "com.google.keystone",
                                      "com.google.softwareupdate", "com.microsoft.autoupdate",
                                      "com.microsoft.office.licensing"};
    for (const QString& prefix : prefixes) {
        // The dot makes the prefix end at a whole piece: "com.docker" covers "com.docker.helper"
        // but not "com.dockerish".
        if (name == prefix || name.startsWith(prefix + '.')) {
            return true;
        }
    }
    return false;
}

QString lastComponent(const QString& name) { return name.section('.', -1); }

struct Claims {
    QSet<QString> names;
    QSet<QString> bundles;
    QSet<QString> ids; // every installed identifier, lower case
};

// Collects what installed applications may call their data, in three sets of differing strictness.
// A name is stored without spaces, so an app called "Text Editor" claims "org.example.texteditor"
// through its last piece.
Claims claimTokens(const std::vector<InstalledApp>& installed)
{
    Claims claims;
    for (const InstalledApp& app : installed) {
        claims.names.insert(app.name.toLower().remove(QLatin1Char(' ')));
        // The other names its data folders go by claim them too.
        claims.names.unite(AppInventory::dataFolderNames(app));
        if (app.bundleIdentifier) {
            const QString id = app.bundleIdentifier->toLower();
            // Every identifier goes in here, even one without dots, because the Flatpak and Snap
            // folders are compared with this set alone.
            claims.ids.insert(id);
            if (reverseDNS().match(id).hasMatch()) {
                claims.bundles.insert(id);
                // With the root stored as well, an installed "org.example.tool.beta" also claims
                // "org.example.tool" and its other variants.
                claims.bundles.insert(bundleRoot(id));
                // A last piece of one or two letters is too common to claim by: "org.example.qt"
                // would otherwise claim every id ending in ".qt".
                if (lastComponent(id).size() >= 3) {
                    claims.names.insert(lastComponent(id));
                }
            }
        }
    }
    return claims;
}

// Runs from the strictest test to the loosest, and any hit keeps the entry out of the results. The
// candidate must already be lower case, as the claims are.
bool isClaimed(const QString& candidate, const Claims& claims)
{
    if (claims.ids.contains(candidate)) {
        return true;
    }
    const QString root = bundleRoot(candidate);
    if (claims.bundles.contains(candidate) || claims.bundles.contains(root)) {
        return true;
    }
    for (const QString& bundle : claims.bundles) {
        // Looks both ways: an installed "org.example.tool" claims a folder "org.example", and an
        // installed "org.example" claims "org.example.tool". The dots keep "org.example" from
        // claiming "org.examples".
        if (bundle.startsWith(root + '.') || root.startsWith(bundle + '.')) {
            return true;
        }
    }
    return claims.names.contains(lastComponent(candidate));
}

} // namespace

QString bundleRoot(const QString& name)
{
    // Only names of four or more pieces are cut: "org.example.tool.helper" becomes
    // "org.example.tool".
    const QStringList pieces = name.split('.', Qt::SkipEmptyParts);
    if (pieces.size() < 4) {
        return name;
    }
    return pieces.mid(0, 3).join('.');
}

QString prettyName(const QString& root)
{
    // The app's own name ends a reverse-DNS id (net.example.Pizarra); the
    // pieces before it name the publisher.
    static const QSet<QString> ignored{"com", "org", "net", "io", "app", "co", "dev", "group"};
    const QStringList pieces = root.split('.', Qt::SkipEmptyParts);
    QString name = root;
    // Walks from the last piece back, past numbers, single letters and the ignored words:
    // "net.example.tool.2" gives "Tool". When no piece qualifies, the whole root is the title.
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        bool isNumber = false;
        piece->toLongLong(&isNumber);
        if (!ignored.contains(piece->toLower()) && !isNumber && piece->size() > 1) {
            name = *piece;
            break;
        }
    }
    return name.left(1).toUpper() + name.mid(1);
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat st {};
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

std::vector<OrphanGroup> scan(const std::vector<InstalledApp>& installed, const QString& home, qint64 minSize,
                              int minAgeDays, const QDateTime& now, std::stop_token stop, const DateReader& dates)
{
    // An empty function tests false, which selects the real reader. The const reference keeps the
    // chosen copy alive for the whole scan.
    const DateReader& readModified = dates ? dates : DateReader(modificationDate);
    const Claims claims = claimTokens(installed);
    // Widened before multiplying, because from 24,856 days on the seconds no longer fit in 32
    // bits.
    const QDateTime limit = now.addSecs(-qint64(minAgeDays) * 86'400);
    const QDir library(QDir(home).filePath("Library"));
    const std::pair<const char*, const char*> roots[] = {
        {"Application Support", "Application Support"}, {"Caches", "Caches"},
        {"Preferences", "Preferences"},                 {"Containers", "Containers"},
        {"Group Containers", "Group Containers"},       {"HTTPStorages", "HTTP storage"},
        {"Logs", "Logs"},                               {"WebKit", "WebKit"},
        {"Saved Application State", "Saved state"}};

    // Linux data folders: Flatpak and Snap data of an id nothing installed
    // uses is strong evidence; a reverse-DNS folder in the XDG folders is only
    // a name match. The desktop's own folders are never candidates.
    const QDir homeDir(home);
    struct Root {
        QString folder;
        QString label;
        bool anyName; // every entry is a candidate (id-named data folders)
    };
    std::vector<Root> searched;
    for (const auto& [folderName, label] : roots) {
        searched.push_back({library.filePath(folderName), QString::fromUtf8(label), false});
    }
    // The marker becomes part of the label and so of each item's category, which sets a mere name
    // match apart from the id-named folders above it.
    const QString nameMatch = QString::fromUtf8(AppInventory::kNameMatchMarker);
    searched.push_back({homeDir.filePath(".var/app"), QStringLiteral("Flatpak data"), true});
    searched.push_back({homeDir.filePath("snap"), QStringLiteral("Snap data"), true});
    searched.push_back({homeDir.filePath(".config"), QStringLiteral("Configuration") + nameMatch, false});
    searched.push_back({homeDir.filePath(".local/share"), QStringLiteral("Application data") + nameMatch, false});
    searched.push_back({homeDir.filePath(".cache"), QStringLiteral("Caches") + nameMatch, false});
    searched.push_back({homeDir.filePath(".local/state"), QStringLiteral("State") + nameMatch, false});

    QStringList order; // bundle roots, first met first
    QHash<QString, std::vector<OrphanLeftover>> items;
    QHash<QString, QString> shownRoots; // the root as the first entry spells it
    for (const Root& searchedRoot : searched) {
        const QString& folder = searchedRoot.folder;
        const QString& label = searchedRoot.label;
        DIR* dir = QuietOpen::openDirectory(folder);
        if (!dir) {
            continue;
        }
        // The names are collected and the folder closed before any date or size is read. Skipping
        // names with a leading dot also drops "." and "..".
        QStringList entries;
        while (dirent* entry = ::readdir(dir)) {
            const QString name = FileNameCodec::decode(entry->d_name);
            if (!name.startsWith('.')) {
                entries << name;
            }
        }
        ::closedir(dir);
        for (const QString& entry : entries) {
            // Asked before every entry; a stop discards the groups gathered so far instead of
            // returning a partial list.
            if (stop.stop_requested()) {
                return {};
            }
            QString spelled = entry;
            // "org.example.tool.plist" must lose its ending to be compared with ids and to share a
            // group with the folder "org.example.tool".
            if (spelled.endsWith(QLatin1String(".plist"))) {
                spelled.chop(6);
            }
            const QString candidate = spelled.toLower();
            // An id-named data folder belongs to exactly the app of that id:
            // with none installed it is a leftover, whoever made it.
            if (searchedRoot.anyName) {
                if (claims.ids.contains(candidate)) {
                    continue;
                }
            } else if (AppInventory::isDesktopOwned(candidate) || isProtected(candidate) ||
                       !reverseDNS().match(candidate).hasMatch() || isClaimed(candidate, claims)) {
                continue;
            }
            // Built from the entry as listed, since the shortened or lower-case form need not
            // exist on disk.
            const QString path = QDir(folder).filePath(entry);
            const std::optional<QDateTime> modified = readModified(path);
            // Only a known recent date drops the entry.
            if (modified && *modified > limit) {
                // An entry dated exactly at the limit is old enough and stays.
                continue;
            }
            // Measured only after the cheaper tests, so claimed and recent entries cost no size
            // reading.
            const qint64 size = AppInventory::allocatedSize(path);
            if (size < minSize) {
                continue;
            }
            // An id-named folder keeps its full id as its group, so "org.example.tool.beta" stays
            // apart from "org.example.tool" there, while in the other folders both fall under
            // "org.example.tool".
            const QString root = searchedRoot.anyName ? candidate : bundleRoot(candidate);
            if (!items.contains(root)) {
                order << root;
                shownRoots.insert(root, searchedRoot.anyName ? spelled : bundleRoot(spelled));
            }
            // Ids are made anew in each scan, so they cannot match up items from two scans.
            items[root].push_back(OrphanLeftover{QUuid::createUuid(), path, label, size, modified});
        }
    }

    std::vector<OrphanGroup> groups;
    // Follows the order list because a QHash has no dependable order; the stable sorts then leave
    // groups and items of equal size as they were met.
    for (const QString& root : order) {
        std::vector<OrphanLeftover> group = items.value(root);
        std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
        const QString shown = shownRoots.value(root);
        groups.push_back(OrphanGroup{QUuid::createUuid(), prettyName(shown), shown, std::move(group)});
    }
    const auto total = [](const OrphanGroup& g) {
        qint64 sum = 0;
        for (const OrphanLeftover& item : g.items) {
            sum += item.size;
        }
        return sum;
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const OrphanGroup& a, const OrphanGroup& b) { return total(a) > total(b); });
    return groups;
}

} // namespace qv::OrphanFinder
