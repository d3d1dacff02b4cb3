// Sheets, alerts and buttons from the keyboard, over a scanned home in the
// smallest window: Escape closes every sheet and alert, wherever its focus
// starts, and lets go of what kept it open (an alert over a sheet closes
// alone); Return or Enter presses the focused button, also in a sheet beside
// its default button; Escape in the name filter clears it.

#include "ui/explore/ScannedHomeWindow.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/monitor/SystemMonitor.hpp"
#include "core/state/AppUpdateController.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionHistoryList.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/developer/DeveloperFindingDetail.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/shell/FullDiskAccessSheet.hpp"
#include "ui/shell/TopBar.hpp"

#include "support/TabWalk.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <functional>

using namespace qv;

namespace {

// The home of the window tests, with a pip cache (a finding with a guided
// action) and an editor's state database (a finding the database sheet
// inspects).
QString makeKeysHome()
{
    const QString home = qvtest::makeHome(12);
    EXPECT_TRUE(qvtest::writeFile(home + "/.cache/pip/http/wheel.whl", QByteArray(400'000, 'w')));
    const QString database = home + "/.config/Cursor/User/globalStorage/state.vscdb";
    // SQLite creates a missing database file but not the folders above it, so these come first.
    EXPECT_TRUE(QDir().mkpath(QFileInfo(database).path()));
    SQLiteDatabase db(database);
    db.execute("CREATE TABLE ItemTable (key TEXT, value BLOB);");
    // zeroblob lets SQLite produce the 300000 bytes itself, which gives the file its size without
    // a large value in the statement.
    db.execute("INSERT INTO ItemTable VALUES ('chat', zeroblob(300000));");
    return home;
}

// The sheet or alert in front of the windows, once one is.
QWidget* inFront()
{
    // The result of the wait is dropped on purpose: after a timeout the function returns null,
    // which the callers assert against.
    qvtest::waitUntil([] {
        QApplication::processEvents();
        return QApplication::activeModalWidget() != nullptr;
    });
    return QApplication::activeModalWidget();
}

// Escape, where the sheet's keyboard focus is.
void pressEscape(QWidget* sheet)
{
    // focusWidget() names the child that holds the focus within the sheet, even while its window
    // is not the active one. A sheet without such a child gets the key itself.
    QWidget* focused = sheet->focusWidget();
    QTest::keyClick(focused ? focused : sheet, Qt::Key_Escape);
}

// The shown sheet of that kind in the window, if one is.
template <typename Sheet>
QWidget* shownSheet(qvtest::SmallWindow& w)
{
    // findChildren also returns sheets that are closed but not yet deleted, hence the check for
    // visibility.
    for (Sheet* sheet : w.window->findChildren<Sheet*>()) {
        if (sheet->isVisible()) {
            return sheet;
        }
    }
    return nullptr;
}

// Presses the button of the sheet in front that reads so, and waits for
// what it opens to come in front.
void pressInFront(const QString& text)
{
    // Kept for the wait at the end, which has to tell the newly opened sheet from this one.
    QWidget* sheet = inFront();
    ASSERT_NE(sheet, nullptr);
    QPushButton* button = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible()) {
            button = b;
        }
    }
    ASSERT_NE(button, nullptr) << text.toStdString();
    button->click();
    // Both halves are needed: with no modal widget left, the second alone would be true although
    // nothing had opened.
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return QApplication::activeModalWidget() && QApplication::activeModalWidget() != sheet;
    }));
}

// A sheet may be deleted or merely hidden when it closes, and either counts. The QPointer turns
// null on deletion, and it is passed by reference so that the wait sees this happen.
bool gone(const QPointer<QWidget>& sheet)
{
    return qvtest::waitUntil([&] {
        QApplication::processEvents();
        return !sheet || !sheet->isVisible();
    });
}

// Needs a loaded scan, since the optional is read without a check.
DiskNodePtr nodeAt(qvtest::SmallWindow& w, const QString& path)
{
    return LoadedSubtree::find(w.model.session().scan()->root, path);
}

// Switches the tab and lets the window settle before looking for the view. The result is null if
// the window has none, so callers check it.
DeveloperStorageView* developerStorage(qvtest::SmallWindow& w)
{
    w.model.setTab(AppTab::developer);
    w.settle();
    return w.window->findChild<DeveloperStorageView*>();
}

