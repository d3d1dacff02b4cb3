/*
 * Drives the guided-action, SQLite compaction, snapshot and simulator storage windows as a user
 * would, by clicking their buttons and reading the text they show. The work behind them ends on a
 * later turn of the event loop, so a test waits for a completion signal or a state before it looks
 * at the result. Shell scripts in temporary folders or functions that return a ready report stand
 * in for the real tools, and files those scripts write prove what ran, with which arguments and
 * whether it reached its end. The application model is declared ahead of the sheets that use it,
 * so it is destroyed after them.
 */
#include "core/apps/PackageOwner.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/managed/SimulatorStorageReport.hpp"
#include "core/state/AppState.hpp"
#include "support/BloatedSQLite.hpp"
#include "support/TestSupport.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/managed/SQLiteBloatSheet.hpp"
#include "ui/managed/SimulatorStorageView.hpp"
#include "ui/managed/SnapshotInventoryView.hpp"
#include "ui/theme/Labels.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Matches only the start of the text, so "Preview (" finds "Preview (brew cleanup --prune=all
// --dry-run)". Hidden and disabled buttons count too, the first match wins, and null comes back
// when there is none. A button that changes its text during a run is no longer found by the old
// one, so tests keep the pointer.
QPushButton* button(const QWidget* root, const QString& prefix)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text().startsWith(prefix)) {
            return b;
        }
    }
    return nullptr;
}

// The whole text must be equal, not just a part of it, so a message of several lines has to be
// given with its line breaks. Visibility is judged relative to root: a widget hidden inside it
// does not count, even though findChildren returns it.
bool showsText(const QWidget* root, const QString& text)
{
    QCoreApplication::processEvents(); // widgets added to a shown layout appear on the next turn
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text() == text) {
            return true;
        }
    }
    // Long texts such as a run's error sit in this widget type, so a search of the labels alone
    // could miss them.
    for (const WrapAnywhereText* shown : root->findChildren<WrapAnywhereText*>()) {
        if (shown->isVisibleTo(root) && shown->text() == text) {
            return true;
        }
    }
    return false;
}

// Starts from the catalogue's own Homebrew cleanup, so its arguments are the real ones and only
// the program behind them is replaced. The destructive flag selects the button: "Confirm &
// Execute" when true, "Run Guided Action" when false.
GuidedActionSpec fakeSpec(const QString& tool, bool destructive)
{
    GuidedActionSpec spec = GuidedActionCatalog({QString(), {}}).homebrewCleanup();
    // Replaces the whole list, so the script is the only trusted path left and a brew installed on
    // the machine is not among them.
    spec.trustedPaths = {tool};
    spec.isDestructive = destructive;
    return spec;
}

} // namespace

