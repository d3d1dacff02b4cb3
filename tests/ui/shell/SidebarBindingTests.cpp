// The sidebar as the main window builds it, against the model's own stores:
// a recent folder with a saved scan reopens it instead of scanning again,
// deleting the saved results turns the row back into a rescan, Copy Path puts the
// shown folder's path on the model's pasteboard, and the review guide follows the model's
// opportunity under review.

#include "ShellFixture.hpp"

#include "core/scan/DiskScanner.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"
#include "ui/shell/ShellScreens.hpp"
#include "ui/shell/Sidebar.hpp"
#include "support/ModelTestAccess.hpp"

#include <QAbstractButton>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

// Returns the first action whose text matches exactly, or null when there is none, so callers
// assert on the result before using it.
QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

TEST(SidebarBindingTest, ARecentFolderWithASavedScanReopensItAndRescansOnceItIsDeleted)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    const QString root = QDir::homePath() + "/reopen-me";
    // The second argument asks for the result to be saved. The save finishes later, which is why
    // the next line waits for the store instead of reading it at once.
    state.apply(qvtest::resultFor(root), true);
    ASSERT_TRUE(waitUntil([&] { return state.scanStore().mostRecent(root).has_value(); }, 10000));
    ASSERT_FALSE(state.recents().items().isEmpty());

    // Made without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<Sidebar> sidebar(static_cast<Sidebar*>(ShellScreens::makeSidebar(state, nullptr)));
    sidebar->rebuild();
    // Rows of recent folders carry the object name "recent:" plus the path, which separates
    // folders that share a last name.
    auto* row = sidebar->content()->findChild<QAbstractButton*>("recent:" + root);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "Open saved scan for reopen-me");

    // Taken before the click, so that the later checks measure only the scans started by this row.
    const int scansBefore = model.started;
    row->click();
    // Waits for either outcome, so a failed reopen ends the wait at once and the next check prints
    // its error instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return state.session().viewingSavedScanFrom().has_value() || state.session().scanError().has_value(); },
                          10000));
    EXPECT_FALSE(state.session().scanError().has_value()) << state.session().scanError().value_or("").toStdString();
    EXPECT_EQ(model.started, scansBefore) << "reopening scans nothing";

    // "Delete Saved Results" keeps the entry; the row then rescans.
    const RecentScan entry = state.recents().items().front();
    std::unique_ptr<QMenu> menu = sidebar->recentMenu(entry);
    QAction* remove = actionNamed(*menu, "Delete Saved Results");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    // Deletion reaches the store later than the trigger, and a rebuild before that would still
    // find the saved scan.
    ASSERT_TRUE(waitUntil([&] { return !state.scanStore().mostRecent(root).has_value(); }));
    sidebar->rebuild();
    // Looked up again because the rebuild may have replaced the earlier button, leaving the old
    // pointer dangling.
    row = sidebar->content()->findChild<QAbstractButton*>("recent:" + root);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "Rescan reopen-me");
    row->click();
    EXPECT_TRUE(waitUntil([&] { return model.started == scansBefore + 1; }, 10000));
    // The count alone would accept a scan of some other folder, so the last root asked for is
    // checked too.
    EXPECT_EQ(model.roots().back(), root);
}

// "Delete Saved Results" deletes as the saved scans sheet does: the results
// shown from that saved scan close, and its index file leaves the disk at
// once rather than at the weekly clean-up.
TEST(SidebarBindingTest, DeletingSavedResultsClosesThemAndFreesTheirIndex)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    QTemporaryDir dir;
    // canonicalPath resolves symlinks in the temporary path, so the folder has one spelling for
    // the scan, the store and the row name.
    const QString root = QDir(dir.path()).canonicalPath() + "/home";
    ASSERT_TRUE(qvtest::writeFile(root + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(root + "/Dokumente/bericht.pdf", QByteArray(9000, 'b')));
    QString index;
    {
        // A real scan with the default index factory is needed here, because the test watches an
        // actual index file on disk.
        const ScanResult scanned = DiskScanner().scan(root, ScanConfiguration::defaults(),
                                                      DiskScanner::defaultIndexFactory());
        // Only the path outlives this block; the test's own copy of the result is gone before the
        // deletion is checked.
        index = scanned.indexPath.value_or("");
        state.apply(scanned, true);
    }
    ASSERT_TRUE(waitUntil([&] { return state.scanStore().mostRecent(root).has_value(); }, 10000));
    // Confirms that the file is there first; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(index));

    std::unique_ptr<Sidebar> sidebar(static_cast<Sidebar*>(ShellScreens::makeSidebar(state, nullptr)));
    sidebar->rebuild();
    std::unique_ptr<QMenu> menu = sidebar->recentMenu(state.recents().items().front());
    QAction* remove = actionNamed(*menu, "Delete Saved Results");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    // Checked without waiting: the shown results must close within the trigger itself, while the
    // store and the file are given time below.
    EXPECT_FALSE(state.session().scan()) << "the results shown from it close";
    EXPECT_TRUE(waitUntil([&] { return !state.scanStore().mostRecent(root) && !QFileInfo::exists(index); }))
        << "its index file is gone";
    sidebar->rebuild();
    // The recent entry outlives its saved results, so the row is still found and now offers a
    // rescan.
    auto* row = sidebar->content()->findChild<QAbstractButton*>("recent:" + root);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "Rescan home");
}