// The button of a Developer Storage finding's detail, the finding chosen by
// its rule.
QPushButton* findingButton(qvtest::SmallWindow& w, const QString& rule, const QString& button)
{
    // The last argument is the button's object name, not its text. Null comes back when the view,
    // the finding, its detail or the button is missing, so one check in the caller covers all
    // four.
    DeveloperStorageView* view = developerStorage(w);
    if (!view) {
        return nullptr;
    }
    for (const DeveloperFinding& finding : view->findings()) {
        if (finding.win.ruleID == rule) {
            // The detail follows the selection, so it is looked up only after the window has
            // settled. The first finding with the rule decides; later ones are not tried.
            view->select(finding.id());
            w.settle();
            return view->detail() ? view->detail()->findChild<QPushButton*>(button) : nullptr;
        }
    }
    return nullptr;
}

} // namespace

// Each row of the table opens one sheet or alert, and the loop below treats them all alike: Escape
// goes to the focused widget, the sheet must go, the state behind it must be as letGo says, and
// only what behind names may still be in front. The rows share one window and one queue, so the
// loop also puts both back in order after each row.
TEST(SheetKeys, EscapeClosesEverySheetAndAlert)
{
    qvtest::SmallWindow w(makeKeysHome());
    const QString home = w.model.session().scan()->root->path;
    CleanupQueue& queue = w.model.cleanup();
    // One cleanup run before: its record opens the results sheet.
    queue.stage(*nodeAt(w, home + "/Bilder/Urlaub/IMG_00001.jpg"), "Reviewed in Explore");
    ASSERT_EQ(queue.items().size(), 1u) << queue.lastError().value_or("").toStdString();
    ASSERT_TRUE(w.model.cleanupModel().moveToTrash(queue.items()));
    // The move runs on after the call returns. Waiting for the record as well as for the end of
    // the run makes sure that the history has a row to click.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !queue.isRunning() && !queue.sessions().sessions().empty(); }));
    // An error left over from the run would raise its own alert, which could then be taken for the
    // sheet of the first case.
    queue.setLastError(std::nullopt);
    AppUpdateController updates;
    SettingsView settings(w.model, updates);

    // An ASSERT inside a lambda leaves only the lambda. If opening fails here, the loop still goes
    // on to look for a sheet, and its own assertion ends the test.
    const auto openResults = [&] {
        w.model.setTab(AppTab::home);
        w.settle();
        auto* history = w.window->findChild<CleanupSessionHistoryList*>();
        ASSERT_TRUE(history && !history->rows().isEmpty());
        history->rows().front()->click();
    };

    // The default of behind means that no modal widget may remain after Escape. Cases that put an
    // alert over a sheet override it with the sheet that has to stay.
    struct Case {
        const char* what;
        std::function<void()> open;
        // Whether what kept the sheet open let go of it.
        std::function<bool()> letGo;
        // The sheet still shown behind a closed alert.
        std::function<QWidget*()> behind = [] { return nullptr; };
    };
    // Builds a case for a sheet that the shell model shows by a flag. The sheet is captured by
    // value because the parameter is gone by the time the case runs; the window outlives the cases
    // and is captured by reference.
    const auto flag = [&](ShellSheet sheet) {
        return Case{"", [&w, sheet] { w.model.showSheet(sheet); }, [&w, sheet] { return !w.model.shell().isShown(sheet); }};
    };
    // Fills in the name that flag leaves empty, so that the trace of a failure says which sheet it
    // was.
    const auto named = [](const char* what, Case c) {
        c.what = what;
        return c;
    };
    // For sheets opened directly from a view or a button, where no model state is compared; the
    // case then rests on the sheet going away and on what is in front afterwards.
    const auto always = [] { return true; };
    const std::vector<Case> cases = {
        {"the review sheet", [&] { queue.openReview(); }, [&] { return !queue.showReview(); }},
        {"the Move to Trash confirmation over the review sheet",
         [&] {
             // Exactly one item is staged, and letGo expects exactly one afterwards: Escape in the
             // confirmation must neither start the move nor empty the queue.
             queue.stage(*nodeAt(w, home + "/Bilder/Urlaub/IMG_00002.jpg"), "Reviewed in Explore");
             queue.openReview();
             ASSERT_NE(inFront(), nullptr);
             auto* review = w.window->findChild<CleanupReview*>();
             ASSERT_NE(review, nullptr);
             review->moveButton()->click();
         },
         [&] { return queue.items().size() == 1 && !queue.isRunning(); },
         [&]() -> QWidget* { return w.window->findChild<CleanupReview*>(); }},
        {"the results sheet", openResults, [&] { return !w.model.cleanupModel().presentedSession().has_value(); }},
        {"the confirmation that deletes a cleanup record, over the results sheet",
         [&] {
             // The results sheet has to be in front first, since pressInFront searches only the
             // frontmost sheet for the button.
             openResults();
             pressInFront("Delete Record…");
         },
         [&] {
             // Escape must refuse the deletion: the record still exists and its sheet is still
             // presented.
             return w.model.cleanupModel().presentedSession().has_value() && !queue.sessions().sessions().empty();
         },
         [&] { return shownSheet<CleanupSessionResultsSheet>(w); }},
        named("the verified copy", flag(ShellSheet::archive)),
        named("the export", flag(ShellSheet::scanExport)),
        named("the local snapshots", flag(ShellSheet::snapshotInventory)),
        named("the simulator storage", flag(ShellSheet::simulatorStorage)),
        named("the hidden suggestions", flag(ShellSheet::recommendationManager)),
        named("understanding storage", flag(ShellSheet::storageExplanation)),
        {"the container storage",
         [&] {
             DeveloperStorageView* view = developerStorage(w);
             ASSERT_NE(view, nullptr);
             view->openContainers(view);
         },
         always},
        {"the projects and worktrees",
         [&] {
             DeveloperStorageView* view = developerStorage(w);
             ASSERT_NE(view, nullptr);
             view->openProjects(view);
         },
         always},
        {"a guided action",
         [&] {
             // The pip cache written by makeKeysHome gives rise to this finding; without that file
             // there would be no button to press.
             QPushButton* button = findingButton(w, "python.pipCache", "guidedAction");
             ASSERT_NE(button, nullptr);
             button->click();
         },
         always},
        {"the database inspection",
         [&] {
             // This finding rests on the state.vscdb database that makeKeysHome creates.
             QPushButton* button = findingButton(w, "ai.cursorStateDB", "inspectDatabase");
             ASSERT_NE(button, nullptr);
             button->click();
         },
         always},
        {"the scan storage warning",
         [&] { qvtest::writable(w.model).session().setScanPreflightMessage("Little space is left for the scan index."); },
         [&] { return !w.model.session().scanPreflightMessage().has_value(); }},
        {"the saved scans, from the scan storage warning",
         [&] {
             // The saved scans are reached through the warning, so this case also checks that the
             // warning's message is gone once they are closed and does not come back.
             qvtest::writable(w.model).session().setScanPreflightMessage("Little space is left for the scan index.");
             pressInFront("Manage saved scans…");
         },
         [&] { return !w.model.session().scanPreflightMessage().has_value(); }},
        {"the full disk access sheet", [&] { qvtest::writable(w.model).shell().setNeedsFullDiskAccess(true); },
         [&] { return !w.model.shell().needsFullDiskAccess(); }},
        {"the note that no such setting exists, over the full disk access sheet",
         [&] {
             // The flag has to stay up here, unlike in the case before: Escape closes the note
             // alone, and the full disk access sheet is still wanted.
             qvtest::writable(w.model).shell().setNeedsFullDiskAccess(true);
             pressInFront("Open Settings");
         },
         [&] { return w.model.shell().needsFullDiskAccess(); },
         [&] { return shownSheet<FullDiskAccessSheet>(w); }},
        {"the alert that an item could not be staged",
         [&] { queue.setLastError("IMG_00003.jpg: This location is protected."); },
         [&] { return !queue.lastError().has_value(); }},
        {"the alert that a scan failed",
         [&] { qvtest::writable(w.model).session().setScanError("The folder could not be read."); },
         [&] { return !w.model.session().scanError().has_value(); }},
        {"the support report, over the Settings window",
         [&] {
             // Settings is a window of its own outside the main one, so the button is searched for
             // there. It is not expected as the modal widget afterwards, and the loop hides it.
             settings.show();
             QWidget* preview = qvtest::stopNamed(settings, "Preview support report…");
             ASSERT_NE(preview, nullptr);
             static_cast<QAbstractButton*>(preview)->click();
         },
         always},
        // Last: it loads a scan that could not read one folder.
        {"the unreadable items",
         [&] {
             // Works on a copy of the loaded result with a new id, so the tree stays the same and
             // only the coverage differs: one unreadable folder, with a count that matches the one
             // path listed.
             ScanResult result = *w.model.session().scan();
             result.id = QUuid::createUuid();
             ScanCoverage coverage;
             coverage.unreadableCount = 1;
             coverage.unreadablePaths = {home + "/Privat"};
             result.coverage = coverage;
             w.model.apply(result, false);
             w.model.setTab(AppTab::scan);
             w.settle();
             // The button sits in the coverage details, so these are unfolded and given time to
             // settle before it is looked up.
             QTest::mouseClick(w.explore()->coverageToggle(), Qt::LeftButton);
             w.settle();
             auto* button = w.explore()->coverageDetails()->findChild<QPushButton*>("unreadableItemsButton");
             ASSERT_NE(button, nullptr);
             button->click();
         },
         always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        // Closing may delete the sheet, so it is held by a pointer that turns null with it.
        QPointer<QWidget> sheet = inFront();
        ASSERT_NE(sheet, nullptr) << "nothing was shown";
        // Read before the key is pressed, because the messages below may be needed when the sheet
        // no longer exists.
        const std::string shown = sheet->metaObject()->className();
        pressEscape(sheet);
        EXPECT_TRUE(gone(sheet)) << shown << " stays after Escape";
        EXPECT_TRUE(c.letGo()) << shown;
        w.settle();
        // Checked after settling, so that a sheet which comes back, because its flag is still up,
        // is caught as well.
        EXPECT_EQ(QApplication::activeModalWidget(), c.behind()) << shown;
        // Whatever the case left open goes before the next one.
        queue.closeReview();
        // The confirmation case counts on a queue of exactly one item, so nothing staged may carry
        // over.
        queue.clear();
        settings.hide();
        // Closes from the front backwards: after an alert has gone, the sheet behind it becomes
        // the active modal widget and goes next.
        while (QWidget* left = QApplication::activeModalWidget()) {
            left->close();
            w.settle();
        }
    }
}

// Each case supplies a button and a test of its effect. The effect must be absent before the key
// and present after it, so a state that already held cannot pass for a key press.
TEST(SheetKeys, ReturnOrEnterPressesTheFocusedButton)
{
    qvtest::SmallWindow w(qvtest::makeHome(12));
    CleanupQueue& queue = w.model.cleanup();
    int choices = 0; // the export's save panel asked for a file
    const auto exportSheet = [&]() -> ScanExportSheet* {
        w.model.showSheet(ShellSheet::scanExport);
        auto* sheet = qobject_cast<ScanExportSheet*>(inFront());
        if (sheet) {
            // Stands in for the file panel, which would otherwise wait for a person. Returning no
            // path means that nothing was chosen, so the sheet stays open, and the case for Save
            // relies on that.
            sheet->setChooser([&](QWidget*, ScanExport::Format) -> std::optional<QString> {
                ++choices;
                return std::nullopt;
            });
        }
        return sheet;
    };
    struct Case {
        const char* what;
        Qt::Key key;
        std::function<QAbstractButton*()> button;
        std::function<bool()> pressed;
    };
    const std::vector<Case> cases = {
        {"the top bar's Review Queue", Qt::Key_Return,
         [&] { return w.window->findChild<TopBar*>()->reviewButton(); }, [&] { return queue.showReview(); }},
        {"a row of the sidebar", Qt::Key_Enter,
         [&] { return qobject_cast<QAbstractButton*>(qvtest::stopNamed(*w.window, "Monitor")); },
         [&] { return w.model.shell().tab() == AppTab::monitor; }},
        {"a segment of the Monitor's ranking", Qt::Key_Return,
         [&]() -> QAbstractButton* {
             w.model.setTab(AppTab::monitor);
             // The ranking shows with the first sample.
             qvtest::waitUntil([&] { return w.model.monitor().sample().has_value(); });
             w.settle();
             return qobject_cast<QAbstractButton*>(qvtest::stopNamed(*w.window, "CPU"));
         },
         [&] { return w.model.monitor().sort() == ProcessSort::cpu; }},
        {"the export sheet's Done beside its default Save", Qt::Key_Return,
         [&]() -> QAbstractButton* {
             // Return could also reach the sheet's default button. A closed sheet with choices
             // still 0 shows that Done was pressed and Save was not.
             ScanExportSheet* sheet = exportSheet();
             return sheet ? sheet->findChild<QPushButton*>("leftButton") : nullptr;
         },
         [&] { return !w.model.shell().isShown(ShellSheet::scanExport) && choices == 0; }},
        {"the export sheet's default Save", Qt::Key_Enter,
         [&]() -> QAbstractButton* {
             // Here the count must be exactly 1: a key press handled by both the button and the
             // sheet would ask for a file twice.
             ScanExportSheet* sheet = exportSheet();
             return sheet ? sheet->findChild<QPushButton*>("saveButton") : nullptr;
         },
         [&] { return choices == 1 && w.model.shell().isShown(ShellSheet::scanExport); }},
        {"the OK of the alert that an item could not be staged", Qt::Key_Return,
         [&]() -> QAbstractButton* {
             // Setting the error raises the alert. The case passes only if OK both clears that
             // error and leaves no modal widget behind.
             queue.setLastError("IMG_00003.jpg: This location is protected.");
             auto* alert = qobject_cast<QMessageBox*>(inFront());
             return alert && !alert->buttons().isEmpty() ? alert->buttons().front() : nullptr;
         },
         [&] { return !queue.lastError().has_value() && !QApplication::activeModalWidget(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the scan tab, or the sidebar's Monitor row could find its tab
        // already chosen.
        w.model.setTab(AppTab::scan);
        w.settle();
        choices = 0;
        QAbstractButton* button = c.button();
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(c.pressed());
        // The button's window is the active one, as when a person works in it.
        button->window()->activateWindow();
        // hasFocus() is true only in the active window, so the activation has to be through before
        // the focus is set and checked.
        ASSERT_TRUE(qvtest::waitUntil([&] { return button->window()->isActiveWindow(); }));
        // The reason matters: focus that arrives by Tab is the kind that has to be visible, which
        // focusVisible checks below.
        button->setFocus(Qt::TabFocusReason);
        w.settle();
        ASSERT_TRUE(button->hasFocus());
        EXPECT_TRUE(qvtest::focusVisible(*button->window(), *button)) << "the focus shows before the key";
        // Key_Enter is the key on the number pad and carries the keypad modifier on a real
        // keyboard; Key_Return comes without one.
        QTest::keyClick(button, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        w.settle();
        EXPECT_TRUE(c.pressed());
        queue.closeReview();
        // Needed after the Save case, which leaves the export sheet open by design.
        w.model.closeSheet(ShellSheet::scanExport);
        while (QWidget* left = QApplication::activeModalWidget()) {
            left->close();
            w.settle();
        }
    }
}

// Escape in the name filter, as a person types in it: the filter empties,
// the charts show every item again and the focus stays in the field; with
// the field empty, Escape changes nothing.
TEST(SheetKeys, EscapeInTheNameFilterClearsIt)
{
    qvtest::SmallWindow w(qvtest::makeHome(12));
    // The test reads the ranked list, so it depends on that being the chart shown at the start;
    // with another chart the cast gives null.
    auto* ranked = qobject_cast<TopSizesView*>(w.explore()->stage()->chart());
    ASSERT_NE(ranked, nullptr);
    // Reads the chart afresh on every call, so the same function serves before, during and after
    // filtering.
    const auto listed = [&] {
        QStringList names;
        for (const DiskNodePtr& node : ranked->items()) {
            names << node->name;
        }
        return names;
    };
    const QStringList everything = listed();
    // Narrowing to one name proves something only if there were clearly more before.
    ASSERT_GT(everything.size(), 3);
    QLineEdit* field = w.window->findChild<TopBar*>()->nameFilter()->field();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, "Bild");
    w.settle();
    ASSERT_EQ(listed(), QStringList{"Bilder"});
    struct Step {
        const char* what;
        QString field;
        QStringList listed;
    };
    // Both steps expect the same state. The first gets there from the filter "Bild", the second
    // starts there, so an Escape that did something else in an empty field would show up in the
    // checks below.
    for (const Step& step : {Step{"Escape clears the filter", "", everything},
                             Step{"Escape in an empty filter changes nothing", "", everything}}) {
        SCOPED_TRACE(step.what);
        QTest::keyClick(field, Qt::Key_Escape);
        w.settle();
        EXPECT_EQ(field->text(), step.field);
        // The text in the field and the query in the model are separate, and clearing only one
        // would leave the charts out of step with what the field shows.
        EXPECT_EQ(w.model.navigation().searchQuery(), step.field);
        EXPECT_EQ(listed(), step.listed);
        EXPECT_TRUE(field->hasFocus());
        // An Escape that went past the field could have closed the window or changed the tab.
        EXPECT_TRUE(w.window->isVisible());
        EXPECT_EQ(w.model.shell().tab(), AppTab::scan);
    }
}