// One sheet goes through three runs in a row: a preview with output, a run that succeeds silently
// and a run that fails. The same widgets are read after each, so the test also covers what one run
// leaves behind for the next.
TEST(GuidedActionSheetTest, PreviewThenRunShowsOutputAsPlainTextAndErrorsInRed)
{
    QTemporaryDir dir;
    // "$*" joins the arguments, so the first branch matches --dry-run wherever it stands. The
    // other branch fails with status 2 once the file "fail" exists. The closing "true" is needed:
    // without the file the [ -f ] test itself returns 1, which would otherwise become the script's
    // exit status.
    const QString tool = qvtest::writeScript(dir.filePath("brew"),
                                             "case \"$*\" in *dry-run*) echo '<b>would remove</b> 3 files' ;; "
                                             "*) [ -f " + dir.filePath("fail") + " ] && { echo broke >&2; exit 2; }; true ;; esac");
    AppState model;
    GuidedActionSheet sheet(model, fakeSpec(tool, false));
    sheet.show();
    EXPECT_TRUE(button(&sheet, "Run Guided Action"));
    EXPECT_FALSE(button(&sheet, "Confirm & Execute"));
    QPushButton* preview = button(&sheet, "Preview (brew cleanup --prune=all --dry-run)");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(showsText(&sheet, "brew cleanup --prune=all"));

    // The spy has to exist before the first click. Its count is never reset, so the waits below
    // ask for 1, 2 and then 3 finished runs.
    QSignalSpy finished(&sheet, &GuidedActionSheet::runFinished);
    preview->click();
    // No turn of the event loop lies between the click and these two checks, so they see what the
    // click itself changed: the preview button reports the run, and the other button is locked
    // against a second one.
    EXPECT_EQ(preview->text(), "Running…");
    EXPECT_FALSE(button(&sheet, "Run Guided Action")->isEnabled());
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 1; }));
    auto* box = sheet.findChild<QGroupBox*>(QString(), Qt::FindChildrenRecursively);
    QGroupBox* output = nullptr;
    // The sheet's other group box is titled "Command", so the one with a different title holds the
    // output. The pointer is used again after the later runs, which means the sheet must retitle
    // this box and not replace it.
    for (QGroupBox* b : sheet.findChildren<QGroupBox*>()) {
        if (b->title() != "Command") {
            output = b;
        }
    }
    ASSERT_TRUE(box && output);
    EXPECT_EQ(output->title(), "Dry-Run Preview");
    // Text read as HTML would lose its tags here. Finding "<b>" and "</b>" unchanged, with the
    // newline from echo, shows that the output was inserted as plain text.
    EXPECT_EQ(output->findChild<QPlainTextEdit*>()->toPlainText(), "<b>would remove</b> 3 files\n");

    button(&sheet, "Run Guided Action")->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(output->title(), "Execution Output (exit 0)");
    // A run that prints nothing gets this placeholder, which also replaces the preview's text in
    // the same box.
    EXPECT_EQ(output->findChild<QPlainTextEdit*>()->toPlainText(), "(No output)");

    // Created only now, because the run before had to succeed. From here on the script takes its
    // failing branch.
    qvtest::writeFile(dir.filePath("fail"), "");
    button(&sheet, "Run Guided Action")->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 3; }));
    // The message joins the exit status and what the tool wrote to standard error, including its
    // final newline.
    EXPECT_EQ(sheet.errorMessage(), "Command exited with status 2: broke\n");
    EXPECT_EQ(output->title(), "Execution Output (exit 0)"); // the earlier output stays
}

