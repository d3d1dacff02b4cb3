#include "core/opportunities/QuickWinDetector.hpp"

#include "core/platform/UserDefaults.hpp"
#include "core/scan/FileCategory.hpp"
#include "core/scan/RuntimePaths.hpp"

#include <QDir>

#include <algorithm>
#include <functional>

namespace qv {

bool DeveloperInventoryFlags::extendedRulesEnabled()
{
    RuntimePaths::preferenceMigration();
    const QVariant stored = UserDefaults().value("developerInventory.extendedRules.v1");
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    // The settings file keeps a Boolean as the text "true" or "false".
    if (stored.typeId() == QMetaType::QString) {
        if (stored.toString() == QLatin1String("false")) {
            return false;
        }
    }
    return true;
}

namespace QuickWinDetector {

namespace {

struct Spec {
    QString id;
    QString title;
    QString detail;
    QString icon;
    QString owner;
    DeveloperCategory category;
    QString evidence;
    QString rebuildCost;
    bool requiresToolManagedCleanup;
    CleanupConsequence consequence;
    bool extended;
    std::function<bool(const DiskNode&, const std::optional<QString>&)> match;
};

auto directory(const QString& relative)
{
    return [relative](const DiskNode& node, const std::optional<QString>& home) {
        return home && node.isDirectory && *home == relative;
    };
}

QString parentPath(const QString& path) { return path.section('/', 0, -2); }

std::vector<Spec> specs(const QSet<QString>& manifestParents)
{
    using C = DeveloperCategory;
    using K = CleanupConsequence;
    std::vector<Spec> rules;
    rules.push_back({"personal.downloads", "Downloads", "Personal downloads — review before removing",
                     "arrow.down.circle", "You", C::personal, "The Downloads folder directly inside a user home.",
                     "May contain irreplaceable personal files. Keep or back up anything you need.", false,
                     K::uniqueArtifact, false, directory("Downloads")});
    rules.push_back({"xcode.derivedData", "Xcode DerivedData", "Build cache — close Xcode and review",
                     "wrench.and.screwdriver", "Xcode", C::xcode,
                     "Xcode's standard Library/Developer/Xcode/DerivedData location.",
                     "The next build and indexing can take longer. Check for any files you stored here yourself.",
                     false, K::rebuildableCache, false, directory("Library/Developer/Xcode/DerivedData")});
    rules.push_back({"xcode.coreSimulator", "iOS Simulators", "Use Xcode to manage runtimes and devices", "iphone",
                     "Xcode", C::xcode,
                     "The standard Library/Developer/CoreSimulator location contains device state and runtime "
                     "support.",
                     "Removing devices loses their installed apps and local test data; runtimes may need large "
                     "downloads.",
                     true, K::rebuildableCache, false, directory("Library/Developer/CoreSimulator")});
    rules.push_back({"gradle.caches", "Gradle cache", "Dependency cache — review with builds stopped", "hammer",
                     "Gradle", C::packageCaches,
                     "The user-level .gradle/caches location; project files and Gradle credentials are excluded.",
                     "Later builds may need network downloads and recompilation. Offline builds can fail.", false,
                     K::rebuildableCache, false, directory(".gradle/caches")});
    rules.push_back({"maven.repository", "Maven repository", "Local dependencies — check unpublished artifacts",
                     "shippingbox", "Maven", C::packageCaches,
                     "The user-level .m2/repository location, excluding Maven settings and credentials.",
                     "May include locally installed artifacts unavailable online. Back those up; other dependencies "
                     "need downloading again.",
                     false, K::uniqueArtifact, false, directory(".m2/repository")});
    rules.push_back({"npm.cacache", "npm cache", "Downloaded package cache — review first", "shippingbox",
                     "Node.js package tools", C::packageCaches,
                     "The user-level .npm/_cacache content cache, excluding npm configuration.",
                     "Future installs need network downloads; offline installs may no longer work.", false,
                     K::rebuildableCache, false, directory(".npm/_cacache")});
    rules.push_back({"npm.npx", "npx cache", "Cached command packages — review first", "terminal",
                     "Node.js package tools", C::packageCaches, "The user-level .npm/_npx command package cache.",
                     "Running these commands again can require downloads. Stop running npx commands first.", false,
                     K::rebuildableCache, false, directory(".npm/_npx")});
    rules.push_back({"cocoapods.cache", "CocoaPods cache", "Downloaded pods — review with builds stopped",
                     "shippingbox", "CocoaPods", C::packageCaches,
                     "The standard Library/Caches/CocoaPods location; project Pods folders are excluded.",
                     "Future pod installs may need network downloads. Previously available versions may no longer "
                     "be hosted.",
                     false, K::rebuildableCache, false, directory("Library/Caches/CocoaPods")});
    rules.push_back({"xcode.archives", "Xcode Archives", "Release archives — preserve debugging symbols", "archivebox",
                     "Xcode", C::xcode, "Xcode's standard Library/Developer/Xcode/Archives location.",
                     "Archives and dSYMs may be needed to distribute or debug old releases and may not be "
                     "reproducible.",
                     false, K::uniqueArtifact, false, directory("Library/Developer/Xcode/Archives")});
    rules.push_back({"ollama.models", "Ollama models", "Review installed models with Ollama", "externaldrive",
                     "Ollama", C::aiModels, "The standard .ollama/models model store.",
                     "Models can require large downloads; custom models may not be recoverable. Use Ollama's model "
                     "removal tools.",
                     true, K::rebuildableCache, false, directory(".ollama/models")});
    rules.push_back({"docker.raw", "Docker disk image", "Manage data in Docker Desktop", "externaldrive",
                     "Docker Desktop", C::containers, "Docker Desktop's standard Linux VM disk image location.",
                     "This image can contain databases, volumes and containers. Use Docker's storage tools; deleting "
                     "it can destroy application data.",
                     true, K::rebuildableCache, false,
                     [](const DiskNode& node, const std::optional<QString>& home) {
                         return home && !node.isDirectory &&
                                *home == "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw";
                     }});
    rules.push_back({"node.nodeModules", "node_modules", "Manifest-backed dependencies — verify reproducibility",
                     "shippingbox", "Node.js package tools", C::dependencies,
                     "A node_modules directory beside a scanned package.json file.",
                     "Reinstallation needs the manifest, usually a lockfile and network access. Local edits and "
                     "unavailable packages may be lost.",
                     false, K::uniqueArtifact, false,
                     [manifestParents](const DiskNode& node, const std::optional<QString>&) {
                         return node.isDirectory && node.name == QLatin1String("node_modules") &&
                                manifestParents.contains(parentPath(node.url));
                     }});
    return rules;
}

QuickWinItem itemOf(const DiskNode& node)
{
    return QuickWinItem{node.url,      node.name,     node.allocatedSize, node.logicalSize, node.allocationIsEstimated,
                        node.fileCount, node.modified};
}

QuickWin opportunity(const Spec& rule, const std::vector<const DiskNode*>& kept)
{
    QuickWin win;
    win.id = QUuid::createUuid();
    win.title = rule.title;
    win.detail = rule.detail;
    win.systemImage = rule.icon;
    win.evidence = rule.evidence;
    win.rebuildCost = rule.rebuildCost;
    win.requiresToolManagedCleanup = rule.requiresToolManagedCleanup;
    win.consequence = rule.requiresToolManagedCleanup ? CleanupConsequence::toolManaged : rule.consequence;
    win.ruleID = rule.id;
    win.ruleVersion = 1;
    win.owner = rule.owner;
    win.category = rule.category;
    for (const DiskNode* node : kept) {
        win.size += node->allocatedSize;
        win.urls << node->url;
        win.items.push_back(itemOf(*node));
    }
    win.itemCount = qint64(kept.size());
    return win;
}

// The nodes not inside another kept node, by path.
std::vector<const DiskNode*> topmost(std::vector<const DiskNode*> nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), [](const DiskNode* a, const DiskNode* b) {
        return a->url + '/' < b->url + '/';
    });
    std::vector<const DiskNode*> kept;
    for (const DiskNode* node : nodes) {
        if (!kept.empty()) {
            const QString& last = kept.back()->url;
            if (node->url == last || node->url.startsWith(last + '/')) {
                continue;
            }
        }
        kept.push_back(node);
    }
    return kept;
}

} // namespace

