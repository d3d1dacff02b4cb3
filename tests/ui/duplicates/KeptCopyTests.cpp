// The Duplicates screen on a home as people have it (German user folders, a
// copy in the Trash, secrets under ~/.ssh): which copy each group keeps, what
// each row offers, and the refusals the person reads when the kept copy
// cannot stay — at staging and at the move — naming the kept copy, never
// blaming the copy that was staged.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/platform/FreedesktopTrash.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/duplicates/DuplicatesTab.hpp"
#include "ui/theme/CountBadge.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/QVCard.hpp"

#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

// Asked anew on each call, not kept in a constant: the table of cases is built before a test has
// its home, so a stored path would be the wrong one.
QString home() { return QDir::homePath(); }
QString at(const QString& relative) { return home() + "/" + relative; }
// The slash in the test keeps a sibling folder from matching: with home /home/a, /home/a/x becomes
// ~/x while /home/ab/x stays as it is. The home folder itself is not shortened either.
QString tilde(const QString& path) { return path.startsWith(home() + "/") ? "~" + path.mid(home().size()) : path; }

// Puts a file in the Trash as a file manager does: the file under "files",
// its ".trashinfo" under "info".
void putInTrash(const QString& trash, const QString& name, const QString& from, const QByteArray& bytes)
{
    // A failing ASSERT leaves only this helper. The failure is recorded, but the calling test
    // carries on.
    ASSERT_TRUE(writeFile(trash + "/files/" + name, bytes));
    ASSERT_TRUE(writeFile(trash + "/info/" + name + ".trashinfo",
                          "[Trash Info]\nPath=" + FreedesktopTrash::encodeInfoPath(from) +
                              "\nDeletionDate=2026-11-02T09:14:00\n"));
}

// The rows of the one group card, top to bottom: the path, then what the row
// is or offers ("Keep this copy", "Staged for cleanup", "Protected location",
// or its buttons), joined by " · ".
QStringList rowsOf(const QVCard& card)
{
    QStringList rows;
    QVBoxLayout* lines = card.contentLayout();
    for (int i = 0; i < lines->count(); ++i) {
        // An item that holds a widget has no layout, and the cast of null gives null, so the
        // card's labels are skipped here and only the horizontal rows are read.
        auto* row = qobject_cast<QHBoxLayout*>(lines->itemAt(i)->layout());
        if (!row) {
            continue;
        }
        QStringList parts;
        // A row must begin with a column whose second widget is the PathText. The casts are used
        // unchecked, so a change to the row's layout has to be followed here and in buttonOnRow.
        auto* names = qobject_cast<QVBoxLayout*>(row->itemAt(0)->layout());
        parts << tilde(qobject_cast<PathText*>(names->itemAt(1)->widget())->path());
        for (int j = 1; j < row->count(); ++j) {
            // Null for a spacer or a nested layout; both casts then give null and the item adds
            // nothing to the row.
            QWidget* widget = row->itemAt(j)->widget();
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                parts << label->text();
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                // A disabled button reads differently on purpose: no expected row has "(off)", so
                // a button that is drawn but cannot be pressed fails the comparison.
                parts << button->text() + (button->isEnabled() ? "" : " (off)");
            }
        }
        rows << parts.join(" · ");
    }
    return rows;
}

// The card's lines above its rows, top to bottom.
QStringList notesOf(const QVCard& card)
{
    // Only labels placed directly in the card's layout are found. Those inside a row, such as
    // "Keep this copy", sit in a nested layout and are not taken for notes.
    QStringList notes;
    QVBoxLayout* lines = card.contentLayout();
    for (int i = 0; i < lines->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(lines->itemAt(i)->widget())) {
            notes << label->text();
        }
    }
    return notes;
}

