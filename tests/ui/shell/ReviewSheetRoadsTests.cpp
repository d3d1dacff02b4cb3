// The review sheet and the staging alert in the window the application builds
// itself: whichever way the sheet was closed before (Done, Escape, the title
// bar's close button, a theme switch while it was shown), every road to the
// review (Review Cleanup…, the sidebar's Review Queue, Review Uninstall of an
// AppImage) shows the sheet again, and a refused staging shows its alert.

#include "core/apps/AppInventory.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/theme/Labels.hpp"

#include "support/AppFixture.hpp"
#include "support/DrawnText.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qvtest;

namespace sheetroads {

// The Review Uninstall of the application's detail on the Applications
// screen (not that of a detail it replaced), once shown.
QPushButton* reviewUninstallOf(const QuorvaneApp& app, const QString& path)
{
    for (auto* shown : app.mainWindow()->findChildren<ElidingLabel*>("path")) {
        QWidget* detail = shown->parentWidget();
        auto* button = detail ? detail->findChild<QPushButton*>("reviewUninstall") : nullptr;
        if (shown->isVisible() && shown->oneLineText() == path && button && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

// Shows the application's detail and hands back the press of its Review
// Uninstall.
std::function<void()> readyUninstall(QuorvaneApp& app, const QString& name)
{
    AppState& state = app.state();
    state.setTab(AppTab::apps);
    // The inventory and the leftover search done, so the detail shown stays.
    if (!waitUntil([&] {
            return !state.applications().isLoadingApps() && !state.applications().isFindingOrphans() &&
                   !state.applications().apps().empty();
        }) ||
        !settled(state)) {
        return {};
    }
    QString path;
    for (const InstalledApp& a : state.applications().apps()) {
        if (a.name == name) {
            state.selectApp(a);
            path = a.path;
        }
    }
    if (path.isEmpty() || !waitUntil([&] { return reviewUninstallOf(app, path) != nullptr; })) {
        return {};
    }
    return [&app, path] {
        // The screen may lay its detail out anew meanwhile (a theme switch
        // does): the press waits for it.
        QPushButton* review = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (review = reviewUninstallOf(app, path)) != nullptr; }));
        review->click();
    };
}

struct Road {
    const char* name;
    // Readies the road before the sheet is first shown, and hands back the
    // press that takes it: the press comes as the next input after the
    // sheet closed, as a quick hand (or a script) gives it.
    std::function<std::function<void()>(QuorvaneApp&)> ready;
    // What the person then sees: the review sheet's lines ("sheet") or the
    // staging alert's message ("alert"), holding these texts.
    const char* answer;
    QStringList shows;
};

struct Closing {
    const char* name;
    std::function<void(QuorvaneApp&, CleanupReview&)> close;
};

std::vector<Road> roads()
{
    return {
        {"ReviewCleanupCommand",
         [](QuorvaneApp& app) -> std::function<void()> {
             return [&app] { app.menus()->action("reviewCleanup")->trigger(); };
         },
         "sheet", {"Review Cleanup", "Move 0 Items to Trash…"}},
        {"SidebarRow",
         [](QuorvaneApp& app) -> std::function<void()> {
             return [&app] {
                 auto* row = app.mainWindow()->findChild<QAbstractButton*>("reviewQueueRow");
                 ASSERT_NE(row, nullptr);
                 row->click();
             };
         },
         "sheet", {"Review Cleanup", "Move 0 Items to Trash…"}},
        {"ReviewUninstallOfAnAppImage", [](QuorvaneApp& app) { return readyUninstall(app, "Tool"); }, "sheet",
         {"Review Cleanup", "Tool", "AppImage", "Move 1 Item to Trash…"}},
        {"RefusedStaging", [](QuorvaneApp& app) { return readyUninstall(app, "Editor"); }, "alert",
         {"Editor: managed by Flatpak, so it is removed with the Flatpak button in its details, not moved to the "
          "Trash. Its data in your home folder stays while it is installed."}},
    };
}

std::vector<Closing> closings()
{
    return {
        {"Done", [](QuorvaneApp&, CleanupReview& sheet) { sheet.doneButton()->click(); }},
        {"Escape", [](QuorvaneApp&, CleanupReview& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        // What a window manager does for the close button of the title bar.
        {"TitleBarClose", [](QuorvaneApp&, CleanupReview& sheet) { sheet.windowHandle()->close(); }},
        {"ThemeSwitchWhileShown",
         [](QuorvaneApp& app, CleanupReview& sheet) {
             app.state().setThemeID(QStringLiteral("slate"));
             QApplication::processEvents();
             sheet.doneButton()->click();
         }},
    };
}

struct Case {
    Road road;
    Closing closing;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.road.name << " after " << c.closing.name; }

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Road& road : roads()) {
        for (const Closing& closing : closings()) {
            all.push_back({road, closing});
        }
    }
    return all;
}

// A home with an AppImage the user owns and a Flatpak its manager removes.
struct Home {
    Home()
    {
        QDir().mkpath(home + "/.local/share/Trash/files");
        buildAppFixture(system, home);
    }
    void serve(QuorvaneApp& app) const
    {
        app.state().services().appInventory = [root = system, home = home](const QString&) {
            return AppInventory::discover(AppSources::underRoot(root, home));
        };
    }
    QString home = QDir::homePath();
    QString system = sandboxRoot() + "/system";
};

class ReviewSheetRoads : public ::testing::TestWithParam<Case> {};

void EveryRoadShowsTheSheetOrTheAlertAfterTheSheetWasClosed(const Case& c)
{
    const Home home;
    QuorvaneApp app;
    home.serve(app);
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    const std::function<void()> take = c.road.ready(app);
    ASSERT_TRUE(take);

    // The sheet shown once, closed as the case closes it, and the road taken
    // at once.
    app.menus()->action("reviewCleanup")->trigger();
    ASSERT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) != nullptr; }));
    CleanupReview* first = shownChild<CleanupReview>(*app.mainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    c.closing.close(app, *first);
    ASSERT_FALSE(first->isVisible()) << "the sheet stayed";
    take();

    QStringList seen;
    if (QString(c.road.answer) == "sheet") {
        ASSERT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) != nullptr; }, 3000))
            << "no sheet; the alert " << (shownChild<QMessageBox>(*app.mainWindow(), "stagingRefusedAlert") ? "shows" : "does not show either");
        CleanupReview* sheet = shownChild<CleanupReview>(*app.mainWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        seen = drawnText(sheet).lines();
    } else {
        ASSERT_TRUE(waitUntil([&] { return shownChild<QMessageBox>(*app.mainWindow(), "stagingRefusedAlert") != nullptr; }, 3000))
            << "no alert; the sheet " << (shownChild<CleanupReview>(*app.mainWindow()) ? "shows" : "does not show either");
        EXPECT_EQ(shownChild<QMessageBox>(*app.mainWindow(), "stagingRefusedAlert")->text(), "Could not stage item");
        seen << shownChild<QMessageBox>(*app.mainWindow(), "stagingRefusedAlert")->informativeText();
    }
    for (const QString& text : c.road.shows) {
        EXPECT_TRUE(seen.contains(text)) << text.toStdString() << " not in:\n" << seen.join('\n').toStdString();
    }
}

} // namespace sheetroads

