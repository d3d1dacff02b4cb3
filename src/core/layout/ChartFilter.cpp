/*
 * Decides whether a chart item matches the typed filter, and words the size, tooltip and label
 * texts. A match test tries the item's own name first and only then walks the loaded items below
 * it, together with the folder the scan tree holds under the same path.
 */
#include "core/layout/ChartFilter.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"


namespace qv::ChartFilter {

NameMatcher matcher(const QString& query)
{
    return NameMatcher(query, NameMatcher::Reading::literal);
}

const DiskNode* heldFolder(const DiskNode& node, const DiskNodePtr& scanTree)
{
    if (!scanTree || node.isSynthetic) {
        return nullptr;
    }
    const DiskNodePtr held = LoadedSubtree::find(scanTree, node.path);
    // The raw pointer does not own the node: it relies on scanTree keeping it alive, so the caller
    // must hold the tree while using the result.
    return held.get();
}

bool loadedMatches(const DiskNode& node, const NameMatcher& matcher, const DiskNodePtr& scanTree)
{
    if (matcher.matchesEverything() || matcher.matches(node.name)) {
        return true;
    }
    bool found = false;
    LoadedSubtree::visitLoaded(node, heldFolder(node, scanTree), [&](const DiskNodePtr& item) {
        found = matcher.matches(item->name);
        // Returning false ends the walk, so a later item cannot overwrite the first match.
        return !found;
    });
    return found;
}

bool loadedMatches(const DiskNode& node, const QString& query, const DiskNodePtr& scanTree)
{
    return query.isEmpty() || loadedMatches(node, matcher(query), scanTree);
}

bool showsNoMatches(const DiskNode* root, const QString& query, const DiskNodePtr& scanTree)
{
    if (query.isEmpty() || root == nullptr) {
        return false;
    }
    // Built once and shared by the whole loop, so the query is not prepared again for each child.
    const NameMatcher m = matcher(query);
    for (const DiskNodePtr& child : root->children) {
        if (loadedMatches(*child, m, scanTree)) {
            return false;
        }
    }
    // Also reached when the root has no children, so an empty folder under a non-empty query
    // counts as having no matches.
    return true;
}

qint64 loadedFolders(const DiskNode& node, const DiskNodePtr& scanTree)
{
    qint64 count = 0;
    LoadedSubtree::visitLoaded(node, heldFolder(node, scanTree), [&](const DiskNodePtr& item) {
        if (item->isDirectory && !item->isSynthetic) {
            ++count;
        }
        return true;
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
    return FileNameCodec::displayable(node.name) + QStringLiteral(" · ") + sizeOf(node);
}

QString accessibleLabel(const DiskNode& node)
{
    return node.name + QStringLiteral(", ") + sizeOf(node);
}

} // namespace qv::ChartText
