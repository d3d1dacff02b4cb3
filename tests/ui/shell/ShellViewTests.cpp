/*
 * Exercises shell views and two pieces of shell logic on their own, without a main window or an
 * app model. The tests build a fresh object, push state in through setters or input structs, then
 * compare texts, geometry and button states with literal expectations. Clicks are checked by
 * counting signals with QSignalSpy. The scan progress tests mostly feed on sampleProgress, whose
 * fixed start time lets elapsed times be worked out by hand. Two of them swap the process-wide
 * default locale and restore it as their last step.
 */
#include "ui/explore/EmptyScanView.hpp"
#include "ui/shell/FullDiskAccessSheet.hpp"
#include "ui/shell/MenuRules.hpp"
#include "ui/explore/ProgressiveScanView.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/ScanStorageDialog.hpp"

#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// Written out in full so the reserve message is compared with text that does not come from the
// product's own description().
const QString kReserveText = QStringLiteral(
    "The scan stopped because less than 256 MB of working disk space is available. Free space and retry. Existing "
    "saved scans and your files are unchanged.");

TEST(ScanStorageDialogTest, TitlesMessagesAndLastButton)
{
    using Kind = ScanIndex::StorageError::Kind;
    // The dialog must show a warning word for word, so the same string serves as input and as
    // expected message.
    const QString warning = QStringLiteral("Only 3 GB is free on this volume. A full index of / may need more.");
    struct Case {
        std::optional<ScanIndex::StorageError> error;
        std::optional<QString> warning;
        QString title;
        QString message;
        QString last;
    };
    // One dialog goes through the rows in this order, so the last row also proves that old state
    // is cleared: after the budget error the message must become empty and the button must go back
    // to "Continue scan".
    const Case cases[] = {
        {std::nullopt, warning, "Check scan storage before continuing", warning, "Continue scan"},
        {ScanIndex::StorageError(Kind::reserve), std::nullopt, "Make room for scan storage", kReserveText,
         "Check again and retry"},
        {ScanIndex::StorageError(Kind::budget), std::nullopt, "Make room for scan storage",
         ScanIndex::StorageError(Kind::budget).description(), "Check again and retry"},
        {std::nullopt, std::nullopt, "Check scan storage before continuing", "", "Continue scan"},
    };
    ScanStorageDialog dialog;
    for (const auto& c : cases) {
        // Puts the title in the failure output, because the expectations below are shared by the
        // rows.
        SCOPED_TRACE(c.title.toStdString());
        dialog.setSituation(c.error, c.warning);
        EXPECT_EQ(dialog.titleText(), c.title);
        EXPECT_EQ(dialog.messageText(), c.message);
        EXPECT_EQ(dialog.proceedButton()->text(), c.last);
        // Rows shared by both situations.
        EXPECT_EQ(dialog.manageButton()->text(), "Manage saved scans…");
        EXPECT_EQ(dialog.chooseSmallerButton()->text(), "Choose smaller folder…");
        EXPECT_EQ(dialog.summaryButton()->text(), "Scan without saving an index");
        EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
        // A QPushButton inside a QDialog is autoDefault unless switched off, and Enter could then
        // press it. Proceeding has to be a deliberate click.
        EXPECT_FALSE(dialog.proceedButton()->autoDefault());
    }
    // The budget row compares the dialog with description() itself, so a change of wording there
    // would go unnoticed without this check on its opening words.
    EXPECT_TRUE(ScanIndex::StorageError(Kind::budget).description().startsWith("Quorvane’s scan records have reached"));
    EXPECT_EQ(dialog.width(), 540);
}

