// Letter case in the Review Queue, in the window the application builds: on
// a Linux disk "Build" and "build" are two folders, so staging one never
// stands in for the other, and an item a staged folder already holds is
// said to be there, never passed over in silence.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"
#include "ui/shell/Sidebar.hpp"

#include "support/DrawnText.hpp"
#include "support/SampleOpportunity.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace lettercase {

QString home() { return QDir::homePath(); }

// "Stage for Cleanup" on the folder selected in Explore, or "Add to Review
// Queue" in the review guide of an opportunity over it.
enum class Road { stageSelection, reviewGuide };

// The notice is set only where Explore adds something a staged folder already holds. On the review
// guide road the review opens and shows that folder, so the last case has one row and no notice.
struct Case {
    const char* name;
    QString staged; // first, through the same road
    QString added;
    Road road;
    QStringList rows; // the review sheet's items, in order; empty: no sheet
    QString notice;   // the alert that says it is already there; empty: none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure, not
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases()
{
    // The first two cases stage the pair in both orders. The third and fourth differ in the case
    // of the parent: "Werk" holds "Werk/build", so one row stays, while "werk" doesn't, so there
    // are two. A comparison of paths that ignored case would merge them.
    return {
        {"Build staged, build staged from Explore", "Werk/Build", "Werk/build", Road::stageSelection,
         {"Build", "build"}},
        {"build staged, Build added from the review guide", "Werk/build", "Werk/Build", Road::reviewGuide,
         {"build", "Build"}},
        {"Werk staged, build staged from Explore", "Werk", "Werk/build", Road::stageSelection, {"Werk"},
         "build: Already in the Review Queue with the staged folder \u201cWerk\u201d, which holds it."},
        {"werk staged, build of Werk added from the review guide", "werk", "Werk/build", Road::reviewGuide,
         {"werk", "build"}},
        {"Werk staged, build added from the review guide", "Werk", "Werk/build", Road::reviewGuide, {"Werk"}},
    };
}

// Goes down one path part per round: for "Werk/build" it finds Werk under the root, then build
// under Werk. A part without a match gives null.
DiskNodePtr nodeAt(const DiskNodePtr& root, const QString& relative)
{
    DiskNodePtr at = root;
    for (const QString& part : relative.split('/')) {
        DiskNodePtr next;
        for (const DiskNodePtr& child : at->children) {
            // QString's == respects case, so "build" can't pick the node of "Build".
            if (child->name == part) {
                next = child;
            }
        }
        if (!next) {
            return nullptr;
        }
        at = next;
    }
    return at;
}

// A failed ASSERT here leaves only this function. The caller goes on, and its next wait for a
// changed queue or sheet is what stops the test.
void stage(QuorvaneApp& app, Road road, const QString& relative)
{
    AppState& state = app.state();
    if (road == Road::stageSelection) {
        // Reads the finished scan without checking for one, so the caller must have waited until
        // it is there.
        const DiskNodePtr node = nodeAt(state.session().scan()->root, relative);
        ASSERT_NE(node, nullptr) << relative.toStdString();
        state.setTab(AppTab::scan);
        state.select(node);
        QAction* stage = app.menus()->action("stage");
        // trigger() on a disabled action does nothing, so without this check a disabled command
        // would only show later as a wait that runs out.
        ASSERT_TRUE(stage->isEnabled());
        stage->trigger();
        return;
    }
    state.reviewOpportunity(buildProductsOpportunity({home() + "/" + relative}, {}));
    auto* sidebar = app.mainWindow()->findChild<Sidebar*>();
    // The guide can be null or still hidden right after the request, so both are checked before
    // its button is used.
    ASSERT_TRUE(waitUntil([&] { return sidebar->reviewGuide() && sidebar->reviewGuide()->isVisible(); }));
    sidebar->reviewGuide()->addButton()->click();
}

// The names of the items the review sheet lists, top to bottom.
QStringList itemRows(const CleanupReview& sheet, const CleanupQueue& queue)
{
    // The order is that of the queue's items; the sheet is asked only whether it shows a row for
    // each.
    QStringList rows;
    for (const CleanupItem& item : queue.items()) {
        if (QWidget* row = sheet.itemRow(item.id); row && row->isVisible()) {
            const DrawnText drawn = drawnText(row);
            // Takes the first word of the first drawn line, which suits these folder names because
            // they hold no spaces. A row that draws nothing still adds an empty string, so the
            // comparison fails and doesn't miss it.
            rows << (drawn.lines().isEmpty() ? QString() : drawn.lines().first().section(' ', 0, 0));
        }
    }
    return rows;
}

class LetterCase : public ::testing::TestWithParam<Case> {};

// Stages one folder, closes the review if it opened, adds the second folder by the same road, then
// compares what the review lists with the case.
void TwoNamesThatDifferInCaseAreTwoItemsAndAHeldItemIsSaidToBeThere(const Case& c)
{
    QDir().mkpath(home() + "/.local/share/Trash/files");
    // Needs a disk that tells case apart; elsewhere these three folders would fall together.
    for (const char* folder : {"Werk/Build", "Werk/build", "werk"}) {
        ASSERT_TRUE(writeFile(home() + "/" + folder + "/out.o", QByteArray(8192, 'o')));
    }

    QuorvaneApp app;
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    AppState& state = app.state();
    state.startScan(home(), {.acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 60000));

    stage(app, c.road, c.staged);
    ASSERT_TRUE(waitUntil([&] { return !state.cleanup().items().empty(); }));
    // A sheet left open from the first staging would satisfy the later wait for the review, so it
    // is closed here and its absence is awaited.
    if (CleanupReview* sheet = shownChild<CleanupReview>(*app.mainWindow())) {
        sheet->doneButton()->click();
    }
    ASSERT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) == nullptr; }));

    stage(app, c.road, c.added);
    if (c.road == Road::reviewGuide) {
        ASSERT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) != nullptr; })) << "the review guide opens the review";
    }
    if (!c.notice.isEmpty()) {
        ASSERT_TRUE(waitUntil([&] { return shownChild<QMessageBox>(*app.mainWindow(), "alreadyStagedNotice") != nullptr; })) << "nothing says why nothing was added";
        EXPECT_EQ(shownChild<QMessageBox>(*app.mainWindow(), "alreadyStagedNotice")->text(), "Already in the Review Queue");
        EXPECT_EQ(shownChild<QMessageBox>(*app.mainWindow(), "alreadyStagedNotice")->informativeText(), c.notice);
        // Being there already is told by the notice alone; lastError stays empty, unlike after a
        // refused staging.
        EXPECT_FALSE(state.cleanup().lastError().has_value()) << "it is no refusal";
        // The notice is dismissed before the review is opened, since the last check expects none
        // on the window.
        shownChild<QMessageBox>(*app.mainWindow(), "alreadyStagedNotice")->buttons().first()->click();
        app.menus()->action("reviewCleanup")->trigger();
    } else if (c.road == Road::stageSelection) {
        // Explore opens no sheet and shows no alert when it adds an item, so the queue's size is
        // the sign to wait for: two in the one case that comes this way. The cast matches the
        // signed size of a QStringList.
        ASSERT_TRUE(waitUntil([&] { return state.cleanup().items().size() == size_t(c.rows.size()); }));
        EXPECT_EQ(shownChild<QMessageBox>(*app.mainWindow(), "alreadyStagedNotice"), nullptr);
        app.menus()->action("reviewCleanup")->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return shownChild<CleanupReview>(*app.mainWindow()) != nullptr; }));
    EXPECT_EQ(itemRows(*shownChild<CleanupReview>(*app.mainWindow()), state.cleanup()), c.rows);
    EXPECT_EQ(shownChild<QMessageBox>(*app.mainWindow(), "alreadyStagedNotice"), nullptr) << "the review shows the holding folder itself";
}

} // namespace lettercase

using lettercase::LetterCase;

TEST_P(LetterCase, TwoNamesThatDifferInCaseAreTwoItemsAndAHeldItemIsSaidToBeThere)
{
    lettercase::TwoNamesThatDifferInCaseAreTwoItemsAndAHeldItemIsSaidToBeThere(GetParam());
}

// Test names may hold only letters, digits and underscores, so caseName turns each sentence into
// one that fits. The cases' names must stay distinct after that.
INSTANTIATE_TEST_SUITE_P(Home, LetterCase, ::testing::ValuesIn(lettercase::cases()),
                         [](const auto& info) { return qvtest::caseName(info.param.name); });
