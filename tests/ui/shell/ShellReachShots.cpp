// Screenshots of the places where a long name or a small window used to push
// something out of reach, taken from the screen itself with the main window
// maximised over a scanned home: the sidebar at its top and scrolled to its
// end, Home with the keyboard focus on a card and on the page, Ranked Items
// with the opportunity cards, Saved Comparisons, the search preview and Quick
// Look of a 200-character name, and a guided action failing on a
// 200-character path, and Developer Storage's finding detail beside its
// list. Disabled in the ordinary run; run them on a virtual X
// server with a window manager at each screen size, in a theme named by
// QV_SCREENSHOT_THEME (paper by default):
//
//   QV_SCREENSHOT_THEME=slate tests/screenshots-three-sizes.sh 'ShellReachShots.*' out 69

#include "core/comparison/SnapshotStore.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/developer/DeveloperFindingDetail.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/search/SearchPreview.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuickLookPreview.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/theme/QVButton.hpp"

#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/ScreenGrab.hpp"
#include "support/ShownApp.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

QString reachLongName() { return QString(100, QLatin1Char('c')) + QString(100, QLatin1Char('z')); }

// A home with its Trash, a project with build output and packages, and a
// folder and a file each named with 200 characters.
QString buildReachHome()
{
    const QString home = QDir::homePath();
    writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 't'));
    writeFile(home + "/.local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
    writeFile(home + "/Projects/app/Cargo.toml", "[package]\nname = \"app\"\n");
    writeFile(home + "/Projects/app/target/debug/app", QByteArray(16'100'000, 'o'));
    writeFile(home + "/Projects/web/package.json", "{}");
    writeFile(home + "/Projects/web/node_modules/lib/index.js", QByteArray(3'000'000, 'j'));
    writeFile(home + "/Documents/report.pdf", QByteArray(200'000, 'p'));
    const QString folder = home + "/Archive/" + reachLongName();
    writeFile(folder + "/" + reachLongName(), QByteArray(90'000, '\0'));
    return folder;
}

} // namespace

TEST(ShellReachShots, DISABLED_SidebarTopAndEnd)
{
    const QString folder = buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    ASSERT_TRUE(a.scan(folder));
    ASSERT_TRUE(a.scan(QDir::homePath()));
    a.state().setTab(AppTab::home);
    shootWholeScreen("sidebar-top");
    auto* area = a.window->findChild<Sidebar*>()->findChild<QScrollArea*>();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    shootWholeScreen("sidebar-end");
}

TEST(ShellReachShots, DISABLED_HomeFocus)
{
    buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    a.state().setTab(AppTab::home);
    settleScreen();
    a.window->activateWindow();
    QAbstractButton* card = nullptr;
    for (QAbstractButton* b : a.window->findChildren<QAbstractButton*>()) {
        card = b->text() == "Scan Home Folder" && !qobject_cast<QVButton*>(b) ? b : card;
    }
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::TabFocusReason);
    shootWholeScreen("home-focus-card");
    QWidget* nav = a.window->findChild<Sidebar*>()->content()->findChild<QWidget*>("nav.scan");
    ASSERT_NE(nav, nullptr);
    nav->setFocus(Qt::TabFocusReason);
    shootWholeScreen("home-focus-row");
    // The page itself, next in the Tab order after the sidebar's last control.
    for (QScrollArea* area : a.window->findChildren<QScrollArea*>()) {
        if (!a.window->findChild<Sidebar*>()->isAncestorOf(area) && area->isVisible() &&
            area->focusPolicy() != Qt::NoFocus) {
            area->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    shootWholeScreen("home-focus-page");
}

TEST(ShellReachShots, DISABLED_RankedItemsWithOpportunityCards)
{
    buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    ASSERT_TRUE(a.scan(QDir::homePath()));
    a.state().setTab(AppTab::scan);
    writable(a.state()).navigation().setVisualization(Visualization::topSizes);
    writable(a.state()).shell().setInspectorVisible(true);
    shootWholeScreen("explore-cards-inspector");
    writable(a.state()).shell().setInspectorVisible(false);
    shootWholeScreen("explore-cards");
}

TEST(ShellReachShots, DISABLED_SavedComparisonsOfALongName)
{
    const QString folder = buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    ASSERT_TRUE(a.scan(folder));
    a.state().captureSnapshot();
    ASSERT_TRUE(waitUntil([&] { return a.state().snapshots().lastNotice().has_value(); }));
    a.state().setTab(AppTab::snapshots);
    shootWholeScreen("saved-comparisons-long-name");
}

TEST(ShellReachShots, DISABLED_SearchPreviewAndQuickLookOfALongName)
{
    const QString folder = buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    ASSERT_TRUE(a.scan(QDir::homePath()));
    a.state().setTab(AppTab::search);
    a.state().search().setText(QStringLiteral("cccccccccc"));
    const QString file = folder + "/" + reachLongName();
    ASSERT_TRUE(waitUntil([&] {
        const auto& hits = a.state().search().results();
        return std::any_of(hits.begin(), hits.end(), [&](const SearchHit& h) { return h.path == file; });
    }));
    auto* search = a.window->findChild<SearchTab*>();
    ASSERT_NE(search, nullptr);
    search->selectPath(file);
    shootWholeScreen("search-preview-long-name");
    a.window->activateWindow();
    search->preview()->quickLookButton()->click();
    ASSERT_TRUE(waitUntil([&] { return QuickLookPreview::shared()->isVisible(); }));
    settleScreen(1000);
    shootWholeScreen("quick-look-long-name");
    QuickLookPreview::shared()->hide();
}

TEST(ShellReachShots, DISABLED_GuidedActionFailingOnALongPath)
{
    buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    QTemporaryDir dir;
    const QString token = "/home/user/.cache/" + QString(200, QLatin1Char('p')) + "/pkg.tar.gz";
    const QString tool = writeScript(dir.filePath("brew"),
                                     "case \"$*\" in *dry-run*) echo 'Would remove 2 files' ;; *) echo \"Error: could "
                                     "not remove " + token + ": permission denied\" >&2; exit 1 ;; esac");
    GuidedActionSpec spec = GuidedActionCatalog({QString(), {}}).homebrewCleanup();
    spec.trustedPaths = {tool};
    auto* sheet = new GuidedActionSheet(a.state(), spec, a.window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    QSignalSpy finished(sheet, &GuidedActionSheet::runFinished);
    sheet->runExecute();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    shootWholeScreen("guided-action-long-error");
    sheet->close();
}

TEST(ShellReachShots, DISABLED_DeveloperFindingDetail)
{
    buildReachHome();
    ShownApp a(screenshotTheme(), std::nullopt);
    ASSERT_TRUE(a.scan(QDir::homePath()));
    a.state().setTab(AppTab::developer);
    shootWholeScreen("developer-detail-top");
    auto* detail = a.window->findChild<DeveloperFindingDetail*>();
    ASSERT_NE(detail, nullptr);
    auto* page = detail->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    shootWholeScreen("developer-detail-end");
}
