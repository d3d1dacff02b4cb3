#pragma once
// The main window's menu bar: File, View, Navigate, Selection and Help.
// Every item is a thin trigger on the model; titles and enabled states are
// recomputed from the model whenever it reports a change (see MenuRules).
//
// Keyboard shortcuts follow the platform: Ctrl for Command, Alt for Option.
// Ctrl+1 belongs to "Home" (the top bar's Home help names it) and Ctrl+2 to
// "Inspect Current Scan"; the "Treemap" and "Folders" chart items have none,
// so no key press is claimed twice.

#include "ui/shell/MenuRules.hpp"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QKeySequence;
class QWidget;

namespace qv {

class AppState;
class AppUpdateController;
class QuitGuard;

class MenuCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> openSettings;
        // Opens or closes the guardian (View ▸ Show Guardian).
        std::function<void()> showGuardian;
        std::function<void()> quit;
        // The updater behind "Check for Updates…"; without one the item
        // stays disabled.
        AppUpdateController* updates = nullptr;
    };

    MenuCommands(AppState& state, QMenuBar* bar, QWidget* window, Hooks hooks);

    // The action of a command by its name ("scanFolder", "treemap", "back"…).
    QAction* action(const QString& name) const;
    MenuInputs inputs() const;
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* add(QMenu* menu, const QString& name, const QString& title, const QKeySequence& shortcut,
                 std::function<void()> trigger);

    AppState& state_;
    QWidget* window_;
    Hooks hooks_;
};

} // namespace qv
