#pragma once
// The base of the charts that dim the items outside the name filter: it
// remembers the shown folder, chart depth and filter the cached layout was
// made for, lays out again when one of them changes, and keeps the ids of
// the dimmed items. GUI thread only.

#include "core/layout/ChartFilter.hpp"
#include "ui/charts/ChartCanvas.hpp"

#include <QSet>
#include <QString>

namespace qv {

class FilteredChart : public ChartCanvas {
    Q_OBJECT
public:
    using ChartCanvas::ChartCanvas;

    // Whether a drawn item is dimmed by the name filter.
    bool isDimmed(const QUuid& id)
    {
        ensureLayout();
        return dimmed_.contains(id);
    }

protected:
    // What a chart without a depth passes.
    static constexpr int noDepth = -1;

    // Lays out again when the shown folder, `depth` or the filter differ
    // from those of the cached layout; else only repaints.
    void refreshFor(int depth);
    // Notes the shown folder, `depth` and the filter a new layout is made
    // for; returns the shown folder.
    DiskNodePtr takeShown(int depth);
    int shownDepth() const { return shownDepth_; }

    // Dims the laid-out items (anything with a `node`) with no match for the
    // filter in their subtree.
    template <typename Items>
    void dimOutsideFilter(const Items& items)
    {
        dimmed_.clear();
        if (shownQuery_.isEmpty()) {
            return;
        }
        const DiskNodePtr scanTree = filterTree();
        const NameMatcher matcher = ChartFilter::matcher(shownQuery_);
        for (const auto& item : items) {
            if (!ChartFilter::loadedMatches(*item.node, matcher, scanTree)) {
                dimmed_.insert(item.node->id);
            }
        }
    }

    // The scan's own tree, which the filter also reads below each item.
    DiskNodePtr filterTree() const;

    // The nodes of the laid-out items, in their order.
    template <typename Items>
    static std::vector<DiskNodePtr> nodesOf(const Items& items)
    {
        std::vector<DiskNodePtr> nodes;
        nodes.reserve(items.size());
        for (const auto& item : items) {
            nodes.push_back(item.node);
        }
        return nodes;
    }

    // The fill opacity of a drawn node: faint when dimmed by the filter,
    // full when selected, else `lit`.
    qreal fillOpacity(const DiskNode& node, qreal lit);

private:
    // Weak: a freed root and a new one at its address must not compare equal.
    std::weak_ptr<const DiskNode> shownRoot_;
    int shownDepth_ = noDepth;
    QString shownQuery_;
    QSet<QUuid> dimmed_;
};

} // namespace qv
