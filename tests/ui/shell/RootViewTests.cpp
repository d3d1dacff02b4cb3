/*
 * Drives a real main window from application state and checks what it shows: screens, alerts,
 * dialogs, menus, window sizes and the answer to quitting. Most tests share a fixture that builds
 * the window on a ShellModel. A test sets state or the model's fields, then reads the widgets
 * through the root view, or presses their buttons and reads the state back. Changes expected
 * within the same call are checked directly, while scans, storage checks and saved files are
 * waited for with waitUntil. The health figures that steer a storage check are written under the
 * model's mutex before the scan or retry that reads them.
 */
#include "ShellFixture.hpp"

#include "core/foundation/FileError.hpp"
#include "core/layout/WindowPlacement.hpp"
#include "core/scan/DiskScanner.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/explore/EmptyScanView.hpp"
#include "ui/shell/FullDiskAccessSheet.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/explore/ProgressiveScanView.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/ScanStorageDialog.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/theme/ThemeEnvironment.hpp"
#include "support/ModelTestAccess.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>

using namespace qv;
using qvtest::ShellModel;
using qvtest::waitUntil;

namespace {

struct WindowTest : ::testing::Test {
    ShellModel model;
    QuitGuard guard;
    // Built from the state and the guard, so it is declared after both and reset in TearDown while
    // they still exist.
    std::unique_ptr<MainWindow> window;
    AppState& state() { return *model.state; }
    RootView& root() { return *window->root(); }

    void SetUp() override
    {
        // The window is shown but its exposure is not waited for; tests that measure frames wait
        // for the windows they measure.
        window = std::make_unique<MainWindow>(state(), guard);
        window->show();
    }
    void TearDown() override
    {
        // Let queued deletions of sheets and screens run.
        QApplication::processEvents();
        // processEvents leaves deferred deletions alone, so they are sent explicitly. Without
        // this, widgets released with deleteLater would still be pending when the window is
        // destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
    }
};

// The first size is the default cut down to the room given. On 1366 x 736 the width of 1280 fits
// and stays, while the height of 800 does not and has to shrink. The same window is fitted three
// times, so each fit must start from the default size and not from the result of the one before.
TEST(WindowSizeTest, MainWindowOpensAtDefaultSizeAndKeepsItsMinimum)
{
    ShellModel model;
    QuitGuard guard;
    MainWindow window(*model.state, guard);
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 640));
    EXPECT_EQ(window.windowTitle(), "Quorvane");
    // A laptop screen under a panel: the whole window, title bar included, fits.
    window.fitFirstSize(QRect(0, 32, 1366, 736));
    // The title bar is added because size() covers the content only. The lower bound of 680 shows
    // that the height is cut to the room there is and does not drop straight to the minimum of
    // 640.
    EXPECT_EQ(window.width(), 1280);
    EXPECT_LE(window.height() + window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 736);
    EXPECT_GT(window.height(), 680);
    // A screen with less room than the minimum: the whole window still fits,
    // its least size that room.
    window.fitFirstSize(QRect(0, 0, 1024, 640));
    // With 640 rows in all, the content gets 640 less the title bar, which is below the usual
    // minimum height of 640.
    const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_LE(window.width(), 1024);
    EXPECT_LE(window.height() + titleBar, 640);
    // Qt never makes a widget smaller than its minimum size, so the minimum has to come down
    // together with the size; otherwise the window would be pushed back to 640 rows of content.
    EXPECT_EQ(window.minimumSize(), window.size());
    window.fitFirstSize(QRect(0, 0, 1920, 1080));
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 640)) << "the minimum where the screen has room for it";
    window.show();
    // The request is below the minimum in both directions, so Qt raises it to 1024 x 640. This
    // works only because the fit above put the normal minimum back.
    window.resize(600, 400);
    EXPECT_GE(window.width(), 1024);
    EXPECT_GE(window.height(), 640);

    SettingsWindow settings;
    EXPECT_EQ(settings.size(), QSize(560, 600));
    // Equal least and greatest sizes mean the user cannot resize the window.
    EXPECT_EQ(settings.minimumSize(), settings.maximumSize());

    // Esc closes it, also while a field inside has the focus.
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    settings.setContent(content);
    settings.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    field->setFocus();
    // The key goes to the field and not to the window, so the test also covers the way Escape
    // takes from a focused child to the window around it.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(settings.isVisible());
}

