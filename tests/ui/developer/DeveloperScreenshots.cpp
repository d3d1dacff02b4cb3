// Screenshots of the Developer Storage screen and the Projects & Worktrees
// sheet over a fixture home with three projects (disabled in the normal
// run). QV_SCREENSHOT_DIR names where the images go:
//   QV_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1600x1000x24' build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'

#include "core/state/AppState.hpp"
#include "ui/developer/DeveloperFindingDetail.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/developer/ProjectStorageSheet.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/FixtureTools.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>


using namespace qv;

namespace {

// Three projects: a web app (Git, node_modules, a linked worktree), a Python
// service with a virtual environment, a Rust engine with its target folder;
// plus a pip and a Gradle cache in the home folder.
void makeFixtureHome(const QString& home)
{
    const QString web = home + "/Projects/web";
    qvtest::writeFile(web + "/package.json", "{}");
    qvtest::writeFile(web + "/package-lock.json", "{}");
    qvtest::writeFile(web + "/.gitignore", "node_modules/\n");
    qvtest::git(web, {"init", "-q", "-b", "main"});
    qvtest::git(web, {"add", "."});
    qvtest::git(web, {"commit", "-q", "-m", "first"});
    qvtest::git(web, {"worktree", "add", "-q", home + "/Projects/web-redesign", "-b", "redesign"});
    for (int i = 0; i < 8; ++i) {
        qvtest::allocatedFile(web + QStringLiteral("/node_modules/pkg%1/dist/index.js").arg(i), 6'000'000 + i * 1'500'000);
    }
    qvtest::writeFile(home + "/Projects/web-redesign/package.json", "{}");
    qvtest::allocatedFile(home + "/Projects/web-redesign/node_modules/react/index.js", 24'000'000);

    const QString api = home + "/Projects/api";
    qvtest::writeFile(api + "/requirements.txt", "flask\n");
    qvtest::writeFile(api + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
    qvtest::allocatedFile(api + "/.venv/lib/python3.11/site-packages/numpy/core.so", 38'000'000);

    const QString engine = home + "/Projects/engine";
    qvtest::writeFile(engine + "/Cargo.toml", "[package]\nname = \"engine\"\n");
    qvtest::allocatedFile(engine + "/target/debug/engine", 120'000'000);
    qvtest::allocatedFile(engine + "/target/debug/deps/libengine.rlib", 60'000'000);

    qvtest::allocatedFile(home + "/.gradle/caches/modules-2/files-2.1/guava.jar", 45'000'000);
    qvtest::allocatedFile(home + "/Library/Caches/pip/http/wheel.whl", 15'000'000);
}

} // namespace

TEST(DeveloperScreenshot, DISABLED_ScreenAndProjectsSheetOverThreeProjects)
{
    const QString home = QDir::homePath();
    makeFixtureHome(home);
    AppState state;
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    state.services().fullDiskAccessProbe = [] { return true; };
    QuitGuard guard;
    MainWindow window(state, guard);
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();
    state.startScan(home);
    ASSERT_TRUE(qvtest::waitUntil([&] { return state.session().scan() && !state.analyses().isDiscoveringOpportunities(); }, 60000));
    state.setTab(AppTab::developer);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.analyses().isApplyingVisibility(); }));
    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        window.resize(size);
        qvtest::settleEvents();
        ASSERT_TRUE(window.grab().toImage().save(
            qvtest::screenshotPath(QStringLiteral("developer-%1x%2.png").arg(size.width()).arg(size.height()))));
    }
    auto* view = window.findChild<DeveloperStorageView*>();
    ASSERT_TRUE(view);
    ProjectStorageSheet sheet(state, *state.session().scan(), &window);
    ThemeEnvironment::setTheme(&sheet, Themes::paper());
    sheet.show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return sheet.isLoaded(); }, 30000));
    sheet.expandAll();
    qvtest::settleEvents();
    ASSERT_TRUE(sheet.grab().toImage().save(qvtest::screenshotPath("projects-sheet.png")));
}

// For tests/screenshots-three-sizes.sh 'DeveloperRefusedShots.*': the window
// maximised on the (virtual) screen, in Paper and Slate, with the finding of
// a node_modules folder Git does not confirm as ignored selected as it
// opens: its row marked, its button disabled and the reason under its path. The home is made here, or
// QV_SCREENSHOT_HOME names one to scan as it is, with QV_SCREENSHOT_CACHE
// the folder to select.
TEST(DeveloperRefusedShots, DISABLED_ARefusedCacheAtTheScreenSize)
{
    QString home = qEnvironmentVariable("QV_SCREENSHOT_HOME");
    QString refused = qEnvironmentVariable("QV_SCREENSHOT_CACHE");
    if (!home.isEmpty()) {
        // Its own user's home: the cleanup policy keeps to it.
        qputenv("HOME", QFile::encodeName(home));
    } else {
        home = QDir(QDir::homePath()).canonicalPath();
        makeFixtureHome(home);
        qvtest::writeFile(home + "/.local/share/Trash/info/.keep", "");
        // Tracked by Git and not ignored.
        const QString shop = home + "/Projects/shop";
        qvtest::writeFile(shop + "/package.json", "{}");
        qvtest::git(shop, {"init", "-q", "-b", "main"});
        qvtest::git(shop, {"add", "."});
        qvtest::git(shop, {"commit", "-q", "-m", "first"});
        qvtest::allocatedFile(shop + "/node_modules/vue/dist/vue.js", 70'000'000);
        refused = shop + "/node_modules";
    }

    AppState state;
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    state.services().fullDiskAccessProbe = [] { return true; };
    QuitGuard guard;
    MainWindow window(state, guard);
    window.showMaximized();
    state.startScan(home);
    ASSERT_TRUE(qvtest::waitUntil([&] { return state.session().scan() && !state.analyses().isDiscoveringOpportunities(); }, 60000));
    state.setTab(AppTab::developer);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.analyses().isApplyingVisibility(); }));
    auto* view = window.findChild<DeveloperStorageView*>();
    ASSERT_TRUE(view);
    view->refresh();
    view->select("node.nodeModules|" + refused);
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return view->detail() && !view->detail()->checkNote().isEmpty() &&
               !view->detail()->checkNote().startsWith("Checking");
    }, 30000));
    // As the finding opens, its row marked once the background check refused it.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !view->rowRefusal("node.nodeModules|" + refused).isEmpty(); }, 30000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const char* theme : {"paper", "slate"}) {
        // As the application applies a chosen theme.
        const Theme& chosen = Themes::forID(QString::fromLatin1(theme));
        QApplication::setPalette(chosen.palette());
        (window).setPalette(chosen.palette());
        ThemeEnvironment::setTheme(&(window), chosen);
        (window).root()->setSceneTheme(chosen);
        QTest::qWait(400);
        qvtest::settleEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = qvtest::screenshotPath(
            QStringLiteral("developer-refused-%1-%2x%3.png").arg(QLatin1String(theme)).arg(screen.width()).arg(screen.height()));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        std::printf("%s: %s\n", qPrintable(path), qPrintable(view->detail()->checkNote()));
    }
}
