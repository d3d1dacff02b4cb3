/*
 * Decides whether a cached chart layout still fits by comparing the folder, depth and query that
 * takeShown noted with the current ones, and picks a node's fill opacity.
 */
#include "ui/charts/FilteredChart.hpp"

#include "core/state/AppState.hpp"

namespace qv {

void FilteredChart::refreshFor(int depth)
{
    if (state().displayedRoot() != shownRoot_.lock() || depth != shownDepth_ || state().navigation().searchQuery() != shownQuery_) {
        invalidateLayout();
    } else {
        update();
    }
}

DiskNodePtr FilteredChart::filterTree() const { return state().scanTree(); }

DiskNodePtr FilteredChart::takeShown(int depth)
{
    DiskNodePtr root = state().displayedRoot();
    shownRoot_ = root;
    shownDepth_ = depth;
    shownQuery_ = state().navigation().searchQuery();
    return root;
}

qreal FilteredChart::fillOpacity(const DiskNode& node, qreal lit)
{
    // Dimming goes before selection: a selected node outside the filter stays at 0.2.
    if (isDimmed(node.id)) {
        return 0.2;
    }
    const DiskNodePtr selection = state().navigation().selection();
    return selection && selection->id == node.id ? 1.0 : lit;
}

} // namespace qv
