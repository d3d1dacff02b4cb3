// The home screen as the main window builds it: the recent cleanup results
// and the free-space goal sit in their slots and share the one cleanup model
// of the window, so a goal survives a tab switch.

#include "ShellFixture.hpp"
#include "support/FixtureTools.hpp"

#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupSessionHistoryList.hpp"
#include "ui/cleanup/StorageGoalCard.hpp"
#include "ui/shell/HomeView.hpp"
#include "ui/shell/ShellScreens.hpp"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Builds the home tab's screen from an AppState and checks the widgets found in its content by
// type. Each test changes that state through the session store or the cleanup model, and
// homeScreen hands it a shown screen to own. Dropping that screen and asking for another plays a
// tab switch, since the state outlives both. The last test keeps one screen and resizes it, with
// and without a goal.
CleanupSession finishedSession(int minutesAgo)
{
    CleanupSession s;
    s.id = QUuid::createUuid();
    s.started = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    s.finished = s.started.addSecs(5);
    s.state = CleanupSession::State::completed;
    return s;
}

std::unique_ptr<HomeView> homeScreen(AppState& state)
{
    // The cast is unchecked, so it holds only while makeTabScreen returns a HomeView for
    // AppTab::home.
    std::unique_ptr<HomeView> home(static_cast<HomeView*>(ShellScreens::makeTabScreen(AppTab::home, state, nullptr)));
    home->resize(900, 1200);
    // isVisible() is false for a child of a window that was not shown, so the visibility checks
    // below depend on this.
    home->show();
    QApplication::processEvents();
    return home;
}

TEST(HomeSlotsTest, RecentCleanupResultsAppearWithTheFirstSessionAndListAtMostThree)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    {
        // The inner scope destroys the empty screen, so the next one is built with the records
        // already saved.
        auto home = homeScreen(state);
        EXPECT_EQ(home->content()->findChild<CleanupSessionHistoryList*>(), nullptr);
    }
    // Four records are saved, one more than the list may show, so a count of three proves the
    // limit.
    for (int minutes : {40, 30, 20, 10}) {
        ASSERT_TRUE(state.cleanup().sessions().save(finishedSession(minutes)));
    }
    auto home = homeScreen(state);
    auto* list = home->content()->findChild<CleanupSessionHistoryList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows().size(), 3);
    // A row opens that record's results through the shared model.
    list->rows().first()->click();
    const auto& presented = state.cleanupModel().presentedSession();
    ASSERT_TRUE(presented.has_value());
    EXPECT_EQ(presented->id, state.cleanup().sessions().sessions().front().id);
    state.cleanupModel().closeResultsSheet();
    // The list is read again on each pass because deleting the front record changes it.
    while (!state.cleanup().sessions().sessions().empty()) {
        state.cleanup().sessions().deleteSession(state.cleanup().sessions().sessions().front().id);
    }
}

TEST(HomeSlotsTest, GoalCardOpensFromTheDisclosureAndKeepsItsGoalAcrossScreens)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    auto home = homeScreen(state);
    auto* goal = home->content()->findChild<StorageGoalCard*>();
    ASSERT_NE(goal, nullptr);
    // findChild also returns hidden widgets: the card exists before the disclosure opens it.
    EXPECT_FALSE(goal->isVisible());
    auto* disclosure = qvtest::findButton<QToolButton>(
        home->content(), [](const QToolButton& button) { return button.text() == "Free-space goal"; });
    ASSERT_NE(disclosure, nullptr);
    disclosure->click();
    EXPECT_TRUE(goal->isVisible());

    StorageGoal chosen;
    // The amount is too large for 32 bits, where it would wrap to 705,032,704, so the comparison
    // below also catches a narrowed value.
    chosen.targetIncrease = 5'000'000'000;
    state.cleanupModel().chooseStorageGoal(chosen);
    // This destroys the first screen, and goal and disclosure with it, which is why the card is
    // looked up again.
    home.reset();
    auto again = homeScreen(state);
    ASSERT_TRUE(state.cleanupModel().storageGoal().has_value());
    EXPECT_EQ(state.cleanupModel().storageGoal()->targetIncrease, 5'000'000'000);
    auto* card = again->content()->findChild<StorageGoalCard*>();
    ASSERT_NE(card, nullptr);
    // The card on the new screen shows the kept goal, not the choice.
    EXPECT_TRUE(card->endButton()->isVisibleTo(card));
    // isVisibleTo(card) ignores whether the card itself is shown, so the disclosure can stay
    // closed on this screen.
    EXPECT_FALSE(card->startButton()->isVisibleTo(card));
}

} // namespace

// At the widths the home screen gets in a window of 1024×640, 1280×800 and
// 1440×900, with a scan loaded and the goal open: the goal card's captions
// get every line and the "Continue inspecting" capsule its whole height.
TEST(HomeSlotsTest, GoalCaptionsAndScanCapsuleGetTheirFullHeight)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    ScanResult scan = qvtest::resultFor("/data/projects/a-rather-long-folder-name/with/several/levels");
    scan.summaryOnly = true;
    state.apply(scan, false);
    auto home = homeScreen(state);
    auto* disclosure = qvtest::findButton<QToolButton>(
        home->content(), [](const QToolButton& button) { return button.text() == "Free-space goal"; });
    ASSERT_NE(disclosure, nullptr);
    disclosure->click();
    // Each size is the window's less 220 in width and 52 in height: 1024×640 gives 804×588.
    struct Size {
        int width;
        int height;
    } const sizes[] = {{804, 588}, {1060, 748}, {1220, 848}};
    for (const bool withGoal : {false, true}) {
        if (withGoal) {
            state.cleanupModel().chooseStorageGoal(StorageGoal{});
        } else {
            state.cleanupModel().endStorageGoal();
        }
        for (const Size& size : sizes) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << (withGoal ? " goal" : " no goal"));
            home->resize(size.width, size.height);
            qvtest::settleEvents();
            auto* goal = home->content()->findChild<StorageGoalCard*>();
            ASSERT_NE(goal, nullptr);
            int captions = 0;
            for (QLabel* label : goal->findChildren<QLabel*>()) {
                if (label->wordWrap() && label->isVisible() && !label->text().isEmpty()) {
                    ++captions;
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
                }
            }
            // Without this, a card with no visible wrapped label would pass with nothing measured.
            EXPECT_GE(captions, 1);
            auto* capsule = home->content()->findChild<QPushButton*>("currentScanButton");
            ASSERT_NE(capsule, nullptr);
            EXPECT_GE(capsule->height(), capsule->sizeHint().height());
        }
    }
}
