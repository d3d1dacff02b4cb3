/*
 * Derives the menu flags and the inspector title from the inputs alone, keeping no state between
 * calls.
 */
#include "ui/shell/MenuRules.hpp"

namespace qv {

MenuStates menuStates(const MenuInputs& in)
{
    MenuStates s;
    s.saveSnapshot = in.hasScan;
    s.checkForUpdates = in.updatesCanCheck && in.canSafelyRestart;
    s.cleanupResults = in.hasCleanupSessions;
    s.cancelScan = in.isScanning || in.isCheckingScanStorage;
    const bool onExplore = in.tab == AppTab::scan;
    // Back, Forward and the selection commands need the scan tab, so on another tab a filled
    // history still leaves them off.
    s.back = onExplore && !in.backHistoryEmpty;
    s.forward = onExplore && !in.forwardHistoryEmpty;
    s.selectionCommands = onExplore && in.hasSelection;
    s.inspectorTitle = in.inspectorVisible ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector");
    return s;
}

} // namespace qv
