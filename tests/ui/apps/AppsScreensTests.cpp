// The Applications and Duplicates screens over a model with injected
// inventory, leftovers and duplicate search.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/CountBadge.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/apps/ApplicationsTab.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/duplicates/DuplicatesTab.hpp"
#include "ui/managed/GuidedActionSheet.hpp"

#include "support/AppFixture.hpp"
#include "support/DrawnText.hpp"
#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

// Checks the Applications and Duplicates screens against an AppState whose inventory, leftover
// search and duplicate search are replaced by lambdas, so every expected row, caption and size
// follows from data set in the test. A test sets the services it needs, builds the tab, starts the
// load or search and spins the event loop until the work ends, then reads widgets by object name,
// by label or as drawn text. Tests that stage or move things first write real files below the home
// folder. The services must be in place before the load or search that uses them starts.
std::vector<OrphanGroup> noOrphans(const std::vector<InstalledApp>&, const QString&, qint64, int)
{
    return {};
}

// Runs the inventory and the leftover search the model was given, to the end.
bool loadAppsNow(AppState& model)
{
    model.loadApps();
    // The leftover search takes the installed apps as its input, so it can still be running when
    // the list is there; both flags have to drop. The wait gives up after waitUntil's default of
    // 10000 ms and returns false, which is why callers assert the result.
    return waitUntil([&] { return !model.applications().isLoadingApps() && !model.applications().isFindingOrphans(); });
}

// Describes an app without creating its file: a test that stages or moves it writes a.path itself.
// "Tool" gets <home>/Applications/Tool.AppImage, with the home read at the call, so call it inside
// a test, once that test's own HOME is set. Tests of packaged apps overwrite source, path and
// owner afterwards.
InstalledApp app(const QString& name, qint64 size)
{
    InstalledApp a;
    // Two calls with one name give two different apps by id. A test that needs the same app in the
    // inventory and in its own checks makes it once and copies it.
    a.id = QUuid::createUuid();
    a.name = name;
    a.path = QDir::homePath() + "/Applications/" + name + ".AppImage";
    a.source = InstalledApp::Source::appImage;
    a.bundleSize = size;
    return a;
}

// The texts shown: labels, and text views (a command wraps anywhere in one).
QStringList labelTexts(const QWidget& widget)
{
    QStringList out;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        // Visibility is asked relative to the widget, so labels count even when its window was
        // never shown, while those on a hidden page inside it do not.
        if (label->isVisibleTo(&widget)) {
            out << label->text();
        }
    }
    for (const QTextEdit* view : widget.findChildren<QTextEdit*>()) {
        if (view->isVisibleTo(&widget)) {
            // The plain text carries no breaks from wrapping, so a long command can be matched as
            // one string.
            out << view->toPlainText();
        }
    }
    // Labels come first and text views after them, so an index into this list says nothing about
    // the place on the screen; ask it with contains.
    return out;
}

} // namespace

