// Screenshots of the Explore strip and the hidden-suggestions sheet over a
// fixture home (disabled in the normal run). QV_SCREENSHOT_DIR names where
// the images go:
//   QV_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1600x1000x24' build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'

#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/state/AppState.hpp"
#include "ui/opportunities/RecommendationManagerView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/FixtureTools.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>


using namespace qv;

namespace {

// node_modules beside package.json, a Gradle build cache and a large video
// in Downloads, plus a little ordinary content.
void makeOpportunityHome(const QString& home)
{
    qvtest::writeFile(home + "/Projects/web/package.json", "{}");
    for (int i = 0; i < 6; ++i) {
        qvtest::allocatedFile(home + QStringLiteral("/Projects/web/node_modules/pkg%1/index.js").arg(i), 9'000'000);
    }
    for (int i = 0; i < 4; ++i) {
        qvtest::allocatedFile(home + QStringLiteral("/.gradle/caches/modules-2/files-%1.jar").arg(i), 40'000'000);
    }
    qvtest::allocatedFile(home + "/Downloads/holiday.mp4", 300'000'000);
    qvtest::allocatedFile(home + "/Documents/notes.txt", 40'000);
}

} // namespace

TEST(OpportunityScreenshot, DISABLED_StripAndHiddenSuggestionsOverAFixtureHome)
{
    const QString home = QDir::homePath();
    makeOpportunityHome(home);
    AppState state;
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    state.services().fullDiskAccessProbe = [] { return true; };
    QuitGuard guard;
    MainWindow window(state, guard);
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();
    state.setTab(AppTab::scan);
    state.startScan(home);
    ASSERT_TRUE(qvtest::waitUntil([&] { return state.session().scan() && !state.analyses().isDiscoveringOpportunities(); }, 60000));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.analyses().visibleQuickWins().empty(); }));
    // One suggestion hidden, so the strip shows its hidden row (large media,
    // which gets no card anyway: its video lies inside Downloads).
    state.recommendations().hideCategory("media.large", "Large media", std::nullopt,
                                         state.recommendations().now().addSecs(7 * 86400));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.analyses().hiddenRecommendations().empty(); }));
    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        window.resize(size);
        qvtest::settleEvents();
        const QImage image = window.grab().toImage();
        ASSERT_TRUE(image.save(qvtest::screenshotPath(QStringLiteral("strip-%1x%2.png").arg(size.width()).arg(size.height()))));
    }
    state.recommendations().hideItem(state.analyses().visibleQuickWins().front().items.front(),
                                     state.analyses().visibleQuickWins().front().ruleID, std::nullopt, std::nullopt);
    RecommendationManagerView sheet(state, &window);
    ThemeEnvironment::setTheme(&sheet, Themes::paper());
    sheet.show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return state.analyses().hiddenRecommendations().size() >= 2; }));
    qvtest::settleEvents();
    ASSERT_TRUE(sheet.grab().toImage().save(qvtest::screenshotPath("hidden-suggestions.png")));
    sheet.resize(560, 420);
    qvtest::settleEvents();
    ASSERT_TRUE(sheet.grab().toImage().save(qvtest::screenshotPath("hidden-suggestions-min.png")));
}