using sheetroads::ReviewSheetRoads;

TEST_P(ReviewSheetRoads, EveryRoadShowsTheSheetOrTheAlertAfterTheSheetWasClosed)
{
    sheetroads::EveryRoadShowsTheSheetOrTheAlertAfterTheSheetWasClosed(GetParam());
}

INSTANTIATE_TEST_SUITE_P(App, ReviewSheetRoads, ::testing::ValuesIn(sheetroads::cases()),
                         [](const ::testing::TestParamInfo<sheetroads::Case>& info) {
                             return std::string(info.param.road.name) + "_After" + info.param.closing.name;
                         });

// Asked for as the application starts, before its window is on the screen:
// the sheet comes with the window, and again after it was closed.
TEST(ReviewSheetAtLaunch, TheReviewAskedForBeforeTheWindowIsShownComesWithIt)
{
    const sheetroads::Home home;
    QuorvaneApp app;
    home.serve(app);
    app.start();
    app.menus()->action("reviewCleanup")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    ASSERT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) != nullptr; }, 3000)) << "no sheet at launch";
    CleanupReview* first = shownChild<CleanupReview>(*app.mainWindow());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_TRUE(drawnText(first).lines().contains("Review Cleanup"));
    first->doneButton()->click();
    app.menus()->action("reviewCleanup")->trigger();
    EXPECT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) != nullptr; }, 3000))
        << "no sheet after the first closed";
}
