#pragma once
// Where the main window gets the screens and bars that other parts of the
// application draw: one function per slot. A slot whose screen is not part of
// the application yet gets an empty widget (tabs) or nothing (bars, sheets),
// so its route exists and shows nothing.

#include "core/state/AppTab.hpp"

#include <QDialog>
#include <QWidget>

namespace qv {

class AppState;

namespace ShellScreens {

// The screen of a tab, made fresh on every tab switch. Never null.
QWidget* makeTabScreen(AppTab tab, AppState& state, QWidget* parent);

// The bars around the content; null while not available.
QWidget* makeTopBar(AppState& state, QWidget* parent);
QWidget* makeSidebar(AppState& state, QWidget* parent);
// The Review Queue bar, docked while items are staged.
QWidget* makeCleanupBar(AppState& state, QWidget* parent);

// The application-level sheets the model's flags raise; null while the
// sheet's screen is not available.
enum class Sheet {
    snapshotInventory,
    scanExport,
    archive,
    storageExplanation,
    recommendationManager,
    simulatorStorage,
    scanHistory,
};
QDialog* makeSheet(Sheet sheet, AppState& state, QWidget* parent);

} // namespace ShellScreens
} // namespace qv