// With the red error shown, the output box keeps at least its 120 points and
// its whole frame above the buttons, and the sheet grows with what it shows,
// never past the screen and never wider: a one-line error shows whole, one of
// forty lines scrolls in its own place, and a path or web address wider than
// the sheet breaks anywhere, every line inside the sheet's width.
TEST(GuidedActionSheetTest, TheOutputKeepsItsHeightBesideAnError)
{
    // Two hundred equal letters in a row offer no space to wrap at, so an ordinary word wrap would
    // leave a line far wider than the sheet.
    const QString path = "/home/user/.cache/" + QString(200, 'p') + "/pkg.tar.gz";
    const QString address = "https://example.org/" + QString(200, 'u') + "?ref=cleanup";
    // The scrolls field tells whether the error is too tall to show whole. Only the forty lines
    // are; the long path and the long address take several lines once wrapped but must still fit
    // without scrolling.
    const struct {
        const char* name;
        QString failure;
        bool scrolls;
    } cases[] = {
        {"one line", "echo broke >&2; exit 2", false},
        {"forty lines", "for i in $(seq 1 40); do echo \"error: step $i failed\" >&2; done; exit 3", true},
        {"a 200-character path", "echo \"Error: could not remove " + path + ": permission denied\" >&2; exit 1", false},
        {"a 200-character web address", "echo \"Error: could not fetch " + address + "\" >&2; exit 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The preview branch is the same in all cases and succeeds, so output is already on show
        // when the case's own failure, put in for %1, arrives.
        const QString tool = qvtest::writeScript(
            dir.filePath("brew"), QStringLiteral("case \"$*\" in *dry-run*) echo 'would remove 3 files' ;; *) %1 ;; esac")
                                      .arg(c.failure));
        AppState model;
        QWidget window;
        window.resize(1024, 620);
        window.show();
        // The window owns the sheet, so it is freed even when an ASSERT leaves the test early. The
        // window is declared after the model and therefore goes first, taking the sheet with it
        // while the model still exists.
        auto* sheet = new GuidedActionSheet(model, fakeSpec(tool, false), &window);
        // With a parent the sheet would be a plain child widget inside the window; this flag makes
        // it a window of its own that can grow beyond its parent. It is set before show() because
        // changing window flags hides a widget.
        sheet->setWindowFlag(Qt::Dialog);
        sheet->show();
        QSignalSpy finished(sheet, &GuidedActionSheet::runFinished);
        button(sheet, "Preview (")->click();
        ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 1; }));
        // Measured after the preview, with the output box already in place, so any growth found
        // later comes from the error alone.
        const int before = sheet->height();
        const int width = sheet->width();
        button(sheet, "Run Guided Action")->click();
        ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 2; }));
        ASSERT_TRUE(sheet->errorMessage().has_value());
        // Lets the layout take in the new error before positions and sizes are read.
        QApplication::processEvents();

        const QRect inside = sheet->rect();
        // Widgets nested at different depths have different coordinate origins. Mapping them all
        // to the sheet makes their rectangles comparable with each other and with the sheet's own.
        const auto inSheet = [&](const QWidget* w) { return QRect(w->mapTo(sheet, QPoint(0, 0)), w->size()); };
        auto* output = sheet->findChild<QPlainTextEdit*>();
        ASSERT_NE(output, nullptr);
        EXPECT_GE(output->height(), 120);
        QGroupBox* box = nullptr;
        // The box still carries the preview's title, since a failed run leaves the earlier output
        // and its heading alone.
        for (QGroupBox* b : sheet->findChildren<QGroupBox*>()) {
            box = b->title() == "Dry-Run Preview" ? b : box;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(inside.contains(inSheet(box))) << "the output's frame is whole";
        // QRect::bottom() is the last pixel row inside the rectangle, so "less than" means that
        // the frame and the button share no row.
        EXPECT_LT(inSheet(box).bottom(), inSheet(button(sheet, "Run Guided Action")).top());
        WrapAnywhereText* error = sheet->errorText();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), *sheet->errorMessage());
        ASSERT_TRUE(error->isVisible());
        // A scroll area puts its content inside a viewport widget, so the area itself is two
        // parents up from the error text.
        auto* errorArea = qobject_cast<QScrollArea*>(error->parentWidget()->parentWidget());
        ASSERT_NE(errorArea, nullptr);
        EXPECT_TRUE(inside.contains(inSheet(errorArea)));
        // The height the complete error needs at the width really available, and the measure for
        // the checks that follow.
        const int whole = error->heightForWidth(errorArea->viewport()->width());
        // The smaller value applies: a one-line error needs only its own height, while forty lines
        // must get room for at least three.
        EXPECT_GE(errorArea->height(), std::min(whole, 3 * error->fontMetrics().lineSpacing()))
            << "at least three lines of it show";
        // A scroll bar whose maximum is 0 has nowhere to go, which means that the whole text fits.
        EXPECT_EQ(errorArea->verticalScrollBar()->maximum() > 0, c.scrolls);
        // Nothing lies right of the sheet's edge: each line fits the width.
        EXPECT_EQ(sheet->width(), width) << "the sheet did not widen";
        EXPECT_LE(error->width(), errorArea->viewport()->width());
        // idealWidth() is the width the laid-out text really uses. One unbroken run of letters
        // would push it past the viewport, even if the widget itself had kept its size.
        EXPECT_LE(error->document()->idealWidth(), error->viewport()->width());
        if (!c.scrolls) {
            EXPECT_GE(errorArea->height(), whole) << "a short error shows whole";
            EXPECT_GT(sheet->height(), before) << "the sheet grew with the error";
        }
        const QRect screen = window.screen()->availableGeometry();
        // frameGeometry() includes the title bar and borders, which rect() leaves out.
        EXPECT_LE(sheet->frameGeometry().height(), screen.height()) << "never taller than the screen";
        delete sheet;
    }
}

