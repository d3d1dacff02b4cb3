/*
 * Finds the Git checkouts in a scan and gives each the cache folders it holds. The scan index or
 * the retained tree feeds one callback, which files checkouts by root path and sets caches aside.
 * Afterwards each cache climbs its parent folders to the nearest checkout, and caches nested in
 * another cache of the same checkout are dropped.
 */
#include "core/scan/ProjectCheckout.hpp"

#include "core/scan/ScanIndexReaders.hpp"

#include <algorithm>
#include <map>

namespace qv {

namespace {

// An empty result ends the climb in inventory: "/a/b" gives "/a", "/a" gives "/", and "/" or a
// path without a slash gives empty.
QString parentFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return {};
    }
    if (slash == 0) {
        return path.size() > 1 ? QStringLiteral("/") : QString();
    }
    return path.left(slash);
}

} // namespace

std::vector<ProjectCheckout> ProjectCheckout::inventory(const ScanResult& result, std::stop_token stop)
{
    std::map<QString, ProjectCheckout> checkouts;
    // Caches wait here because node_modules may be listed before the .git beside it; matching
    // needs the full map.
    std::vector<Location> pending;
    auto record = [&](const QString& path, const QString& name, qint64 allocated, bool isFolder) {
        if (name == QLatin1String(".git")) {
            checkouts[path] = ProjectCheckout{path, allocated, !isFolder, {}};
        } else {
            pending.push_back({path, allocated});
        }
    };

    if (result.indexPath) {
        ScanIndexReaders::projectLocations(*result.indexPath, record, stop);
    } else if (result.root) {
        result.root->walk([&](const DiskNode& node) {
            if (!node.isDirectory || node.isSynthetic || node.children.empty()) {
                return;
            }
            // The manifest may follow the cache folder among the children, so both flags are
            // settled before the second pass.
            bool hasPackageJson = false;
            bool hasPackageSwift = false;
            for (const DiskNodePtr& child : node.children) {
                if (!child->isSynthetic && !child->isDirectory) {
                    hasPackageJson = hasPackageJson || child->name == QLatin1String("package.json");
                    hasPackageSwift = hasPackageSwift || child->name == QLatin1String("Package.swift");
                }
            }
            for (const DiskNodePtr& child : node.children) {
                if (child->isSynthetic) {
                    continue;
                }
                if (child->name == QLatin1String(".git")) {
                    // The checkout is the folder around .git, so that folder's path and size are
                    // recorded; the child only tells a normal checkout from a linked one.
                    record(node.path, QStringLiteral(".git"), node.allocatedSize, child->isDirectory);
                } else if (child->isDirectory
                           && ((child->name == QLatin1String(".build") && hasPackageSwift)
                               || (child->name == QLatin1String("node_modules") && hasPackageJson))) {
                    record(child->path, child->name, child->allocatedSize, true);
                }
            }
        });
    }

    // Each cache belongs to the innermost checkout holding it; paths compare
    // exactly (case-sensitive file systems), and "/" is never a checkout here.
    for (const Location& location : pending) {
        // The climb starts above the cache, so a cache folder with its own .git still goes to the
        // checkout around it. A cache with no checkout above it is left out.
        for (QString folder = parentFolderOf(location.path); !folder.isEmpty(); folder = parentFolderOf(folder)) {
            if (folder == QLatin1String("/")) {
                break;
            }
            const auto it = checkouts.find(folder);
            if (it != checkouts.end()) {
                it->second.caches.push_back(location);
                break;
            }
        }
    }

    std::vector<ProjectCheckout> list;
    for (auto& [path, checkout] : checkouts) {
        std::vector<Location> sorted = checkout.caches;
        // The added slash puts everything below a folder directly after it: bare "/p/a-b" would
        // sort between "/p/a" and "/p/a/c", but "/p/a-b/" sorts before "/p/a/". Comparing with the
        // last kept path is therefore enough.
        std::sort(sorted.begin(), sorted.end(),
                  [](const Location& a, const Location& b) { return a.path + u'/' < b.path + u'/'; });
        std::vector<Location> kept;
        for (const Location& location : sorted) {
            if (!kept.empty() && location.path.startsWith(kept.back().path + u'/')) {
                continue;
            }
            kept.push_back(location);
        }
        checkout.caches = std::move(kept);
        list.push_back(std::move(checkout));
    }
    // std::map already orders by root path.
    return list;
}

size_t qHash(const ProjectCheckout::Location& location, size_t seed)
{
    return qHashMulti(seed, location.path, location.allocated);
}

size_t qHash(const ProjectCheckout& checkout, size_t seed)
{
    size_t h = qHashMulti(seed, checkout.root, checkout.allocated, checkout.linkedMarker);
    // Each step seeds the next, so the hash depends on cache order, as equality does.
    for (const auto& location : checkout.caches) {
        h = qHashMulti(h, location);
    }
    return h;
}

} // namespace qv