// The tab is never shown here: list rows, filter and leftovers review are read from the widgets'
// state alone, which works because labelTexts judges visibility relative to the tab.
TEST(ApplicationsTab, ListsFiltersAndOpensTheLeftoversReview)
{
    AppState model;
    model.services().appInventory = [](const QString&) {
        InstalledApp big = app("Big Editor", 5'000'000);
        // Nothing is written at this path. The row's figures come from the sizes the inventory
        // states, not from the disk.
        big.leftovers.push_back({QUuid::createUuid(), QDir::homePath() + "/.config/big", 2'000'000, "Configuration"});
        return std::vector<InstalledApp>{big, app("tiny", 10'000)};
    };
    model.services().orphanSearch = [](const std::vector<InstalledApp>&, const QString&, qint64, int) {
        return std::vector<OrphanGroup>{{QUuid::createUuid(), "Player", QString("org.gone.Player"),
                                         {{QUuid::createUuid(), "/h/.var/app/org.gone.Player", "Flatpak data", 3'000'000,
                                           std::nullopt}}}};
    };
    ApplicationsTab tab(model);
    tab.resize(1100, 700);
    ASSERT_TRUE(loadAppsNow(model));
    auto* list = tab.findChild<QListWidget*>("apps");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Big Editor");
    EXPECT_EQ(list->item(0)->data(ApplicationsTab::rowCaptionRole).toString(), "+2 MB leftovers");
    // The size column counts the leftovers in: 5,000,000 + 2,000,000 bytes are drawn as 7 MB,
    // while the caption names the 2 MB part on its own. Units are decimal.
    EXPECT_EQ(list->item(0)->data(ApplicationsTab::rowSizeRole).toString(), "7 MB");
    EXPECT_EQ(list->item(1)->data(ApplicationsTab::rowCaptionRole).toString(), "") << "no leftovers, no second line";
    // Nothing was clicked: the load itself leaves an app selected, here the one in the first row.
    ASSERT_TRUE(model.applications().selectedApp());
    EXPECT_EQ(model.applications().selectedApp()->name, "Big Editor");

    // The filter ignores case: "EDIT" finds "Big Editor" and hides "tiny", so one row is left.
    tab.setQuery("EDIT");
    EXPECT_EQ(list->count(), 1);
    tab.setQuery("tiny");
    EXPECT_FALSE(model.applications().selectedApp()) << "a query that hides the selection clears it";
    tab.setQuery("");
    EXPECT_EQ(list->count(), 2);

    // The wording for one and for several is asked of the static helpers, since the injected
    // search yields a single group and could show just one of the two forms on the banner.
    EXPECT_EQ(ApplicationsTab::bannerSubtitle(1, false), QString::fromUtf8("1 app \u00b7 tap to review"));
    EXPECT_EQ(ApplicationsTab::bannerSubtitle(2, false), QString::fromUtf8("2 apps \u00b7 tap to review"));
    EXPECT_EQ(ApplicationsTab::stageButtonText(1), "Stage 1 file for cleanup");
    EXPECT_EQ(ApplicationsTab::stageButtonText(3), "Stage 3 files for cleanup");
    tab.findChild<QAbstractButton*>("orphanBanner")->click();
    QApplication::processEvents();
    EXPECT_TRUE(tab.showingOrphans());
    EXPECT_TRUE(labelTexts(tab).contains("Leftovers from removed apps"));
    EXPECT_EQ(list->currentRow(), -1) << "no row is drawn as selected over the leftovers review";
    // With the review open the tab declines both keys, so neither can act on an app whose row is
    // no longer marked.
    EXPECT_FALSE(tab.handleKey(Qt::Key_Space));
    EXPECT_FALSE(tab.handleKey(Qt::Key_Return));
}

TEST(ApplicationsTab, APackagedAppIsRemovedOnlyThroughItsManagerAndOnlyOnceConfirmed)
{
    AppState model;
    model.services().appInventory = [](const QString&) {
        InstalledApp flatpak = app("Editor", 5'000'000);
        flatpak.source = InstalledApp::Source::flatpak;
        // This path lies in Flatpak's system-wide installation, and the command expected further
        // down carries --system to match.
        flatpak.path = "/var/lib/flatpak/app/org.example.Editor";
        flatpak.owner = PackageOwner{PackageOwner::Kind::flatpak, "org.example.Editor", false};
        InstalledApp packaged = app("Notes", 1'000'000);
        packaged.source = InstalledApp::Source::desktopEntry;
        packaged.path = "/usr/share/applications/notes.desktop";
        packaged.owner = PackageOwner{PackageOwner::Kind::dpkg, "notes", false};
        return std::vector<InstalledApp>{flatpak, packaged};
    };
    model.services().orphanSearch = noOrphans;
    ApplicationsTab tab(model);
    tab.resize(1024, 640);
    tab.show();
    ASSERT_TRUE(loadAppsNow(model));
    QApplication::processEvents();

    auto* manager = tab.findChild<QPushButton*>("packageManager");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->text(), "Flatpak (org.example.Editor)");
    manager->click();
    auto* sheet = tab.findChild<GuidedActionSheet*>("guidedUninstall");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Uninstall via Flatpak (`org.example.Editor`)");
    EXPECT_TRUE(labelTexts(*sheet).contains("flatpak uninstall --delete-data --system --assumeyes org.example.Editor"));

    // The sheet's main button asks first; answering Cancel runs nothing.
    QString question;
    // The question runs its own event loop inside the button's click, so that click does not
    // return until somebody answers. The answer therefore has to be scheduled before it; the timer
    // fires within the nested loop, 50 ms later, when the box is the active modal widget.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An ASSERT in a lambda leaves just the lambda, not the test. If no box is up, question
        // stays empty and the comparison after the click fails as well.
        ASSERT_TRUE(box);
        question = box->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == "Cancel") {
                b->click();
            }
        }
    });
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        if (b->text() == "Confirm & Execute") {
            b->click();
        }
    }
    // The timer filled this in while the click was still running, so no further wait is needed.
    EXPECT_EQ(question, "Uninstall Editor?");
    // A run is loading from its click on: none began.
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_FALSE(sheet->errorMessage()) << "no tool was looked for, let alone run";
    EXPECT_FALSE(sheet->executionOutput());
    sheet->close();

    // A system package only shows its command, to copy.
    qvtest::writable(model).applications().setSelectedApp(model.applications().apps()[1]);
    // Changing the selection in the model rebuilds the detail later, through the event loop.
    // Waiting for the new app's label makes sure the button clicked next belongs to Notes and not
    // to Editor.
    ASSERT_TRUE(waitUntil([&] { return labelTexts(tab).contains("Removed with: apt remove notes"); }));
    const QString copied = QString::fromUtf8("Copied “apt remove notes” to the clipboard: run it in a terminal to "
                                             "remove Notes.");
    // The notice may wrap over several drawn lines, so the lines are joined with spaces before the
    // sentence is looked for. Checking that it is absent first gives its presence after the click
    // a meaning.
    EXPECT_FALSE(drawnText(&tab).lines().join(' ').contains(copied)) << "said only once copied";
    tab.findChild<QPushButton*>("packageManager")->click();
    // The sheet closed above may live on as a hidden child, so its mere existence is no failure;
    // what must not happen is that one is visible after this click.
    EXPECT_FALSE(tab.findChild<GuidedActionSheet*>("guidedUninstall", Qt::FindDirectChildrenOnly) &&
                 tab.findChild<GuidedActionSheet*>("guidedUninstall")->isVisible());
    // The clipboard gets the bare command, without the "Removed with:" in front of it, so it can
    // be pasted into a terminal as it is.
    EXPECT_EQ(QApplication::clipboard()->text(), "apt remove notes");
    QApplication::processEvents();
    const QStringList lines = drawnText(&tab).lines();
    EXPECT_TRUE(lines.join(' ').contains(copied)) << lines.join('\n').toStdString();
}

