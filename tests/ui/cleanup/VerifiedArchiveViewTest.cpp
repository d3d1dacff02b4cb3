/*
 * Drives the archive sheet through its named widgets: choose a source and a destination, start a
 * copy, then let it finish, cancel it or make it fail. The engine under the controller is held, so
 * a started copy keeps running until the test releases or cancels it, and the state in between can
 * be read. Callbacks replace the file panels and the file manager. The last test puts the view
 * over an AppState to see that a running copy blocks a restart and a failed one no longer does.
 */
#include "ui/cleanup/VerifiedArchiveView.hpp"

#include "core/state/AppState.hpp"
#include "support/HeldArchiveEngine.hpp"
#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace va = qv::VerifiedArchive;

namespace {

// Holds the copy until the test releases it, then returns or throws.
struct HeldEngine : qvtest::HeldArchiveEngine {
    // The result a released copy reports; the tests look for its path and its 12 files in the
    // sheet.
    HeldEngine() : HeldArchiveEngine({"/home/u/Photos", "/media/u/Photos — Quorvane 0A0B0C0D", 12}) {}
};

// held is declared before view because the controller is built on its engine, and so it is also
// destroyed after the view. The callbacks capture this, so a Sheet must stay where it was made.
struct Sheet {
    HeldEngine held;
    std::deque<std::optional<QString>> panelAnswers;
    QStringList revealed;
    qv::VerifiedArchiveView view{nullptr, new qv::VerifiedArchiveController(held.engine())};

    Sheet()
    {
        view.setChooser([this](QWidget*, bool) {
            // Each panel uses up one answer, and front() needs a queue that isn't empty, so a
            // button that opens a panel is clicked through choose().
            std::optional<QString> answer = panelAnswers.front();
            panelAnswers.pop_front();
            return answer;
        });
        view.setRevealer([this](const QString& path) { revealed << path; });
        // isVisible() is true only inside a shown window, so the sheet is shown before any test
        // asks.
        view.show();
    }
    QPushButton* button(const char* name) { return view.findChild<QPushButton*>(name); }
    QLabel* label(const char* name) { return view.findChild<QLabel*>(name); }
    QWidget* block(const char* name) { return view.findChild<QWidget*>(name); }
    // The answer is queued before the click because the chooser runs during it. An empty optional
    // stands for a cancelled panel.
    void choose(const char* buttonName, std::optional<QString> answer)
    {
        panelAnswers.push_back(std::move(answer));
        button(buttonName)->click();
    }
};

} // namespace

TEST(VerifiedArchiveView, CopyButtonNeedsBothChoices)
{
    Sheet sheet;
    QPushButton* copy = sheet.button("copyButton");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(sheet.label("sourceLabel")->text(), "No source selected");
    EXPECT_EQ(sheet.label("destinationLabel")->text(), "Choose a different mounted volume");

    sheet.choose("chooseSourceButton", QString("/home/u/Photos"));
    EXPECT_FALSE(copy->isEnabled());
    sheet.choose("chooseDestinationButton", QString("/media/u"));
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(sheet.label("sourceLabel")->text(), "/home/u/Photos");
    EXPECT_EQ(sheet.label("destinationLabel")->text(), "/media/u");

    // Cancelling drops the earlier source and doesn't keep it, so Copy is off again.
    sheet.choose("chooseSourceButton", std::nullopt); // panel cancelled
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(sheet.label("sourceLabel")->text(), "No source selected");
    EXPECT_FALSE(sheet.button("cancelButton")->isVisible());
}

