// Quitting answers the same with a sheet open as without: Ctrl+Q pressed in
// the sheet shows the guard's alert over it while a copy runs, and quits the
// application (the main window closes and asks it to) once nothing is in
// progress.

#include "core/cleanup/VerifiedArchive.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/VerifiedArchiveView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/HeldArchiveEngine.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using qvtest::waitUntil;

namespace {

// The alert shown while open() runs, read and then dismissed with its button.
struct SeenQuitAlert {
    bool shown = false;
    QString text;
    QString informative;
    QStringList buttons;
    bool overTheSheet = false;
};

// The guard's alert runs its own loop: it is read and answered from there,
// and open() returns once it is gone (at once when none came).
SeenQuitAlert answerQuitAlertDuring(const std::function<void()>& open, const QWidget* sheet)
{
    SeenQuitAlert seen;
    QObject looking; // its timers stop with it
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, &looking, look);
            return;
        }
        seen.shown = true;
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.overTheSheet = box->parentWidget() == sheet;
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
        }
        box->buttons().first()->click();
    };
    QTimer::singleShot(0, &looking, look);
    open();
    return seen;
}

} // namespace

TEST(QuitOverSheet, CtrlQInASheetShowsTheGuardWhileACopyRunsAndQuitsWhenIdle)
{
    qvtest::ScopedHome home;
    QDir().mkpath(home.home() + "/.local/share/Trash/files");
    QDir().mkpath(home.home() + "/Pictures");
    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(qvtest::settled(app.state()));

    // The verified copy sheet over the window, its copy held running.
    qvtest::HeldArchiveEngine held({home.home() + "/Pictures", "/media/u/Pictures — Quorvane 0A0B0C0D", 3});
    auto* sheet = new VerifiedArchiveView(app.state(), window, new VerifiedArchiveController(held.engine()));
    sheet->setChooser([&](QWidget*, bool folderOnly) {
        return std::optional<QString>(folderOnly ? "/media/u" : home.home() + "/Pictures");
    });
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->findChild<QPushButton*>("chooseSourceButton")->click();
    sheet->findChild<QPushButton*>("chooseDestinationButton")->click();
    sheet->findChild<QPushButton*>("copyButton")->click();
    ASSERT_TRUE(sheet->controller().working());
    ASSERT_EQ(QApplication::activeModalWidget(), sheet);
    QSignalSpy quit(window, &MainWindow::quitAccepted);

    const SeenQuitAlert seen = answerQuitAlertDuring(
        [&] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Q,
                              Qt::ControlModifier); },
        sheet);
    EXPECT_TRUE(seen.shown) << "Ctrl+Q in the sheet did nothing";
    EXPECT_EQ(seen.text, QuitGuard::alertMessage());
    EXPECT_EQ(seen.informative, QuitGuard::alertInformativeText());
    EXPECT_EQ(seen.buttons, QStringList{QuitGuard::alertButton()});
    EXPECT_TRUE(seen.overTheSheet) << "the alert opens over the sheet";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->controller().working()) << "the copy goes on";

    EXPECT_EQ(quit.count(), 0);

    // The copy ends; the sheet stays open, and Ctrl+Q in it quits, with no alert.
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !sheet->controller().working(); }));
    ASSERT_TRUE(app.state().canSafelyRestart());
    ASSERT_TRUE(sheet->isVisible());
    const SeenQuitAlert none = answerQuitAlertDuring(
        [&] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Q,
                              Qt::ControlModifier); },
        sheet);
    EXPECT_FALSE(none.shown);
    EXPECT_EQ(quit.count(), 1) << "the application did not quit";
    EXPECT_FALSE(window->isVisible());
}
