// When no browser or file manager answers, the command that handed something
// to the desktop says so over the window that asked, with the address or the
// path selectable and a button that copies it; and "Check for Updates…" in
// the settings window answers over that window, which stays.

#include "core/diagnostics/CrashReporter.hpp"
#include "core/state/AppLinks.hpp"
#include "core/state/AppState.hpp"
#include "core/state/AppUpdateController.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/theme/DesktopActions.hpp"

#include "support/SilentDesktop.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qvtest;

namespace handoff {

// Selection > Reveal in File Manager on a photo selected in Explore.
QWidget* revealThePhoto(QuorvaneApp& app)
{
    AppState& state = app.state();
    state.startScan(QDir::homePath() + "/Bilder", {.acceptStorageWarning = true});
    // Both conditions are needed: the test takes this road twice, and on the second round a scan
    // result may already be there while the new scan still runs.
    EXPECT_TRUE(waitUntil([&] { return state.session().scan() && !state.session().isScanning(); }, 60000));
    // Looking at the root's direct children is enough, as the photo lies directly in the scanned
    // folder. Were it not found, nothing would be selected here for the reveal command to act on.
    for (const DiskNodePtr& child : state.session().scan()->root->children) {
        if (child->name == "urlaub 2024.jpg") {
            state.select(child);
        }
    }
    app.menus()->action("reveal")->trigger();
    return app.mainWindow();
}

// One road to a failed hand-off, with the words the alert must then show. The test calls take
// twice on the same app, so a road has to work again after its first alert was answered.
struct Case {
    const char* name;
    SilentDesktop::Bus bus;
    // Takes the road and hands back the window that asked.
    std::function<QWidget*(QuorvaneApp&)> take;
    QString title;
    QString message;   // "~/" is the home folder
    QString copyLabel;
    QString copied;    // what the copy button puts on the clipboard ("~/" as above)
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// a failure then names the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Applied in the test body rather than in the table, because cases() runs while tests are
// registered, before any test body. A web address without "~/" comes back unchanged.
QString expanded(QString text) { return text.replace("~/", QDir::homePath() + "/"); }

// Each entry pairs a command with a state of the session bus. The last two take the same road and
// expect the same words, once with a bus but no file manager and once with no bus at all.
std::vector<Case> cases()
{
    const QString browser = "No web browser answered. To read it, open this address in a browser: ";
    return {
        {"Help, Release Notes & Updates", SilentDesktop::Bus::noFileManager,
         [](QuorvaneApp& app) -> QWidget* {
             app.menus()->action("releaseNotes")->trigger();
             return app.mainWindow();
         },
         "Could not open the web page", browser + AppLinks::updates().toString(), "Copy Address",
         AppLinks::updates().toString()},
        {"Help, Support", SilentDesktop::Bus::noFileManager,
         [](QuorvaneApp& app) -> QWidget* {
             app.menus()->action("support")->trigger();
             return app.mainWindow();
         },
         "Could not open the web page", browser + AppLinks::support().toString(), "Copy Address",
         AppLinks::support().toString()},
        {"Settings, Show crash logs", SilentDesktop::Bus::noFileManager,
         [](QuorvaneApp& app) -> QWidget* {
             app.openSettings();
             QWidget* settings = app.settingsWindow();
             // EXPECT is used because the ASSERT macros return without a value and cannot stand in
             // a function that returns a widget. Hence also the check for null before the click;
             // if the button is missing, the test goes on to fail for want of an alert.
             EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
             QPushButton* show = shownButton(*settings, "Show crash logs");
             EXPECT_NE(show, nullptr);
             if (show) {
                 show->click();
             }
             return settings;
         },
         "Could not open the folder", "No file manager answered. The folder is at ~/.local/state/Quorvane/Logs",
         "Copy Path", "~/.local/state/Quorvane/Logs"},
        {"Selection, Reveal in File Manager", SilentDesktop::Bus::noFileManager,
         revealThePhoto,
         "Could not show the item", "No file manager answered. The item is at ~/Bilder/urlaub 2024.jpg", "Copy Path",
         "~/Bilder/urlaub 2024.jpg"},
        {"Selection, Reveal in File Manager, no session bus", SilentDesktop::Bus::none,
         revealThePhoto,
         "Could not show the item", "No file manager answered. The item is at ~/Bilder/urlaub 2024.jpg", "Copy Path",
         "~/Bilder/urlaub 2024.jpg"},
    };
}

// The hand-off alert on screen, once one shows.
QMessageBox* shownAlert()
{
    QMessageBox* alert = nullptr;
    // The result of waitUntil is dropped because the pointer tells the same: it stays null when
    // the wait runs out. Only a visible box counts, so one that is closed but not yet deleted is
    // passed over.
    waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible() &&
                                                              box->objectName() == "handOffFailedAlert") {
                alert = box;
            }
        }
        return alert != nullptr;
    });
    return alert;
}

