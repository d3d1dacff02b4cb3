#include "core/layout/ChartFilter.hpp"

#include "core/foundation/Formatters.hpp"

#include <vector>

namespace qv::ChartFilter {

bool nameMatches(const QString& name, const QString& query)
{
    return query.isEmpty() || name.contains(query, Qt::CaseInsensitive);
}

bool subtreeMatches(const DiskNode& node, const QString& query)
{
    if (query.isEmpty() || nameMatches(node.name, query)) {
        return true;
    }
    std::vector<const DiskNode*> pending;
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        pending.push_back(it->get());
    }
    while (!pending.empty()) {
        const DiskNode* next = pending.back();
        pending.pop_back();
        if (nameMatches(next->name, query)) {
            return true;
        }
        for (auto it = next->children.rbegin(); it != next->children.rend(); ++it) {
            pending.push_back(it->get());
        }
    }
    return false;
}

bool loadedMatches(const DiskNode& node, const QString& query, const DiskNodePtr& scanTree)
{
    if (subtreeMatches(node, query)) {
        return true;
    }
    if (!node.isDirectory || node.isSynthetic || !scanTree) {
        return false;
    }
    const DiskNodePtr held = LoadedSubtree::find(scanTree, node.path);
    return held && held.get() != &node && subtreeMatches(*held, query);
}

bool showsNoMatches(const DiskNode* root, const QString& query, const DiskNodePtr& scanTree)
{
    if (query.isEmpty() || root == nullptr) {
        return false;
    }
    for (const DiskNodePtr& child : root->children) {
        if (loadedMatches(*child, query, scanTree)) {
            return false;
        }
    }
    return true;
}

qint64 loadedFolders(const DiskNode& node, const DiskNodePtr& scanTree)
{
    const DiskNodePtr held = scanTree && !node.isSynthetic ? LoadedSubtree::find(scanTree, node.path) : nullptr;
    const DiskNode& counted = held && LoadedSubtree::holdsContents(*held) ? *held : node;
    qint64 count = 0;
    counted.walk([&](const DiskNode& n) {
        if (n.isDirectory && !n.isSynthetic && &n != &counted) {
            ++count;
        }
    });
    return count;
}

} // namespace qv::ChartFilter

namespace qv::ChartText {

QString size(qint64 bytes)
{
    if (bytes <= 0) {
        return QStringLiteral("Zero KB");
    }
    if (bytes < 1000) {
        return QStringLiteral("1 KB");
    }
    return ByteFormat::string(bytes);
}

QString sizeOf(const DiskNode& node)
{
    return node.isUnreadable ? QString::fromLatin1(kUnreadable) : size(node.allocatedSize);
}

QString help(const DiskNode& node)
{
    return node.name + QStringLiteral(" · ") + sizeOf(node);
}

QString accessibleLabel(const DiskNode& node)
{
    return node.name + QStringLiteral(", ") + sizeOf(node);
}

} // namespace qv::ChartText