// Closing the sheet mid-run must not kill a half-done uninstall: the tool
// runs to its end and only its result is dropped.
TEST(GuidedActionSheetTest, DestructiveActionsSayConfirmAndClosingLetsTheToolFinish)
{
    QTemporaryDir dir;
    const QString pid = dir.filePath("pid");
    const QString done = dir.filePath("done");
    // The first file shows that the tool has started and the second that it reached its last
    // command. The one-second sleep between them is the time in which the sheet is deleted.
    const QString tool = qvtest::writeScript(dir.filePath("xcrun"),
                                             "echo $$ > " + pid + "; sleep 1; echo finished > " + done);
    GuidedActionSpec spec = fakeSpec(tool, true);
    // Without dry-run arguments there is nothing to preview, so the sheet must offer no Preview
    // button.
    spec.dryRunArguments.reset();
    AppState model;
    auto* sheet = new GuidedActionSheet(model, spec);
    EXPECT_FALSE(button(sheet, "Preview"));
    QPushButton* run = button(sheet, "Confirm & Execute");
    ASSERT_TRUE(run);
    run->click();
    // Waits for content and not just for the file, because the shell creates it before echo writes
    // the number.
    ASSERT_TRUE(qvtest::waitUntil([&] { return QFile(pid).size() > 0; }));
    QFile f(pid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_GT(f.readAll().trimmed().toInt(), 0);
    // The script is still in its sleep here, so this closes the sheet in the middle of a run.
    delete sheet;
    // Had the tool been killed with the sheet, this file would never be written and the wait would
    // run out.
    EXPECT_TRUE(qvtest::waitUntil([&] { return QFile(done).size() > 0; }, 20000));
    model.shutDown(); // waits for the tool's thread
}

// The same uninstall is clicked twice in one sheet, refused first and confirmed second, with a
// preview in between. The scripts' log decides what really ran, whatever the sheet says about
// itself.
TEST(GuidedActionSheetTest, AnUninstallRunsNothingUntilTheUserConfirms)
{
    // Fake flatpak and snap tools in a folder of their own, found only because
    // the catalogue is given that folder as its one trusted directory.
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString log = dir.filePath("ran");
    for (const char* tool : {"flatpak", "snap"}) {
        // printf repeats its format for each argument, so each gets brackets of its own: remove
        // and spotify give "snap [remove] [spotify]". Two arguments joined into one would show as
        // a single pair, "[remove spotify]".
        qvtest::writeScript(bin + "/" + tool, QStringLiteral("{ printf %1; printf ' [%s]' \"$@\"; echo; } >> %2").arg(tool, log));
    }
    const GuidedActionCatalog catalog({dir.filePath("home"), {bin}});
    AppState model;
    const struct {
        PackageOwner owner;
        QString ran;
    } cases[] = {
        {{PackageOwner::Kind::flatpak, "org.example.Editor", true},
         "flatpak [uninstall] [--delete-data] [--user] [--assumeyes] [org.example.Editor]\n"},
        {{PackageOwner::Kind::snap, "spotify", false}, "snap [remove] [spotify]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ran.toStdString());
        // The scripts append to one log that all cases share, so the last case's lines must go
        // before the check that the file does not exist.
        QFile::remove(log);
        const std::optional<GuidedActionSpec> spec = c.owner.guidedUninstall(catalog);
        ASSERT_TRUE(spec);
        GuidedActionSheet sheet(model, *spec);
        // Answers are taken from the front: the first question is refused and the second accepted.
        // There is none for a third, so the sheet may ask only twice.
        QList<bool> answers{false, true};
        int asked = 0;
        // The function answers in place of a dialog, so nothing waits for a person, and the
        // counter shows how often the sheet asked.
        sheet.requireConfirmation({"Uninstall it?", "It goes with its data.", "Uninstall"},
                                  [&](QWidget*, const GuidedActionSheet::Confirmation& confirmation) {
                                      EXPECT_EQ(confirmation.acceptLabel, "Uninstall");
                                      ++asked;
                                      return answers.takeFirst();
                                  });
        QSignalSpy finished(&sheet, &GuidedActionSheet::runFinished);
        QPushButton* run = button(&sheet, "Confirm & Execute");
        ASSERT_TRUE(run);

        run->click(); // declined
        EXPECT_EQ(asked, 1);
        // A run is loading from its click on; and the log below holds one line
        // per tool run, so a run the refusal let through would show there too.
        EXPECT_FALSE(sheet.isLoading());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(QFile::exists(log)) << "a declined uninstall starts no tool";

        // The preview needs no confirmation and removes nothing.
        button(&sheet, "Preview")->click();
        ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(asked, 1);

        run->click(); // confirmed
        EXPECT_EQ(asked, 2);
        ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 2; }));
        EXPECT_FALSE(sheet.errorMessage());
        QFile ran(log);
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(ran.readAll()).split('\n', Qt::SkipEmptyParts);
        // One line comes from the preview and one from the confirmed run, in that order, so index
        // 1 is the uninstall. Splitting removed the newline, which is why the comparison adds it
        // again.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1] + "\n", c.ran) << "exact arguments, each one separate";
    }
}

