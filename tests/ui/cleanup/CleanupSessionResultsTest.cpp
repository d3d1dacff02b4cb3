/*
 * Exercises the cleanup session report through the real widgets: its summary and note texts, the
 * view or sheet showing one record, and the history list that opens it. Text rules are checked by
 * calling static functions of the view on records built in memory. The widget tests first save a
 * record through the fixture's queue, or let a real run or journal receipts produce one, because
 * the views are given only a record id and look the rest up through the model. They then click,
 * call settle() and read back the shown texts, button states and geometry.
 */
#include "core/cleanup/CleanupFailure.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "ui/cleanup/CleanupSessionHistoryList.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/theme/Labels.hpp"

#include "CleanupUiSupport.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace cleanupui;
using Outcome = CleanupSession::Outcome;

namespace {

// One fixed instant that records, samples and receipts are offset from, so start times and their
// order do not depend on when the tests run.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);

// Builds a volume reading where only the identity, the free bytes and the time vary. The same free
// value fills both adjacent free-space fields, so a case never has the two disagreeing, and
// nullopt makes both unknown.
VolumeSample sample(const QString& uuid, std::optional<qint64> free, int secondsLater = 0)
{
    return VolumeSample{uuid, QStringLiteral("Data"), QStringLiteral("/"), 1'000'000'000, free, free,
                        kStart.addSecs(secondsLater)};
}

// Builds an unsaved record from pairs of size and outcome. A pair without an outcome adds a
// reviewed item but no result, which is how tests express an item the session never reached. Each
// call draws new ids, so a test that needs the id later must keep the returned record.
CleanupSession session(std::vector<std::pair<qint64, std::optional<Outcome>>> items,
                       CleanupSession::State state = CleanupSession::State::completed, int minutes = 0)
{
    CleanupSession s;
    s.id = QUuid::createUuid();
    s.started = kStart.addSecs(60 * minutes);
    s.state = state;
    int n = 0;
    for (const auto& [size, outcome] : items) {
        CleanupSession::ReviewedItem item{QUuid::createUuid(), QStringLiteral("item%1").arg(n),
                                          QStringLiteral("/home/u/item%1").arg(n), size, QStringLiteral("file"),
                                          std::nullopt};
        s.items.push_back(item);
        if (outcome) {
            // The result is tied to its item by id and not by position: once an item is skipped,
            // results is shorter than items and the indexes no longer match.
            s.results.push_back({item.id, *outcome, std::nullopt, std::nullopt});
        }
        ++n;
    }
    return s;
}

} // namespace

