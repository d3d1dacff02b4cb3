/*
 * Builds the menu bar once, as a table of named actions, and from then on only switches them on
 * and off. Each entry goes through add(), which stores the command's name as the action's object
 * name; refresh(), eventFilter() and outside callers find the action again through action() with
 * that name. Model signals lead to refresh(), which takes a snapshot with inputs(), passes it to
 * menuStates() and applies the answer. Triggers run the other way, from an action into AppState or
 * a hook. An application-wide event filter adds the input that menu shortcuts don't deliver: the
 * mouse's side buttons, and the quit key pressed in another window.
 */
#include "ui/shell/MenuCommands.hpp"
#include "ui/settings/UpdateCheckAnswer.hpp"
#include "core/state/AppLinks.hpp"

#include "core/layout/VisualizationText.hpp"
#include "core/state/AppState.hpp"
#include "core/state/AppUpdateController.hpp"
#include "core/state/FileActions.hpp"
#include "ui/theme/Alert.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/PlainText.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace qv {
namespace {

// Commands whose model operation is not part of the application yet carry no
// trigger; they stay disabled until it is.
constexpr const char* kUnboundProperty = "qv.unbound";

// Keeps the About text readable when a value was never set: with neither version nor build it
// reads "Version Unknown (Unknown)".
QString infoValue(const QString& value) { return value.isEmpty() ? QStringLiteral("Unknown") : value; }

} // namespace

