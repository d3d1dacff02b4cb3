#pragma once
// When each menu command is available and how the changing titles read,
// as plain functions of the model's state. Recomputed on every model change.

#include "core/state/AppTab.hpp"

#include <QString>

namespace qv {

struct MenuInputs {
    bool hasScan = false;
    AppTab tab = AppTab::home;
    bool hasSelection = false;
    bool backHistoryEmpty = true;
    bool forwardHistoryEmpty = true;
    bool isScanning = false;
    bool isCheckingScanStorage = false;
    bool canSafelyRestart = true;
    bool hasCleanupSessions = false;
    bool updatesCanCheck = false;
    bool inspectorVisible = true;
};

struct MenuStates {
    bool saveSnapshot = false;
    bool checkForUpdates = false;
    bool cleanupResults = false;
    bool cancelScan = false;
    bool back = false;
    bool forward = false;
    // Reveal, Quick Look, Focus on Selection and Stage for Cleanup.
    bool selectionCommands = false;
    QString inspectorTitle;
};

MenuStates menuStates(const MenuInputs& inputs);

} // namespace qv
