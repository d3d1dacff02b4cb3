#include "core/state/ShellState.hpp"

#include "core/state/ModelPart.hpp"

namespace qv {

void ShellState::setTab(AppTab value)
{
    publishPart(this, tab_, std::move(value), &ShellState::tabChanged);
}

void ShellState::setSearchFocusRequest(int value)
{
    publishPart(this, searchFocusRequest_, std::move(value), &ShellState::searchFocusRequestChanged);
}

void ShellState::setThemeID(QString value)
{
    publishPart(this, themeID_, std::move(value), &ShellState::themeIDChanged);
}

void ShellState::setInspectorVisible(bool value)
{
    publishPart(this, inspectorVisible_, std::move(value), &ShellState::inspectorVisibleChanged);
}

void ShellState::setShowSimulatorStorage(bool value)
{
    publishPart(this, showSimulatorStorage_, std::move(value), &ShellState::showSimulatorStorageChanged);
}

void ShellState::setShowSnapshotInventory(bool value)
{
    publishPart(this, showSnapshotInventory_, std::move(value), &ShellState::showSnapshotInventoryChanged);
}

void ShellState::setShowScanExport(bool value)
{
    publishPart(this, showScanExport_, std::move(value), &ShellState::showScanExportChanged);
}

void ShellState::setShowArchive(bool value)
{
    publishPart(this, showArchive_, std::move(value), &ShellState::showArchiveChanged);
}

void ShellState::setShowRecommendationManager(bool value)
{
    publishPart(this, showRecommendationManager_, std::move(value), &ShellState::showRecommendationManagerChanged);
}

void ShellState::setShowStorageExplanation(bool value)
{
    publishPart(this, showStorageExplanation_, std::move(value), &ShellState::showStorageExplanationChanged);
}

void ShellState::setNeedsFullDiskAccess(bool value)
{
    publishPart(this, needsFullDiskAccess_, std::move(value), &ShellState::needsFullDiskAccessChanged);
}

} // namespace qv
