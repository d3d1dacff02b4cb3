/*
 * Collects loaded items into a pool, ranks them by size and supplies the texts and bar lengths
 * that go with the list. Items are filtered before they are sorted and cut only afterwards, so the
 * cut drops the smallest matches. The scale depends on that final order: it reads the first row,
 * and the bars are then measured against it. Nothing is kept between calls.
 */
#include "core/layout/RankedItems.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/scan/FolderPage.hpp"

#include <algorithm>

namespace qv::RankedItems {

QString rawValue(RankedScope scope)
{
    switch (scope) {
    case RankedScope::thisFolder:
        return QStringLiteral("In this folder");
    case RankedScope::filesAnywhere:
        return QStringLiteral("Loaded files");
    case RankedScope::foldersAnywhere:
        return QStringLiteral("Loaded folders");
    }
    return {};
}

std::optional<RankedScope> fromRawValue(const QString& raw)
{
    // Compares with the labels produced above, so changing a label also changes what is accepted
    // here; case matters.
    for (RankedScope scope : allScopes) {
        if (rawValue(scope) == raw) {
            return scope;
        }
    }
    return std::nullopt;
}

QString systemImage(RankedScope scope)
{
    switch (scope) {
    case RankedScope::thisFolder:
        return QStringLiteral("folder");
    case RankedScope::filesAnywhere:
        return QStringLiteral("doc");
    case RankedScope::foldersAnywhere:
        return QStringLiteral("square.stack.3d.up");
    }
    return {};
}

QString caption(RankedScope scope)
{
    if (scope == RankedScope::thisFolder) {
        return QStringLiteral("Select an item to inspect its evidence. Double-click a folder to look inside.");
    }
    return QStringLiteral("Largest 60 items in the loaded tree; this is not a search of every indexed file.");
}

std::vector<DiskNodePtr> items(const DiskNodePtr& root, RankedScope scope, const QString& query,
                               const DiskNodePtr& scanTree)
{
    std::vector<DiskNodePtr> pool;
    if (!root) {
        return pool;
    }
    const NameMatcher matcher = ChartFilter::matcher(query);
    if (scope == RankedScope::thisFolder) {
        for (const DiskNodePtr& child : root->children) {
            // An empty query keeps every child without looking below it.
            if (query.isEmpty() || ChartFilter::loadedMatches(*child, matcher, scanTree)) {
                pool.push_back(child);
            }
        }
    } else {
        const bool files = scope == RankedScope::filesAnywhere;
        // The walk starts at the root: a shown package is its own first file.
        if (files && !root->isDirectory && (query.isEmpty() || matcher.matches(root->name))) {
            pool.push_back(root);
        }
        LoadedSubtree::visitLoaded(*root, ChartFilter::heldFolder(*root, scanTree), [&](const DiskNodePtr& item) {
            // The flag must differ from the wanted kind: the file scope keeps non-folders, the
            // folder scope keeps directories. The id test stops the root from being listed twice
            // as a file, or at all as a folder, should the walk report it.
            if (item->isDirectory != files && item->id != root->id && (query.isEmpty() || matcher.matches(item->name))) {
                pool.push_back(item);
            }
            return true;
        });
    }
    // Stable, so items that compare equal keep the order in which they were collected.
    std::stable_sort(pool.begin(), pool.end(), LargerFirst());
    // The entry standing for a large folder's unread children sums them all:
    // ranked by that sum it would push every real item down. It comes last.
    std::stable_partition(pool.begin(), pool.end(), [](const DiskNodePtr& n) { return !FolderPage::isPlaceholder(*n); });
    // Cutting after the partition means that, past 60 entries, the unread children's row is given
    // up before a real item. Direct children are not cut.
    if (scope != RankedScope::thisFolder && pool.size() > kTreeWideLimit) {
        pool.resize(kTreeWideLimit);
    }
    return pool;
}

QString countText(const std::vector<DiskNodePtr>& items)
{
    const auto shown = std::count_if(items.begin(), items.end(),
                                     [](const DiskNodePtr& n) { return !FolderPage::isPlaceholder(*n); });
    return QString::number(qlonglong(shown)) + QStringLiteral(" shown");
}

QString emptyText(RankedScope scope, const QString& query, bool unreadable)
{
    // The filter is named first, even when the folder is also unreadable.
    if (!query.isEmpty()) {
        switch (scope) {
        case RankedScope::thisFolder:
            return QStringLiteral("No item in this folder matches “%1”.").arg(query);
        case RankedScope::filesAnywhere:
            return QStringLiteral("No loaded file matches “%1”.").arg(query);
        case RankedScope::foldersAnywhere:
            return QStringLiteral("No loaded folder matches “%1”.").arg(query);
        }
    }
    if (unreadable) {
        return QStringLiteral("This folder could not be read, so nothing in it is listed.");
    }
    switch (scope) {
    case RankedScope::thisFolder:
        return QStringLiteral("This folder is empty.");
    case RankedScope::filesAnywhere:
        return QStringLiteral("No files are loaded below this folder.");
    case RankedScope::foldersAnywhere:
        return QStringLiteral("No folders are loaded below this folder.");
    }
    return {};
}

qint64 scale(const std::vector<DiskNodePtr>& items)
{
    if (items.empty()) {
        return 1;
    }
    // Relies on the order built by the ranking; a first item of 0 bytes still gives a usable
    // divisor.
    return std::max<qint64>(items.front()->allocatedSize, 1);
}

qreal barWidth(qint64 size, qreal areaWidth, qint64 scale)
{
    // With a scale of 200 and an area of 400, a size of 50 gives 100, while a size of 1 gives 2
    // and is raised to 6. The upper bound is itself at least 6 because std::clamp needs its bounds
    // in order.
    const double width = static_cast<double>(size) * areaWidth / static_cast<double>(std::max<qint64>(scale, 1));
    // Only the unread children's entry, ranked last, can be larger than the scale.
    return std::clamp(width, 6.0, std::max(areaWidth, 6.0));
}

} // namespace qv::RankedItems