// The bar is the QObject parent, and action() relies on that to find the commands. The hooks
// parameter has been moved from by the time the body runs, so everything below must read hooks_.
MenuCommands::MenuCommands(AppState& state, QMenuBar* bar, QWidget* window, Hooks hooks)
    : QObject(bar), state_(state), window_(window), hooks_(std::move(hooks))
{
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add(file, "scanFolder", QStringLiteral("Scan Folder…"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { state_.chooseFolder(); });
    add(file, "scanHome", QStringLiteral("Scan Home Folder"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
        [this] { state_.startScan(QDir::homePath()); });
    add(file, "scanFull", QStringLiteral("Scan Full Computer"), {}, [this] { state_.scanFullComputer(); });
    file->addSeparator();
    add(file, "saveSnapshot", QStringLiteral("Save Snapshot"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { state_.captureSnapshot(); });
    file->addSeparator();
    // The hook is copied into the action here, so assigning hooks_ later would not change the
    // command. An empty hook leaves the item disabled for good.
    add(file, "settings", QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), hooks_.openSettings);
    file->addSeparator();
    add(file, "quit", QStringLiteral("Quit Quorvane"), QKeySequence(Qt::CTRL | Qt::Key_Q), hooks_.quit);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    int position = 0;
    for (Visualization chart : Visualizations::all) {
        // Positions count from 1: the first two charts get an empty sequence, which add() skips,
        // the third gets Ctrl+3, and so on. The key arithmetic holds up to position 9; Key_0 + 10
        // is no longer a digit.
        ++position;
        // Ctrl+1 and Ctrl+2 belong to the Navigate menu (see the header).
        const QKeySequence key = position >= 3 ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + position)) : QKeySequence();
        // The chart's raw value becomes the command name, so it must differ from every other name
        // in the bar, not just in this menu. Choosing a chart also switches to the scan tab.
        add(view, Visualizations::rawValue(chart), VisualizationText::title(chart), key, [this, chart] {
            state_.chooseChart(chart);
            state_.setTab(AppTab::scan);
        });
    }
    view->addSeparator();
    // The title is only a starting value; refresh() at the end of the constructor replaces it with
    // the one that fits the inspector's state.
    add(view, "inspector", QStringLiteral("Hide Inspector"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I),
        [this] { state_.toggleInspector(); });
    // Without this hook the item and its separator are left out altogether, while other commands
    // without a trigger are shown disabled.
    if (hooks_.showGuardian) {
        view->addSeparator();
        add(view, "guardian", QStringLiteral("Show Guardian"), {}, hooks_.showGuardian);
    }

    QMenu* navigate = bar->addMenu(QStringLiteral("&Navigate"));
    add(navigate, "home", QStringLiteral("Home"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { state_.setTab(AppTab::home); });
    add(navigate, "inspect", QStringLiteral("Inspect Current Scan"), QKeySequence(Qt::CTRL | Qt::Key_2),
        [this] { state_.setTab(AppTab::scan); });
    add(navigate, "search", QStringLiteral("Search"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { state_.showSearch(); });
    add(navigate, "developer", QStringLiteral("Developer Storage"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
        [this] { state_.setTab(AppTab::developer); });
    add(navigate, "understandingStorage", QStringLiteral("Understanding Storage…"), {},
        [this] { state_.showSheet(ShellSheet::storageExplanation); });
    add(navigate, "cleanupResults", QStringLiteral("Cleanup Results…"), {}, [this] { state_.cleanupModel().presentLatestSession(); });
    add(navigate, "cancelScan", QStringLiteral("Cancel Scan"), QKeySequence(Qt::CTRL | Qt::Key_Period),
        [this] { state_.cancelScan(); });

    QMenu* selection = bar->addMenu(QStringLiteral("&Selection"));
    add(selection, "reviewCleanup", QStringLiteral("Review Cleanup…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
        [this] { state_.cleanup().openReview(); });
    QAction* back = add(selection, "back", QStringLiteral("Back"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                        [this] { state_.goBack(); });
    QAction* forward = add(selection, "forward", QStringLiteral("Forward"),
                           QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [this] { state_.goForward(); });
    // The desktop's own keys for Back and Forward as well; the mouse's side
    // buttons arrive through eventFilter.
    back->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), QKeySequence(Qt::ALT | Qt::Key_Left)});
    // setShortcuts replaces the key given to add(), which is why the bracket keys are listed
    // again.
    forward->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_BracketRight), QKeySequence(Qt::ALT | Qt::Key_Right)});
    // A mouse press goes to the child widget under the pointer, so a filter on the window alone
    // would miss it; on the application it sees them all.
    qApp->installEventFilter(this);
    add(selection, "reveal", QStringLiteral("Reveal in File Manager"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
        [this] {
            // The selection is read when the command runs, not when the menu is built. inputs()
            // reports only that something is selected, so a synthetic node has to be turned away
            // here.
            const DiskNodePtr node = state_.navigation().selection();
            if (node && !node->isSynthetic) {
                DesktopActions::revealInFileManager(node->path);
            }
        });
    add(selection, "quickLook", QStringLiteral("Quick Look"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        const DiskNodePtr node = state_.navigation().selection();
        if (node && !node->isSynthetic) {
            FileActions::quickLook({node->path});
        }
    });
    add(selection, "focusSelection", QStringLiteral("Focus on Selection"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
        [this] {
            // Unlike the two commands above, this one accepts synthetic nodes as well.
            if (const DiskNodePtr node = state_.navigation().selection()) {
                state_.navigate(node, true);
            }
        });
    add(selection, "stage", QStringLiteral("Stage for Cleanup"), QKeySequence(Qt::CTRL | Qt::Key_Return),
        [this] { state_.stageSelection(); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, "about", QStringLiteral("About Quorvane"), {}, [this] {
        QMessageBox* box = Alert::create(
            {QStringLiteral("About Quorvane"),
             QStringLiteral("Quorvane\nVersion %1 (%2)")
                 .arg(infoValue(QCoreApplication::applicationVersion()),
                      infoValue(QCoreApplication::instance()->property("buildVersion").toString())),
             {}, QMessageBox::NoIcon},
            window_);
        box->setObjectName(QStringLiteral("aboutAlert"));
        if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
            box->setIconPixmap(icon.pixmap(64));
        }
        box->addButton(QMessageBox::Ok);
        // open() returns at once, so the box outlives this function and has to delete itself when
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The raw pointer is captured by the trigger and read again in inputs(), so the updater must
    // outlive these commands. Without one the conditional below yields an empty function, and
    // add() marks the item unbound.
    AppUpdateController* updates = hooks_.updates;
    // The answer comes over the main window, which asked.
    add(help, "checkForUpdates", QStringLiteral("Check for Updates…"), {},
        updates ? std::function<void()>([this, updates] { UpdateCheckAnswer::ask(*updates, window_); }) : nullptr);
    if (updates) {
        connect(updates, &AppUpdateController::canCheckChanged, this, &MenuCommands::refresh);
    }
    add(help, "releaseNotes", QStringLiteral("Release Notes & Updates…"), {},
        [this] { DesktopActions::openWebPage(AppLinks::updates(), window_); });
    add(help, "support", QStringLiteral("Support…"), {},
        [this] { DesktopActions::openWebPage(AppLinks::support(), window_); });

    // What enables the commands: the scan and the work in progress, the
    // selection and histories, the tab and the inspector, the queue and a
    // comparison point being saved.
    for (auto signal : {&ScanSession::scanChanged, &ScanSession::isScanningChanged,
                        &ScanSession::isCheckingScanStorageChanged, &ScanSession::isReopeningScanChanged,
                        &ScanSession::activeFileOperationsChanged}) {
        // The loop's braced list needs signals of one and the same member-pointer type; a signal
        // with another signature has to be connected separately.
        connect(&state_.session(), signal, this, &MenuCommands::refresh);
    }
    for (auto signal : {&NavigationState::selectionChanged, &NavigationState::backHistoryChanged,
                        &NavigationState::forwardHistoryChanged}) {
        connect(&state_.navigation(), signal, this, &MenuCommands::refresh);
    }
    connect(&state_.shell(), &ShellState::tabChanged, this, &MenuCommands::refresh);
    connect(&state_.shell(), &ShellState::inspectorVisibleChanged, this, &MenuCommands::refresh);
    connect(&state_.analyses(), &ScanAnalyses::isFindingDuplicatesChanged, this, &MenuCommands::refresh);
    connect(&state_.cleanup(), &CleanupQueue::itemsChanged, this, &MenuCommands::refresh);
    connect(&state_.cleanup(), &CleanupQueue::isRunningChanged, this, &MenuCommands::refresh);
    connect(&state_.snapshots(), &SnapshotStore::isSavingChanged, this, &MenuCommands::refresh);
    connect(&state_.cleanup().sessions(), &CleanupSessionStore::sessionsChanged, this, &MenuCommands::refresh);
    // New actions start out enabled, so without this call commands such as "cancelScan" could be
    // chosen before the first model signal.
    refresh();
}

// Creates one command. The name is the key for action() and must be unique across the bar. An
// empty shortcut sets none; an empty trigger disables the item and marks it, so that refresh()
// never enables it.
QAction* MenuCommands::add(QMenu* menu, const QString& name, const QString& title, const QKeySequence& shortcut,
                           std::function<void()> trigger)
{
    // Titles mean the character "&", not a mnemonic marker.
    auto* action = menu->addAction(PlainText::buttonText(title));
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    if (trigger) {
        connect(action, &QAction::triggered, this, [trigger] { trigger(); });
    } else {
        action->setProperty(kUnboundProperty, true);
        action->setEnabled(false);
    }
    return action;
}

// Sees the events of every object in the application, so both branches check the event type before
// doing anything costlier. Returning true consumes the event.
bool MenuCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && window_) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        const char* name = press->button() == Qt::BackButton      ? "back"
                           : press->button() == Qt::ForwardButton ? "forward"
                                                                  : nullptr;
        // A sheet is a window of its own, so side buttons pressed there pass through and don't
        // navigate behind it. In the main window the press is consumed even when the command is
        // disabled.
        if (name && widget && widget->window() == window_) {
            if (QAction* command = action(QLatin1String(name)); command && command->isEnabled()) {
                command->trigger();
            }
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && hooks_.quit && window_) {
        // The quit shortcut belongs to this window's menu, which a sheet or
        // alert over the window blocks, as it does not reach from another
        // window: the key press arrives there instead, and quits the same.
        const auto* press = static_cast<QKeyEvent*>(event);
        // Key presses also pass through objects that are not widgets, such as the native window;
        // the cast gives null for those and they go on untouched.
        const auto* widget = qobject_cast<QWidget*>(watched);
        const QAction* quit = action(QStringLiteral("quit"));
        // Presses inside the main window are left to the menu's own shortcut. The key is compared
        // with the action's shortcut, so changing it in the constructor changes it here too.
        if (widget && widget->window() != window_ && quit &&
            QKeySequence(press->keyCombination()).matches(quit->shortcut()) == QKeySequence::ExactMatch) {
            hooks_.quit();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The search has to be recursive, since the actions are children of the menus, not of the bar. An
// unknown name gives null, which callers must check.
QAction* MenuCommands::action(const QString& name) const
{
    auto* bar = qobject_cast<QMenuBar*>(parent());
    return bar ? bar->findChild<QAction*>(name) : nullptr;
}

// Reads everything afresh from the model and keeps nothing between calls. Without an updater,
// updatesCanCheck is false.
MenuInputs MenuCommands::inputs() const
{
    MenuInputs in;
    in.hasScan = state_.session().scan().has_value();
    in.tab = state_.shell().tab();
    in.hasSelection = state_.navigation().selection() != nullptr;
    in.backHistoryEmpty = state_.navigation().backHistory().empty();
    in.forwardHistoryEmpty = state_.navigation().forwardHistory().empty();
    in.isScanning = state_.session().isScanning();
    in.isCheckingScanStorage = state_.session().isCheckingScanStorage();
    in.canSafelyRestart = state_.canSafelyRestart();
    in.inspectorVisible = state_.shell().inspectorVisible();
    in.hasCleanupSessions = !state_.cleanup().sessions().sessions().empty();
    in.updatesCanCheck = hooks_.updates && hooks_.updates->canCheck();
    return in;
}

// Touches only the commands named below; the others, such as "scanFolder", keep the state add()
// gave them. Safe to call repeatedly, as it derives everything from the current model.
void MenuCommands::refresh()
{
    const MenuStates s = menuStates(inputs());
    auto set = [this](const char* name, bool enabled) {
        // A name that matches no action is skipped silently, so names here must be spelled exactly
        // as in the constructor.
        if (QAction* a = action(QString::fromLatin1(name)); a && !a->property(kUnboundProperty).toBool()) {
            a->setEnabled(enabled);
        }
    };
    set("saveSnapshot", s.saveSnapshot);
    set("checkForUpdates", s.checkForUpdates);
    set("cleanupResults", s.cleanupResults);
    set("cancelScan", s.cancelScan);
    set("back", s.back);
    set("forward", s.forward);
    for (const char* name : {"reveal", "quickLook", "focusSelection", "stage"}) {
        set(name, s.selectionCommands);
    }
    // Only the title follows the state; the command itself stays enabled.
    if (QAction* inspector = action(QStringLiteral("inspector"))) {
        inspector->setText(s.inspectorTitle);
    }
}

} // namespace qv