TEST(CleanupSessionResultsTest, SummaryLineCountsEveryOutcome)
{
    using I = std::vector<std::pair<qint64, std::optional<Outcome>>>;
    // The tail is what follows the item count, with an asterisk where the start time belongs. For
    // the single moved item the full line becomes "Reviewed 1 item on <start>: 1 moved · 0 not
    // moved · 0 not attempted".
    struct Case {
        const char* name;
        CleanupSession record;
        const char* tail;
    } const cases[] = {
        {"no items", session(I{}), " items on *: 0 moved · 0 not moved · 0 not attempted"},
        {"one item", session(I{{5, Outcome::moved}}), " item on *: 1 moved · 0 not moved · 0 not attempted"},
        {"incomplete record counts as moved", session(I{{5, Outcome::movedRecordIncomplete}, {5, Outcome::failed}}),
         " items on *: 1 moved · 1 not moved · 0 not attempted"},
        {"no result is not attempted", session(I{{5, std::nullopt}, {5, Outcome::notAttempted}}),
         " items on *: 0 moved · 0 not moved · 2 not attempted"},
        {"interrupted part only when present", session(I{{5, Outcome::unresolved}}),
         " item on *: 0 moved · 0 not moved · 0 not attempted · 1 interrupted"},
        {"still running", session(I{{5, Outcome::moved}}, CleanupSession::State::running),
         " item on *: 1 moved · 0 not moved · 0 not attempted · session interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = CleanupSessionResultsView::summaryLine(c.record);
        // The start time comes from the view's own formatter, so the comparison does not pin down
        // a date format. The tail is decoded as UTF-8 because it holds middle dots.
        const QString expected = QStringLiteral("Reviewed ") + QString::number(c.record.items.size())
            + QString::fromUtf8(c.tail).replace(QStringLiteral("*"), CleanupSessionResultsView::startTime(kStart));
        EXPECT_EQ(line, expected);
    }
}

TEST(CleanupSessionResultsTest, ObservedChangeTextsAndNotes)
{
    // A null value means the exact text is not fixed and only its sign is checked. The prefix is
    // either the whole note or, for comparable readings, just its opening words. Example:
    // 1,000,000 free before and 6,000,000 after gives a change of 5,000,000, shown as "+5 MB".
    struct Case {
        const char* name;
        VolumeSample baseline;
        std::optional<VolumeSample> result;
        const char* value;
        const char* notePrefix;
    } const cases[] = {
        {"more free", sample("U", 1'000'000), sample("U", 6'000'000, 9), "+5 MB", "Free space "},
        {"unchanged reads plus zero", sample("U", 1'000'000), sample("U", 1'000'000, 9), nullptr, "Free space "},
        {"less free uses the minus sign", sample("U", 9'000'000), sample("U", 6'000'000, 9), "\u22123 MB",
         "Free space "},
        {"no reading after", sample("U", 1'000'000), std::nullopt, "Unavailable",
         "No comparable reading after the session; the volume may have been disconnected."},
        {"another volume after", sample("U", 1'000'000), sample("V", 6'000'000, 9), "Unavailable",
         "The before or after reading was unavailable, or the volume identity changed."},
        {"free unknown", sample("U", std::nullopt), sample("U", 6'000'000, 9), "Unavailable",
         "The before or after reading was unavailable, or the volume identity changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VolumeChangeObservation observation{c.baseline, c.result};
        const QString value = CleanupSessionResultsView::changeText(observation);
        if (c.value) {
            EXPECT_EQ(value, QString::fromUtf8(c.value));
        } else {
            // A change of zero must still carry a plus sign and never the minus character U+2212
            // that losses use. The wording of the zero itself is left to the formatter.
            EXPECT_TRUE(value.startsWith(QLatin1Char('+'))) << value.toStdString();
            EXPECT_FALSE(value.contains(QChar(0x2212)));
        }
        const QString note = CleanupSessionResultsView::observationNote(observation);
        EXPECT_TRUE(note.startsWith(QString::fromUtf8(c.notePrefix))) << note.toStdString();
        // Only two readings of the same volume produce a before and after pair, so only those
        // notes have the arrow and the closing caveat about what else affects free space.
        if (QString::fromUtf8(c.notePrefix) == QStringLiteral("Free space ")) {
            EXPECT_TRUE(note.contains(QStringLiteral(" → ")));
            EXPECT_TRUE(note.endsWith(
                QStringLiteral(". Other apps, snapshots, the Trash and blocks shared by reflinked files all affect "
                               "this figure.")));
        }
    }
    // The argument is the number of items without a measured size. Zero switches to a different
    // sentence, and one and three cover the singular and plural forms.
    EXPECT_EQ(CleanupSessionResultsView::reviewedNote(0), QStringLiteral("As measured by the scan at staging time."));
    EXPECT_EQ(CleanupSessionResultsView::reviewedNote(1),
              QStringLiteral("1 reviewed item was not individually measured and count as zero."));
    EXPECT_EQ(CleanupSessionResultsView::reviewedNote(3),
              QStringLiteral("3 reviewed items were not individually measured and count as zero."));
    EXPECT_EQ(CleanupSessionResultsView::sizePart(0), QStringLiteral(" · size not measured"));
    EXPECT_EQ(CleanupSessionResultsView::sizePart(2'000'000), QStringLiteral(" · 2 MB measured"));
}

TEST(CleanupSessionResultsTest, ARecordWithoutBaselinesAndNoItemsShowsOneUnavailableBlock)
{
    // The emptiest record possible: no items, no results and no volume readings. The view must
    // still show the observed-change block, exactly once, with an explanation in place of a
    // figure.
    Fixture f;
    CleanupSession empty = session({});
    ASSERT_TRUE(f.queue->sessions().save(empty));
    CleanupSessionResultsView view(*f.model, empty.id, false);
    view.show();
    const QStringList texts = shownTexts(&view);
    EXPECT_EQ(texts.count(QStringLiteral("Observed free-space change")), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("No volume reading could be taken before this session.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("As measured by the scan at staging time.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Not recovered space. Items in the Trash still occupy the disk, and "
                                              "blocks shared with reflinked copies or btrfs snapshots can keep data "
                                              "allocated.")))
        << "snapshots keep trashed data allocated too";
    EXPECT_TRUE(texts.contains(QStringLiteral("To restore an item, select it in the Trash in your file manager and "
                                              "choose Restore. Quorvane never empties the Trash.")))
        << "Linux file managers call it Restore (Restore From Trash)";
    // With no items there is nothing to retry.
    EXPECT_FALSE(view.retryButton()->isEnabled());
    // No scan: no comparison point; nothing scanning: a rescan is possible.
    EXPECT_FALSE(view.saveComparisonButton()->isEnabled());
    EXPECT_TRUE(view.rescanButton()->isEnabled());
    // The same view stays open while the state changes under it, so these checks also show that
    // the buttons follow the model: a storage check in progress blocks a rescan, and a shown scan
    // supplies the comparison point.
    f.session.setIsCheckingScanStorage(true);
    f.showScan(QStringLiteral("/home/u"));
    settle();
    EXPECT_FALSE(view.rescanButton()->isEnabled());
    EXPECT_TRUE(view.saveComparisonButton()->isEnabled());
}

TEST(CleanupSessionResultsTest, DeletingTheRecordClosesTheSheetOrLeavesTheEmbeddedViewEmpty)
{
    // The embedded view and the sheet share the deletion path and differ only in what follows it,
    // so both run the same steps, each with a new fixture.
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        Fixture f;
        const QString kept = f.file("kept.txt");
        CleanupSession record = session({{10, Outcome::failed}});
        ASSERT_TRUE(f.queue->sessions().save(record));
        CleanupSessionResultsView view(*f.model, record.id, embedded);
        int dismissed = 0;
        QObject::connect(&view, &CleanupSessionResultsView::dismissRequested, [&] { ++dismissed; });
        view.show();
        // The click has to return with the confirmation still open, since the test presses its
        // buttons from the next lines. A confirmation that blocked until answered would hang here.
        view.deleteButton()->click();
        QMessageBox* confirm = view.deleteConfirmation();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), QStringLiteral("Delete this session record?"));
        // Cancelling must leave the stored record in place, which is checked in the store and not
        // just on screen.
        buttonNamed(confirm, QStringLiteral("Cancel"))->click();
        settle();
        EXPECT_TRUE(f.queue->sessions().session(record.id).has_value());

        // The confirmation is fetched again instead of reusing the earlier pointer, because the
        // first one has already been answered.
        view.deleteButton()->click();
        buttonNamed(view.deleteConfirmation(), QStringLiteral("Delete Record"))->click();
        settle();
        EXPECT_FALSE(f.queue->sessions().session(record.id).has_value());
        // A sheet asks once to be dismissed, and the cancelled attempt before it must not have
        // counted. An embedded view has nothing to close, so it never asks.
        EXPECT_EQ(dismissed, embedded ? 0 : 1);
        EXPECT_TRUE(exists(kept)) << "only the report is deleted";
        if (embedded) {
            EXPECT_TRUE(shownTexts(&view).contains(QStringLiteral("This session record is no longer available.")));
            // The accessor returns null once the record is gone, so callers cannot assume that a
            // button exists after a deletion.
            EXPECT_EQ(view.retryButton(), nullptr);
        }
    }
}