TEST(SQLiteBloatSheetTest, InspectsCompactsAndShowsTheResult)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.vscdb");
    qvtest::writeBloatedSQLite(path);
    // The constructor already starts the inspection; show() is not needed for it.
    SQLiteBloatSheet sheet(path);
    QSignalSpy finished(&sheet, &SQLiteBloatSheet::workFinished);
    // Before the event loop runs, the inspection has started and nothing else.
    QPushButton* compacting = button(&sheet, "Compacting…");
    ASSERT_TRUE(compacting);
    EXPECT_FALSE(compacting->isEnabled());
    EXPECT_TRUE(sheet.isWorking());
    sheet.show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() > 0; }));
    ASSERT_TRUE(sheet.report().has_value());
    EXPECT_FALSE(showsText(&sheet, "WAL journal size"));
    EXPECT_TRUE(showsText(&sheet, "small"));
    QPushButton* vacuum = button(&sheet, "Safe Offline VACUUM");
    ASSERT_TRUE(vacuum && vacuum->isEnabled());
    vacuum->click();
    // Both conditions are needed, because the last check compares the result of the compaction
    // with the sheet's report, and that report must be the one read after the work has ended.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !sheet.isWorking() && sheet.vacuumResult(); }, 15000));
    const QString line = "Compacted safely: ";
    bool shown = false;
    // The sizes in the middle of the message depend on the file, so only its fixed beginning and
    // end are compared.
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        shown |= label->isVisibleTo(&sheet) && label->text().startsWith(line) &&
                 label->text().endsWith("Original backup moved to Trash.");
    }
    EXPECT_TRUE(shown);
    // Holds only if the sheet inspected the file again after compacting it; the first report would
    // still give the old size.
    EXPECT_LT(sheet.report()->fileSizeBytes, sheet.vacuumResult()->beforeBytes);
}

TEST(SQLiteBloatSheetTest, ClosingDuringACompactionLeavesItRunningWithoutWaiting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.vscdb");
    qvtest::writeBloatedSQLite(path);
    auto* sheet = new SQLiteBloatSheet(path);
    QSignalSpy finished(sheet, &SQLiteBloatSheet::workFinished);
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() > 0; }));
    ASSERT_TRUE(sheet->report().has_value());

    // Another writer holds the file: the compaction waits for its lock.
    auto writer = std::make_unique<SQLiteDatabase>(path);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and not at the first write, so the file is
    // already locked when the compaction starts.
    writer->execute("BEGIN IMMEDIATE;");
    button(sheet, "Safe Offline VACUUM")->click();
    ASSERT_TRUE(sheet->isWorking());
    delete sheet; // returns while the lock is still held

    // Work that outlives its sheet is found as a child of the application object. Exactly one
    // session there, still working, shows that deleting the sheet neither stopped the compaction
    // nor waited for it.
    const auto kept = QCoreApplication::instance()->findChildren<SQLiteBloatSession*>();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.front()->isWorking());
    // Dropping the connection ends its open transaction and with it the lock, so the compaction
    // can go on. The session must then disappear from the application by itself.
    writer.reset();
    EXPECT_TRUE(qvtest::waitUntil(
        [] { return QCoreApplication::instance()->findChildren<SQLiteBloatSession*>().isEmpty(); }, 15000));
}