const QSet<QString>& candidateNames()
{
    static const QSet<QString> names{
        "Downloads",      "DerivedData",       "CoreSimulator",     "caches",            "repository",
        "_cacache",       "_npx",              "CocoaPods",         "Archives",          "models",
        "Docker.raw",     "node_modules",      "hub",               "Homebrew",          "pip",
        "sdk",            "avd",               "envs",              "state.vscdb",       "Cache_Data",
        "Code Cache",     "CachedData",        "projects",          "file-history",      "debug",
        "sessions",       "log",               "brain",             "tmp",               "logs_1.sqlite",
        "logs_2.sqlite",  "logs_1.sqlite-wal", "logs_2.sqlite-wal", "codex-tui.log",     "cache",
        "src",            "target",            "go-build",          "store",             ".pnpm-store",
        "uv",             "ms-playwright",     "JetBrains"};
    return names;
}

const QSet<QString>& candidateFileNames()
{
    static const QSet<QString> names{"Docker.raw",        "state.vscdb",       "logs_1.sqlite", "logs_2.sqlite",
                                     "logs_1.sqlite-wal", "logs_2.sqlite-wal", "codex-tui.log"};
    return names;
}

std::optional<QString> homeRelativePath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home != QLatin1String("/") && clean.startsWith(home + '/')) {
        return clean.mid(home.size() + 1);
    }
    const QStringList parts = clean.split('/');
    // "", "home", user, rest…
    if (parts.size() < 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("home") ||
        parts[2] == QLatin1String("Shared") || parts[2].isEmpty()) {
        return std::nullopt;
    }
    return parts.mid(3).join('/');
}

