/*
 * Drives the cleanup review sheet over files on disk, from staging through confirmation to the
 * results, and checks the labels, the queue and the Trash folder against each other. The tests
 * that move files share one path: a Fixture supplies the model and queue, items are staged, a
 * sheet is opened on the model, and moveAndConfirm followed by waitForResults carries the run to
 * its results. The order matters because a press on the move button freezes the list that the
 * confirmation then acts on. Moves finish while events are being processed, so outcomes are polled
 * for and not read straight after the click.
 */
#include "ui/cleanup/CleanupBar.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/theme/QVButton.hpp"

#include "CleanupUiSupport.hpp"

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace cleanupui;

namespace {

// Presses the move button and confirms the frozen list.
void moveAndConfirm(CleanupReview& sheet)
{
    // A failed ASSERT here returns from this helper only, not from the calling test. The caller
    // then goes on to its own wait, which fails in turn because no move was started.
    ASSERT_TRUE(sheet.moveButton()->isEnabled());
    // The dialog is expected as soon as the click returns, so the sheet must open it without
    // blocking in a nested event loop; otherwise the confirm button below could not be reached
    // from here.
    QTest::mouseClick(sheet.moveButton(), Qt::LeftButton);
    ASSERT_NE(sheet.confirmation(), nullptr);
    ASSERT_NE(sheet.confirmMoveButton(), nullptr);
    sheet.confirmMoveButton()->click();
}

// Polls until the results page is up, processing events on each pass so that the run's progress
// can reach the sheet. The pointer is tested before isVisible() because the view may not exist
// yet. Callers wrap the result in ASSERT_TRUE, so a timeout ends their test.
bool waitForResults(CleanupReview& sheet)
{
    return qvtest::waitUntil([&] {
        settle();
        return sheet.showsResults() && sheet.resultsView() && sheet.resultsView()->isVisible();
    });
}

} // namespace