// The same button stands for two different decisions. It is clicked once per situation, and a
// final count of 1 for both signals shows that no click sent both.
TEST(ScanStorageDialogTest, LastButtonReportsTheSituationsChoice)
{
    ScanStorageDialog dialog;
    QSignalSpy continued(&dialog, &ScanStorageDialog::continueScan);
    QSignalSpy checked(&dialog, &ScanStorageDialog::checkAgain);
    dialog.setSituation(std::nullopt, QStringLiteral("low"));
    dialog.proceedButton()->click();
    dialog.setSituation(ScanIndex::StorageError(ScanIndex::StorageError::Kind::reserve), std::nullopt);
    dialog.proceedButton()->click();
    EXPECT_EQ(continued.count(), 1);
    EXPECT_EQ(checked.count(), 1);
}

TEST(FullDiskAccessSheetTest, ButtonsCloseOrKeepTheSheet)
{
    QWidget window;
    window.show();
    // Declared after its parent, so it is destroyed first and removes itself from the parent,
    // which would otherwise try to delete an object on the stack.
    FullDiskAccessSheet sheet(&window);
    EXPECT_EQ(sheet.width(), 460);
    QSignalSpy settings(&sheet, &FullDiskAccessSheet::openSettingsRequested);
    QSignalSpy scanWithout(&sheet, &FullDiskAccessSheet::scanWithoutAccess);
    QSignalSpy finished(&sheet, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test can go on to click the buttons.
    sheet.open();
    sheet.openSettingsButton()->click();
    // The second click shows that opening the settings leaves the sheet usable: two requests,
    // still visible, not finished.
    sheet.openSettingsButton()->click();
    EXPECT_EQ(settings.count(), 2);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(finished.count(), 0);

    sheet.cancelButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    // Fatal, because the next line reads the first recorded emission, which must exist.
    ASSERT_EQ(finished.count(), 1);
    // The result code is the first argument of finished, so cancelling has to count as a rejection
    // and not as a choice to scan without access.
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    EXPECT_EQ(scanWithout.count(), 0);

    // The same sheet is opened again after being rejected, so closing must not leave it unusable.
    sheet.open();
    sheet.scanWithoutButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(scanWithout.count(), 1);
    EXPECT_EQ(sheet.scanWithoutButton()->text(), "Scan without it");
    EXPECT_EQ(sheet.openSettingsButton()->text(), "Open Settings");
}

TEST(EmptyScanViewTest, EachButtonReportsItsScan)
{
    EmptyScanView view;
    QSignalSpy full(&view, &EmptyScanView::scanFullComputer);
    QSignalSpy home(&view, &EmptyScanView::scanHomeFolder);
    QSignalSpy folder(&view, &EmptyScanView::chooseFolder);
    // Counts are read after the three clicks, so a button that sent a second scan request would
    // show up as a 2.
    view.homeButton()->click();
    view.folderButton()->click();
    view.fullScanButton()->click();
    EXPECT_EQ(full.count(), 1);
    EXPECT_EQ(home.count(), 1);
    EXPECT_EQ(folder.count(), 1);
    EXPECT_EQ(view.fullScanButton()->text(), "Scan Full Computer");
    EXPECT_EQ(view.homeButton()->text(), "Scan Home Folder");
    EXPECT_EQ(view.folderButton()->text(), "Scan a Folder…");
}

// At the content width of the smallest window, the explanation under the
// title shows every line, within its column.
TEST(EmptyScanViewTest, ExplanationIsShownWhole)
{
    EmptyScanView view;
    view.resize(780, 560);
    view.show();
    // Lets the pending layout work run first; the label's size means nothing before that.
    qvtest::settleEvents();
    QLabel* body = nullptr;
    // The label is found by its opening words, so rewording the start of the explanation means
    // changing this prefix too.
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text().startsWith("Scan a folder, inspect the largest items")) {
            body = label;
        }
    }
    ASSERT_NE(body, nullptr);
    EXPECT_LE(body->width(), 440);
    // heightForWidth gives the height the wrapped text needs at the width it really got; anything
    // less would cut off lines.
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
    // Room for at least two lines rules out a label squeezed to a single one.
    EXPECT_GE(body->height(), 2 * body->fontMetrics().height());
}