std::vector<QuickWin> detect(const std::vector<DiskNodePtr>& candidates, const QSet<QString>& manifestParents,
                             const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots,
                             bool extendedRules)
{
    Q_UNUSED(cargoManifestParents); // used by the extended rules
    std::vector<Spec> rules;
    for (Spec& rule : specs(manifestParents)) {
        if (!rule.extended || extendedRules) {
            rules.push_back(std::move(rule));
        }
    }
    std::vector<std::vector<const DiskNode*>> matches(rules.size());
    QSet<QString> tested;
    for (const DiskNodePtr& candidate : candidates) {
        const bool venvRoot = candidate->isDirectory && !venvRoots.isEmpty() && venvRoots.contains(candidate->url);
        if (!candidate->isDirectory && !candidateFileNames().contains(candidate->name)) {
            continue;
        }
        if (!candidateNames().contains(candidate->name) && !venvRoot) {
            continue;
        }
        if (tested.contains(candidate->url)) {
            continue;
        }
        tested.insert(candidate->url);
        const std::optional<QString> home =
            (candidate->name == QLatin1String("node_modules") || candidate->name == QLatin1String("target"))
                ? std::nullopt
                : homeRelativePath(candidate->url);
        for (size_t i = 0; i < rules.size(); ++i) {
            if (rules[i].match(*candidate, home)) {
                matches[i].push_back(candidate.get());
            }
        }
    }

    std::vector<QuickWin> wins;
    for (size_t i = 0; i < rules.size(); ++i) {
        const std::vector<const DiskNode*> kept = topmost(matches[i]);
        qint64 total = 0;
        for (const DiskNode* node : kept) {
            total += node->allocatedSize;
        }
        if (total > 0) {
            wins.push_back(opportunity(rules[i], kept));
        }
    }

    QSet<QString> mediaSeen;
    std::vector<const DiskNode*> media;
    for (const DiskNodePtr& candidate : candidates) {
        if (candidate->isDirectory || candidate->allocatedSize < kLargeMediaBytes) {
            continue;
        }
        if (mediaSeen.contains(candidate->url)) {
            continue;
        }
        mediaSeen.insert(candidate->url);
        if (candidate->isPackage || FileCategories::pathExtension(candidate->url).toLower() == QLatin1String("app")) {
            continue;
        }
        const QString extension = FileCategories::pathExtension(candidate->url).toLower();
        if (extension.isEmpty()) {
            continue;
        }
        const FileCategory category = FileCategories::of("x." + extension, false);
        if (category == FileCategory::video || category == FileCategory::audio || category == FileCategory::image) {
            media.push_back(candidate.get());
        }
    }
    if (!media.empty()) {
        std::stable_sort(media.begin(), media.end(),
                         [](const DiskNode* a, const DiskNode* b) { return a->allocatedSize > b->allocatedSize; });
        const Spec large{"media.large", "Large media", "Large media files — review personal content", "film", "You",
                         DeveloperCategory::media, "Scanned media files with at least 250 MiB allocated per file.",
                         "Personal media may be irreplaceable. Verify a backup before removing anything.", false,
                         CleanupConsequence::uniqueArtifact, false, nullptr};
        wins.push_back(opportunity(large, media));
    }
    std::stable_sort(wins.begin(), wins.end(), [](const QuickWin& a, const QuickWin& b) { return a.size > b.size; });
    return wins;
}