// The settings window opens over the main window the first time, and never
// off the screen, wherever it was left before it was closed.
TEST(WindowSizeTest, TheSettingsWindowOpensOverTheMainWindowAndOnScreen)
{
    ShellModel model;
    QuitGuard guard;
    MainWindow window(*model.state, guard);
    window.show();
    // The part of the screen that panels and docks leave free, which is where the whole frame has
    // to fit.
    const QRect area = window.screen()->availableGeometry();
    SettingsWindow settings;
    settings.setContent(new QWidget);
    settings.present(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    const QRect first = settings.frameGeometry();
    EXPECT_TRUE(area.contains(first)) << "frame " << first.x() << "," << first.y();

    // Both places leave the window partly off the screen. The first keeps only about 100 pixels of
    // it inside the bottom right corner; the second starts left of and above the origin, where a
    // width of 560 from -400 reaches just 160.
    for (const QPoint& left : {QPoint(area.right() - 100, area.bottom() - 100), QPoint(-400, -300)}) {
        // The window is closed before it is moved, so present() meets a hidden window at a bad
        // position, as it does when the user reopens Settings.
        settings.close();
        settings.move(left);
        settings.present(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
        const QRect again = settings.frameGeometry();
        EXPECT_TRUE(area.contains(again)) << "left at " << left.x() << "," << left.y() << " reopened at " << again.x()
                                          << "," << again.y();
    }
    // Left over the main window, it reopens where it was.
    settings.close();
    // This place is well inside the screen, so no correction is due, and the geometry afterwards
    // must be equal and not merely on the screen.
    settings.move(area.left() + 20, area.top() + 40);
    const QRect kept = settings.geometry();
    settings.present(&window);
    EXPECT_EQ(settings.geometry(), kept);
}

// Settings reopens over the main window once the main window moved away from
// where Settings was left: more than half of it lies over the main window.
TEST(WindowSizeTest, SettingsReopensOverTheMainWindowAfterTheMainWindowMoved)
{
    // The main window is moved while Settings is closed, so the place Settings remembers is on the
    // screen but no longer over its owner. Being on screen is therefore not enough for present()
    // to reuse it.
    ShellModel model;
    QuitGuard guard;
    MainWindow window(*model.state, guard);
    const QRect area = window.screen()->availableGeometry();
    // A main window smaller than the test screen, so it can move on it.
    window.setMinimumSize(0, 0);
    // Without the minimum lowered to zero, Qt would enlarge this to 1024 x 640 and there might be
    // no far corner left to move to.
    window.setGeometry(QRect(area.topLeft(), QSize(560, 420)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SettingsWindow settings;
    settings.setContent(new QWidget);
    settings.present(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    const QRect left = settings.frameGeometry();
    // A precondition: Settings has to begin mostly over the main window, or the move below would
    // prove nothing.
    ASSERT_TRUE(WindowPlacement::mostlyOver(left, window.frameGeometry()));
    // Closed before the main window moves, so the frame read above stays the last place Settings
    // had.
    settings.close();

    // To the far corner of the screen.
    window.move(area.right() + 1 - window.frameGeometry().width(), area.bottom() + 1 - window.frameGeometry().height());
    // The second precondition. right() and bottom() of a QRect name the last pixel inside it,
    // which is why the move adds one before taking off the frame's size. If the screen is too
    // small for the two places to part, the test stops here.
    ASSERT_FALSE(WindowPlacement::mostlyOver(left, window.frameGeometry()))
        << "where Settings was left is no longer mostly over the main window";
    settings.present(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    const QRect reopened = settings.frameGeometry();
    // The & of two rectangles is their overlap. Doubling its area avoids a division: frames aside,
    // Settings covers 560 x 600 = 336000 pixels, so more than 168000 must be shared. The main
    // window's 560 x 420 = 235200 allows that but could never cover all of Settings.
    const QRect shared = reopened & window.frameGeometry();
    EXPECT_GT(2 * shared.width() * shared.height(), reopened.width() * reopened.height())
        << "reopened at " << reopened.x() << "," << reopened.y() << ", main window at " << window.frameGeometry().x()
        << "," << window.frameGeometry().y();
    EXPECT_TRUE(area.contains(reopened));
}

// The screens are held in QPointers, which turn null when the widget is deleted. That makes it
// possible to ask whether an old screen is gone without touching freed memory.
TEST_F(WindowTest, EveryTabSwitchMakesAFreshScreen)
{
    QPointer<QWidget> first = root().tabScreen();
    ASSERT_TRUE(first);
    state().setTab(AppTab::developer);
    QPointer<QWidget> developer = root().tabScreen();
    // This holds whether the first screen is already deleted, which makes its pointer null, or is
    // still waiting for its deletion.
    EXPECT_NE(developer.data(), first.data());
    state().setTab(AppTab::home);
    state().setTab(AppTab::developer);
    // Sent explicitly because no event loop runs between the switches, so a screen released with
    // deleteLater would still be alive at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(developer); // the earlier screen is gone
    EXPECT_TRUE(root().tabScreen());
    // The same tab again keeps the screen.
    QPointer<QWidget> current = root().tabScreen();
    state().setTab(AppTab::developer);
    EXPECT_EQ(root().tabScreen(), current.data());

    state().setTab(AppTab::scan);
    EXPECT_NE(qobject_cast<ExploreTab*>(root().tabScreen()), nullptr);
}

// The root keeps the scene theme as it was given and hands the tab screen an adjusted copy. With
// the first accessibility flag on, the copy's line colour becomes the ink colour, while the root's
// own theme and its highlight stay those of Ocean.
TEST_F(WindowTest, ThemeIsAdjustedForTheContentButNotForTheRootsOwnParts)
{
    root().setSceneTheme(Themes::ocean());
    root().setAccessibility(true, false);
    EXPECT_EQ(ThemeEnvironment::theme(root().tabScreen()).line, Themes::ocean().ink);
    EXPECT_EQ(root().sceneTheme(), Themes::ocean());
    EXPECT_EQ(root().palette().color(QPalette::Highlight), Themes::ocean().accent);
    // Switching the flag off must give the plain theme again, so the adjustment is made from the
    // scene theme each time and does not pile up.
    root().setAccessibility(false, false);
    EXPECT_EQ(ThemeEnvironment::theme(root().tabScreen()), Themes::ocean());
}

// No events are processed between setting the error and reading the notice, so the root has to
// update its text within the call that changes the store.
TEST_F(WindowTest, NoticeLineFollowsTheHistoryStore)
{
    EXPECT_TRUE(root().noticeText().isEmpty());
    state().scanStore().setLastError(QStringLiteral("Could not save scan. The disk is full."));
    EXPECT_EQ(root().noticeText(), "Could not save scan. The disk is full.");
    state().scanStore().setLastError(std::nullopt);
    EXPECT_TRUE(root().noticeText().isEmpty());
}

TEST_F(WindowTest, ScanFailedAlertShowsTheMessageAndClearsIt)
{
    // The session is read-only through the state, so the test support's writable access stands for
    // a scan that failed.
    qvtest::writable(state()).session().setScanError(QStringLiteral("The folder could not be read."));
    QMessageBox* alert = root().scanFailedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Scan failed");
    EXPECT_EQ(alert->informativeText(), "The folder could not be read.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), "OK");
    // The press clears the error in the model as well as closing the alert. An error left there
    // could bring the same alert up again.
    alert->buttons().first()->click();
    EXPECT_FALSE(state().session().scanError().has_value());
    // The alert is looked up again only after an event pass, since it need not be gone by the time
    // the click returns.
    QApplication::processEvents();
    EXPECT_EQ(root().scanFailedAlert(), nullptr);
    // Escape closes it the same way.
    qvtest::writable(state()).session().setScanError(QStringLiteral("Again"));
    // reject() is what QDialog calls for Escape, so this takes the same path without sending a
    // key.
    root().scanFailedAlert()->reject();
    EXPECT_FALSE(state().session().scanError().has_value());
}

// Reopening a saved scan whose index left the disk, from its row in the
// sidebar: the alert is titled for the reopen that failed and says why.
TEST_F(WindowTest, AReopenThatFailsIsTitledForIt)
{
    QTemporaryDir dir;
    // The saved scan and its sidebar row are both looked up by this path as text. The canonical
    // form avoids a mismatch where the temporary folder is reached through a symbolic link.
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(home + "/Documentos/informe.pdf", QByteArray(9000, 'b')));
    // A real scan with a real index file, because the failure under test comes from opening that
    // file.
    const ScanResult scanned =
        DiskScanner().scan(home, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
    const QString index = scanned.indexPath.value_or("");
    state().apply(scanned, true);
    // The index may be removed only once the store lists the scan; before that there is no saved
    // scan to reopen.
    ASSERT_TRUE(waitUntil([&] { return state().scanStore().mostRecent(home).has_value(); }, 10000));
    ASSERT_TRUE(QFile::remove(index));

    QAbstractButton* row = nullptr;
    // The row carries the scanned path in its object name. The condition assigns the pointer on
    // every try, so it is set when the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (row = window->findChild<QAbstractButton*>("recent:" + home)) != nullptr; }));
    row->click();
    ASSERT_TRUE(waitUntil([&] { return root().scanFailedAlert() && root().scanFailedAlert()->isVisible(); }, 10000));
    QMessageBox* alert = root().scanFailedAlert();
    EXPECT_EQ(alert->text(), "Could not open saved scan");
    // The expected text is built from the same kind of error, a read that failed with ENOENT on
    // the index path, so the test follows the wording of FileError and does not copy it.
    EXPECT_EQ(alert->informativeText(), FileError(FileError::Code::fileReadUnknown, index, ENOENT).description());
    alert->buttons().first()->click();
    EXPECT_FALSE(state().session().scanError().has_value());
}

TEST_F(WindowTest, StagingRefusalAlertIsTitledAndClearsTheMessage)
{
    state().cleanup().setLastError(QStringLiteral("secret.key: This location is protected."));
    // The alert is looked for after a pass of the event loop, unlike the scan failure alert, which
    // is expected at once.
    QApplication::processEvents();
    auto* alert = window->findChild<QMessageBox*>("stagingRefusedAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Could not stage item");
    EXPECT_EQ(alert->informativeText(), "secret.key: This location is protected.");
    alert->buttons().first()->click();
    QApplication::processEvents();
    // Dismissing the alert must empty the message too, so that the same refusal can be reported
    // again later.
    EXPECT_FALSE(state().cleanup().lastError().has_value());
}

// A refused staging and a cleanup that failed share one alert, "Could not
// stage item", with the message below its title.
TEST_F(WindowTest, AFailedCleanupIsShownInTheStagingAlert)
{
    // Each case reports its failure in its own way: one stores a last error, the other only emits
    // the signal that ends a run. Both must lead to the same alert.
    struct Case {
        const char* how;
        std::function<void()> publish;
        QString message;
    } cases[] = {
        {"refused staging",
         [this] { state().cleanup().setLastError(QStringLiteral("secret.key: This location is protected.")); },
         "secret.key: This location is protected."},
        {"failed cleanup",
         [this] { emit state().cleanup().runFinished(0, QStringLiteral("Could not move to Trash: a.bin")); },
         "Could not move to Trash: a.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.publish();
        QApplication::processEvents();
        auto* alert = window->findChild<QMessageBox*>("stagingRefusedAlert");
        ASSERT_NE(alert, nullptr);
        // An alert dismissed in the round before may still be a child of the window until its
        // deletion runs. Being visible is what tells the current one from it.
        ASSERT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowTitle(), "Could not stage item");
        EXPECT_EQ(alert->text(), "Could not stage item");
        EXPECT_EQ(alert->informativeText(), c.message);
        ASSERT_EQ(alert->buttons().size(), 1);
        alert->buttons().first()->click();
        QApplication::processEvents();
        EXPECT_FALSE(state().cleanup().lastError().has_value());
    }
}

// The alert is laid out once, before it shows, at the size its text needs,
// and keeps that size: the volumes read at the window's first appearance (a
// second or more after start-up, which publishes the model again), the
// desktop's theme changing and the app's theme switching to Slate while it
// is shown leave it where it was, as large as it was, centred on the window
// and with its OK button where the pointer found it. It is wide enough for a
// title bar to show its title whole, and its message takes no more than
// three lines.
TEST_F(WindowTest, TheStagingAlertKeepsItsSizeWhileShown)
{
    // Replaced before bootstrap() is called below, so that reading the volumes finds one and the
    // model has something to publish while the alert is up.
    state().services().volumeProvider = [] {
        return std::vector<VolumeInfo>{{.id = "root", .name = "System", .path = "/", .capacity = 500'000'000'000LL,
                                        .free = 120'000'000'000LL, .isInternal = true}};
    };
    state().cleanup().setLastError(QStringLiteral("Old build output: This item no longer exists or cannot be read, "
                                                  "so it cannot be added to the Review Queue."));
    QApplication::processEvents();
    auto* alert = window->findChild<QMessageBox*>("stagingRefusedAlert");
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    // Taken once the alert is exposed, so it is the frame as the user first sees it; everything
    // later is compared with it.
    const QRect shown = alert->frameGeometry();
    QAbstractButton* ok = alert->buttons().value(0);
    ASSERT_NE(ok, nullptr);
    // Kept in screen coordinates, since a button that moves within the alert and an alert that
    // moves on the screen would both make a click miss.
    const QRect okShown(ok->mapToGlobal(QPoint(0, 0)), ok->size());

    // Title bars are commonly drawn in bold, which is wider, so the room the title needs is
    // measured with that weight.
    QFont bold = alert->font();
    bold.setBold(true);
    // A window icon and three buttons share the title bar with the title.
    EXPECT_GE(shown.width(), QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 100)
        << "a window manager cuts a title wider than its title bar leaves room for";
    // Centred on the window, and moved inside the screen where the window
    // is larger than it.
    const QRect centred =
        WindowPlacement::over(shown.size(), window->frameGeometry(), window->screen()->availableGeometry());
    // A manhattan length of 2 allows one pixel of rounding in each direction; an offset of 2
    // across and 1 down already fails.
    EXPECT_LE((shown.topLeft() - centred.topLeft()).manhattanLength(), 2)
        << shown.x() << "," << shown.y() << " instead of " << centred.x() << "," << centred.y();
    // The name QMessageBox gives the label of its informative text. It has no public accessor, so
    // the lookup depends on that name.
    auto* message = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(message, nullptr);
    // The 4 pixels allow for margins. With a line spacing of 17 the limit is 55, and a fourth line
    // would need 68.
    EXPECT_LE(message->height(), 3 * QFontMetrics(message->font()).lineSpacing() + 4) << "at most three lines";

    // Counts resizes and moves as they happen. Comparing only the final frame would miss an alert
    // that jumped and came back.
    struct Resizes : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Resize || event->type() == QEvent::Move ? 1 : 0;
            // Returning false lets the alert handle the event as usual; the filter only watches.
            return false;
        }
    } resizes;
    // Installed after the alert is exposed and measured, so the layout that precedes showing is
    // not counted.
    alert->installEventFilter(&resizes);
    state().bootstrap();
    state().refreshStorageCapacity(); // what the sidebar's timer asks for while shown
    ThemeEnvironment::setTheme(window.get(), Themes::slate());
    QEvent themeChange(QEvent::ThemeChange);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack;
    // postEvent would need one made with new.
    QApplication::sendEvent(alert, &themeChange);
    ASSERT_TRUE(qvtest::settled(state())) << "the volumes and the capacity were read and published";
    QApplication::processEvents(); // every screen rebuilt from them

    ASSERT_TRUE(alert->isVisible());
    EXPECT_EQ(resizes.count, 0) << "the alert changed size or place while shown";
    EXPECT_EQ(alert->frameGeometry(), shown);
    EXPECT_EQ(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()), okShown) << "a click where OK was drawn finds it";
}

// A hard stop offers no way to continue, only to check again. The folder asked for must survive
// two refusals and be the one scanned in the end.
TEST_F(WindowTest, HardStopDialogAndCheckAgain)
{
    {
        // The inner block ends the lock before the scan is started, so the mutex is not held while
        // the test waits for the check's outcome.
        std::lock_guard lock(model.mutex);
        model.health.freeBytes = 100'000'000; // below the 256 MB reserve
    }
    state().startScan(QDir::homePath() + "/Projects");
    ASSERT_TRUE(waitUntil([&] { return root().storageDialog() != nullptr; }));
    ScanStorageDialog* dialog = root().storageDialog();
    EXPECT_EQ(dialog->titleText(), "Make room for scan storage");
    EXPECT_EQ(dialog->messageText(), ScanIndex::StorageError(ScanIndex::StorageError::Kind::reserve).description());
    EXPECT_EQ(dialog->proceedButton()->text(), "Check again and retry");

    // Still short: the check runs again after the dialog closed and the
    // dialog returns.
    QPointer<ScanStorageDialog> old = dialog;
    // The old dialog is held in a QPointer because a new one could be created at the address of a
    // deleted one. Once the old is gone its pointer is null, so the comparison in the wait cannot
    // take the new dialog for it.
    dialog->proceedButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root().storageDialog() != nullptr && root().storageDialog() != old.data(); }));
    EXPECT_EQ(root().storageDialog()->titleText(), "Make room for scan storage");

    // Space freed: check again starts the scan without the dialog.
    {
        std::lock_guard lock(model.mutex);
        model.health.freeBytes = 50'000'000'000LL;
    }
    root().storageDialog()->proceedButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model.started >= 1; }));
    EXPECT_EQ(root().storageDialog(), nullptr);
    // The retry starts the folder first asked for, although nobody named it again.
    EXPECT_EQ(model.roots().back(), QDir::homePath() + "/Projects");
}