// Review Uninstall, then Move to Trash: the list no longer shows the app
// (nor the leftovers that went with it) and the next app is selected, with
// no Refresh.
TEST(ApplicationsTab, AnAppMovedToTheTrashLeavesTheListWithoutARefresh)
{
    const QString home = QDir::homePath();
    InstalledApp tool = app("Tool", 8'000'000);
    tool.leftovers.push_back({QUuid::createUuid(), home + "/.tool", 4096, "Configuration"});
    InstalledApp viewer = app("Viewer", 2'000'000);
    // The home's Trash already holds something, as a user's does.
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'o')));
    // Staging and the move to the Trash work on the disk, so these files have to exist. Their few
    // thousand bytes need not match the 8 MB and 2 MB the inventory states.
    ASSERT_TRUE(writeFile(tool.path, QByteArray(9000, 'a')));
    // Writing a file inside makes the leftover path a folder, as writeFile creates the missing
    // parents.
    ASSERT_TRUE(writeFile(tool.leftovers.front().path + "/settings.ini", "x"));
    ASSERT_TRUE(writeFile(viewer.path, QByteArray(3000, 'v')));
    AppState model;
    // The lambda holds copies and answers with both apps each time it is asked. The single row at
    // the end therefore cannot come from a second inventory; it has to come from the model
    // dropping the app that was moved.
    model.services().appInventory = [tool, viewer](const QString&) { return std::vector<InstalledApp>{tool, viewer}; };
    model.services().orphanSearch = noOrphans;
    ApplicationsTab tab(model);
    tab.resize(1024, 640);
    tab.show();
    ASSERT_TRUE(loadAppsNow(model));
    auto* list = tab.findChild<QListWidget*>("apps");
    ASSERT_EQ(list->count(), 2);
    ASSERT_EQ(model.applications().selectedApp()->name, "Tool");

    auto* review = tab.findChild<QPushButton*>("reviewUninstall");
    ASSERT_TRUE(review);
    review->click();
    // The app's file and its one leftover are staged as two items. On failure the message carries
    // the queue's last error, which tells why something was turned down.
    ASSERT_EQ(model.cleanup().items().size(), 2u) << model.cleanup().lastError().value_or("").toStdString();
    ASSERT_TRUE(model.cleanupModel().moveToTrash(model.cleanup().items()));
    // The move goes on after moveToTrash has returned. Waiting for both the end of the run and an
    // empty queue means the two items were dealt with before the disk is looked at.
    ASSERT_TRUE(waitUntil([&] { return !model.cleanup().isRunning() && model.cleanup().items().empty(); }));
    EXPECT_FALSE(QFileInfo::exists(tool.path));
    EXPECT_TRUE(QFileInfo::exists(home + "/.local/share/Trash/files/Tool.AppImage"));
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Viewer");
    ASSERT_TRUE(model.applications().selectedApp());
    EXPECT_EQ(model.applications().selectedApp()->name, "Viewer");
}

