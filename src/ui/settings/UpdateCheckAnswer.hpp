#pragma once
// "Check for Updates…" asked from a window (the main window's Help menu, the
// settings window's button): the updater's answer comes in an alert over
// the window that asked, which stays where it is. When checks overlap, the
// last asker gets the answer. GUI thread only.

class QWidget;

namespace qv {

class AppUpdateController;

namespace UpdateCheckAnswer {

// Asks updates for a user-initiated check on behalf of asker's window.
void ask(AppUpdateController& updates, QWidget* asker);

} // namespace UpdateCheckAnswer
} // namespace qv