// A budget nearly used up is a warning and not a hard stop, so the same dialog offers to continue.
// The three parts cover Cancel, Continue, and a Continue with no folder waiting.
TEST_F(WindowTest, WarningContinueCancelAndSummary)
{
    {
        std::lock_guard lock(model.mutex);
        // Leaves 100 MB of the index budget, while the free space is not touched, so only the
        // budget can be the cause.
        model.health.indexBytes = model.health.indexBudgetBytes - 100'000'000; // budget nearly used
    }
    const QString folder = QDir::homePath() + "/Media";
    state().startScan(folder);
    ASSERT_TRUE(waitUntil([&] { return root().storageDialog() != nullptr; }));
    ScanStorageDialog* dialog = root().storageDialog();
    EXPECT_EQ(dialog->titleText(), "Check scan storage before continuing");
    // The text is compared with the model's own message; reading the optional is valid because the
    // dialog is up for that message.
    EXPECT_EQ(dialog->messageText(), *state().session().scanPreflightMessage());
    EXPECT_EQ(dialog->proceedButton()->text(), "Continue scan");

    // Cancel: nothing starts, every field is clear.
    dialog->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(root().storageDialog(), nullptr);
    // All three fields must be empty: a message left over would call the dialog back, and a path
    // left over could start a scan the user had declined.
    EXPECT_FALSE(state().session().scanStorageError().has_value());
    EXPECT_FALSE(state().session().scanPreflightMessage().has_value());
    EXPECT_FALSE(state().session().pendingScanPath().has_value());
    EXPECT_EQ(model.started, 0);

    // Continue: the same folder starts with the warning accepted.
    state().startScan(folder);
    ASSERT_TRUE(waitUntil([&] { return root().storageDialog() != nullptr; }));
    root().storageDialog()->proceedButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model.started == 1; }));
    EXPECT_EQ(model.roots().back(), folder);
    EXPECT_EQ(root().storageDialog(), nullptr);
    // Ends the scan just started, so that the next part begins with none running.
    state().cancelScan();

    // A warning without a waiting folder: Continue changes nothing.
    qvtest::writable(state()).session().setScanPreflightMessage(QStringLiteral("Space is short."));
    // Setting the message by itself is enough to bring up the dialog, with no storage check and no
    // event pass.
    ASSERT_NE(root().storageDialog(), nullptr);
    root().storageDialog()->proceedButton()->click();
    QApplication::processEvents();
    EXPECT_NE(root().storageDialog(), nullptr);
    EXPECT_TRUE(state().session().scanPreflightMessage().has_value());
    root().storageDialog()->reject(); // closing from outside clears the fields
    QApplication::processEvents();
    EXPECT_FALSE(state().session().scanPreflightMessage().has_value());
}