// Takes the full path, not the "~" form, and the exact button text. Returns null both when no row
// has the path and when its row lacks the button, so callers check before they click.
QPushButton* buttonOnRow(const QVCard& card, const QString& path, const QString& text)
{
    QVBoxLayout* lines = card.contentLayout();
    for (int i = 0; i < lines->count(); ++i) {
        auto* row = qobject_cast<QHBoxLayout*>(lines->itemAt(i)->layout());
        if (!row) {
            continue;
        }
        auto* names = qobject_cast<QVBoxLayout*>(row->itemAt(0)->layout());
        if (qobject_cast<PathText*>(names->itemAt(1)->widget())->path() != path) {
            continue;
        }
        for (int j = 1; j < row->count(); ++j) {
            auto* button = qobject_cast<QPushButton*>(row->itemAt(j)->widget());
            if (button && button->text() == text) {
                return button;
            }
        }
    }
    return nullptr;
}

// One case runs as far as its fields go: without `stage` it ends once the rows and notes are
// compared, with a `stagingRefusal` it ends at the alert, and otherwise it goes on to the move and
// `moveResult`. The table fills the fields by position, so a new field belongs at the end, or the
// later values of existing entries shift.
struct Case {
    const char* name;
    // Copies of one content, below the home folder; "Trash:" puts one in the
    // home Trash (with its info) as moved from the rest of the line.
    QStringList copies;
    // Before the application starts (the environment it is given).
    std::function<void()> before;
    // Order counts, and it is the screen's, not that of `copies`: .gnupg/id_alt.bak is written
    // second but expected first. Copies in the Trash are expected to have no row at all. The "~/"
    // is compared as it stands, because rowsOf shortens the drawn paths.
    QStringList rows; // as drawn once the search ends
    QString noneCanStay; // the card's reason when no copy can stay
    const char* keepInstead = nullptr; // pressed before staging
    // Relative to the home folder. Null ends the case before anything is staged.
    const char* stage = nullptr; // "Stage extra" on this copy
    std::function<void()> beforeStaging;
    QString stagingRefusal; // the alert's text ("~/" is the home folder); "" when staged
    std::function<void()> beforeMove;
    QString moveResult; // what the results say beside the staged copy ("~/" as above)
    QStringList stagedRows; // as drawn once staged; empty: not checked
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails,
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The table is built before any test has its home: "~/" stands for it.
QString expanded(QString text) { return text.replace("~/", home() + "/"); }

// Runs when the suite is registered, so nothing here may touch the disk or ask for the home folder
// directly. Such work sits in lambdas that the test calls later, and expected texts keep "~/"
// until then.
std::vector<Case> cases()
{
    // The returned closure outlives this call and holds only the pointer, so pass a string
    // literal. The Trash object is made when the closure runs, by which time the test has its
    // home.
    const auto trashOut = [](const char* relative) {
        return [relative] {
            const FreedesktopTrash trash;
            ASSERT_NO_THROW(trash.moveToTrash(at(relative)));
        };
    };
    // Ends the refusals at staging and at the move alike. They differ at the start: the staging
    // alert puts the staged file's name first ("bericht.pdf: Its kept copy ..."), the move result
    // does not.
    const QString choose = " Choose another copy to keep.";
    return {
        // A protected copy can neither stay nor go: it says so and offers
        // no press that could only fail.
        {"the first copy is protected, another is in the Trash",
         {".ssh/schluessel.bak", "Dokumente/Sicherung/schluessel.bak", "Trash:.ssh/schluessel.bak.1"},
         {},
         {"~/.ssh/schluessel.bak · Protected location", "~/Dokumente/Sicherung/schluessel.bak · Keep this copy"}},
        {"a protected copy beside one kept and one staged",
         {".ssh/schluessel.bak", "Dokumente/Sicherung/schluessel.bak", "Downloads/schluessel.bak"},
         {},
         {"~/.ssh/schluessel.bak · Protected location", "~/Dokumente/Sicherung/schluessel.bak · Keep this copy",
          "~/Downloads/schluessel.bak · Keep instead · Stage extra"},
         {},
         nullptr,
         "Downloads/schluessel.bak",
         {},
         "",
         {},
         "Moved to Trash",
         {"~/.ssh/schluessel.bak · Protected location", "~/Dokumente/Sicherung/schluessel.bak · Keep this copy",
          "~/Downloads/schluessel.bak · Staged for cleanup"}},
        {"every copy is protected",
         {".ssh/id_alt.bak", ".gnupg/id_alt.bak"},
         {},
         {"~/.gnupg/id_alt.bak · Protected location", "~/.ssh/id_alt.bak · Protected location"},
         "Nothing here can be staged: one copy must stay, and every copy is in a protected location."},
        {"the data folder elsewhere, a copy in the home folder's Trash",
         {"Bilder/urlaub.jpg", "Bilder/2023/urlaub.jpg", "Trash:Bilder/urlaub-alt.jpg"},
         [] { qputenv("XDG_DATA_HOME", at(".xdg-data").toUtf8()); },
         {"~/Bilder/2023/urlaub.jpg · Keep this copy", "~/Bilder/urlaub.jpg · Keep instead · Stage extra"},
         {},
         nullptr,
         "Bilder/urlaub.jpg",
         {},
         "",
         {},
         "Moved to Trash",
         {"~/Bilder/2023/urlaub.jpg · Keep this copy", "~/Bilder/urlaub.jpg · Staged for cleanup"}},
        {"the kept copy is deleted before staging",
         {"Dokumente/bericht.pdf", "Downloads/bericht.pdf"},
         {},
         {"~/Dokumente/bericht.pdf · Keep this copy", "~/Downloads/bericht.pdf · Keep instead · Stage extra"},
         {},
         nullptr,
         "Downloads/bericht.pdf",
         [] { ASSERT_TRUE(QFile::remove(at("Dokumente/bericht.pdf"))); },
         "bericht.pdf: Its kept copy ~/Dokumente/bericht.pdf is missing or inaccessible." + choose},
        {"the kept copy is moved to the Trash before staging",
         {"Dokumente/bericht.pdf", "Downloads/bericht.pdf"},
         {},
         {"~/Dokumente/bericht.pdf · Keep this copy", "~/Downloads/bericht.pdf · Keep instead · Stage extra"},
         {},
         nullptr,
         "Downloads/bericht.pdf",
         trashOut("Dokumente/bericht.pdf"),
         "bericht.pdf: Its kept copy ~/Dokumente/bericht.pdf is in the Trash." + choose},
        {"the kept copy is deleted between staging and the move",
         {"Musik/Alben/lied.flac", "Musik/Kopie/lied.flac"},
         {},
         {"~/Musik/Alben/lied.flac · Keep this copy", "~/Musik/Kopie/lied.flac · Keep instead · Stage extra"},
         {},
         nullptr,
         "Musik/Kopie/lied.flac",
         {},
         "",
         [] { ASSERT_TRUE(QFile::remove(at("Musik/Alben/lied.flac"))); },
         "Its kept copy ~/Musik/Alben/lied.flac is missing or inaccessible." + choose},
        {"the kept copy is moved to the Trash between staging and the move",
         {"Musik/Alben/lied.flac", "Musik/Kopie/lied.flac"},
         {},
         {"~/Musik/Alben/lied.flac · Keep this copy", "~/Musik/Kopie/lied.flac · Keep instead · Stage extra"},
         {},
         nullptr,
         "Musik/Kopie/lied.flac",
         {},
         "",
         trashOut("Musik/Alben/lied.flac"),
         "Its kept copy ~/Musik/Alben/lied.flac is in the Trash." + choose},
        {"the kept copy's folder moves into ~/.ssh, linked back, between staging and the move",
         {"Musik/Alben/lied.flac", "Musik/Kopie/lied.flac"},
         {},
         {"~/Musik/Alben/lied.flac · Keep this copy", "~/Musik/Kopie/lied.flac · Keep instead · Stage extra"},
         {},
         nullptr,
         "Musik/Kopie/lied.flac",
         {},
         "",
         [] {
             // rename does not create missing parent folders, so .ssh has to exist first.
             ASSERT_TRUE(QDir().mkpath(at(".ssh")));
             ASSERT_TRUE(QDir().rename(at("Musik/Alben"), at(".ssh/Alben")));
             // The target comes first, the new link second. Musik/Alben now leads to .ssh/Alben,
             // so the kept copy's old path still opens the same bytes, and only following the link
             // shows that it lies in a protected folder. Without the link the case would merely
             // repeat the one for a missing file.
             ASSERT_EQ(::symlink(QFile::encodeName(at(".ssh/Alben")).constData(),
                                 QFile::encodeName(at("Musik/Alben")).constData()),
                       0);
         },
         "Its kept copy ~/Musik/Alben/lied.flac is in a protected location." + choose},
    };
}

class KeptCopy : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(KeptCopy, TheScreenShowsWhichCopyStaysAndEveryRefusalNamesIt)
{
    const Case& c = GetParam();
    // Must come before the AppState is made, so that a changed XDG_DATA_HOME is already in place
    // when the application's objects first look at the environment.
    if (c.before) {
        c.before();
    }
    // A home as people have it: localized user folders, a Trash already in use.
    ASSERT_TRUE(writeFile(at(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                          "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                          "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                          "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"));
    // This text and that of the trashed alt.txt differ from each other and from the copies, so
    // neither forms a second group and the badge can be expected to read "1 group".
    ASSERT_TRUE(writeFile(at("Dokumente/notizen.txt"), "Einkauf: Milch, Brot\n"));
    // The path is written out rather than taken from XDG_DATA_HOME. In the case that points the
    // data folder to .xdg-data, the trashed copy therefore still lies in the home folder's usual
    // Trash, and must still get no row.
    putInTrash(at(".local/share/Trash"), "alt.txt", at("Dokumente/alt.txt"), "weg\n");
    const QByteArray content(150'000, 'q');
    for (const QString& copy : c.copies) {
        if (copy.startsWith("Trash:")) {
            // mid(6) drops "Trash:". From "Trash:.ssh/schluessel.bak.1" the original path becomes
            // .ssh/schluessel.bak.1 below home, and the name in the Trash is its last part,
            // schluessel.bak.1.
            const QString from = at(copy.mid(6));
            putInTrash(at(".local/share/Trash"), from.section('/', -1), from, content);
        } else {
            ASSERT_TRUE(writeFile(at(copy), content));
        }
    }

    // Declared before the window and the presenter, which both depend on it: locals are destroyed
    // in reverse order, so the state goes last. The tab is a child of the window and goes with it.
    AppState state;
    QWidget window;
    window.resize(1024, 640);
    auto* tab = new DuplicatesTab(state, &window);
    tab->resize(window.size());
    // The window has to be shown, because isVisible() is true only when a widget's parents are
    // visible too, and the search for the current card depends on it.
    window.show();
    CleanupPresenter presenter(state.cleanupModel(), &window);

    state.startScan(home(), {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 60000));
    ASSERT_EQ(state.session().scan()->root->path, home());
    settleEvents();
    tab->findChild<QPushButton*>("findDuplicates")->click();
    // "Not searching" could also hold before the search has begun, so a card must exist as well.
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return !state.analyses().isFindingDuplicates() && tab->findChild<QVCard*>() != nullptr;
    }, 30000));
    settleEvents();
    EXPECT_EQ(tab->findChild<CountBadge*>("groupCount")->text(), "1 group");
    // The card shown now (a rebuild hides the list it replaces).
    const auto card = [&]() -> const QVCard& {
        // Searches again on each call. Don't keep the returned reference across a click or
        // settleEvents, since the list may have been rebuilt by then.
        for (const QVCard* shown : tab->findChildren<QVCard*>()) {
            if (shown->isVisible()) {
                return *shown;
            }
        }
        // ASSERT cannot be used in a lambda that returns a value, so the failure is only recorded
        // and a hidden card is returned to carry on with.
        ADD_FAILURE() << "no card shown";
        return *tab->findChild<QVCard*>();
    };
    EXPECT_EQ(rowsOf(card()), c.rows);
    // A reason given in the case must be on the card word for word. With an empty one, the check
    // asks only that no note has empty text.
    EXPECT_EQ(notesOf(card()).contains(c.noneCanStay), !c.noneCanStay.isEmpty()) << notesOf(card()).join('\n').toStdString();
    if (!c.stage) {
        return;
    }