TEST(CleanupSessionResultsTest, HistoryListShowsTheNewestRecordsUpToItsLimit)
{
    Fixture f;
    std::vector<CleanupSession> saved;
    // The index doubles as the start minute, so saved[3] is the newest record, and it is also the
    // only one still marked running.
    for (int i = 0; i < 4; ++i) {
        saved.push_back(session({{10, Outcome::moved}, {10, Outcome::failed}},
                                i == 3 ? CleanupSession::State::running : CleanupSession::State::completed, i));
        ASSERT_TRUE(f.queue->sessions().save(saved.back()));
    }
    struct Case {
        int limit;
        int rows;
    } const cases[] = {{0, 0}, {3, 3}, {10, 4}};
    // The limit is an upper bound: 0 gives no rows, 3 cuts the four records to three, and 10 shows
    // just the four that exist.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        CleanupSessionHistoryList list(*f.model, c.limit);
        ASSERT_EQ(list.rows().size(), c.rows);
        if (c.rows == 0) {
            continue;
        }
        // Newest first; the running record warns.
        const QStringList first = shownTexts(list.rows().front());
        EXPECT_TRUE(first.contains(CleanupSessionResultsView::startTime(saved[3].started)));
        EXPECT_TRUE(first.contains(QStringLiteral("· 1 of 2 moved")));
        // The first label of a row is its icon, recognised by its accessible name. The last row is
        // saved[1] at limit 3 and saved[0] at limit 10, both completed, so it carries the ordinary
        // icon.
        EXPECT_EQ(list.rows().front()->findChildren<QLabel*>().front()->accessibleName(),
                  QStringLiteral("exclamationmark.triangle"));
        EXPECT_EQ(list.rows().back()->findChildren<QLabel*>().front()->accessibleName(),
                  QStringLiteral("tray.and.arrow.down"));
    }

    // A row opens its record's results sheet; closing it clears the reference
    // and runs a kept action once.
    QWidget window;
    window.show();
    CleanupPresenter presenter(*f.model, &window);
    CleanupSessionHistoryList list(*f.model, 3);
    // Newest first puts saved[3] in row 0, so row 1 is saved[2]. The click sets the model's
    // presented session at once, while the sheet is looked for only after settle().
    list.rows()[1]->click();
    ASSERT_EQ(f.model->presentedSession(), CleanupSessionRef{saved[2].id});
    settle();
    ASSERT_NE(presenter.resultsSheet(), nullptr);
    EXPECT_EQ(presenter.resultsSheet()->view()->sessionID(), saved[2].id);
    int rescans = 0;
    // The hook must be replaced before the button is pressed, so that the rescan is counted here
    // instead of being carried out.
    f.model->hooks.scan = [&](const std::optional<QString>&) { ++rescans; };
    presenter.resultsSheet()->view()->rescanButton()->click();
    // The reference is cleared within the click itself, before settle() gives the sheet time to go
    // away.
    EXPECT_FALSE(f.model->presentedSession().has_value());
    settle();
    EXPECT_EQ(rescans, 1) << "the rescan starts once the sheet has gone";
    // Either end state is accepted: the sheet may already be destroyed or merely hidden.
    EXPECT_TRUE(presenter.resultsSheet() == nullptr || !presenter.resultsSheet()->isVisible());
}