// Both ways out of the dialog lead to another modal window, so the dialog has to be gone before
// that one opens.
TEST_F(WindowTest, ChooseSmallerFolderOpensThePickerOnlyAfterTheDialogClosed)
{
    {
        std::lock_guard lock(model.mutex);
        model.health.freeBytes = 1;
    }
    state().startScan(QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return root().storageDialog() != nullptr; }));
    // Starts as true, so the wait below ends only when the picker was called and found no dialog
    // at that moment. A picker that is never called fails the test as well.
    bool dialogOpenAtPick = true;
    // The closure refers to a local variable of this test, so nothing may call the picker once the
    // test body has returned.
    state().services().chooseFolderPanel = [&]() -> std::optional<QString> {
        dialogOpenAtPick = root().storageDialog() != nullptr;
        return std::nullopt; // cancelled picker
    };
    root().storageDialog()->chooseSmallerButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialogOpenAtPick; }, 2000));
    EXPECT_EQ(root().storageDialog(), nullptr);

    // Manage saved scans: the dialog closes, then the manager opens; closing
    // it returns to the window with no dialog.
    state().startScan(QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return root().storageDialog() != nullptr; }));
    root().storageDialog()->manageButton()->click();
    ScanHistoryView* manager = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        manager = root().window()->findChild<ScanHistoryView*>();
        return manager && manager->isVisible();
    }));
    EXPECT_EQ(root().storageDialog(), nullptr);
    EXPECT_TRUE(root().showScanHistory());
    // The manager measures its saved scans after it opens, so it is closed only once it is idle
    // and the sizes are there.
    ASSERT_TRUE(waitUntil([&] { return !manager->busy() && manager->sizesMeasured(); }));
    manager->reject();
    ASSERT_TRUE(waitUntil([&] { return !root().showScanHistory(); }));
    // Going through the manager settles the storage question for this attempt, so the old dialog
    // must not come back.
    EXPECT_EQ(root().storageDialog(), nullptr);
}

