#include "ui/charts/FilteredChart.hpp"

#include "core/state/AppState.hpp"

namespace qv {

void FilteredChart::refreshFor(int depth)
{
    if (state().displayedRoot().get() != shownRoot_ || depth != shownDepth_ || state().searchQuery() != shownQuery_) {
        invalidateLayout();
    } else {
        update();
    }
}

DiskNodePtr FilteredChart::takeShown(int depth)
{
    DiskNodePtr root = state().displayedRoot();
    shownRoot_ = root.get();
    shownDepth_ = depth;
    shownQuery_ = state().searchQuery();
    return root;
}

} // namespace qv
