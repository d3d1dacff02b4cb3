// Every confirmation that loses data, opened the way the user opens it:
// Cancel is its default and Escape button and holds the focus, so Return or
// Escape never confirms, and nothing is lost after Return.

#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/cleanup/CleanupSessionStore.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/history/ScanStore.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/opportunities/RecommendationManagerView.hpp"

#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qv;

namespace {

// What the box showed when it opened.
struct Seen {
    // Stays false until a visible box is found. The texts below are empty if the box has no such
    // button or the focus is not on a push button.
    bool found = false;
    QString defaultButton;
    QString escapeButton;
    QString focused;
};

// Runs open(), finds the message box it shows (modal or not), notes its
// buttons and presses Return in it.
Seen pressReturnInNextBox(const std::function<void()>& open)
{
    Seen seen;
    // A named function, not a plain lambda, because it schedules itself again until a box is up.
    std::function<void()> look = [&] {
        // Looking through the top-level widgets also finds a box that is not modal, which
        // activeModalWidget would miss.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) {
                continue;
            }
            seen.found = true;
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
            auto* focus = qobject_cast<QPushButton*>(box->focusWidget());
            seen.focused = focus ? focus->text() : QString();
            // The key goes to the box itself, not to the focused button, so it is the dialog's
            // default button that gets pressed. The texts were noted before this, as the press
            // closes the box.
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        QTimer::singleShot(10, look);
    };
    // Queued before open() runs: a modal box keeps open() from returning, and its own event loop
    // then runs this timer.
    QTimer::singleShot(0, look);
    open();
    // For a box that is not modal, open() returns at once and the search goes on in this wait.
    qvtest::waitUntil([&] { return seen.found; });
    // Lets events posted by the key press be handled before the caller checks what was lost.
    QCoreApplication::processEvents();
    return seen;
}


// Finds a button below root by its exact label, or gives nullptr if there is none.
QPushButton* confirmationButton(const QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// One way to lose data. open prepares the data, brings up the box and returns a check that is
// called after Return was pressed; the check also holds the widget, so that it lives on after open
// has returned.
struct ConfirmationCase {
    const char* name;
    const char* action;                                 // the destructive button's label
    std::function<std::function<bool()>(AppState&)> open; // opens it; gives "still intact"
};

} // namespace