// Asking for a full scan only raises the sheet. The scan starts when the user chooses to go
// without the access, and cancelling leaves nothing requested.
TEST_F(WindowTest, FullDiskAccessSheetCancelAndScanWithout)
{
    state().scanFullComputer();
    ASSERT_NE(root().fullDiskAccessSheet(), nullptr);
    root().fullDiskAccessSheet()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(state().shell().needsFullDiskAccess());
    EXPECT_EQ(root().fullDiskAccessSheet(), nullptr);

    state().scanFullComputer();
    ASSERT_NE(root().fullDiskAccessSheet(), nullptr);
    root().fullDiskAccessSheet()->openSettingsButton()->click();
    EXPECT_NE(root().fullDiskAccessSheet(), nullptr); // stays open
    // The note is looked up below the sheet, since it belongs to it, and is accepted before the
    // sheet's own buttons are used again.
    auto* note = root().fullDiskAccessSheet()->findChild<QMessageBox*>("fullDiskAccessNote");
    ASSERT_NE(note, nullptr);
    note->accept();

    root().fullDiskAccessSheet()->scanWithoutButton()->click();
    EXPECT_FALSE(state().shell().needsFullDiskAccess());
    ASSERT_TRUE(waitUntil([&] { return model.started == 1; }));
    // The whole computer means the file system root, even when scanned without full access.
    EXPECT_EQ(model.roots().back(), "/");
}