    if (c.keepInstead) {
        QPushButton* instead = buttonOnRow(card(), at(c.keepInstead), "Keep instead");
        ASSERT_NE(instead, nullptr);
        instead->click();
        settleEvents();
    }
    // The disk changes after the search while the screen still shows its old result, so "Stage
    // extra" is expected to be there still and the refusal has to come from the press.
    if (c.beforeStaging) {
        c.beforeStaging();
    }
    QPushButton* stage = buttonOnRow(card(), at(c.stage), "Stage extra");
    ASSERT_NE(stage, nullptr);
    stage->click();
    // Waits for either outcome, so a case that ends the wrong way fails at the checks below, with
    // their details, rather than by running out of time.
    ASSERT_TRUE(waitUntil([&] {
        return !state.cleanup().items().empty() || (presenter.errorAlert() && presenter.errorAlert()->isVisible());
    }));
    if (!c.stagingRefusal.isEmpty()) {
        EXPECT_TRUE(state.cleanup().items().empty());
        EXPECT_EQ(presenter.errorAlert()->text(), "Could not stage item");
        EXPECT_EQ(presenter.errorAlert()->informativeText(), expanded(c.stagingRefusal));
        return;
    }
    ASSERT_EQ(state.cleanup().items().size(), 1u) << state.cleanup().lastError().value_or("").toStdString();
    settleEvents();
    EXPECT_TRUE(notesOf(card()).contains("Remove staged copies from Cleanup before changing the keeper."));
    if (!c.stagedRows.isEmpty()) {
        EXPECT_EQ(rowsOf(card()), c.stagedRows);
    }