TEST(DuplicatesTab, KeeperChoiceAndStagingTheOtherCopies)
{
    QTemporaryDir dir(QDir::homePath() + "/duplicates-XXXXXX");
    const QByteArray content(1'000'000, 'd');
    QStringList files;
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(writeFile(dir.filePath(name), content));
        files << dir.filePath(name);
    }
    AppState model;
    DuplicatesTab tab(model);
    // With no scan there is nothing to search, so the button is disabled and the screen asks for a
    // scan.
    EXPECT_FALSE(tab.findChild<QPushButton*>("findDuplicates")->isEnabled());
    EXPECT_TRUE(labelTexts(tab).contains("Scan first"));
    tab.resize(700, 500);
    tab.show();
    QApplication::processEvents();
    for (const QLabel* message : tab.findChildren<QLabel*>()) {
        if (message->text().startsWith("Duplicates are matched")) {
            // A wrapped label in a layout can end up one line high. heightForWidth gives the
            // height its text needs at the width it really got, so the two checks together demand
            // a narrow column that still shows every line.
            EXPECT_LE(message->width(), 340);
            EXPECT_GE(message->height(), message->heightForWidth(message->width()))
                << "the whole message, not its first line";
        }
    }

    ScanResult scan;
    scan.id = QUuid::createUuid();
    // A bare root folder is enough of a scan: the injected search ignores it and answers with the
    // group below.
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = dir.path(), .name = "d", .isDirectory = true});
    qvtest::writable(model).session().setScan(scan);
    const DuplicateGroup group{QUuid::createUuid(), QString(64, 'f'), 1'000'000, files};
    model.services().duplicateSearch = [group](const ScanResult&, qint64, std::stop_token) {
        return std::vector<DuplicateGroup>{group};
    };
    // The tab has to take in the new scan before the click, for click() on a disabled button does
    // nothing and the wait that follows would run out.
    QApplication::processEvents();
    tab.findChild<QPushButton*>("findDuplicates")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates() && !model.analyses().duplicates().empty(); }));
    QApplication::processEvents();
    // Three files of 1,000,000 bytes with files[0] kept leave two that can go, so 2 MB are freed.
    // The next check passes the same 2'000'000 by hand to compare the drawn card.
    EXPECT_EQ(DuplicatesTab::summary(group, model.analyses().duplicates()[0].bytesFreed(files[0])),
              QString::fromUtf8("1 MB \u00b7 3 copies \u00b7 2 MB logical duplicate bytes"));
    EXPECT_EQ(tab.findChild<QLabel*>("summary")->text(), DuplicatesTab::summary(group, 2'000'000));
    EXPECT_EQ(tab.findChild<QLabel*>("sharedNames"), nullptr) << "no hard links, no note";
    // No choice has been made yet, so the first file of the group is the keeper.
    EXPECT_EQ(model.duplicateKeeper(group), files[0]);
    EXPECT_EQ(tab.findChild<CountBadge*>("groupCount")->text(), "1 group");
    EXPECT_EQ(tab.findChild<QLabel*>("explanation")->text(),
              "Searches indexed local files of 64 KB or larger, not the contents of packages. Excluded or unreadable "
              "paths are not included.");

    // files[0] has to stop being the keeper before it can be staged as an extra copy.
    tab.keepInstead(group, files[1]);
    EXPECT_EQ(model.duplicateKeeper(group), files[1]);
    // Asked twice, as by a double click. The second request must not put the same file into the
    // queue again.
    tab.stageExtra(group, files[0]);
    tab.stageExtra(group, files[0]);
    // Stagings land in the order asked: once this one answers, both clicks have.
    std::optional<int> third;
    // The callback receives how many files this request added: 0, since files[0] is in the queue
    // already.
    model.stageDuplicate(group, files[0], [&](int n) { third = n; });
    ASSERT_TRUE(waitUntil([&] { return third.has_value(); }));
    EXPECT_EQ(third, 0);
    ASSERT_EQ(model.cleanup().items().size(), 1u) << "staged once " << model.cleanup().lastError().value_or("").toStdString();
    // Both the text and retainedCopy name files[1], the keeper chosen before the staging, so the
    // queue records which copy the staged one relies on.
    EXPECT_EQ(model.cleanup().items()[0].reason, "Duplicate of " + files[1]);
    EXPECT_EQ(model.cleanup().items()[0].retainedCopy.value_or(""), files[1]);
    // Were the keeper allowed to move to files[2] now, the queued item would go on naming files[1]
    // as the copy that stays, and files[1] could then be staged too.
    tab.keepInstead(group, files[2]);
    EXPECT_EQ(model.duplicateKeeper(group), files[1]) << "a staged copy pins the keeper";

    // Two names of one file: moving either frees nothing, and the card says so.
    const QString link = dir.filePath("c-link");
    // A hard link gives the data of files[2] a second name without copying it. The two paths hold
    // equal bytes but share one file.
    ASSERT_EQ(::link(QFile::encodeName(files[2]).constData(), QFile::encodeName(link).constData()), 0);
    const DuplicateGroup names{QUuid::createUuid(), QString(64, 'e'), 1'000'000, {files[2], link}};
    model.services().duplicateSearch = [names](const ScanResult&, qint64, std::stop_token) {
        return std::vector<DuplicateGroup>{names};
    };
    tab.findChild<QPushButton*>("findDuplicates")->click();
    // The end of the search is not enough, because the cards are rebuilt after it and the old
    // summary could still be found. The first group had no sharedNames label, so seeing one shown
    // means that the new card is up.
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        const auto* shared = tab.findChild<QLabel*>("sharedNames");
        return !model.analyses().isFindingDuplicates() && shared && shared->isVisible();
    }));
    // The 1 MB is each name's size. With one name kept the data stays on the disk, so removing the
    // other frees nothing and the duplicate bytes are zero.
    EXPECT_EQ(tab.findChild<QLabel*>("summary")->text(),
              QString::fromUtf8("1 MB \u00b7 2 copies \u00b7 Zero KB logical duplicate bytes"));
}

// The card's figures come from the files the search inspected, not from the
// disk: here no member exists, and the card still tells what they free.
TEST(DuplicatesTab, TheCardShowsWhatTheSearchInspected)
{
    AppState model;
    DuplicatesTab tab(model);
    ScanResult scan;
    scan.id = QUuid::createUuid();
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = "/nowhere", .name = "nowhere", .isDirectory = true});
    writable(model).session().setScan(scan);
    // Two names of one file with no further name, and a copy of its own.
    DuplicateGroup group{QUuid::createUuid(), QString(64, 'a'), 1'000'000,
                         {"/nowhere/a", "/nowhere/a-link", "/nowhere/b"}};
    // The entries stand in the order of the paths above. Equal first and second numbers mark one
    // file, as for a and a-link (1, 10); the third is how many names that file has, 2 there and 1
    // for b.
    group.memberFiles = {DuplicateGroup::MemberFile{1, 10, 2}, DuplicateGroup::MemberFile{1, 10, 2},
                         DuplicateGroup::MemberFile{1, 11, 1}};
    // The result is put straight into the model, so no search runs and nothing looks for the paths
    // under /nowhere.
    writable(model).analyses().setDuplicates({group});
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return tab.findChild<QLabel*>("summary") != nullptr;
    }));
    // With a kept, a-link shares its data and frees nothing, while b is a file of its own and
    // frees 1,000,000 bytes: 1 MB for three copies, where counting paths would give 2 MB.
    EXPECT_EQ(tab.findChild<QLabel*>("summary")->text(),
              QString::fromUtf8("1 MB \u00b7 3 copies \u00b7 1 MB logical duplicate bytes"))
        << "a-link frees nothing while a stays";
    EXPECT_NE(tab.findChild<QLabel*>("sharedNames"), nullptr);
}