TEST_F(WindowTest, CheckingIndicatorWhileTheStorageCheckRuns)
{
    EXPECT_FALSE(root().isCheckingIndicatorShown());
    // Held before the scan is asked for, so the check cannot finish before the indicator is read.
    model.holdCheck = true;
    state().startScan(QDir::homePath());
    // Read with no event pass in between: the indicator has to be there as soon as the request is
    // made.
    EXPECT_TRUE(root().isCheckingIndicatorShown());
    model.holdCheck = false;
    ASSERT_TRUE(waitUntil([&] { return !state().session().isCheckingScanStorage(); }));
    EXPECT_FALSE(root().isCheckingIndicatorShown());
}

// Cancelling does not send the user back to the empty panel. The progress view stays with what was
// measured so far and changes its title and buttons, until the user scans again or dismisses it.
TEST_F(WindowTest, CancelledScanStateAndItsButtons)
{
    // These two entries are the rows the view is expected to list, both during the scan and after
    // it is cancelled.
    model.preview = {{"Downloads", 0, 2'000'000, 4}, {"src", 0, 1'000'000, 9}};
    state().setTab(AppTab::scan);
    auto* states = qobject_cast<ExploreTab*>(root().tabScreen());
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states->centre(), ExploreTab::Centre::empty);

    const QString folder = QDir::homePath() + "/Work";
    state().startScan(folder);
    // Waits for the model's own progress figure, so that the cancel below has measurements to
    // keep.
    ASSERT_TRUE(waitUntil([&] { return state().session().progress() && state().session().progress()->filesWalked == 1200; }));
    EXPECT_EQ(states->centre(), ExploreTab::Centre::progress);
    auto* view = states->findChild<ProgressiveScanView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleText(), "Mapping your files…");
    EXPECT_EQ(view->rowCount(), 2);

    view->cancelButton()->click();
    EXPECT_FALSE(state().session().isScanning());
    EXPECT_EQ(states->centre(), ExploreTab::Centre::progress);
    EXPECT_EQ(view->titleText(), "Scan cancelled");
    // isHidden() reports whether the button itself was hidden, whatever its parents' state, which
    // isVisible() would mix in.
    EXPECT_FALSE(view->scanAgainButton()->isHidden());
    EXPECT_FALSE(view->dismissButton()->isHidden());
    EXPECT_EQ(view->rowCount(), 2);
    // Only the start of the line is compared; what follows the last separator is left open.
    EXPECT_TRUE(view->measurementsLabelText().startsWith("1200 files · 6 MB measured · "));

    view->scanAgainButton()->click();
    // The count includes the first scan, so 2 means exactly one new start.
    ASSERT_TRUE(waitUntil([&] { return model.started == 2; }));
    EXPECT_EQ(model.roots().back(), folder);
    state().cancelScan();

    // The view found at the start is still used here, so the screen must keep the same view
    // through cancel, restart and a second cancel.
    view->dismissButton()->click();
    EXPECT_FALSE(state().session().cancelledProgress().has_value());
    EXPECT_EQ(states->centre(), ExploreTab::Centre::empty);
}