TEST(SidebarBindingTest, CopyPathPutsTheShownFoldersPathOnThePasteboard)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    QStringList copied;
    // Collects what would be copied, so the test can compare the full history of writes and not
    // just the latest one.
    state.setPasteboardWriter([&copied](const QString& text) { copied << text; });
    // Not saved this time, as only the folder on show matters here.
    state.apply(qvtest::resultFor("/data/project"), false);
    std::unique_ptr<Sidebar> sidebar(static_cast<Sidebar*>(ShellScreens::makeSidebar(state, nullptr)));
    sidebar->rebuild();
    auto* copy = qvtest::findButton<QPushButton>(
        sidebar->content(), [](const QPushButton& button) { return button.text() == "Copy Path"; });
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(copied, QStringList{"/data/project"});

    // With a folder inside the scan shown, that folder's path.
    const DiskNodePtr inner = state.session().scan()->root->children.back();
    // The path expected below relies on the last child being the directory b.
    ASSERT_TRUE(inner->isDirectory);
    state.navigate(inner, true);
    ASSERT_EQ(state.navigation().focus(), inner);
    // The button found before navigating is clicked again, so its path must follow the current
    // focus and not the one it was built with.
    copy->click();
    EXPECT_EQ(copied, (QStringList{"/data/project", "/data/project/b"}));
}

TEST(SidebarBindingTest, TheReviewGuideFollowsTheOpportunityUnderReview)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    QuickWin win;
    win.id = QUuid::createUuid();
    win.title = "Build products";
    win.owner = "Xcode";
    win.size = 5'000'000;
    win.itemCount = 1;
    win.systemImage = "hammer";
    Sidebar sidebar(state);
    // Set before rebuild() so that the row exists when it is looked for. The win is captured by
    // value and keeps its id, which the checks below compare.
    sidebar.reviewCandidates = [win] { return std::vector<QuickWin>{win}; };
    sidebar.rebuild();
    sidebar.show();

    // Matched by prefix, leaving room for whatever the accessible name adds after the title.
    auto* row = qvtest::findButton<QAbstractButton>(sidebar.content(), [](const QAbstractButton& button) {
        return button.accessibleName().startsWith("Review Build products");
    });
    ASSERT_NE(row, nullptr);
    row->click();
    ASSERT_TRUE(state.analyses().reviewingOpportunity().has_value());
    EXPECT_EQ(state.analyses().reviewingOpportunity()->id, win.id);
    ASSERT_NE(sidebar.reviewGuide(), nullptr);
    EXPECT_EQ(sidebar.reviewGuide()->opportunity().id, win.id);

    // Dismissing the guide clears the model; clearing the model closes it.
    emit sidebar.reviewGuide()->dismissed();
    // Checks the first direction, from guide to model.
    EXPECT_FALSE(state.analyses().reviewingOpportunity().has_value());
    // Here the guide must open from the model alone, without a click on the row. Setting nullopt
    // then has to remove it at once, since nothing waits before the last check.
    qvtest::writable(state).analyses().setReviewingOpportunity(win);
    ASSERT_NE(sidebar.reviewGuide(), nullptr);
    qvtest::writable(state).analyses().setReviewingOpportunity(std::nullopt);
    EXPECT_EQ(sidebar.reviewGuide(), nullptr);
}

} // namespace