// Staging a copy rebuilds the list; it stays where the reader scrolled it.
TEST(DuplicatesTab, StagingACopyKeepsTheListWhereItWas)
{
    QTemporaryDir dir(QDir::homePath() + "/duplicates-XXXXXX");
    std::vector<DuplicateGroup> groups;
    // Twelve cards are more than a tab 500 pixels high can show, so there is something to scroll.
    // Each group has its own fill letter, 'a' to 'l', so files are equal within a group and differ
    // between groups.
    for (int g = 0; g < 12; ++g) {
        QStringList files;
        for (const char* name : {"a", "b"}) {
            const QString path = dir.filePath(QString("%1-%2").arg(g).arg(name));
            ASSERT_TRUE(writeFile(path, QByteArray(70'000, char('a' + g))));
            files << path;
        }
        groups.push_back({QUuid::createUuid(), QString(64, char('a' + g)), 70'000, files});
    }
    AppState model;
    DuplicatesTab tab(model);
    tab.resize(900, 500);
    tab.show();
    ScanResult scan;
    scan.id = QUuid::createUuid();
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = dir.path(), .name = "d", .isDirectory = true});
    qvtest::writable(model).session().setScan(scan);
    model.services().duplicateSearch = [groups](const ScanResult&, qint64, std::stop_token) { return groups; };
    QApplication::processEvents();
    tab.findChild<QPushButton*>("findDuplicates")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates() && !model.analyses().duplicates().empty(); }));
    // The scroll bar is looked up afresh on each call, because a rebuild replaces the list along
    // with its bar and a kept pointer would go on referring to the old one. Null means that no
    // list is shown at the moment.
    const auto bar = [&]() -> QScrollBar* {
        for (const SnapScroll* list : tab.findChildren<SnapScroll*>()) {
            if (list->isVisible()) { // the one a rebuild discarded is hidden
                return list->scrollArea() ? list->scrollArea()->verticalScrollBar() : nullptr;
            }
        }
        return nullptr;
    };
    // A scroll bar cuts a value down to its maximum. Setting 600 before the cards are laid out
    // would land short, and the comparison at the end would fail for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return bar() && bar()->maximum() > 600; }));
    bar()->setValue(600);

    // A group far down the list; its second file is staged because the first is the keeper by
    // default.
    const DuplicateGroup& deep = model.analyses().duplicates()[8];
    std::optional<int> staged;
    model.stageDuplicate(deep, deep.files[1], [&](int n) { staged = n; });
    ASSERT_TRUE(waitUntil([&] { return staged.has_value(); }));
    ASSERT_EQ(*staged, 1);
    // Once every rebuild the staging asked for has run (a list shown, none
    // waiting to be shown), that list is back at the same place.
    const auto settled = [&] {
        for (const SnapScroll* list : tab.findChildren<SnapScroll*>()) {
            // Qt sets this attribute once show or hide was called on a widget. A hidden list
            // without it is new and still waits for its first showing, so a rebuild is under way;
            // a discarded list was hidden on purpose, has the attribute and is passed over.
            if (!list->isVisible() && !list->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                return false;
            }
        }
        return bar() != nullptr;
    };
    // The old list also stands at 600 until it is replaced, so the value counts only together with
    // settled(), which rules out a rebuilt list still waiting to appear.
    ASSERT_TRUE(waitUntil([&] { return settled() && bar()->value() == 600; }))
        << "scrolled to " << (bar() ? bar()->value() : -1);
}

