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

bool showsNoMatches(const DiskNode* root, const QString& query)
{
    if (query.isEmpty() || root == nullptr) {
        return false;
    }
    for (const DiskNodePtr& child : root->children) {
        if (subtreeMatches(*child, query)) {
            return false;
        }
    }
    return true;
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

QString help(const DiskNode& node)
{
    return node.name + QStringLiteral(" · ") + size(node.allocatedSize);
}

QString accessibleLabel(const DiskNode& node)
{
    return node.name + QStringLiteral(", ") + size(node.allocatedSize);
}

} // namespace qv::ChartText