TEST_F(WindowTest, EmptyPanelButtons)
{
    state().setTab(AppTab::scan);
    auto* states = qobject_cast<ExploreTab*>(root().tabScreen());
    ASSERT_NE(states, nullptr);
    auto* empty = states->findChild<EmptyScanView*>();
    ASSERT_NE(empty, nullptr);
    // Whole computer without full access asks for it and starts nothing.
    empty->fullScanButton()->click();
    EXPECT_TRUE(state().shell().needsFullDiskAccess());
    EXPECT_NE(root().fullDiskAccessSheet(), nullptr);
    // Closing the sheet by rejecting it has to clear the request in the model, just as its Cancel
    // button does.
    root().fullDiskAccessSheet()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(state().shell().needsFullDiskAccess());

    // A cancelled picker leaves the panel as it was.
    empty->folderButton()->click();
    EXPECT_EQ(model.pickerCalls, 1);
    EXPECT_EQ(states->centre(), ExploreTab::Centre::empty);

    empty->homeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model.started == 1; }));
    EXPECT_EQ(model.roots().back(), QDir::homePath());
    // Still 1: scanning the home folder goes straight ahead and does not ask for a folder.
    EXPECT_EQ(model.pickerCalls, 1);
}

TEST_F(WindowTest, MenuEnableRulesWithAndWithoutAScan)
{
    MenuCommands menus(state(), window->menuBar(), window.get(), {});
    // A missing action is reported by name and then counts as disabled. Without the null check,
    // the loop over disabled commands would pass for an action that does not exist.
    auto enabled = [&](const char* name) {
        QAction* a = menus.action(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    };
    // No scan.
    for (const char* name : {"back", "forward", "reveal", "focusSelection", "cancelScan", "saveSnapshot"}) {
        EXPECT_FALSE(enabled(name)) << name;
    }
    for (const char* name : {"scanFolder", "scanHome", "scanFull", "home", "search", "treemap", "inspector"}) {
        EXPECT_TRUE(enabled(name)) << name;
    }

    // A running scan can be cancelled from the menu.
    state().startScan(QDir::homePath());
    EXPECT_TRUE(enabled("cancelScan")); // during the storage check
    ASSERT_TRUE(waitUntil([&] { return state().session().isScanning() && !state().session().isCheckingScanStorage(); }));
    EXPECT_TRUE(enabled("cancelScan"));
    // Lets the model's scan finish; until then it stays running, which gives the checks above a
    // steady state to read.
    model.released = 1;
    ASSERT_TRUE(waitUntil([&] { return state().session().scan().has_value(); }));
    EXPECT_FALSE(enabled("cancelScan"));

    // With a scan and a selection, the selection commands follow the tab.
    const DiskNodePtr child = state().session().scan()->root->children.front();
    state().setTab(AppTab::scan);
    state().select(child);
    EXPECT_TRUE(enabled("reveal"));
    EXPECT_TRUE(enabled("focusSelection"));
    // The selection is not changed here, only the tab, so a selection alone must not enable these
    // commands.
    state().setTab(AppTab::home);
    EXPECT_FALSE(enabled("reveal"));
    EXPECT_FALSE(enabled("focusSelection"));

    // Charts switch to the Inspect tab; the inspector title follows the model.
    menus.action("folders")->trigger();
    EXPECT_EQ(state().shell().tab(), AppTab::scan);
    EXPECT_EQ(state().navigation().visualization(), Visualization::folders);
    EXPECT_EQ(menus.action("inspector")->text(), "Hide Inspector");
    menus.action("inspector")->trigger();
    EXPECT_FALSE(state().shell().inspectorVisible());
    EXPECT_EQ(menus.action("inspector")->text(), "Show Inspector");
}

TEST_F(WindowTest, NoShortcutIsClaimedTwice)
{
    MenuCommands menus(state(), window->menuBar(), window.get(), {[] {}, {}, [] {}});
    QHash<QString, QString> owners;
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
        const QString key = action->shortcut().toString();
        // Actions without a shortcut all share the empty text, so they are skipped; otherwise the
        // second of them would look like a conflict.
        if (key.isEmpty()) {
            continue;
        }
        // The owner stored first is named in the failure, so both sides of a clash can be read
        // from the message.
        EXPECT_FALSE(owners.contains(key)) << key.toStdString() << " claimed by " << owners.value(key).toStdString()
                                           << " and " << action->objectName().toStdString();
        owners.insert(key, action->objectName());
    }
    EXPECT_EQ(owners.value("Ctrl+1"), "home");
    EXPECT_EQ(owners.value("Ctrl+2"), "inspect");
    EXPECT_EQ(owners.value("Ctrl+3"), "sunburst");
    EXPECT_EQ(owners.value("Ctrl+8"), "ageMap");
    EXPECT_TRUE(menus.action("treemap")->shortcut().isEmpty());
    EXPECT_TRUE(menus.action("folders")->shortcut().isEmpty());
}

// The alert a refused quit shows, read while it is up, then dismissed.
struct ShownAlert {
    QString text;
    QString informative;
    QStringList buttons;
    // Stays false when no alert came up, which is what the idle case looks at.
    bool shown = false;
};

// Has to be called before the action that may show the alert, because that action does not return
// until the alert is closed. The timer fires inside the alert's own event loop, reads it and
// presses its first button. It looks once only, and the record passed in must live until the timer
// has fired.
void answerNextAlert(ShownAlert& seen)
{
    QTimer::singleShot(0, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.shown = true;
            seen.text = box->text();
            seen.informative = box->informativeText();
            for (QAbstractButton* b : box->buttons()) {
                seen.buttons << b->text();
            }
            box->buttons().first()->click();
        }
    });
}