TEST(CleanupReviewTest, TwoReviewedItemsMoveToTheTrashAndTheSheetShowsTheirResults)
{
    Fixture f;
    const QString a = f.file("photos/a.jpg", QByteArray(3000, 'a'));
    const QString b = f.file("notes/b.txt", "bbbb");
    // The staged sizes are stated by the test and are unrelated to the 3000 and 4 bytes written
    // above. The tray adds up these figures: 2,000,000 + 1,000,000 gives "3 MB measured", in
    // decimal units.
    f.stage(a, 2'000'000);
    f.stage(b, 1'000'000);

    CleanupBar bar(*f.model);
    EXPECT_TRUE(bar.shouldShow());
    EXPECT_EQ(bar.countText(), QStringLiteral("2 items staged"));
    EXPECT_EQ(bar.sizeText(), QStringLiteral("3 MB measured · review before moving"));

    // The tray's button asks for the sheet; the sheet is built like the host does.
    bar.reviewButton()->click();
    EXPECT_TRUE(f.queue->showReview());
    CleanupReview sheet(*f.model);
    sheet.show();
    EXPECT_EQ(sheet.moveButton()->text(), QStringLiteral("Move 2 Items to Trash…"));
    ASSERT_NE(sheet.itemRow(f.queue->items()[0].id), nullptr);

    moveAndConfirm(sheet);
    // The dialog counts as closed whether it has been deleted or merely hidden. The null test
    // comes first so that isVisible() is not called on a dialog that is gone.
    EXPECT_TRUE(sheet.confirmation() == nullptr || !sheet.confirmation()->isVisible()) << "the dialog closes on its button";
    // The frozen list outlives the dialog that confirmed it, so the sheet still knows what was
    // reviewed while the move runs.
    EXPECT_EQ(sheet.reviewedItems().size(), 2u);
    ASSERT_TRUE(waitForResults(sheet));

    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    // The files came from photos/ and notes/ but lie side by side in the Trash: the source folder
    // is not recreated there. The matching .trashinfo file sits in the sibling info folder.
    EXPECT_TRUE(exists(trashFiles() + "/a.jpg"));
    EXPECT_TRUE(exists(trashFiles() + "/b.txt"));
    EXPECT_TRUE(exists(trashFiles() + "/../info/a.jpg.trashinfo"));
    EXPECT_TRUE(f.queue->items().empty());
    EXPECT_FALSE(bar.shouldShow());

    // QStringList::contains compares whole labels, so those checks fix the full wording.
    // anyContains is given fragments where the rest of the label, such as what follows "on", is
    // left open.
    const QStringList texts = shownTexts(sheet.resultsView());
    EXPECT_TRUE(anyContains(texts, QStringLiteral(": 2 moved · 0 not moved · 0 not attempted"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(anyContains(texts, QStringLiteral("Reviewed 2 items on ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Observed free-space change · Home")));
    // This is the observed change in free space, a separate figure from the 3 MB staged; a view
    // that merely repeated the staged total would fail here.
    EXPECT_TRUE(texts.contains(QStringLiteral("+5 MB"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Moved to Trash · 2 MB measured")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Moved to Trash · 1 MB measured")));
    // Nothing stays staged, so the only way on is "Done".
    EXPECT_FALSE(sheet.backButton()->isVisibleTo(&sheet));
    EXPECT_EQ(buttonNamed(sheet.resultsView(), QStringLiteral("Reveal in Trash")) != nullptr, true);
    EXPECT_EQ(sheet.resultsView()->doneButton(), nullptr) << "embedded: no own Done";
}

TEST(CleanupReviewTest, AnItemChangedAfterStagingFailsWithItsReasonAndRetryStagesItAgain)
{
    Fixture f;
    const QString a = f.file("a.txt", "aaaa");
    const QString b = f.file("b.txt", "bbbb");
    f.stage(a, 4096);
    // The returned copy keeps the id and identity from the moment of staging. The id finds the
    // failure reason and the row later, and the identity is compared with the one read on retry.
    const CleanupItem staleB = f.stage(b, 4096);
    // Replaced after staging: another file now sits at the staged path.
    ASSERT_TRUE(QFile::remove(b));
    f.file("b.txt", "a different and longer content");

    CleanupReview sheet(*f.model);
    sheet.show();
    moveAndConfirm(sheet);
    ASSERT_TRUE(waitForResults(sheet));

    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(exists(b)) << "a changed item is never moved";
    EXPECT_FALSE(exists(trashFiles() + "/b.txt"));
    // Failures are keyed by item id, and value() gives an empty string for a missing key, so the
    // emptiness check below also catches a failure that was never recorded. The wording is left
    // open, but the same text must appear in the results and in the row.
    const QString reason = f.queue->failures().value(staleB.id);
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(f.queue->lastError(), QStringLiteral("Could not move to Trash: b.txt"));

    QStringList texts = shownTexts(sheet.resultsView());
    EXPECT_TRUE(anyContains(texts, QStringLiteral(": 1 moved · 1 not moved · 0 not attempted")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Not moved · 4 KB measured"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(reason));

    // Still staged: retry finds nothing new to stage.
    QPushButton* retry = sheet.resultsView()->retryButton();
    ASSERT_TRUE(retry && retry->isEnabled());
    retry->click();
    EXPECT_TRUE(qvtest::waitUntil([&] {
        settle();
        return shownTexts(sheet.resultsView()).contains(QStringLiteral("No failed items are still present to review."));
    }));

    // Back in the review list the failed item stays with its reason in red.
    ASSERT_TRUE(sheet.backButton()->isVisibleTo(&sheet));
    sheet.backButton()->click();
    settle();
    EXPECT_FALSE(sheet.showsResults());
    QWidget* row = sheet.itemRow(staleB.id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(shownTexts(row).contains(reason));
    // isVisibleTo(&sheet) asks whether the widget would show if the sheet did, so the answer does
    // not depend on the state of the window itself.
    EXPECT_TRUE(sheet.errorLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Could not move to Trash: b.txt"));

    // Removed from the queue, the failed item is staged again by a retry from
    // the results sheet, with its identity read afresh, and the sheet opens.
    const QUuid session = *f.queue->lastSessionID();
    // Retry skips items that are still staged, as the first attempt above showed. Taking the item
    // out of the queue is what gives the second retry something to add.
    f.queue->remove(staleB);
    // This view is built from the session id alone, so the retry must work from the recorded
    // session and not from anything the open sheet holds.
    CleanupSessionResultsView results(*f.model, session, false);
    results.show();
    ASSERT_TRUE(results.retryButton()->isEnabled());
    results.retryButton()->click();
    EXPECT_FALSE(results.retryButton()->isEnabled()) << "once, while its items are checked";
    EXPECT_TRUE(qvtest::waitUntil([&] {
        settle();
        return shownTexts(&results).contains(
            QStringLiteral("1 still-present item was added to the Review Queue for a new review."));
    }));
    ASSERT_EQ(f.queue->items().size(), 1u);
    const CleanupItem again = f.queue->items().front();
    EXPECT_NE(again.id, staleB.id);
    EXPECT_EQ(again.path, b);
    EXPECT_EQ(again.allocatedSize, 4096);
    EXPECT_EQ(again.reason, QString::fromUtf8(CleanupModel::kRetryReason));
    // The two identity checks work together: differing from the old one shows it was not copied
    // from the failed item, and matching the disk shows it describes the file now at that path.
    EXPECT_NE(again.identity, staleB.identity);
    EXPECT_EQ(again.identity, readIdentityIfPossible(b));
    EXPECT_TRUE(f.queue->showReview());

    // Reviewed again, the file as it is now moves.
    sheet.refresh();
    moveAndConfirm(sheet);
    ASSERT_TRUE(qvtest::waitUntil([&] { settle(); return !exists(b); }));
    // The refused attempt left nothing called b.txt in the Trash, so the name is free and the file
    // keeps it.
    EXPECT_TRUE(exists(trashFiles() + "/b.txt"));
}

TEST(CleanupReviewTest, StopAfterTheCurrentItemFinishesThatItemAndLeavesTheRest)
{
    Fixture f;
    const QString a = f.file("a.txt");
    const QString b = f.file("b.txt");
    const QString c = f.file("c.txt");
    f.stage(a, 100);
    f.stage(b, 100);
    // Size 0 stands for an unmeasured item. Only c has it, so the "size not measured" line in the
    // results can come from c alone.
    f.stage(c, 0);
    // Must be set before the move is confirmed. The first move then signals f.entered and waits
    // for f.release, which keeps the run at item a while the sheet is inspected.
    f.holdFirstMove = true;

    CleanupReview sheet(*f.model);
    sheet.show();
    moveAndConfirm(sheet);
    // tryAcquire() does not block, so events keep being processed between tries; a blocking
    // acquire on this thread would stall the sheet.
    ASSERT_TRUE(qvtest::waitUntil([&] { QCoreApplication::processEvents(); return f.entered.tryAcquire(); }));
    settle();
    // Running: the stop control replaces the move button; nothing can be removed.
    ASSERT_TRUE(sheet.stopButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.moveButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.clearButton()->isEnabled());
    EXPECT_TRUE(sheet.doneButton()->isEnabled());
    sheet.stopButton()->click();
    // Released only after the stop was clicked. In the other order the run could go on to b before
    // the stop was noticed, and the counts below would vary.
    f.release.release();
    ASSERT_TRUE(waitForResults(sheet));

    EXPECT_FALSE(exists(a)) << "the item in progress completes";
    EXPECT_TRUE(exists(b));
    EXPECT_TRUE(exists(c));
    EXPECT_EQ(f.queue->items().size(), 2u);
    const QStringList texts = shownTexts(sheet.resultsView());
    EXPECT_TRUE(anyContains(texts, QStringLiteral(": 1 moved · 0 not moved · 2 not attempted")));
    EXPECT_TRUE(texts.contains(QStringLiteral("You stopped the cleanup. Remaining items were not attempted.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Not attempted · size not measured")));
    // One line each for b and c, the two items still in the queue.
    EXPECT_EQ(texts.count(QStringLiteral("Stopped before this item.")), 2);
    EXPECT_TRUE(sheet.backButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(f.queue->lastError().has_value()) << "a stop is not an error";
}

TEST(CleanupReviewTest, AQueueChangedAfterTheReviewMovesNothing)
{
    Fixture f;
    const QString a = f.file("a.txt");
    const QString b = f.file("b.txt");
    f.stage(a, 100);

    CleanupReview sheet(*f.model);
    sheet.show();
    QTest::mouseClick(sheet.moveButton(), Qt::LeftButton);
    ASSERT_NE(sheet.confirmation(), nullptr);
    // The press froze a list of one item, a, while the queue now holds a and b. Confirming must
    // therefore refuse the whole move: not even a, which was reviewed, leaves its place.
    f.stage(b, 100);
    settle();
    EXPECT_EQ(sheet.confirmation()->text(), QStringLiteral("Move 2 reviewed items to Trash?"));
    sheet.confirmMoveButton()->click();
    settle();

    EXPECT_TRUE(exists(a));
    EXPECT_TRUE(exists(b));
    EXPECT_FALSE(f.queue->isRunning());
    EXPECT_FALSE(sheet.showsResults());
    EXPECT_TRUE(sheet.errorLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.errorLabel()->text(),
              QStringLiteral("The item changed since it was staged. Remove it and review it again."));

    // Cancel moves nothing either; a new press freezes the current list.
    QTest::mouseClick(sheet.moveButton(), Qt::LeftButton);
    ASSERT_NE(sheet.confirmation(), nullptr);
    // The new press takes the queue as it is now, so the frozen list grows from one item to two.
    EXPECT_EQ(sheet.reviewedItems().size(), 2u);
    buttonNamed(sheet.confirmation(), QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(f.queue->isRunning());
}

TEST(CleanupReviewTest, TextsOfTheTrayAndSheet)
{
    struct Case {
        qsizetype count;
        const char* tray;
        const char* move;
        const char* title;
    } const cases[] = {
        {0, "0 items staged", "Move 0 Items to Trash…", "Move 0 reviewed items to Trash?"},
        {1, "1 item staged", "Move 1 Item to Trash…", "Move 1 reviewed item to Trash?"},
        {14, "14 items staged", "Move 14 Items to Trash…", "Move 14 reviewed items to Trash?"},
    };
    // Only a count of 1 takes the singular; 0 is plural like 14. The expected strings go through
    // fromUtf8 because they hold a non-ASCII ellipsis.
    for (const Case& c : cases) {
        EXPECT_EQ(CleanupBar::countLine(c.count), QString::fromUtf8(c.tray));
        EXPECT_EQ(CleanupReview::moveButtonText(c.count), QString::fromUtf8(c.move));
        EXPECT_EQ(CleanupReview::confirmationTitle(c.count), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(CleanupReview::itemSizeText(0), QStringLiteral("Size not measured"));
    // A negative size is treated like zero, as unmeasured, and is not formatted as a number.
    EXPECT_EQ(CleanupReview::itemSizeText(-4), QStringLiteral("Size not measured"));
    EXPECT_EQ(CleanupReview::receiptStatusText("moved"), QStringLiteral("Moved"));
    EXPECT_EQ(CleanupReview::receiptStatusText("failed"), QStringLiteral("Failed"));
    EXPECT_EQ(CleanupReview::receiptStatusText("pending"),
              QStringLiteral("Interrupted — check File Manager before trying again"));

    CleanupItem folder;
    folder.reason = QStringLiteral("Build output");
    EXPECT_EQ(CleanupReview::captionText(folder), QStringLiteral("Build output")) << "no identity: the reason";
    folder.identity = FileIdentity{};
    // The mode is octal, as in POSIX stat: 0040000 marks a directory and 0755 its permissions.
    // With 0100644 below, the type bits say regular file. The reason stays set throughout, so the
    // folder warning is shown to take precedence over it.
    folder.identity->mode = 0040755;
    EXPECT_EQ(CleanupReview::captionText(folder), QStringLiteral("Entire folder and ALL contents will move to Trash."));
    folder.identity->mode = 0100644;
    EXPECT_EQ(CleanupReview::captionText(folder), QStringLiteral("Build output"));
}

TEST(CleanupReviewTest, WhileScanningTheMoveButtonIsDisabledAndDoneClosesWithoutStoppingAnything)
{
    Fixture f;
    f.stage(f.file("a.txt"), 100);
    bool dismissedAction = false;
    f.queue->openReview();
    f.model->runAfterModalDismissal([&] { dismissedAction = true; });
    EXPECT_FALSE(f.queue->showReview()) << "a deferred action closes the review sheet first";
    // The action is kept, not dropped or run at once. It stays pending through the reopening
    // below, until the Done button closes the sheet.
    EXPECT_FALSE(dismissedAction);

    f.queue->openReview();
    // Set before the sheet is built, so its initial state is tested; switching it off later tests
    // the update of an open sheet. One item is staged, so an empty queue cannot be what disables
    // the button.
    f.session.setIsScanning(true);
    CleanupReview sheet(*f.model);
    sheet.show();
    settle();
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    f.session.setIsScanning(false);
    settle();
    EXPECT_TRUE(sheet.moveButton()->isEnabled());

    sheet.doneButton()->click();
    // Checked without processing events first, so the close, the cleared review flag and the kept
    // action must all happen within the click.
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(f.queue->showReview());
    EXPECT_TRUE(dismissedAction) << "the kept action runs once the sheet has closed";
    EXPECT_EQ(f.queue->items().size(), 1u);
}

TEST(CleanupReviewTest, RecentOperationsListsTheNewestTwentyReceipts)
{
    Fixture f;
    // 25 moved files: the newest 20 receipts are listed.
    for (int i = 0; i < 25; ++i) {
        f.stage(f.file(QStringLiteral("r%1.txt").arg(i)), 10);
    }
    ASSERT_FALSE(f.queue->trashAll(f.queue->items()));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !f.queue->isRunning(); }));
    // Built after the run has ended, so the rows must come from the recorded receipts and not from
    // progress the sheet watched.
    CleanupReview sheet(*f.model);
    sheet.show();
    const QStringList rows = sheet.receiptRowTexts();
    // The count must hold before front() is read, since front() on an empty list is undefined.
    // With r0 to r24 moved in turn and the newest first, r24 heads the list and r4 down to r0 fall
    // off its end.
    ASSERT_EQ(rows.size(), CleanupReview::kShownReceipts);
    EXPECT_TRUE(rows.front().startsWith(QStringLiteral("r24.txt · Moved"))) << rows.front().toStdString();
    EXPECT_TRUE(shownTexts(&sheet).contains(QStringLiteral("Recent operations")));
}

// A duplicate whose kept copy is gone by the move: the results say why it
// stayed, and closing the sheet brings no second, reasonless alert.
TEST(CleanupReviewTest, AMoveRefusedForAGoneKeptCopyIsToldOnceWithItsReason)
{
    Fixture f;
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + "/.local/share/Trash/files"));
    const QString kept = f.file("Musik/Alben/lied.flac", QByteArray(150'000, 'q'));
    const QString extra = f.file("Musik/Kopie/lied.flac", QByteArray(150'000, 'q'));
    // The last argument names the copy to keep. Staging has to happen while that copy still
    // exists; it is deleted afterwards, so the refusal comes from the check made at the move.
    ASSERT_TRUE(f.queue->stage(CleanupItem::make(extra, "lied.flac", 150'000, CleanupItem::Kind::file,
                                                 QStringLiteral("Duplicate"), std::nullopt, kept)))
        << f.queue->lastError().value_or("").toStdString();
    ASSERT_TRUE(QFile::remove(kept));

    QWidget window;
    window.resize(1024, 640);
    window.show();
    // Here the presenter creates the sheet in answer to openReview(), because the alert under test
    // is the presenter's own and appears, if at all, once the sheet closes.
    CleanupPresenter presenter(*f.model, &window);
    f.queue->openReview();
    settle();
    CleanupReview* sheet = presenter.reviewSheet();
    ASSERT_NE(sheet, nullptr);
    moveAndConfirm(*sheet);
    ASSERT_TRUE(waitForResults(*sheet));
    EXPECT_TRUE(exists(extra)) << "the only copy left stays";
    const QString reason = "Its kept copy " + kept + " is missing or inaccessible. Choose another copy to keep.";
    const QStringList texts = shownTexts(sheet->resultsView());
    EXPECT_TRUE(texts.contains("Not moved · 150 KB measured")) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(reason)) << texts.join('\n').toStdString();

    buttonNamed(sheet, "Done")->click();
    settle();
    // The streamed text is evaluated only if the check fails, and it can fail only when
    // errorAlert() is not null, so a missing alert is not dereferenced.
    EXPECT_FALSE(presenter.errorAlert() && presenter.errorAlert()->isVisible())
        << presenter.errorAlert()->informativeText().toStdString();
    EXPECT_FALSE(f.queue->lastError().has_value());
    // The item stays staged with its reason, for the next review.
    ASSERT_EQ(f.queue->items().size(), 1u);
    // The reason is kept per item, apart from lastError: closing the sheet leaves no general error
    // but does not lose why this item stayed.
    EXPECT_EQ(f.queue->failures().value(f.queue->items()[0].id), reason);
}

// Opened with nothing staged (from the menu, or emptied while open), the
// sheet says so in its list instead of showing an empty box; an item staged
// while it is open takes the message's place, and clearing brings it back.
TEST(CleanupReviewTest, OpenedWithNothingStagedTheSheetSaysSo)
{
    Fixture f;
    f.queue->openReview();
    CleanupReview sheet(*f.model);
    sheet.resize(760, 620);
    sheet.show();
    settle();
    const QString nothing = QStringLiteral("Nothing is staged for cleanup.");
    EXPECT_TRUE(shownTexts(&sheet).contains(nothing)) << shownTexts(&sheet).join('\n').toStdString();
    EXPECT_FALSE(sheet.moveButton()->isEnabled());

    const QString file = f.file("notes/a.txt", "aaaa");
    // The sheet is not refreshed by hand, so the row and the enabled button below show that it
    // follows the queue by itself while open.
    f.stage(file, 1000);
    settle();
    EXPECT_FALSE(shownTexts(&sheet).contains(nothing));
    EXPECT_TRUE(sheet.itemRow(f.queue->items().front().id));
    EXPECT_TRUE(sheet.moveButton()->isEnabled());

    sheet.clearButton()->click();
    settle();
    EXPECT_TRUE(f.queue->items().empty());
    EXPECT_TRUE(shownTexts(&sheet).contains(nothing));
    EXPECT_TRUE(exists(file)) << "clearing moves nothing";
}