TEST(DestructiveConfirmation, CancelIsDefaultAndEscapeAndReturnLosesNothing)
{
    const ConfirmationCase cases[] = {
        {"delete a comparison point", "Delete comparison point",
         [](AppState& model) -> std::function<bool()> {
             model.snapshots().capture(qvtest::folderScanOf("/data/a"));
             EXPECT_TRUE(qvtest::waitUntil([&] { return model.snapshots().snapshots().size() == 1; }));
             // Shared with the returned check. Held by this function alone, the tab would be
             // destroyed on return, before a box that is not modal could be answered.
             auto tab = std::make_shared<SavedComparisonsTab>(model);
             tab->show();
             // The Delete button may appear some time after the point was captured, so the click
             // waits for it.
             EXPECT_TRUE(qvtest::waitUntil([&] { return confirmationButton(tab.get(), "Delete") != nullptr; }));
             confirmationButton(tab.get(), "Delete")->click();
             return [&model, tab] { return model.snapshots().snapshots().size() == 1; };
         }},
        {"delete a saved scan", "Delete saved scan",
         [](AppState& model) -> std::function<bool()> {
             bool saved = false;
             model.scanStore().persist(qvtest::folderScanOf("/data/b"), [&](auto) { saved = true; });
             // The scan has to be stored before the next step, which dereferences mostRecent
             // without testing it; saved is also a local that the callback writes to.
             EXPECT_TRUE(qvtest::waitUntil([&] { return saved; }));
             auto view = std::make_shared<ScanHistoryView>(model);
             view->requestDeletion(*model.scanStore().mostRecent("/data/b"));
             // A deletion still under way counts as a loss, even if the scan can still be found at
             // that moment.
             return [&model, view] { return !view->busy() && model.scanStore().mostRecent("/data/b").has_value(); };
         }},
        {"reset hidden suggestions", "Reset Hidden Suggestions",
         [](AppState& model) -> std::function<bool()> {
             auto view = std::make_shared<RecommendationManagerView>(model);
             // confirmReset returns the answer itself, so this case checks that the answer was no
             // instead of looking at stored data.
             const bool reset = view->confirmReset(view.get());
             return [reset, view] { return !reset; };
         }},
        {"delete a cleanup record", "Delete Record",
         [](AppState& model) -> std::function<bool()> {
             CleanupSession record;
             record.id = QUuid::createUuid();
             record.started = QDateTime::currentDateTimeUtc();
             record.state = CleanupSession::State::completed;
             // The view is opened by the record's id, so the record is saved first.
             EXPECT_TRUE(model.cleanup().sessions().save(record));
             auto view = std::make_shared<CleanupSessionResultsView>(model.cleanupModel(), record.id, false);
             view->show();
             view->deleteButton()->click();
             // The id is copied because record is gone by the time the check runs.
             return [&model, view, id = record.id] { return model.cleanup().sessions().session(id).has_value(); };
         }},
        {"move to the Trash", "Move to Trash",
         [](AppState& model) -> std::function<bool()> {
             // A real file in the case's own temporary home; its three bytes match the size staged
             // below, and the check looks for it on disk.
             const QString file = QDir::homePath() + "/old.log";
             EXPECT_TRUE(qvtest::writeFile(file, "old"));
             EXPECT_TRUE(model.cleanup().stage(
                 CleanupItem::make(file, "old.log", 3, CleanupItem::Kind::file, QStringLiteral("Staged in a test"))));
             auto sheet = std::make_shared<CleanupReview>(model.cleanupModel());
             sheet->show();
             QTest::mouseClick(sheet->moveButton(), Qt::LeftButton);
             return [sheet, file] { return QFile::exists(file); };
         }},
        {"uninstall", "Uninstall",
         [](AppState& model) -> std::function<bool()> {
             auto sheet = std::make_shared<GuidedActionSheet>(
                 model, GuidedActionCatalog().flatpakUninstall("org.example.App", true));
             // The sheet is given its confirmation text directly, and the click on its button then
             // brings up the box.
             sheet->requireConfirmation({"Uninstall Example?", "It goes with its data.", "Uninstall"});
             confirmationButton(sheet.get(), "Confirm & Execute")->click();
             // Judged by the sheet not being at work after Return; no application is looked up.
             return [sheet] { return !sheet->isLoading(); };
         }},
    };
    for (const ConfirmationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps one case's data out of the next. It is declared before
        // the model, so it is there when the model is built and until after it is destroyed.
        qvtest::ScopedHome home;
        ASSERT_TRUE(home.isValid());
        auto model = std::make_unique<AppState>();
        // The cases use the stores straight away, so the scan store has to be ready first.
        ASSERT_TRUE(qvtest::waitUntil([&] { return model->scanStore().isReady(); }));
        std::function<bool()> intact;
        const Seen seen = pressReturnInNextBox([&] { intact = c.open(*model); });
        EXPECT_TRUE(seen.found);
        EXPECT_EQ(seen.defaultButton, "Cancel");
        EXPECT_EQ(seen.escapeButton, "Cancel");
        EXPECT_EQ(seen.focused, "Cancel") << "the action is not " << c.action;
        QCoreApplication::processEvents();
        // Calling an empty std::function throws, so a case that gave no check stops the test here.
        ASSERT_TRUE(intact);
        EXPECT_TRUE(intact());
        // The check owns the widget, which was built on the model, so it is released before the
        // model is destroyed.
        intact = nullptr;
        model.reset();
    }
}