// In the narrow window the detail's buttons get at least the width of their
// text, side by side or one above the other, and stay inside the detail.
TEST(ApplicationsTab, TheDetailButtonsShowTheirWholeTextInTheNarrowWindow)
{
    AppState model;
    model.services().appInventory = [](const QString&) {
        InstalledApp flatpak = app("Editor", 5'000'000);
        flatpak.source = InstalledApp::Source::flatpak;
        // The long id makes the manager button's text long too, since the button shows the id in
        // brackets after the manager's name.
        flatpak.path = "/var/lib/flatpak/app/org.example.LongEditorName";
        flatpak.owner = PackageOwner{PackageOwner::Kind::flatpak, "org.example.LongEditorName", false};
        // A Debian version and a last use take a row of their own beside the name.
        flatpak.version = "8:6.9.11.60+dfsg-1.6+deb12u16";
        flatpak.lastUsed = QDateTime::currentDateTime().addSecs(-600);
        return std::vector<InstalledApp>{flatpak, app("Notes", 1'000'000)};
    };
    model.services().orphanSearch = noOrphans;
    // The detail is built while the screen is still hidden, as when the
    // inventory is ready before the screen is first shown.
    ApplicationsTab tab(model);
    // This comes to 804 by 584 pixels, the room left for the tab in a window of 1024 by 640.
    tab.resize(1024 - 220, 640 - 56);
    ASSERT_TRUE(loadAppsNow(model));
    QApplication::processEvents();
    tab.show();
    // One pass may not settle the layout: showing the tab resizes its children, and a resize can
    // post further layout requests that are handled in a later pass.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
    for (const char* name : {"packageManager", "reviewUninstall"}) {
        auto* button = tab.findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        // The advance is the width of the bare text. The minimumSizeHint check is the stricter one
        // where the style adds padding and a frame around it.
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GE(button->width(), text) << name;
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
        auto* detail = tab.findChild<QWidget*>("appDetail");
        ASSERT_TRUE(detail);
        // Button and detail are compared in the detail's own coordinates. QRect::right() is the
        // last pixel inside on both sides, so a button that ends exactly at the edge passes.
        const QRect inDetail(button->mapTo(detail, QPoint()), button->size());
        EXPECT_LE(inDetail.right(), detail->rect().right()) << name;
    }
    // Nothing of the detail lies past the pane's right edge: what the
    // scroll area shows of each part is the whole part.
    for (const char* name : {"packageManager", "reviewUninstall", "totalSize", "version", "lastUsed", "appName"}) {
        auto* part = tab.findChild<QWidget*>(name);
        ASSERT_TRUE(part) << name;
        // The detail can itself be wider than the area that shows it, and then lying inside the
        // detail proves little. Its parent widget is the pane that clips it, so this is the edge
        // the user sees.
        const QWidget* pane = tab.findChild<QWidget*>("appDetail")->parentWidget();
        const QRect inPane(part->mapTo(pane, QPoint()), part->size());
        EXPECT_LE(inPane.right(), pane->rect().right()) << name;
        // visibleRegion is what remains after the parents have clipped the widget. It equals the
        // full rectangle only if nothing is cut off, at the bottom as well as on the right.
        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << name;
    }
}

// The header's two icon buttons are named for assistive tools and carry the
// same words as tooltips.
TEST(ApplicationsTab, TheHeaderIconButtonsHaveNames)
{
    AppState model;
    ApplicationsTab tab(model);
    const struct {
        const char* object;
        QString name;
    } cases[] = {{"settings", "Settings"}, {"refresh", "Refresh"}};
    for (const auto& c : cases) {
        auto* button = tab.findChild<QAbstractButton*>(c.object);
        ASSERT_NE(button, nullptr) << c.object;
        // This is the object a screen reader is given for the button. Qt keeps and frees it, so
        // the test must not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr) << c.object;
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name) << c.object;
        EXPECT_EQ(button->toolTip(), c.name) << c.object;
    }
}