TEST(VerifiedArchiveView, StaysOpenWhileCopyingThenShowsTheResult)
{
    Sheet sheet;
    sheet.choose("chooseSourceButton", QString("/home/u/Photos"));
    sheet.choose("chooseDestinationButton", QString("/media/u"));
    sheet.button("copyButton")->click();

    // An ASSERT, since the checks below mean nothing unless the copy is still held.
    ASSERT_TRUE(sheet.view.controller().working());
    EXPECT_TRUE(sheet.block("workingBlock")->isVisible());
    EXPECT_TRUE(sheet.button("cancelButton")->isVisible());
    for (const char* name : {"doneButton", "chooseSourceButton", "chooseDestinationButton", "copyButton"}) {
        EXPECT_FALSE(sheet.button(name)->isEnabled()) << name;
    }
    // Three ways to close are tried, the Escape key, reject() and close(), because a dialog can
    // take each by a different route.
    QTest::keyClick(&sheet.view, Qt::Key_Escape);
    sheet.view.reject();
    EXPECT_FALSE(sheet.view.close());
    EXPECT_TRUE(sheet.view.isVisible()) << "a running copy keeps the sheet open";

    sheet.held.release();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !sheet.view.controller().working(); }));
    EXPECT_FALSE(sheet.block("workingBlock")->isVisible());
    EXPECT_TRUE(sheet.block("resultBlock")->isVisible());
    EXPECT_EQ(sheet.label("resultLabel")->text(), "Verified 12 files. Originals remain in place.");
    EXPECT_TRUE(sheet.button("copyButton")->isEnabled()) << "the choices stay for another copy";
    sheet.button("revealButton")->click();
    // The path handed on is the archive the engine reported, not the chosen destination
    // "/media/u".
    EXPECT_EQ(sheet.revealed, QStringList{"/media/u/Photos — Quorvane 0A0B0C0D"});

    sheet.button("doneButton")->click();
    EXPECT_FALSE(sheet.view.isVisible());
}

TEST(VerifiedArchiveView, CancelShowsTheCancellationText)
{
    Sheet sheet;
    sheet.choose("chooseSourceButton", QString("/home/u/Photos"));
    sheet.choose("chooseDestinationButton", QString("/media/u"));
    sheet.button("copyButton")->click();
    // release() isn't called in this test, so the cancel alone has to end the held copy.
    sheet.button("cancelButton")->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !sheet.view.controller().working(); }));
    EXPECT_TRUE(sheet.label("messageLabel")->isVisible());
    EXPECT_EQ(sheet.label("messageLabel")->text(), QString(va::kCancelledText));
    EXPECT_FALSE(sheet.block("resultBlock")->isVisible());
    EXPECT_TRUE(sheet.button("doneButton")->isEnabled());
}

TEST(VerifiedArchiveView, CopyIsAnActiveFileOperationOfTheModel)
{
    qv::AppState app;
    // Sets the flag as if the application had opened the sheet, so the last check can see Done
    // clear it.
    qvtest::writable(app).shell().setShowArchive(true);
    HeldEngine held;
    qv::VerifiedArchiveView view(app, nullptr, new qv::VerifiedArchiveController(held.engine()));
    // The flag tells the panels apart: the destination takes folders only and gets "/media/u", the
    // source gets "/home/u/a".
    view.setChooser([](QWidget*, bool folderOnly) { return std::optional<QString>(folderOnly ? "/media/u" : "/home/u/a"); });
    view.show();
    view.findChild<QPushButton*>("chooseSourceButton")->click();
    view.findChild<QPushButton*>("chooseDestinationButton")->click();
    // Choices alone must not block a restart, so the refusal below can only come from the copy.
    ASSERT_TRUE(app.canSafelyRestart());

    view.findChild<QPushButton*>("copyButton")->click();
    EXPECT_EQ(app.session().activeFileOperations().size(), 1);
    EXPECT_FALSE(app.canSafelyRestart()) << "quitting is refused while the copy runs";

    // The outcome is set while the copy is still held, so that it is in place when release() lets
    // the engine finish by throwing.
    held.outcome = []() -> va::Result { throw va::Failure(va::Failure::Kind::verification); };
    held.release();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !view.controller().working(); }));
    // The operation has to be taken off the session on failure too; left there, it would keep
    // canSafelyRestart() false.
    EXPECT_TRUE(app.session().activeFileOperations().isEmpty()) << "a failed copy never keeps blocking quit";
    EXPECT_TRUE(app.canSafelyRestart());

    view.findChild<QPushButton*>("doneButton")->click();
    EXPECT_FALSE(app.shell().showArchive());
}
