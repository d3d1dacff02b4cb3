/*
 * Answers what an explore screen must know before it draws: how deep and wide a chart's tree may
 * be, how many folders a node holds, and which notes, titles and labels fit the current state. The
 * functions keep no state and work from their arguments, apart from locale-dependent number
 * formatting. Few of them depend on each other: stripState picks the state that stripMessage puts
 * into words, and the fixed-height rule builds on the depth-stepper rule. Where there is nothing
 * to say, the text functions return an empty string.
 */
#include "core/layout/ExploreRules.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/layout/FlameLayout.hpp"
#include "core/layout/RankedItems.hpp"
#include "core/layout/SunburstLayout.hpp"
#include "core/layout/TreemapScene.hpp"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::ExploreRules {

int depthFromSlider(double value)
{
    // NaN would pass through the clamp, and casting it to int is undefined behaviour. Infinities
    // leave here too, so even a positive one gives the minimum depth.
    if (!std::isfinite(value)) {
        return kMinDepth;
    }
    // Halves round away from zero, so 2.5 becomes 3 where the limits allow it.
    const double rounded = std::round(std::clamp(value, double(kMinDepth), double(kMaxDepth)));
    return static_cast<int>(rounded);
}

SubtreeDetail chartDetail(Visualization visualization, int renderDepth)
{
    switch (visualization) {
    case Visualization::treemap:
        // The treemap asks for one level more than its clamped depth, while sunburst and flame ask
        // for the render depth itself, at least 1. Their caps come from the layouts' own
        // constants, so changing a limit there changes the detail here too.
        return {TreemapScene::clampDepth(renderDepth) + 1, TreemapScene::kLevelCap, 4000, 4000};
    case Visualization::sunburst:
        return {std::max(renderDepth, 1), SunburstLayout::maxChildren, 0, SunburstLayout::maxSlices};
    case Visualization::flame:
        return {std::max(renderDepth, 1), FlameLayout::maxChildren, 0, FlameLayout::maxBands};
    case Visualization::mindMap:
        return {2, 5, 0, 16 * 5};
    case Visualization::folders:
        return {2, 200, 0, 4000};
    case Visualization::topSizes:
        return {RankedItems::kTreeWideDepth, int(RankedItems::kTreeWideLimit), 0, 800};
    case Visualization::bubbles:
    case Visualization::ageMap:
        break;
    }
    // Bubbles and the age map end here with a single level. The switch has no default, so a
    // compiler can warn when a new chart is not handled.
    return {1, 0, 0, 0};
}

qint64 folderCount(const DiskNodePtr& node, const DiskNodePtr& scanRoot, qint64 foldersWalked)
{
    if (!node) {
        return 0;
    }
    if (scanRoot && scanRoot->id == node->id) {
        // The scan root takes the walk's own total instead of counting loaded nodes. One is taken
        // off for the root itself: 120 walked folders give 119, and a total of 0 stays 0.
        return std::max<qint64>(foldersWalked - 1, 0);
    }
    qint64 count = 0;
    // An explicit stack replaces recursion, so a very deep tree cannot exhaust the call stack. The
    // raw pointers stay valid because node holds the tree during the loop.
    std::vector<const DiskNode*> pending;
    for (const DiskNodePtr& child : node->children) {
        pending.push_back(child.get());
    }
    while (!pending.empty()) {
        const DiskNode* next = pending.back();
        pending.pop_back();
        // A descendant that carries the folder's own id is not counted, but its children are still
        // walked.
        if (next->isDirectory && next->id != node->id) {
            ++count;
        }
        for (const DiskNodePtr& child : next->children) {
            pending.push_back(child.get());
        }
    }
    return count;
}

