/*
 * Holds the shell's flags and values and publishes each change through publishPart. Each sheet has
 * a flag of its own, reached either by its named setter or by ShellSheet through isShown and
 * setShown, and both ways end in the same member and signal. The flags are independent: raising
 * one does not lower another.
 */
#include "core/state/ShellState.hpp"

#include "core/state/ModelPart.hpp"

namespace qv {

void ShellState::setTab(AppTab value)
{
    publishPart(this, tab_, std::move(value), &ShellState::tabChanged);
}

// Signals even when the number equals the stored one, so observers connected to the signal hear
// each request.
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

// Must pair each sheet with the same flag as setShown does; a new sheet needs a case in both.
bool ShellState::isShown(ShellSheet sheet) const
{
    // There is no default case, which lets a compiler warn when an enumerator has no case.
    switch (sheet) {
    case ShellSheet::simulatorStorage: return showSimulatorStorage_;
    case ShellSheet::snapshotInventory: return showSnapshotInventory_;
    case ShellSheet::scanExport: return showScanExport_;
    case ShellSheet::archive: return showArchive_;
    case ShellSheet::recommendationManager: return showRecommendationManager_;
    case ShellSheet::storageExplanation: return showStorageExplanation_;
    }
    // Reached only with a value outside the listed enumerators.
    return false;
}

// Calls the named setters instead of writing the flags, so the sheet's own signal and changed()
// are both emitted. A value outside the enumerators changes nothing and emits nothing.
void ShellState::setShown(ShellSheet sheet, bool value)
{
    switch (sheet) {
    case ShellSheet::simulatorStorage: setShowSimulatorStorage(value); break;
    case ShellSheet::snapshotInventory: setShowSnapshotInventory(value); break;
    case ShellSheet::scanExport: setShowScanExport(value); break;
    case ShellSheet::archive: setShowArchive(value); break;
    case ShellSheet::recommendationManager: setShowRecommendationManager(value); break;
    case ShellSheet::storageExplanation: setShowStorageExplanation(value); break;
    }
}

} // namespace qv