// AppImages are listed where users keep them: the two program folders, the
// download folder under the name the desktop gives it (the English one only
// when it gives none), and wherever in the home a launcher's Exec names one,
// in a folder of its own or renamed without its ".AppImage". The launcher
// and the AppImage are one row, named as the launcher names it.
TEST(ApplicationsTab, AppImagesAreListedWhereTheUserKeepsThem)
{
    // Rows are expected from the largest to the smallest, which puts Stray with its 4 MB between
    // these two and Karte. The +4 KB stands on just the two apps that have a launcher beside their
    // AppImage.
    const QStringList launched = {"Zettel Notes | 8 MB | +4 KB leftovers", "Obsidian | 5 MB | +4 KB leftovers"};
    const QStringList kept = {"Karte | 3 MB | ", "Umrechner | 2 MB | ", "Kalk | 1 MB | ", "Script | 4 KB | "};
    const struct {
        const char* what;
        QString downloads; // as user-dirs.dirs names it; empty: no such file
        QStringList rows;  // name | size | caption, as drawn
    } cases[] = {
        {"a German desktop", "Herunterladen", launched + kept},
        {"a French desktop", QString::fromUtf8("Téléchargements"), launched + kept},
        {"no user folders named", "", launched + QStringList{"Stray | 4 MB | "} + kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty folder takes the place of the system's root, so programs installed on the
        // machine running the tests cannot add rows. Both folders are new for each case, and no
        // file of one case reaches the next.
        QTemporaryDir system;
        QTemporaryDir homeDir;
        const QString home = homeDir.path();
        const QByteArray h = QFile::encodeName(home);
        QDir().mkpath(home + "/.local/share/Trash/files");
        if (!c.downloads.isEmpty()) {
            // $HOME is written out literally, as in a real user-dirs.dirs, so the discovery has to
            // replace it by the home it was given.
            ASSERT_TRUE(writeFile(home + "/.config/user-dirs.dirs",
                                  "XDG_DOWNLOAD_DIR=\"$HOME/" + c.downloads.toUtf8() + "\"\n"));
        }
        const QString downloads = c.downloads.isEmpty() ? QStringLiteral("Downloads") : c.downloads;
        ASSERT_TRUE(writeFile(home + "/Applications/Kalk-3.1-x86_64.AppImage", QByteArray(1'000'000, 'k')));
        ASSERT_TRUE(writeFile(home + "/.local/bin/Umrechner.AppImage", QByteArray(2'000'000, 'u')));
        ASSERT_TRUE(writeFile(home + '/' + downloads + "/Karte-0.9.AppImage", QByteArray(3'000'000, 'm')));
        // The English folder is searched only as the download folder.
        ASSERT_TRUE(writeFile(home + "/Downloads/Stray-1.0.AppImage", QByteArray(4'000'000, 's')));
        ASSERT_TRUE(writeFile(home + "/Programme/Zettel/Zettel-2.0.AppImage", QByteArray(8'000'000, 'z')));
        // Exec holds more than a path here: it is quoted and followed by the field code %U. Both
        // must be taken off before it names a file. The Obsidian launcher covers the unquoted form
        // with %u.
        ASSERT_TRUE(writeFile(home + "/.local/share/applications/appimagekit-zettel.desktop",
                              "[Desktop Entry]\nType=Application\nName=Zettel Notes\nExec=\"" + h +
                                  "/Programme/Zettel/Zettel-2.0.AppImage\" %U\n"));
        // Renamed without its ".AppImage": known by its header.
        QByteArray image(5'000'000, 'o');
        // The literal is cut in two places because a hex escape takes in every hex digit after it:
        // "\x7f" would swallow the E and "\x00" the A. The length 11 is given because a zero byte
        // inside would otherwise end the string. Replacing 11 bytes by 11 keeps the file at 5 MB.
        image.replace(0, 11, QByteArray("\x7f" "ELF\x02\x01\x01\x00" "AI\x02", 11));
        ASSERT_TRUE(writeFile(home + "/Apps/obsidian", image));
        ASSERT_TRUE(writeFile(home + "/.local/share/applications/obsidian.desktop",
                              "[Desktop Entry]\nType=Application\nName=Obsidian\nExec=" + h + "/Apps/obsidian %u\n"));
        // A plain program a launcher names is no AppImage: the launcher is the app.
        ASSERT_TRUE(writeFile(home + "/Apps/script", QByteArray(6'000'000, '#')));
        ASSERT_TRUE(writeFile(home + "/.local/share/applications/script.desktop",
                              "[Desktop Entry]\nType=Application\nName=Script\nExec=" + h + "/Apps/script\n"));

        AppState model;
        // The real discovery runs here, limited to the two folders of this case; the path the
        // model passes in is ignored.
        model.services().appInventory = [root = system.path(), home](const QString&) {
            return AppInventory::discover(AppSources::underRoot(root, home));
        };
        model.services().orphanSearch = noOrphans;
        ApplicationsTab tab(model);
        tab.resize(1280, 800);
        ASSERT_TRUE(loadAppsNow(model));
        auto* list = tab.findChild<QListWidget*>("apps");
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) {
            // An app without leftovers has an empty caption, so its row ends in "| " with nothing
            // after it, as the expected strings do.
            rows << list->item(i)->text() + " | " + list->item(i)->data(ApplicationsTab::rowSizeRole).toString() +
                        " | " + list->item(i)->data(ApplicationsTab::rowCaptionRole).toString();
        }
        EXPECT_EQ(rows, c.rows);
        ASSERT_TRUE(model.applications().selectedApp());
        EXPECT_EQ(model.applications().selectedApp()->path, home + "/Programme/Zettel/Zettel-2.0.AppImage")
            << "Review Uninstall moves the AppImage itself";
    }
}