std::vector<QuickWin> detect(const DiskNode& root, bool extendedRules)
{
    std::vector<DiskNodePtr> candidates;
    QSet<QString> manifestParents;
    QSet<QString> cargoManifestParents;
    QSet<QString> venvRoots;
    // Pre-order over shared pointers: the candidates outlive the walk.
    std::vector<DiskNodePtr> stack;
    for (auto child = root.children.rbegin(); child != root.children.rend(); ++child) {
        stack.push_back(*child);
    }
    const auto visit = [&](const DiskNodePtr& node) {
        if (!node->isDirectory) {
            if (node->name == QLatin1String("package.json")) {
                manifestParents.insert(parentPath(node->url));
            } else if (node->name == QLatin1String("Cargo.toml")) {
                cargoManifestParents.insert(parentPath(node->url));
            } else if (node->name == QLatin1String("pyvenv.cfg")) {
                const DiskNodePtr parent = node->parent();
                if (parent && parent->isDirectory && !parent->isSynthetic) {
                    venvRoots.insert(parent->url);
                    candidates.push_back(parent);
                }
            }
        }
        if (candidateNames().contains(node->name) ||
            (!node->isDirectory && node->allocatedSize >= kLargeMediaBytes)) {
            candidates.push_back(node);
        }
    };
    // Nodes are always owned by a shared pointer, so the root can be kept too.
    visit(std::const_pointer_cast<DiskNode>(root.shared_from_this()));
    while (!stack.empty()) {
        DiskNodePtr node = stack.back();
        stack.pop_back();
        visit(node);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            stack.push_back(*child);
        }
    }
    return detect(candidates, manifestParents, cargoManifestParents, venvRoots, extendedRules);
}

ScanIndexReaders::QuickWinRules indexRules()
{
    ScanIndexReaders::QuickWinRules rules;
    rules.candidateNames = QStringList(candidateNames().begin(), candidateNames().end());
    rules.candidateFileNames = QStringList(candidateFileNames().begin(), candidateFileNames().end());
    rules.detect = [](const std::vector<DiskNodePtr>& candidates, const QSet<QString>& manifestParents,
                      const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots, bool extendedRules) {
        return detect(candidates, manifestParents, cargoManifestParents, venvRoots, extendedRules);
    };
    return rules;
}

} // namespace QuickWinDetector

} // namespace qv