// A session the application left "running" is settled from the journal at
// the next start: each item by the receipt bearing its id, whichever session
// wrote that receipt (here none, or another one).
TEST(CleanupSessionResultsTest, AnInterruptedSessionShowsWhatTheReceiptOfEachItemSays)
{
    Fixture f;
    // Three different sizes let each status line in the view be traced to one item. None has a
    // result, so whatever outcome is shown must come from receipts.
    CleanupSession record = session({{4096, std::nullopt}, {8192, std::nullopt}, {2048, std::nullopt}},
                                    CleanupSession::State::running);
    ASSERT_TRUE(f.queue->sessions().save(record));
    // Only the first two items get a receipt. One names no session and the other a random one, so
    // matching by session id would find neither. The entries refer into record.items, which must
    // therefore not change while they are in use.
    const struct {
        const CleanupSession::ReviewedItem& item;
        const char* status;
        std::optional<QUuid> sessionID;
    } written[] = {{record.items[0], "failed", std::nullopt}, {record.items[1], "moved", QUuid::createUuid()}};
    for (const auto& w : written) {
        CleanupReceipt receipt;
        receipt.id = w.item.id;
        receipt.source = w.item.path;
        receipt.date = kStart.addSecs(5);
        receipt.status = QString::fromUtf8(w.status);
        receipt.sessionID = w.sessionID;
        if (receipt.status == "failed") {
            receipt.message = QString::fromUtf8(CleanupFailure::kPermissionText);
        } else {
            receipt.destination = QDir::homePath() + "/.local/share/Trash/files/item1";
        }
        // The file name is derived from the item id, and the receipt goes straight into the
        // journal folder without passing through the running queue.
        ASSERT_TRUE(qvtest::writeFile(f.journal + "/" + CleanupReceipt::fileName(w.item.id), receipt.toJson()));
    }

    // The next start reads the journal.
    CleanupQueue queue(f.journal);
    // A second queue and model over the same folder stand in for a restart, since the fixture's
    // own queue was created before these receipts were written.
    CleanupModel model(queue, f.session);
    CleanupSessionResultsView view(model, record.id, false);
    view.show();
    settle();
    const QStringList texts = view.visibleTexts();
    // indexOf returns -1 for a text that is not shown, which is why presence is checked as an
    // index of at least 0.
    const auto at = [&](const QString& text) { return texts.indexOf(text); };
    EXPECT_TRUE(anyContains(texts, QStringLiteral(": 1 moved · 1 not moved · 1 not attempted")))
        << texts.join('\n').toStdString();
    EXPECT_GE(at(QString::fromUtf8(CleanupFailure::kPermissionText)), 0) << texts.join('\n').toStdString();
    // The rows keep the order of the record's items, not an order by outcome: the failed 4096-byte
    // item first, then the moved 8192-byte one, then the 2048-byte one without a receipt.
    EXPECT_LT(at(QStringLiteral("Not moved · 4 KB measured")), at(QStringLiteral("Moved to Trash · 8 KB measured")));
    EXPECT_LT(at(QStringLiteral("Moved to Trash · 8 KB measured")), at(QStringLiteral("Not attempted · 2 KB measured")));
    EXPECT_GE(at(QStringLiteral("The session was interrupted before this item.")), 0);
}

