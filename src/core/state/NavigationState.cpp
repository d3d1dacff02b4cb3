/*
 * Every setter here takes its argument by value and hands it to publishPart, which moves it into
 * the member and signals before the setter returns. The old value is not compared, so setting an
 * equal value still signals. A caller that changes several fields causes one round of signals per
 * call. A directly connected slot then sees the fields set so far beside the old values of the
 * rest, so the order of the calls matters.
 */
#include "core/state/NavigationState.hpp"

#include "core/state/ModelPart.hpp"

namespace qv {

// Changes focus_ alone: the selection, trail, histories, page fields and folder count keep their
// values until their own setters are called.
void NavigationState::setFocus(DiskNodePtr value)
{
    publishPart(this, focus_, std::move(value), &NavigationState::focusChanged);
}

void NavigationState::setSelection(DiskNodePtr value)
{
    publishPart(this, selection_, std::move(value), &NavigationState::selectionChanged);
}

void NavigationState::setPathTrail(std::vector<DiskNodePtr> value)
{
    publishPart(this, pathTrail_, std::move(value), &NavigationState::pathTrailChanged);
}

// Replaces the whole list. To add or drop one step, a caller copies backHistory(), edits the copy
// and passes it back, since the getter gives only a const reference.
void NavigationState::setBackHistory(std::vector<DiskNodePtr> value)
{
    publishPart(this, backHistory_, std::move(value), &NavigationState::backHistoryChanged);
}

void NavigationState::setForwardHistory(std::vector<DiskNodePtr> value)
{
    publishPart(this, forwardHistory_, std::move(value), &NavigationState::forwardHistoryChanged);
}

void NavigationState::setIsLoadingFolder(bool value)
{
    // publishPart deduces T from both the field and the value, so the parameter type must match
    // the member's exactly.
    publishPart(this, isLoadingFolder_, std::move(value), &NavigationState::isLoadingFolderChanged);
}

void NavigationState::setFolderPage(int value)
{
    publishPart(this, folderPage_, std::move(value), &NavigationState::folderPageChanged);
}

void NavigationState::setHasMoreChildren(bool value)
{
    publishPart(this, hasMoreChildren_, std::move(value), &NavigationState::hasMoreChildrenChanged);
}

// nullopt means unknown and differs from 0, which is a count that was read.
void NavigationState::setNextPageCount(std::optional<qint64> value)
{
    publishPart(this, nextPageCount_, std::move(value), &NavigationState::nextPageCountChanged);
}

void NavigationState::setFocusFolderCount(std::optional<qint64> value)
{
    publishPart(this, focusFolderCount_, std::move(value), &NavigationState::focusFolderCountChanged);
}

void NavigationState::setViewportPositions(QHash<QString, QPointF> value)
{
    publishPart(this, viewportPositions_, std::move(value), &NavigationState::viewportPositionsChanged);
}

void NavigationState::setVisualization(Visualization value)
{
    publishPart(this, visualization_, std::move(value), &NavigationState::visualizationChanged);
}

void NavigationState::setGroupMode(GroupMode value)
{
    publishPart(this, groupMode_, std::move(value), &NavigationState::groupModeChanged);
}

void NavigationState::setRenderDepth(int value)
{
    publishPart(this, renderDepth_, std::move(value), &NavigationState::renderDepthChanged);
}

void NavigationState::setSearchQuery(QString value)
{
    publishPart(this, searchQuery_, std::move(value), &NavigationState::searchQueryChanged);
}

void NavigationState::setIsGrouping(bool value)
{
    publishPart(this, isGrouping_, std::move(value), &NavigationState::isGroupingChanged);
}

} // namespace qv
