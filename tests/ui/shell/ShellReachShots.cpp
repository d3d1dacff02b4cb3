// Screenshots of the places where a long name or a small window used to push
// something out of reach, taken from the screen itself with the main window
// maximised over a scanned home: the sidebar at its top and scrolled to its
// end, Home with the keyboard focus on a card and on the page, Ranked Items
// with the opportunity cards, Saved Comparisons, the search preview and Quick
// Look of a 200-character name, and a guided action failing on a
// 200-character path. Disabled in the ordinary run; run them on a virtual X
// server with a window manager at each screen size, in a theme named by
// QV_SCREENSHOT_THEME (paper by default):
//
//   QV_SCREENSHOT_THEME=slate tests/screenshots-three-sizes.sh 'ShellReachShots.*' out 69

#include "core/comparison/SnapshotStore.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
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

void settleReachShot(int ms = 600)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The whole screen, saved as name-<screen size>-<theme>.png.
void shootReachScreen(const QString& name)
{
    settleReachShot();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QSize size = screen->geometry().size();
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");
    const QImage image = screen->grabWindow(0).toImage();
    ASSERT_FALSE(image.isNull());
    const QString file = name + QStringLiteral("-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(theme);
    ASSERT_TRUE(image.save(screenshotPath(file))) << file.toStdString();
}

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

struct ReachApp {
    QuorvaneApp app;
    MainWindow* window = nullptr;

    ReachApp()
    {
        app.start();
        window = app.mainWindow();
        app.state().setThemeID(qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper"));
        window->setWindowState(Qt::WindowMaximized);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            ADD_FAILURE() << "the main window was never shown";
        }
        settleReachShot();
    }
    AppState& state() { return app.state(); }

    void scan(const QString& root)
    {
        state().startScan(root, {.exactFolder = false, .acceptStorageWarning = true});
        EXPECT_TRUE(waitUntil([&] {
            return state().session().scan() && !state().session().isScanning() &&
                   state().session().scan()->root->path == root && !state().analyses().isDiscoveringOpportunities();
        }, 60000));
    }
};

} // namespace

TEST(ShellReachShots, DISABLED_SidebarTopAndEnd)
{
    const QString folder = buildReachHome();
    ReachApp a;
    a.scan(folder);
    a.scan(QDir::homePath());
    a.state().setTab(AppTab::home);
    shootReachScreen("sidebar-top");
    auto* area = a.window->findChild<Sidebar*>()->findChild<QScrollArea*>();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    shootReachScreen("sidebar-end");
}

TEST(ShellReachShots, DISABLED_HomeFocus)
{
    buildReachHome();
    ReachApp a;
    a.state().setTab(AppTab::home);
    settleReachShot();
    a.window->activateWindow();
    QAbstractButton* card = nullptr;
    for (QAbstractButton* b : a.window->findChildren<QAbstractButton*>()) {
        card = b->text() == "Scan Home Folder" && !qobject_cast<QVButton*>(b) ? b : card;
    }
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::TabFocusReason);
    shootReachScreen("home-focus-card");
    QWidget* nav = a.window->findChild<Sidebar*>()->content()->findChild<QWidget*>("nav.scan");
    ASSERT_NE(nav, nullptr);
    nav->setFocus(Qt::TabFocusReason);
    shootReachScreen("home-focus-row");
    // The page itself, next in the Tab order after the sidebar's last control.
    for (QScrollArea* area : a.window->findChildren<QScrollArea*>()) {
        if (!a.window->findChild<Sidebar*>()->isAncestorOf(area) && area->isVisible() &&
            area->focusPolicy() != Qt::NoFocus) {
            area->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    shootReachScreen("home-focus-page");
}

TEST(ShellReachShots, DISABLED_RankedItemsWithOpportunityCards)
{
    buildReachHome();
    ReachApp a;
    a.scan(QDir::homePath());
    a.state().setTab(AppTab::scan);
    writable(a.state()).navigation().setVisualization(Visualization::topSizes);
    writable(a.state()).shell().setInspectorVisible(true);
    shootReachScreen("explore-cards-inspector");
    writable(a.state()).shell().setInspectorVisible(false);
    shootReachScreen("explore-cards");
}

TEST(ShellReachShots, DISABLED_SavedComparisonsOfALongName)
{
    const QString folder = buildReachHome();
    ReachApp a;
    a.scan(folder);
    a.state().captureSnapshot();
    ASSERT_TRUE(waitUntil([&] { return a.state().snapshots().lastNotice().has_value(); }));
    a.state().setTab(AppTab::snapshots);
    shootReachScreen("saved-comparisons-long-name");
}

TEST(ShellReachShots, DISABLED_SearchPreviewAndQuickLookOfALongName)
{
    const QString folder = buildReachHome();
    ReachApp a;
    a.scan(QDir::homePath());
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
    shootReachScreen("search-preview-long-name");
    a.window->activateWindow();
    search->preview()->quickLookButton()->click();
    ASSERT_TRUE(waitUntil([&] { return QuickLookPreview::shared()->isVisible(); }));
    settleReachShot(1000);
    shootReachScreen("quick-look-long-name");
    QuickLookPreview::shared()->hide();
}

TEST(ShellReachShots, DISABLED_GuidedActionFailingOnALongPath)
{
    buildReachHome();
    ReachApp a;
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
    shootReachScreen("guided-action-long-error");
    sheet->close();
}