// A removed app's leftovers are titled with its own name, the last piece of
// its id, as the id spells it; the id under the title keeps its case too.
TEST(ApplicationsTab, LeftoverGroupsAreTitledWithTheAppsOwnName)
{
    const QString home = QDir::homePath();
    QDir().mkpath(home + "/.local/share/Trash/files");
    // The third folder has one piece more than its app's id: dev.example.Notas.Sync is expected
    // under the id dev.example.Notas with the title Notas. The sizes differ, so the order of the
    // cards, largest first, is fixed.
    const struct {
        QString folder;
        qint64 size;
    } leftovers[] = {
        {home + "/.var/app/net.example.Pizarra", 5'000'000},
        {home + "/.var/app/org.example.Radiola", 4'000'000},
        {home + "/.local/share/dev.example.Notas.Sync", 3'000'000},
    };
    for (const auto& l : leftovers) {
        ASSERT_TRUE(writeFile(l.folder + "/data/store", QByteArray(l.size, 'd')));
        // The search is given a number of days besides a size, so folders written a moment ago are
        // made older before it runs.
        age(l.folder, 120);
    }
    AppState model;
    // The one installed app has nothing to do with the three ids, so each folder counts as left by
    // a removed app.
    model.services().appInventory = [](const QString&) { return std::vector<InstalledApp>{app("Tool", 10'000)}; };
    model.services().orphanSearch = [](const std::vector<InstalledApp>& installed, const QString& h, qint64 size,
                                       int days) { return OrphanFinder::scan(installed, h, size, days); };
    ApplicationsTab tab(model);
    tab.resize(1280, 800);
    tab.show();
    ASSERT_TRUE(loadAppsNow(model));
    tab.setShowingOrphans(true);
    QApplication::processEvents();

    auto* detail = tab.findChild<QWidget*>("orphansDetail");
    ASSERT_TRUE(detail);
    const QStringList lines = drawnText(detail).lines();
    EXPECT_EQ(lines.mid(0, 1), QStringList{"Leftovers from removed apps"});
    QStringList heads; // each card's title, its size beside it (drawn a hair higher), and the id under them
    // Each card takes three neighbouring lines, and i + 2 must stay inside the list; with fewer
    // than three lines the loop does not run. "5 MB", "Pizarra", "net.example.Pizarra" become
    // "Pizarra | 5 MB | net.example.Pizarra".
    for (int i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].endsWith(" MB") && lines[i + 2].contains(".example.")) {
            heads << lines[i + 1] + " | " + lines[i] + " | " + lines[i + 2];
        }
    }
    EXPECT_EQ(heads, (QStringList{"Pizarra | 5 MB | net.example.Pizarra", "Radiola | 4 MB | org.example.Radiola",
                                  "Notas | 3 MB | dev.example.Notas"}))
        << lines.join('\n').toStdString();
}

// Review Uninstall of an app that stays installed (its package manager
// removes it) stages none of its data: an alert says why, and the live data
// stays where the app finds it. An AppImage, which the user removes
// here, is called an AppImage in the review.
TEST(ApplicationsTab, ReviewUninstallLeavesTheDataOfAnAppThatStaysInstalled)
{
    const QString home = QDir::homePath();
    QDir().mkpath(home + "/.local/share/Trash/files");
    QTemporaryDir system;
    buildAppFixture(system.path(), home);
    // Gives the AppImage named Tool a configuration folder of its own in the home, beside what the
    // fixture builds.
    ASSERT_TRUE(writeFile(home + "/.config/Tool/tool.conf", "t"));
    AppState model;
    model.services().appInventory = [root = system.path(), home](const QString&) {
        return AppInventory::discover(AppSources::underRoot(root, home));
    };
    model.services().orphanSearch = noOrphans;
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* tab = new ApplicationsTab(model, &window);
    box->addWidget(tab);
    // The presenter watches the cleanup model the tab stages into and puts up the review or the
    // alert. As the last of the three it is destroyed first, then the window with the tab in it,
    // and the model they both use goes after them.
    CleanupPresenter presenter(model.cleanupModel(), &window);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(loadAppsNow(model));

    // What Review Uninstall shows (the review, else the staging alert), as
    // drawn; closed as the user closes it.
    struct Shown {
        QString sheet;
        QStringList lines;
    };
    // A step that fails is returned as the sheet's name, such as "no detail of Editor", so the
    // caller's comparison prints how far it got and no null pointer is followed.
    const auto reviewUninstall = [&](const QString& name) -> Shown {
        for (const InstalledApp& a : model.applications().apps()) {
            if (a.name == name) {
                qvtest::writable(model).applications().setSelectedApp(a);
            }
        }
        if (!waitUntil([&] { return labelTexts(*tab).contains(name); })) {
            return {"no detail of " + name, {}};
        }
        QPushButton* review = nullptr;
        for (QPushButton* b : tab->findChildren<QPushButton*>("reviewUninstall")) {
            review = b->isVisible() ? b : review; // not the one of a detail it replaced
        }
        if (!review) {
            return {"no Review Uninstall", {}};
        }
        review->click();
        const auto shows = [](QWidget* w) { return w && w->isVisible(); };
        // Either outcome ends the wait; which of the two came up is sorted out below, so an
        // unexpected one is reported by name and not as a timeout.
        if (!waitUntil([&] { return shows(presenter.reviewSheet()) || shows(presenter.errorAlert()); })) {
            return {"nothing", {}};
        }
        QApplication::processEvents();
        Shown shown;
        if (shows(presenter.reviewSheet())) {
            shown = {"review", drawnText(presenter.reviewSheet()).lines()};
            presenter.reviewSheet()->doneButton()->click();
        } else {
            shown = {"alert", drawnText(presenter.errorAlert()).lines()};
            presenter.errorAlert()->buttons().first()->click();
        }
        QApplication::processEvents();
        // A second sheet or alert after the first was closed changes the name to, say, "alert and
        // again", and the comparison with "alert" fails. This is how the test sees that the
        // message comes once.
        if (shows(presenter.reviewSheet()) || shows(presenter.errorAlert())) {
            shown.sheet += " and again";
        }
        // The queue is shared by both calls, so what one app left in it must not turn up in the
        // review of the next.
        model.cleanup().clear();
        return shown;
    };

    const QString data = home + "/.var/app/org.example.Editor";
    const Shown flatpak = reviewUninstall("Editor");
    EXPECT_EQ(flatpak.sheet, "alert") << "nothing to review, said once";
    // The alert wraps this text, so its lines are joined with spaces to match the sentences as a
    // whole.
    EXPECT_TRUE(flatpak.lines.join(' ').contains("Editor: managed by Flatpak, so it is removed with the Flatpak "
                                                 "button in its details, not moved to the Trash. Its data in your "
                                                 "home folder stays while it is installed."))
        << flatpak.lines.join('\n').toStdString();
    EXPECT_TRUE(model.cleanup().items().empty());
    EXPECT_TRUE(QFileInfo::exists(data + "/config/settings"));

    const Shown appImage = reviewUninstall("Tool");
    EXPECT_EQ(appImage.sheet, "review");
    // The first check wants a drawn line that reads exactly "AppImage". The second searches the
    // joined text, so the other wording is found even inside a longer line.
    EXPECT_TRUE(appImage.lines.contains("AppImage")) << appImage.lines.join('\n').toStdString();
    EXPECT_FALSE(appImage.lines.join('\n').contains("Application bundle"));
}
