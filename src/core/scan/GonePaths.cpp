#include "core/scan/GonePaths.hpp"

#include <QDir>

#include <algorithm>

namespace qv {

namespace {

DiskNodePtr rebuilt(const DiskNode& node, std::vector<DiskNodePtr> children, const GonePaths::Sizes& sizes)
{
    DiskNode::Fields fields = node.fieldsWithoutChildren();
    fields.logicalSize = std::max<qint64>(sizes.logical, 0);
    fields.allocatedSize = std::max<qint64>(sizes.allocated, 0);
    fields.fileCount = std::max<qint64>(sizes.files, 0);
    fields.children = std::move(children);
    return DiskNode::create(std::move(fields));
}

bool strictlyBelow(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) {
        return path.size() > 1 && path.startsWith(u'/');
    }
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

} // namespace

GonePaths::Sizes& GonePaths::Sizes::operator+=(const Sizes& other)
{
    logical += other.logical;
    allocated += other.allocated;
    files += other.files;
    folders += other.folders;
    return *this;
}

GonePaths::Sizes& GonePaths::Sizes::operator-=(const Sizes& other)
{
    logical -= other.logical;
    allocated -= other.allocated;
    files -= other.files;
    folders -= other.folders;
    return *this;
}

GonePaths::Sizes GonePaths::sizesOf(const DiskNode& node)
{
    return {node.logicalSize, node.allocatedSize, node.fileCount, 0};
}

void GonePaths::add(const QString& path, const Sizes& measured)
{
    if (path.isEmpty()) {
        return;
    }
    const QString clean = QDir::cleanPath(path);
    if (covers(clean)) {
        return;
    }
    for (auto it = paths_.begin(); it != paths_.end();) {
        it = strictlyBelow(it.key(), clean) ? paths_.erase(it) : std::next(it);
    }
    paths_.insert(clean, measured);
}

bool GonePaths::covers(const QString& path) const
{
    if (paths_.isEmpty() || path.isEmpty()) {
        return false;
    }
    QString p = QDir::cleanPath(path);
    while (true) {
        if (paths_.contains(p)) {
            return true;
        }
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return slash == 0 && p.size() > 1 && paths_.contains(QStringLiteral("/"));
        }
        p.truncate(slash);
    }
}

bool GonePaths::holdsBelow(const QString& path) const
{
    const QString p = QDir::cleanPath(path);
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
        if (strictlyBelow(it.key(), p)) {
            return true;
        }
    }
    return false;
}

GonePaths::Sizes GonePaths::below(const QString& path) const
{
    const QString p = QDir::cleanPath(path);
    Sizes sum;
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
        if (strictlyBelow(it.key(), p)) {
            sum += it.value();
        }
    }
    return sum;
}

qint64 GonePaths::childrenOf(const QString& folder) const
{
    const QString p = QDir::cleanPath(folder);
    qint64 count = 0;
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : it.key().left(slash);
        if (parent == p && it.key() != p) {
            ++count;
        }
    }
    return count;
}

DiskNodePtr GonePaths::prune(const DiskNodePtr& root) const
{
    if (!root || paths_.isEmpty()) {
        return root;
    }
    if (covers(root->path)) {
        return rebuilt(*root, {}, {});
    }
    if (!holdsBelow(root->path)) {
        return root;
    }
    const QString path = QDir::cleanPath(root->path);
    // What went from below a real child is taken off through that child;
    // the rest sat in a roll-up or in contents not loaded here.
    Sizes unreached;
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
        if (!strictlyBelow(it.key(), path)) {
            continue;
        }
        const bool reached = std::any_of(root->children.begin(), root->children.end(), [&](const DiskNodePtr& c) {
            return !c->isSynthetic && (c->path == it.key() || strictlyBelow(it.key(), c->path));
        });
        if (!reached) {
            unreached += it.value();
        }
    }
    Sizes sizes = sizesOf(*root);
    sizes -= unreached;
    std::vector<DiskNodePtr> kept;
    kept.reserve(root->children.size());
    std::vector<size_t> rollUps;
    for (const DiskNodePtr& child : root->children) {
        if (child->isSynthetic) {
            rollUps.push_back(kept.size());
            kept.push_back(child);
            continue;
        }
        if (covers(child->path)) {
            sizes -= sizesOf(*child);
            continue;
        }
        DiskNodePtr pruned = prune(child);
        if (pruned != child) {
            sizes -= sizesOf(*child);
            sizes += sizesOf(*pruned);
        }
        kept.push_back(std::move(pruned));
    }
    // The roll-ups give up the unreached part, largest first.
    std::stable_sort(rollUps.begin(), rollUps.end(),
                     [&](size_t a, size_t b) { return kept[a]->allocatedSize > kept[b]->allocatedSize; });
    Sizes owed = unreached;
    for (size_t at : rollUps) {
        if (owed.allocated <= 0 && owed.logical <= 0 && owed.files <= 0) {
            break;
        }
        const Sizes had = sizesOf(*kept[at]);
        const Sizes taken{std::min(std::max<qint64>(owed.logical, 0), had.logical),
                          std::min(std::max<qint64>(owed.allocated, 0), had.allocated),
                          std::min(std::max<qint64>(owed.files, 0), had.files)};
        Sizes left = had;
        left -= taken;
        owed -= taken;
        kept[at] = rebuilt(*kept[at], kept[at]->children, left);
    }
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const DiskNodePtr& c) { return c->isSynthetic && c->allocatedSize <= 0; }),
               kept.end());
    DiskNodePtr copy = rebuilt(*root, std::move(kept), sizes);
    if (DiskNodePtr parent = root->parent()) {
        // A loaded copy hung below a parent that does not hold it keeps that place.
        const bool owned = std::any_of(parent->children.begin(), parent->children.end(),
                                       [&](const DiskNodePtr& c) { return c == root; });
        if (!owned) {
            copy->hangBelow(parent);
        }
    }
    return copy;
}

std::vector<DiskNodePtr> GonePaths::filter(std::vector<DiskNodePtr> nodes) const
{
    if (paths_.isEmpty()) {
        return nodes;
    }
    std::vector<DiskNodePtr> kept;
    kept.reserve(nodes.size());
    for (DiskNodePtr& node : nodes) {
        if (node && !covers(node->path)) {
            kept.push_back(prune(node));
        }
    }
    return kept;
}

} // namespace qv