QStringList stageNotes(Visualization visualization, const QString& query)
{
    QStringList notes;
    switch (visualization) {
    case Visualization::treemap:
    case Visualization::sunburst:
    case Visualization::flame:
    case Visualization::bubbles:
    case Visualization::mindMap:
        notes << QStringLiteral("Charts show bounded detail. Focus a folder to explore further; use Ranked Items "
                                "for item-by-item review.");
        break;
    default:
        break;
    }
    // Independent of the chart, so a filtered treemap gets both notes, the detail note first.
    if (!query.isEmpty()) {
        notes << QStringLiteral("Filter applies to loaded items only. Use Search for file-name index results.");
    }
    return notes;
}

QString groupingNote(GroupMode mode, bool grouping, bool hasGroups)
{
    // Tested before grouping, so groups that already exist stay without a note while a new
    // grouping runs.
    if (mode == GroupMode::byFolder || hasGroups) {
        return {};
    }
    if (grouping) {
        return mode == GroupMode::byType ? QStringLiteral("Grouping every file below this folder by type…")
                                         : QStringLiteral("Grouping every file below this folder by age…");
    }
    return QStringLiteral("Nothing to group: no file below this folder takes space on disk.");
}

std::vector<FileCategory> topCategories(const DiskNode& node)
{
    // Both arrays are indexed by the category's enum value, so those values must lie between 0 and
    // the size of FileCategories::all.
    std::array<qint64, FileCategories::all.size()> totals{};
    std::array<bool, FileCategories::all.size()> seen{};
    // Bounds the work for huge folders: a category that first appears after child 200 is not
    // found.
    const size_t n = std::min<size_t>(node.children.size(), 200);
    for (size_t i = 0; i < n; ++i) {
        const DiskNode& child = *node.children[i];
        if (child.isDirectory) {
            continue;
        }
        const auto index = size_t(FileCategories::of(child));
        totals[index] += child.allocatedSize;
        // Kept apart from the total, so a category whose files take 0 bytes can still be listed.
        seen[index] = true;
    }
    std::vector<FileCategory> order;
    for (FileCategory category : FileCategories::all) {
        if (seen[size_t(category)]) {
            order.push_back(category);
        }
    }
    // The stable sort keeps equal totals in the order of FileCategories::all: totals of 5, 9 and 9
    // give the second, the third, then the first.
    std::stable_sort(order.begin(), order.end(),
                     [&](FileCategory a, FileCategory b) { return totals[size_t(a)] > totals[size_t(b)]; });
    if (order.size() > 3) {
        order.resize(3);
    }
    return order;
}

QString foldersTitle(const DiskNode* shown, const DiskNode* scanRoot)
{
    const QString shownName = shown ? shown->name : QString();
    const QString rootName = scanRoot ? scanRoot->name : QString();
    // The comparison is by name, not by node. When only one of the two is null, the title is the
    // shown folder's name, or empty if that is the null one.
    const bool same = (shown == nullptr && scanRoot == nullptr) || (shown && scanRoot && shownName == rootName);
    return same ? QStringLiteral("Folders") : shownName;
}

bool showsDepthStepper(Visualization visualization)
{
    return visualization == Visualization::treemap || visualization == Visualization::sunburst ||
           visualization == Visualization::flame;
}

bool hasFixedStageHeight(Visualization visualization)
{
    // A chart added to the depth-stepper rule gets a fixed stage height as well.
    return showsDepthStepper(visualization) || visualization == Visualization::bubbles ||
           visualization == Visualization::mindMap;
}

bool keepsOwnAccessibility(Visualization visualization)
{
    return visualization == Visualization::mindMap || visualization == Visualization::sunburst ||
           visualization == Visualization::flame || visualization == Visualization::topSizes;
}

std::vector<DiskNodePtr> accessibleItems(const DiskNodePtr& root)
{
    if (!root) {
        return {};
    }
    const size_t n = std::min(root->children.size(), kAccessibleItemLimit);
    // Takes the first children in tree order, without sorting. The list shares ownership of the
    // nodes, so it stays usable after the caller lets go of root.
    return {root->children.begin(), root->children.begin() + n};
}