// Entry i gets bytesSeen / (i + 2), so sizes fall from row to row: 2'000'000'000 gives
// 1'000'000'000, then 666'666'666, then 500'000'000. They are not meant to add up to bytesSeen.
ScanProgress sampleProgress(int entries, qint64 bytesSeen)
{
    ScanProgress p;
    p.filesWalked = 12345;
    p.bytesSeen = bytesSeen;
    p.startedAt = QDateTime(QDate(2026, 1, 1), QTime(10, 0, 0), Qt::UTC);
    for (int i = 0; i < entries; ++i) {
        p.preview.push_back({QStringLiteral("folder%1").arg(i), 0, bytesSeen / (i + 2), 1});
    }
    return p;
}

TEST(ProgressiveScanViewTest, StartedRunningAndCancelledStates)
{
    // Files are counted with the locale's digit grouping.
    const QLocale before;
    // The old default has to be copied before this call, since a default-constructed QLocale takes
    // whatever default is current.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ProgressiveScanView view;
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(10, 0, 0), Qt::UTC);
    QDateTime now = start.addMSecs(4500);
    // The clock reads now by reference, so assigning to now later moves the view's time without
    // another setClock.
    view.setClock([&] { return now; });

    // Started, no progress yet: header only.
    view.setState(true, std::nullopt);
    EXPECT_EQ(view.titleText(), "Mapping your files…");
    // isHidden() is asked because this view is not shown; isVisible() would be false for a button
    // whether or not the view had hidden it.
    EXPECT_FALSE(view.cancelButton()->isHidden());
    EXPECT_TRUE(view.scanAgainButton()->isHidden());
    EXPECT_TRUE(view.measurementsLabelText().isEmpty());
    EXPECT_TRUE(view.explanationText().isEmpty());
    EXPECT_EQ(view.rowCount(), 0);

    // Running.
    view.setState(true, sampleProgress(60, 2'000'000'000));
    // The clock stands 4500 ms after startedAt, hence 4.5s, and 2'000'000'000 bytes read as 2 GB
    // in decimal units.
    EXPECT_EQ(view.measurementsLabelText(), "12,345 files · 2 GB measured · 4.5s");
    EXPECT_EQ(view.explanationText(), "Live partial results. File actions become available when the scan finishes.");
    EXPECT_EQ(view.rowCount(), 60);

    // Fewer entries on the next delivery; the list shrinks.
    view.setState(true, sampleProgress(3, 2'000'000'000));
    EXPECT_EQ(view.rowCount(), 3);

    // Cancelled: frozen at stoppedAt whatever the clock says.
    ScanProgress cancelled = sampleProgress(3, 2'000'000'000);
    // 75 seconds after the start must read as 1m 15s, while the clock set on the next line is a
    // whole hour past it.
    cancelled.stoppedAt = start.addSecs(75);
    now = start.addSecs(3600);
    view.setState(false, cancelled);
    EXPECT_EQ(view.titleText(), "Scan cancelled");
    EXPECT_TRUE(view.cancelButton()->isHidden());
    EXPECT_FALSE(view.scanAgainButton()->isHidden());
    EXPECT_FALSE(view.dismissButton()->isHidden());
    EXPECT_EQ(view.measurementsLabelText(), "12,345 files · 2 GB measured · 1m 15s");
    EXPECT_EQ(view.explanationText(),
              "These are partial measurements from the cancelled scan. Scan again to inspect files or stage cleanup.");
    // now is passed in here as well, and stoppedAt must still win over it.
    EXPECT_EQ(ProgressiveScanView::measurementsAccessibleValue(cancelled, now),
              "12,345 files, 2 GB measured. Elapsed time 1m 15s.");

    QSignalSpy again(&view, &ProgressiveScanView::scanAgain);
    QSignalSpy dismissed(&view, &ProgressiveScanView::dismiss);
    view.scanAgainButton()->click();
    view.dismissButton()->click();
    EXPECT_EQ(again.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
    // The default locale belongs to the whole process, so tests run later would inherit the US
    // one.
    QLocale::setDefault(before);
}

TEST(ProgressiveScanViewTest, ALongNameIsCutInTheMiddleAndEverySizeStaysInView)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 210 characters, far too wide for a row at either width tried below.
    const QString longName = QStringLiteral("start-") + QString(200, QLatin1Char('x')) + QStringLiteral("-end");
    ScanProgress progress = sampleProgress(3, 2'000'000'000);
    // Inserted at the front although 900 MB is less than folder0's 1 GB, so finding it in the
    // first row also shows that rows keep the delivered order.
    progress.preview.insert(progress.preview.begin(), ScanPreview{longName, 0, 900'000'000, 1});
    // A count of one calls for the singular "1 file".
    progress.filesWalked = 1;
    for (bool scanning : {true, false}) {
        if (!scanning) {
            // stoppedAt stays set for the whole second pass, which covers the cancelled state.
            progress.stoppedAt = progress.startedAt.addSecs(3);
        }
        for (int width : {560, 800}) {
            ProgressiveScanView view;
            view.resize(width, 600);
            view.setState(scanning, progress);
            view.show();
            QApplication::processEvents();
            // A name that asked for its full width would raise this hint and keep the window from
            // shrinking to 560.
            EXPECT_LE(view.minimumSizeHint().width(), 560) << width;
            const auto rows = view.rowsShown();
            // Fatal, since rows.front() below needs a row: three sample entries plus the long one.
            ASSERT_EQ(rows.size(), 4u);
            for (const auto& row : rows) {
                EXPECT_FALSE(row.size.isEmpty());
                EXPECT_GE(row.sizeRect.left(), 0) << width;
                EXPECT_LE(row.sizeRect.right(), view.width() - 28) << row.name.toStdString() << " at " << width;
                // Half the text's width is a loose floor that catches a collapsed size column
                // without depending on the row's exact font.
                EXPECT_GE(row.sizeRect.width(), QFontMetrics(view.font()).horizontalAdvance(row.size) / 2);
            }
            const QString shown = rows.front().name;
            // U+2026 is the ellipsis; both ends of the name must survive around it.
            EXPECT_TRUE(shown.startsWith("start-") && shown.endsWith("-end") && shown.contains(QChar(0x2026)))
                << shown.toStdString();
            // One file is one file.
            EXPECT_TRUE(view.measurementsLabelText().startsWith("1 file · ")) << view.measurementsLabelText().toStdString();
        }
    }
    QLocale::setDefault(before);
}

TEST(ProgressiveScanViewTest, AssistiveToolsReadAHeadingAndOneElementPerRow)
{
    ProgressiveScanView view;
    view.setState(true, sampleProgress(2, 2'000'000'000));
    view.show();
    QApplication::processEvents();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(root, nullptr);
    int headings = 0;
    QStringList rows;
    // Held in a std::function so that it can call itself. It returns void because fatal assertions
    // need that, and a failing one leaves only the current call.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            ASSERT_NE(child, nullptr);
            QObject* object = child->object();
            EXPECT_FALSE(object && object->inherits("qv::BusyIndicator")) << "the spinner is not read";
            if (child->role() == QAccessible::Heading) {
                ++headings;
                EXPECT_EQ(child->text(QAccessible::Name), "Mapping your files…");
            }
            if (child->role() == QAccessible::ListItem) {
                rows << child->text(QAccessible::Name);
                EXPECT_EQ(child->childCount(), 0) << "a row is read as one element, without its bar";
            }
            walk(child);
        }
    };
    walk(root);
    EXPECT_EQ(headings, 1);
    // 2'000'000'000 / 2 reads as 1 GB and 2'000'000'000 / 3 as 666.7 MB. Comparing the lists also
    // fixes the reading order.
    EXPECT_EQ(rows, (QStringList{"folder0, 1 GB", "folder1, 666.7 MB"}));
}

TEST(ProgressiveScanViewTest, RowBarsNeverOverflowOrDivideByZero)
{
    struct Case {
        qint64 allocated;
        qint64 bytesSeen;
        double fraction;
    };
    // 300 of 100 is held at a full bar. With nothing seen yet, 0 of 0 gives an empty bar and 1 of
    // 0 a full one, so neither depends on a division by zero.
    const Case cases[] = {{50, 100, 0.5}, {300, 100, 1.0}, {0, 0, 0.0}, {1, 0, 1.0}, {0, 500, 0.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ProgressiveScanView::barFraction(c.allocated, c.bytesSeen), c.fraction);
    }
}

TEST(QuitGuardTest, QuitsWhenIdleAndRefusesWithTheAlertWhenBusy)
{
    QuitGuard guard;
    EXPECT_TRUE(guard.shouldTerminate(nullptr)); // unbound: quitting is allowed

    bool busy = false;
    // busy is read by reference at the time of asking, so flipping the variable is enough.
    guard.setCanTerminate([&] { return !busy; });
    EXPECT_TRUE(guard.shouldTerminate(nullptr));

    busy = true;
    QString text, informative;
    QStringList buttons;
    // The alert blocks inside shouldTerminate in its own event loop. This timer is queued
    // beforehand and fires in that loop, where it reads the box and closes it; without it the call
    // below would wait for a click.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        for (auto* b : box->buttons()) {
            buttons << b->text();
        }
        box->buttons().first()->click();
    });
    EXPECT_FALSE(guard.shouldTerminate(nullptr));
    EXPECT_EQ(text, "Finish your current work first");
    EXPECT_EQ(informative, "Finish or cancel scans, copies and exports, wait for cleanup to complete, and finish or "
                           "clear the review queue before quitting or installing an update.");
    // A single button means the alert offers no way to quit anyway.
    EXPECT_EQ(buttons, QStringList{"Return to Quorvane"});
}

TEST(MenuRulesTest, EnableRulesFollowTheModel)
{
    MenuInputs idle;
    MenuStates s = menuStates(idle);
    EXPECT_FALSE(s.saveSnapshot);
    EXPECT_FALSE(s.cancelScan);
    EXPECT_FALSE(s.back);
    EXPECT_FALSE(s.selectionCommands);
    EXPECT_FALSE(s.cleanupResults);
    EXPECT_FALSE(s.checkForUpdates); // no update source can check
    // Untouched inputs describe a visible inspector, hence the title offers to hide it.
    EXPECT_EQ(s.inspectorTitle, "Hide Inspector");

    MenuInputs scanned = idle;
    scanned.hasScan = true;
    scanned.hasSelection = true;
    scanned.backHistoryEmpty = false;
    scanned.forwardHistoryEmpty = false;
    scanned.inspectorVisible = false;
    // Away from the Inspect tab the navigation and selection commands stay off.
    for (AppTab tab : AppTabs::all) {
        scanned.tab = tab;
        s = menuStates(scanned);
        // Saving depends on having a scan and not on the tab, so it stays enabled throughout the
        // loop.
        EXPECT_TRUE(s.saveSnapshot);
        const bool explore = tab == AppTab::scan;
        EXPECT_EQ(s.back, explore);
        EXPECT_EQ(s.forward, explore);
        EXPECT_EQ(s.selectionCommands, explore);
        EXPECT_EQ(s.inspectorTitle, "Show Inspector");
    }

    MenuInputs checking = idle;
    // The storage check comes before any scan has results, yet it must already be cancellable.
    checking.isCheckingScanStorage = true;
    checking.canSafelyRestart = false;
    checking.updatesCanCheck = true;
    s = menuStates(checking);
    EXPECT_TRUE(s.cancelScan);
    // An update source that can check is not enough while a restart would interrupt work; the last
    // expectation lifts that block and gets the command back.
    EXPECT_FALSE(s.checkForUpdates);
    checking.isCheckingScanStorage = false;
    checking.canSafelyRestart = true;
    EXPECT_TRUE(menuStates(checking).checkForUpdates);
}

} // namespace