TEST(SQLiteBloatSheetTest, AMissingFileShowsTheTextAndNoCompaction)
{
    SQLiteBloatSheet sheet(qvtest::sandboxRoot() + "/missing.db");
    QSignalSpy finished(&sheet, &SQLiteBloatSheet::workFinished);
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(sheet.errorMessage(), "The SQLite database could not be found.");
    // The button is back to its normal text after the failed inspection, but stays disabled
    // because there is no file to compact.
    EXPECT_FALSE(button(&sheet, "Safe Offline VACUUM")->isEnabled());
}

TEST(SnapshotInventoryViewTest, CardsNameTheToolThatMadeEachSnapshotAndTheSheetSaysWhatIsTrue)
{
    namespace SI = SnapshotInventory;
    // The path tells who made a snapshot: ".snapshots/4/snapshot" is Snapper's layout,
    // "timeshift-btrfs/snapshots" is Timeshift's, and "manual" fits neither, so its card just says
    // Btrfs. Only the first entry has a reported date. The Timeshift path contains a time, but its
    // date field is empty.
    const SI::Report listed{{{"/", "@/.snapshots/4/snapshot", "3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8", std::nullopt,
                              "2026-12-15 22:15:03"},
                             {"/home", "timeshift-btrfs/snapshots/2026-12-16_09-00-01/@home", std::nullopt, std::nullopt,
                              std::nullopt},
                             {"/home", "manual", std::nullopt, std::nullopt, std::nullopt}},
                            {"/", "/home"},
                            {SI::volumeIssue("/mnt/b")}};
    // The reports are filled by position: snapshots, volumes that were listed, issues, volumes
    // that need administrator rights, and a flag for no btrfs volume at all. The last four cases
    // have no snapshots, yet each must give its own reason, and the hidden texts make sure that a
    // failed listing is not presented as an empty one.
    const struct {
        SI::Report report;
        QStringList shown;
        QStringList hidden;
    } cases[] = {
        {listed,
         {SI::volumeIssue("/mnt/b"), "Snapper snapshot", "Timeshift snapshot", "Btrfs snapshot",
          "Date in snapshot listing: 2026-12-15 22:15:03 (local time)", "Creation date not reported", "Volume: /home"},
         {"No snapshots could be confirmed. Coverage is incomplete.", "No local snapshots were reported."}},
        {SI::Report{{}, {}, {SI::noToolIssue}},
         {SI::noToolIssue, "No snapshots could be confirmed. Coverage is incomplete."},
         {"No local snapshots were reported."}},
        {SI::Report{{}, {"/"}, {}}, {"No local snapshots were reported."}, {}},
        {SI::Report{{}, {}, {}, {}, true},
         {"No btrfs volume is mounted, so this system keeps no local snapshots."},
         {"No snapshots could be confirmed. Coverage is incomplete.", "No local snapshots were reported.",
          SI::commandIntro}},
        {SI::Report{{}, {}, {}, {"/", "/home"}},
         {"Listing snapshots needs administrator rights, so these volumes could not be listed:\n/\n/home",
          SI::commandIntro, "sudo btrfs subvolume list -s /\nsudo btrfs subvolume list -s /home",
          "No snapshots could be listed without administrator rights."},
         {"No snapshots could be confirmed. Coverage is incomplete."}},
    };
    for (const auto& c : cases) {
        // The view gets a function that returns a copy of the case's report, so no tool runs and
        // the outcome does not depend on the machine's own volumes.
        SnapshotInventoryView view(nullptr, [report = c.report](std::stop_token) { return report; });
        view.show();
        QSignalSpy loaded(&view, &SnapshotInventoryView::loaded);
        // wait() looks for a signal emitted from this call on. The load must therefore report back
        // through the event loop and not from within show().
        ASSERT_TRUE(loaded.wait(10000));
        for (const QString& text : c.shown) {
            EXPECT_TRUE(showsText(&view, text)) << text.toStdString();
        }
        for (const QString& text : c.hidden) {
            EXPECT_FALSE(showsText(&view, text)) << text.toStdString();
        }
    }
}