TEST_F(WindowTest, QuitIsRefusedWithTheAlertWhileAnItemIsStagedAndAllowedWhenIdle)
{
    // The guard knows nothing of scans or queues itself; this callback is how it learns whether
    // quitting is possible.
    guard.setCanTerminate([&] { return state().canSafelyRestart(); });
    QSignalSpy quit(window.get(), &MainWindow::quitAccepted);

    QTemporaryDir dir(QDir::homePath() + "/quit-XXXXXX");
    const QString path = dir.filePath("old.log");
    // The file has to exist, because staging refuses an item that cannot be read.
    ASSERT_TRUE(qvtest::writeFile(path, QByteArray(4096, 'x')));
    auto node = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = "old.log", .logicalSize = 4096,
                                  .allocatedSize = 4096, .fileCount = 1});
    state().cleanup().stage(*node, "Staged from a test");
    ASSERT_EQ(state().cleanup().items().size(), 1u) << state().cleanup().lastError().value_or("").toStdString();
    // No scan is running, so the staged item is the only thing left to hold back the quit.
    ASSERT_FALSE(state().session().isScanning());

    // Both ways of quitting ask the guard: closing the window and the quit
    // command.
    for (const char* how : {"close", "quit command"}) {
        SCOPED_TRACE(how);
        ShownAlert seen;
        answerNextAlert(seen);
        // Starts as true, so the check below passes only when the way of quitting really answered
        // no.
        bool allowed = true;
        if (QString(how) == "close") {
            window->close();
            // Closing the window is judged by its quitAccepted signal, whereas the guard gives its
            // answer as a return value.
            allowed = quit.count() > 0;
        } else {
            allowed = guard.shouldTerminate(window.get());
        }
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "Finish your current work first");
        EXPECT_EQ(seen.informative, "Finish or cancel scans, copies and exports, wait for cleanup to complete, and "
                                    "finish or clear the review queue before quitting or installing an update.");
        EXPECT_EQ(seen.buttons, QStringList{"Return to Quorvane"});
        EXPECT_FALSE(allowed);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(state().cleanup().items().size(), 1u) << "the staged item is kept";
    }

    // Idle: the window closes and the application quits, with no alert.
    state().cleanup().clear();
    ShownAlert none;
    answerNextAlert(none);
    EXPECT_TRUE(guard.shouldTerminate(window.get()));
    window->close();
    // Gives the timer armed above its turn while the record still exists.
    QApplication::processEvents();
    EXPECT_FALSE(none.shown);
    // Exactly one: asking the guard directly only answers the question, and the signal comes from
    // closing the window.
    EXPECT_EQ(quit.count(), 1);
}

// A running scan blocks quitting just as a staged item does, and cancelling it lifts the block at
// once, with no wait before the second close.
TEST_F(WindowTest, QuitIsRefusedDuringAScan)
{
    guard.setCanTerminate([&] { return state().canSafelyRestart(); });
    QSignalSpy quit(window.get(), &MainWindow::quitAccepted);
    state().startScan(QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return state().session().isScanning(); }));
    ShownAlert seen;
    answerNextAlert(seen);
    window->close();
    EXPECT_EQ(seen.text, "Finish your current work first");
    EXPECT_EQ(quit.count(), 0);
    state().cancelScan();
    // No answer is armed for this close, because with the scan cancelled no alert is expected.
    window->close();
    EXPECT_EQ(quit.count(), 1);
}

} // namespace

// While a sheet is up the page behind it is veiled, so its title does not
// read through beside or above the sheet; when it closes the page shows as
// before.
TEST_F(WindowTest, ASheetVeilsThePageBehindIt)
{
    // The search below uses fixed coordinates, so the window has to have a known size.
    window->resize(1280, 800);
    QApplication::processEvents();
    // A point on the page title: the first dark pixel of Home's heading row.
    const QImage before = window->grab().toImage();
    // The grey value runs from 0 for black to 255 for white.
    auto inkAt = [](const QImage& image, QPoint p) { return qGray(image.pixel(p)); };
    std::optional<QPoint> title;
    // Scans row by row, right of the sidebar and below the top of the page. Both loops also stop
    // on a found point, so the first match is kept.
    for (int y = 90; y < 200 && !title; ++y) {
        for (int x = 240; x < 700 && !title; ++x) {
            if (inkAt(before, {x, y}) < 60) {
                title = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(title.has_value()) << "the page shows a dark title";

    qvtest::writable(state()).shell().setShowRecommendationManager(true);
    QApplication::processEvents();
    QWidget* sheet = QApplication::activeModalWidget();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(root().sheetVeil()->isVisible());
    EXPECT_EQ(root().sheetVeil()->geometry(), root().rect());
    // grab() draws the window and its child widgets but not other windows, so the picture shows
    // the veiled page without the sheet, even where the sheet covers it on the screen.
    const QImage covered = window->grab().toImage();
    // The pixel was darker than 60 before, so the veil has to lighten it by more than 110 steps.
    EXPECT_GT(inkAt(covered, *title), 170) << "the title is set back behind the veil";
    qvtest::writable(state()).shell().setShowRecommendationManager(false);
    QApplication::processEvents();
    EXPECT_FALSE(root().sheetVeil()->isVisible());
    // The same pixel must have exactly its old value again, which shows that no trace of the veil
    // is left on it.
    EXPECT_EQ(inkAt(window->grab().toImage(), *title), inkAt(before, *title));
}