// The results sheet at the smallest window, after a run over a home-shaped
// folder that moved a file with a 150-character name and one whose name
// holds a line feed: each name is one line (the long one cut in the middle,
// the line feed drawn as a mark), and the figures, "Reveal in Trash" and the
// actions are all in view, with no sideways scrolling.
TEST(CleanupSessionResultsTest, LongAndLineFeedNamesKeepFiguresAndButtonsInViewAt1024x640)
{
    Fixture f;
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + "/.local/share/Trash/files"));
    // The repeated part is 22 characters, so seven copies make 154. Cutting them to 146 and adding
    // the 4 of ".pdf" gives exactly 150.
    const QString longName = QStringLiteral("Relazione_trimestrale_").repeated(7).left(146) + QStringLiteral(".pdf");
    ASSERT_EQ(longName.size(), 150);
    const QString lineFeedName = QStringLiteral("nota\nseconda riga.txt");
    const QString longPath = f.file("Documenti/" + longName, QByteArray(1'500'000, 'r'));
    const QString lineFeedPath = f.file("Documenti/" + lineFeedName, QByteArray(1'500'000, 'n'));
    f.stage(longPath, 1'500'000);
    f.stage(lineFeedPath, 1'500'000);
    ASSERT_TRUE(f.model->moveToTrash(f.queue->items()));
    // Both conditions are needed: a queue that has not started yet is also not running, and the
    // session id is what the sheet is opened with below.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !f.queue->isRunning() && f.queue->lastSessionID().has_value(); }));
    ASSERT_FALSE(exists(longPath));
    ASSERT_FALSE(exists(lineFeedPath));

    QWidget window;
    window.resize(1024, 640);
    window.show();
    CleanupSessionResultsSheet sheet(*f.model, *f.queue->lastSessionID(), &window);
    sheet.open();
    // Sizes and positions are meaningful only after the sheet has been shown and laid out, so
    // every geometry check comes after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    settle();
    ASSERT_LE(sheet.height(), 640);

    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // A hidden scroll bar alone does not prove that the content fits, so the widths are compared
    // as well.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the list is wider than what shows";
    const QRect shown = scroll->viewport()->rect();
    // Compares only the left and right edges, in viewport coordinates, because scrolling down
    // through the list is allowed and scrolling sideways is not.
    const auto inView = [&](const QWidget* w) {
        const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return at.left() >= shown.left() && at.right() <= shown.right();
    };

    // The names, in drawn order, each on one line.
    QStringList names;
    for (const ElidingLabel* name : scroll->widget()->findChildren<ElidingLabel*>("name")) {
        EXPECT_TRUE(inView(name));
        EXPECT_FALSE(name->shownText().contains('\n'));
        // Twice the font height leaves room for margins around a single line while still catching
        // a label that has grown well beyond it.
        EXPECT_LE(name->height(), 2 * name->fontMetrics().height()) << "one line";
        names << name->shownText();
    }
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].startsWith("Relazione_trimestrale_")) << names[0].toStdString();
    // The ellipsis U+2026 sits between a kept beginning and a kept ".pdf", so the file type stays
    // readable.
    EXPECT_TRUE(names[0].contains(QChar(0x2026)) && names[0].endsWith(".pdf")) << "cut in the middle";
    EXPECT_EQ(names[1], QStringLiteral("nota⏎seconda riga.txt"));

    // Each path is shown whole: its view is as tall as its wrapped lines.
    for (const PathText* path : scroll->widget()->findChildren<PathText*>("path")) {
        EXPECT_TRUE(inView(path));
        // A view shorter than the height its text needs at the current width would cut off the
        // last wrapped lines.
        EXPECT_GE(path->height(), path->heightForWidth(path->width())) << path->path().toStdString();
    }
    // The figures and both "Reveal in Trash" buttons lie inside the view.
    const QString moved = ByteFormat::string(3'000'000);
    int figures = 0;
    for (const QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
        // Two files of 1,500,000 bytes make reviewed and moved both read as 3,000,000 bytes,
        // giving two labels with the same text. The observed change is recognised by its plus sign
        // because its amount is not fixed here. Hidden labels are left out so that they cannot
        // raise the count.
        if (label->isVisible() && (label->text() == moved || label->text().startsWith('+'))) {
            ++figures;
            EXPECT_TRUE(inView(label)) << label->text().toStdString();
        }
    }
    EXPECT_EQ(figures, 3) << "reviewed, moved and the observed change";
    int reveals = 0;
    for (const QPushButton* b : scroll->widget()->findChildren<QPushButton*>()) {
        if (b->text() == "Reveal in Trash") {
            ++reveals;
            EXPECT_TRUE(inView(b));
        }
    }
    // One button for each of the two moved files.
    EXPECT_EQ(reveals, 2);
    // The note under the moved figure is drawn whole.
    for (const QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
        if (label->text().startsWith("Not recovered space.")) {
            // For wrapped text the needed height depends on the width the label was given, so it
            // is asked for at the actual width.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_TRUE(inView(label));
        }
    }
    // The actions, inside the sheet.
    for (const QPushButton* b : {sheet.view()->retryButton(), sheet.view()->rescanButton(),
                                 sheet.view()->saveComparisonButton(), sheet.view()->deleteButton()}) {
        // These are mapped to the sheet instead of the viewport and must fit in both directions,
        // so the actions can be reached at this size without scrolling.
        const QRect at(b->mapTo(&sheet, QPoint(0, 0)), b->size());
        EXPECT_TRUE(sheet.rect().contains(at)) << b->text().toStdString();
    }
}