// A plain function, so a failed ASSERT leaves only this function; that is enough, since the test
// body does nothing after the call.
void TheFailureIsSaidOverTheWindowThatAsked(const Case& c)
{
    QDir().mkpath(QDir::homePath() + "/.local/share/Trash/files");
    ASSERT_TRUE(writeFile(QDir::homePath() + "/Bilder/urlaub 2024.jpg", QByteArray(4096, 'j')));
    // A crash report, so Settings offers its folder.
    ASSERT_TRUE(writeFile(CrashReporter::logDirectory() + "/crash-1767225600.log", "Quorvane crash report"));
    // Declared before the app, so it is in place when the app starts and is destroyed after it.
    const SilentDesktop desktop(c.bus);

    QuorvaneApp app;
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    QWidget* asker = c.take(app);
    ASSERT_NE(asker, nullptr);

    QMessageBox* alert = shownAlert();
    ASSERT_NE(alert, nullptr) << "nothing said; asked for: " << desktop.asked.join(", ").toStdString();
    EXPECT_EQ(alert->parentWidget(), asker) << "the alert comes over the window that asked";
    EXPECT_TRUE(asker->isVisible());
    EXPECT_EQ(alert->text(), c.title);
    EXPECT_EQ(alert->informativeText(), expanded(c.message));
    // The address or path can be selected in the message...
    bool selectable = false;
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        // The label must both carry the informative text and allow selection by mouse; a
        // selectable title alone would not do.
        selectable = selectable || (label->text() == alert->informativeText() &&
                                    label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
    EXPECT_TRUE(selectable);
    // ...or copied whole.
    QApplication::clipboard()->clear();
    // The clipboard was emptied just before, so the text found after the click can only come from
    // this button.
    QPushButton* copy = shownButton(*alert, c.copyLabel);
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), expanded(c.copied));
    // Asked again, Escape pressed in the alert closes it, copies nothing
    // and leaves the window that asked as it was.
    QApplication::clipboard()->clear();
    // Objects given to deleteLater go when an event loop gets to them, and the test runs no main
    // loop. Sending these events by hand clears away a first alert that was so marked before the
    // road is taken again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    asker = c.take(app);
    alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(alert->button(QMessageBox::Ok), nullptr);
    ASSERT_NE(shownButton(*alert, c.copyLabel), nullptr);
    // QPointer turns null when the alert is deleted, so the check after Escape holds whether
    // closing deletes the box or only hides it.
    const QPointer<QMessageBox> shown(alert);
    alert->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    // Escape goes where a real key press would: to the focused widget if it is inside the alert,
    // otherwise to the alert itself. With no focus widget at all, isAncestorOf gives false and the
    // alert is used.
    QWidget* keys = alert->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : alert;
    QTest::keyClick(keys, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "Escape closes the alert";
    EXPECT_TRUE(asker->isVisible());
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// TEST_P builds identifiers out of the fixture's name and cannot take a qualified one, which is
// why the using declaration below brings it to global scope.
class HandOffFailure : public ::testing::TestWithParam<Case> {};

} // namespace handoff

using handoff::HandOffFailure;

TEST_P(HandOffFailure, TheFailureIsSaidOverTheWindowThatAsked)
{
    handoff::TheFailureIsSaidOverTheWindowThatAsked(GetParam());
}

// Test names may hold only letters, digits and underscores, while the case names contain commas
// and spaces, so they pass through caseName.
INSTANTIATE_TEST_SUITE_P(Desktop, HandOffFailure, ::testing::ValuesIn(handoff::cases()),
                         [](const auto& info) { return qvtest::caseName(info.param.name); });

// "Check for Updates…" answers over the window it was asked in: the
// settings window's button over the settings window, which stays shown, and
// the Help menu's command over the main window.
TEST(UpdateCheckAnswer, TheAnswerComesOverTheWindowThatAsked)
{
    QDir().mkpath(QDir::homePath() + "/.local/share/Trash/files");
    QuorvaneApp app;
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    ASSERT_TRUE(waitUntil([&] { return app.updates().canCheck() && app.state().canSafelyRestart(); }));

    // Gives the visible answer box, whichever window it belongs to, or null when the wait runs
    // out; the callers then check its parent.
    const auto answerShown = [] {
        QMessageBox* shown = nullptr;
        waitUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(window);
                    box && box->isVisible() && box->objectName() == "updateCheckMessage") {
                    shown = box;
                }
            }
            return shown != nullptr;
        });
        return shown;
    };

    app.openSettings();
    SettingsWindow* settings = app.settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // The label ends in the single ellipsis character, not in three dots.
    QPushButton* check = shownButton(*settings, QString::fromUtf8("Check for Updates\u2026"));
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->isEnabled());
    check->click();
    QMessageBox* fromSettings = answerShown();
    ASSERT_NE(fromSettings, nullptr) << "no answer";
    EXPECT_EQ(fromSettings->parentWidget(), settings) << "the answer comes over the settings window";
    // The widget parent is not the whole story: the transient parent of the native window is what
    // a window manager goes by to keep the box above the settings window.
    EXPECT_EQ(fromSettings->windowHandle()->transientParent(), settings->windowHandle());
    EXPECT_EQ(fromSettings->text(), UnconfiguredUpdater::kNoSourceMessage);
    EXPECT_TRUE(settings->isVisible()) << "the settings window stays";
    int overMain = 0;
    // findChildren searches the whole tree below the main window, so hidden boxes have to be left
    // out of the count.
    for (QMessageBox* box : app.mainWindow()->findChildren<QMessageBox*>("updateCheckMessage")) {
        overMain += box->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(overMain, 0) << "nothing answers over the main window";
    // The first answer is dismissed before the menu command runs, as answerShown would otherwise
    // find it again while it is still visible.
    fromSettings->buttons().first()->click();
    EXPECT_TRUE(settings->isVisible());

    // The settings window is still open here, so the answer must follow the window the command
    // belongs to and not just any other window on screen.
    app.menus()->action("checkForUpdates")->trigger();
    QMessageBox* fromMenu = answerShown();
    ASSERT_NE(fromMenu, nullptr);
    EXPECT_EQ(fromMenu->parentWidget(), app.mainWindow());
}