// The order of the tests is the priority: a running discovery hides an earlier error, an error
// hides the cards, and visible cards stay up while choices are being applied. hasAny matters only
// at the end, where it tells "all hidden" from "nothing found".
StripState stripState(bool discovering, bool hasError, bool hasVisible, bool applying, bool hasAny)
{
    if (discovering) {
        return StripState::discovering;
    }
    if (hasError) {
        return StripState::error;
    }
    if (hasVisible) {
        return StripState::cards;
    }
    if (applying) {
        return StripState::applying;
    }
    return hasAny ? StripState::allHidden : StripState::none;
}

QString stripMessage(StripState state)
{
    switch (state) {
    case StripState::discovering:
        return QStringLiteral("Finding review opportunities across the scan…");
    case StripState::applying:
        return QStringLiteral("Applying your hidden-suggestion choices…");
    case StripState::allHidden:
        return QStringLiteral("All rule-matched suggestions in this scan are hidden by your ignore or snooze "
                              "choices. The storage is still measured and shown in every view.");
    case StripState::none:
        return QStringLiteral(
            "No rule-matched review opportunities found in this scan. Use Ranked Items to inspect other storage.");
    // These two states have no fixed text, so the caller gets an empty string for them.
    case StripState::error:
    case StripState::cards:
        break;
    }
    return {};
}

QString consequenceLabel(CleanupConsequence consequence)
{
    switch (consequence) {
    case CleanupConsequence::rebuildableCache:
        return QStringLiteral("Rebuildable cache");
    case CleanupConsequence::uniqueArtifact:
        return QStringLiteral("Potentially unique files");
    case CleanupConsequence::toolManaged:
        return QStringLiteral("Manage in the owning app");
    }
    // Without a default case a compiler can point out a new consequence that has no label; until
    // it gets one, it reads as empty.
    return {};
}

QString scopeNote(bool scanHasIndex)
{
    return scanHasIndex ? QStringLiteral("Across indexed items in this scan. Sizes are measured, not promised savings.")
                        : QStringLiteral("From loaded items only. Sizes are measured, not promised savings.");
}

QString hiddenSuggestionsText(qint64 count)
{
    return CountFormat::counted(count, QStringLiteral("hidden suggestion"), QStringLiteral("hidden suggestions"));
}

QString coverageLabel(qint64 skippedCount)
{
    return QStringLiteral("Partial coverage · ") +
           CountFormat::counted(skippedCount, QStringLiteral("excluded entry"), QStringLiteral("excluded entries"));
}

QString pagingLabel(std::optional<qint64> nextPage)
{
    // A missing, zero or negative count gets the wording without a number, so the button cannot
    // read "Load 0 more items".
    if (!nextPage || *nextPage <= 0) {
        return QStringLiteral("Load more items");
    }
    return QStringLiteral("Load ") + CountFormat::counted(*nextPage, QStringLiteral("more item"), QStringLiteral("more items"));
}

QString coverageCountsLine(qint64 mounted, qint64 unreadable, qint64 other)
{
    // The middle part needs no plural form, so it takes just the number as the default locale
    // writes it: 1200 reads 1,200 in US English.
    return CountFormat::counted(mounted, QStringLiteral("mounted-volume entry excluded"),
                                QStringLiteral("mounted-volume entries excluded")) +
           QStringLiteral(" · ") + QLocale().toString(unreadable) + QStringLiteral(" unreadable · ") +
           CountFormat::counted(other, QStringLiteral("other exclusion"), QStringLiteral("other exclusions"));
}

QStringList distinctSortedPaths(const QStringList& paths)
{
    QStringList sorted = paths;
    // Compares code units and case, not by locale, so "B" sorts before "a".
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // std::unique drops only neighbouring repeats, so the sort has to come first: b, a, b becomes
    // a, b, b and then a, b.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

} // namespace qv::ExploreRules