// As an ordinary user, whom the btrfs tool refuses: "/" and "/home" are two
// subvolumes of one file system (one UUID), so the sheet warns once and
// offers one command.
TEST(SnapshotInventoryViewTest, OneFileSystemMountedTwiceIsOneWarningAndOneCommandForAnOrdinaryUser)
{
    namespace SI = SnapshotInventory;
    QTemporaryDir dir;
    SI::Tools tools;
    tools.mountInfoPath = dir.filePath("mountinfo");
    // The root and /home lines share the device number 0:27 and the source /dev/sda2, which marks
    // them as one file system. The ext4 line for /boot is there to be skipped.
    ASSERT_TRUE(qvtest::writeFile(tools.mountInfoPath,
                                  "29 1 0:27 /@ / rw,relatime shared:1 - btrfs /dev/sda2 rw,ssd,subvol=/@\n"
                                  "31 29 8:1 / /boot rw,relatime shared:2 - ext4 /dev/sda1 rw\n"
                                  "33 29 0:27 /@home /home rw,relatime shared:3 - btrfs /dev/sda2 rw,ssd,subvol=/@home\n"));
    tools.diskByUuid = dir.filePath("by-uuid");
    QDir().mkpath(tools.diskByUuid);
    // Ties the device name sda2 to its UUID, with a relative link like those Linux keeps under
    // /dev/disk/by-uuid.
    QFile::link("../../sda2", tools.diskByUuid + "/3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8");
    // Notes the fifth argument, expected to be the mount point, then fails as btrfs does for a
    // user without the rights. A different number of arguments in the real call would change what
    // lands in the log.
    tools.btrfs = {qvtest::writeScript(dir.filePath("btrfs"),
                                       "echo \"$5\" >> '" + dir.filePath("asked") + "'\n"
                                       "echo \"ERROR: can't perform the search: Operation not permitted\" >&2\n"
                                       "exit 1")};
    // Unlike the test with ready reports, this one runs the real inventory and command runner on
    // the prepared files. The tools are captured by value, so the function keeps its own copy.
    SnapshotInventoryView view(nullptr, [tools](std::stop_token stop) {
        return SI::inventory(SI::commandRunner(stop), tools, stop);
    });
    view.show();
    QSignalSpy loaded(&view, &SnapshotInventoryView::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(showsText(&view, "Listing snapshots needs administrator rights, so this volume could not be listed:\n"
                                 "/ (also mounted at /home)"));
    // Looked up by object name, so the comparison covers the complete command text: a second line
    // for /home would make it differ.
    auto* command = view.findChild<QLabel*>("snapshotCommand");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), "sudo btrfs subvolume list -s /");
    EXPECT_TRUE(showsText(&view, "No snapshots could be listed without administrator rights."));
    // The script adds one line per call, so a separate query for /home would appear here as a
    // second line.
    QFile asked(dir.filePath("asked"));
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    EXPECT_EQ(asked.readAll(), "/\n") << "the tool is asked once";
}

// Here the disk-image tool does not exist: the sheet says so, and sends no
// one to Xcode's settings.
TEST(SimulatorStorageViewTest, TheSheetSaysTheToolIsNotAvailableHere)
{
    // The real discovery runs, but with a tool path that does not exist, so the result is the same
    // on a machine that has hdiutil.
    SimulatorStorageView view(QDir::homePath(), nullptr, [](std::stop_token stop) {
        return SimulatorStorage::discover(qvtest::sandboxRoot() + "/no-such-tool/hdiutil", stop);
    });
    view.show();
    QSignalSpy loaded(&view, &SimulatorStorageView::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(showsText(&view, SimulatorStorage::noToolIssue));
    EXPECT_TRUE(showsText(&view, "No mounted simulator runtime images found."));
    // Goes through hidden labels as well, since the advice must not be present in the sheet at
    // all.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("Settings")) << label->text().toStdString();
    }
}