    // Staging has already been accepted here, so what changes now can only be noticed by the
    // review or the move.
    if (c.beforeMove) {
        c.beforeMove();
    }
    state.cleanup().openReview();
    settleEvents();
    CleanupReview* sheet = presenter.reviewSheet();
    ASSERT_NE(sheet, nullptr);
    // Holds for the cases with a lost kept copy too: the review still allows the move, and the
    // refusal is read from its results.
    ASSERT_TRUE(sheet->moveButton()->isEnabled());
    // The first press only brings up the confirmation; nothing is moved until the second button is
    // clicked.
    QTest::mouseClick(sheet->moveButton(), Qt::LeftButton);
    ASSERT_NE(sheet->confirmMoveButton(), nullptr);
    sheet->confirmMoveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        settleEvents(1);
        return sheet->showsResults() && sheet->resultsView() && sheet->resultsView()->isVisible();
    }));
    const QStringList results = sheet->resultsView()->visibleTexts();
    // A refusal has to match in full once "~/" is expanded. The prefix form is for a success,
    // where more text may follow, as in "Moved to Trash · ...".
    EXPECT_TRUE(std::any_of(results.begin(), results.end(), [&](const QString& text) {
        return text == expanded(c.moveResult) || text.startsWith(c.moveResult + " · ");
    })) << results.join('\n').toStdString();
    const bool moved = c.moveResult == "Moved to Trash";
    // Checks the disk as well as the words: after a move the staged file must be gone from its
    // place, after a refusal it must still be there.
    EXPECT_EQ(QFile::exists(at(c.stage)), !moved) << "the staged copy moves only while its kept copy may stay";
    if (!moved) {
        EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                                [](const QString& text) { return text.startsWith("Not moved · "); }))
            << results.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Home, KeptCopy, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             QString name = QString::fromUtf8(info.param.name);
                             // GoogleTest allows only letters, digits and underscores in these
                             // names. Each run of other characters becomes one underscore, so
                             // "into ~/.ssh, linked back" gives "into_ssh_linked_back". Case names
                             // must still differ after this, because duplicate test names are
                             // rejected.
                             name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
                             return name.toStdString();
                         });
