#include "core/scan/GonePaths.hpp"

#include <QDir>

namespace qv {

namespace {

DiskNodePtr rebuilt(const DiskNode& node, std::vector<DiskNodePtr> children, qint64 logical, qint64 allocated,
                    qint64 files)
{
    DiskNode::Fields fields = node.fieldsWithoutChildren();
    fields.logicalSize = std::max<qint64>(logical, 0);
    fields.allocatedSize = std::max<qint64>(allocated, 0);
    fields.fileCount = std::max<qint64>(files, 0);
    fields.children = std::move(children);
    return DiskNode::create(std::move(fields));
}

} // namespace

void GonePaths::add(const QString& path)
{
    if (!path.isEmpty()) {
        paths_.insert(QDir::cleanPath(path));
    }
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
    const QString prefix = p == QLatin1String("/") ? p : p + QLatin1Char('/');
    for (const QString& gone : paths_) {
        if (gone.size() > prefix.size() && gone.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

DiskNodePtr GonePaths::prune(const DiskNodePtr& root) const
{
    if (!root || paths_.isEmpty()) {
        return root;
    }
    if (covers(root->path)) {
        return rebuilt(*root, {}, 0, 0, 0);
    }
    if (!holdsBelow(root->path)) {
        return root;
    }
    qint64 logical = root->logicalSize;
    qint64 allocated = root->allocatedSize;
    qint64 files = root->fileCount;
    std::vector<DiskNodePtr> kept;
    kept.reserve(root->children.size());
    bool changed = false;
    for (const DiskNodePtr& child : root->children) {
        if (covers(child->path)) {
            logical -= child->logicalSize;
            allocated -= child->allocatedSize;
            files -= child->fileCount;
            changed = true;
            continue;
        }
        DiskNodePtr pruned = prune(child);
        if (pruned != child) {
            logical -= child->logicalSize - pruned->logicalSize;
            allocated -= child->allocatedSize - pruned->allocatedSize;
            files -= child->fileCount - pruned->fileCount;
            changed = true;
        }
        kept.push_back(std::move(pruned));
    }
    if (!changed) {
        return root;
    }
    DiskNodePtr copy = rebuilt(*root, std::move(kept), logical, allocated, files);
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
