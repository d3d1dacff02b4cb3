// A project's rebuildable cache is checked the same way on every road that
// stages it as one: the review guide (opened from the sidebar's review
// candidates or from the opportunities strip), an agent's proposal from its
// findings, a retry of a cleanup's failed items, and Developer Storage. Each refuses the node_modules Git does not
// confirm as ignored, with the same reason, and stages the one Git ignores;
// a folder the user picks by hand in Explore stays the user's choice.

#include "core/agent/AgentProposalImporter.hpp"
#include "core/agent/AgentStagingBridge.hpp"
#include "core/agent/McpServer.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/developer/DeveloperFindingDetail.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/Sidebar.hpp"

#include "ShellFixture.hpp"
#include "support/ProjectCacheHome.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

// A real scan of the home, shown in the main window.
struct ScannedHome {
    qvtest::ProjectCacheHome made = qvtest::makeProjectCacheHome();
    AppState state;
    QuitGuard guard;
    MainWindow window{state, guard};

    bool scan(QSize size)
    {
        if (made.home.isEmpty()) {
            return false;
        }
        state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
        state.services().fullDiskAccessProbe = [] { return true; };
        window.resize(size);
        window.show();
        state.startScan(made.home, {.exactFolder = true, .acceptStorageWarning = true});
        return waitUntil([&] { return state.session().scan() && !state.session().isScanning(); }, 60000) &&
               waitUntil([&] {
                   return !state.analyses().isDiscoveringOpportunities() && !state.analyses().isApplyingVisibility();
               }, 30000);
    }

    // The Developer Storage screen with a finding open, once its examination answered.
    DeveloperFindingDetail* openFinding(const QString& path)
    {
        state.setTab(AppTab::developer);
        QApplication::processEvents();
        auto* view = window.findChild<DeveloperStorageView*>();
        if (!view) {
            return nullptr;
        }
        view->refresh();
        view->select("node.nodeModules|" + path);
        QApplication::processEvents();
        DeveloperFindingDetail* detail = view->detail();
        if (!detail || detail->finding().item.path != path) {
            return nullptr;
        }
        const bool answered = waitUntil([&] { return !detail->checkNote().startsWith("Checking with Git"); }, 30000);
        return answered ? detail : nullptr;
    }

    QStringList staged() const
    {
        QStringList paths;
        for (const CleanupItem& item : state.cleanup().items()) {
            paths << item.path;
        }
        return paths;
    }

    // The review sheet that staging opens, closed; then the "Could not stage
    // item" alert's message, as the user reads it (empty when none is shown).
    QString refusalAlert()
    {
        if (auto* review = window.findChild<CleanupReview*>(); review && review->isVisible()) {
            review->close();
        }
        state.cleanup().closeReview();
        QMessageBox* alert = nullptr;
        if (state.cleanup().lastError()) {
            waitUntil([&] {
                alert = window.findChild<QMessageBox*>("stagingRefusedAlert");
                return alert && alert->isVisible();
            }, 5000);
        }
        return alert && alert->isVisible() ? alert->informativeText() : QString();
    }

    // Nothing staged, nothing said, no guide open: the next road starts afresh.
    void reset()
    {
        refusalAlert();
        if (auto* alert = window.findChild<QMessageBox*>("stagingRefusedAlert")) {
            alert->close();
        }
        state.closeReviewGuide();
        state.cleanup().clear();
        state.cleanup().dismissError();
        QApplication::processEvents();
    }
};

// What a road showed: the refusal of the webapp's node_modules as the user
// reads it there, and what reached the Review Queue.
struct Shown {
    QString refusal;
    QStringList staged;
};

// The review guide a road's button opens, and its "Add to Review Queue".
Shown throughGuide(ScannedHome& h, QAbstractButton* opener)
{
    if (!opener) {
        ADD_FAILURE() << "the road offers no node_modules opportunity";
        return {};
    }
    opener->click();
    ReviewGuidePopover* guide = h.window.findChild<Sidebar*>()->reviewGuide();
    if (!guide || guide->opportunity().ruleID != QLatin1String("node.nodeModules") || !guide->addButton()) {
        ADD_FAILURE() << "the guide of the node_modules opportunity is not open";
        return {};
    }
    guide->addButton()->click();
    EXPECT_TRUE(waitUntil([&] { return h.state.cleanup().showReview(); }, 30000));
    Shown shown;
    shown.staged = h.staged();
    shown.refusal = h.refusalAlert();
    return shown;
}

} // namespace

TEST(ProjectCacheRoads, EveryRoadRefusesTheCacheGitDoesNotIgnoreForTheSameReason)
{
    ScannedHome h;
    ASSERT_TRUE(h.scan(QSize(1280, 800)));
    const QString reason = ProjectCacheCheck::kNotIgnored;

    struct Road {
        const char* name;
        std::function<Shown()> run;
        QString refusal; // as that road words it
        QStringList staged;
    };
    const Road roads[] = {
        {"the review guide, from the sidebar's review candidates",
         [&] {
             return throughGuide(h, qvtest::findButton<QAbstractButton>(
                                        h.window.findChild<Sidebar*>()->content(), [](const QAbstractButton& b) {
                                            return b.accessibleName().startsWith("Review node_modules");
                                        }));
         },
         "node_modules: " + reason, {h.made.ignored}},
        {"the review guide, from the opportunities strip",
         [&] {
             h.state.setTab(AppTab::scan);
             QApplication::processEvents();
             auto* tab = qobject_cast<ExploreTab*>(h.window.root()->tabScreen());
             return throughGuide(h, tab ? qvtest::findButton<QPushButton>(tab->strip(), [](const QPushButton& b) {
                 return b.accessibleName().startsWith("Inspect node_modules");
             })
                                        : nullptr);
         },
         "node_modules: " + reason, {h.made.ignored}},
        {"an agent's proposal from its findings, imported by the guardian",
         [&] {
             const QString folder = AgentStagingBridge::defaultDirectory();
             McpServer server;
             const auto reply = [](const JsonValue& result) {
                 return JsonValue::parse(result.find(u"content")->toArray().at(0).find(u"text")->toString().toUtf8());
             };
             const auto found = reply(server.callTool(
                 "find_safe_reclaimable", JsonValue(JsonValue::Object{{"path", h.made.home}})));
             JsonValue::Array paths;
             for (const JsonValue& finding : found->find(u"findings")->toArray()) {
                 if (finding.find(u"ruleID")->toString() == QLatin1String("node.nodeModules")) {
                     paths = finding.find(u"paths")->toArray();
                 }
             }
             EXPECT_EQ(paths.size(), 2u);
             const auto plan = reply(server.callTool(
                 "propose_cleanup_plan",
                 JsonValue(JsonValue::Object{{"paths", paths}, {"agent_name", "Codex"}, {"reason", "old deps"}})));
             Shown shown;
             for (const JsonValue& rejected : plan->find(u"rejected")->toArray()) {
                 EXPECT_EQ(rejected.find(u"path")->toString(), h.made.refused);
                 shown.refusal = rejected.find(u"error")->toString();
             }
             for (const AgentProposal& proposal : AgentStagingBridge::pendingProposals(folder)) {
                 AgentProposalImporter::importProposal(proposal, h.state.cleanup(), folder);
             }
             EXPECT_TRUE(qvtest::settled(h.state.cleanup()));
             shown.staged = h.staged();
             h.refusalAlert();
             return shown;
         },
         reason, {h.made.ignored}},
        {"Retry Failed Items in a cleanup's results",
         [&] {
             // An earlier run in which neither folder moved.
             const CleanupSession run = qvtest::failedCleanupOf({h.made.refused, h.made.ignored});
             EXPECT_TRUE(h.state.cleanup().sessions().save(run));
             h.state.cleanupModel().presentSession(CleanupSessionRef{run.id});
             CleanupSessionResultsView* results = nullptr;
             EXPECT_TRUE(waitUntil([&] {
                 results = h.window.findChild<CleanupSessionResultsView*>();
                 return results && results->isVisible() && results->retryButton();
             }));
             if (!results || !results->retryButton()) {
                 return Shown{};
             }
             results->retryButton()->click();
             EXPECT_TRUE(waitUntil([&] { return h.state.cleanup().showReview(); }, 30000));
             Shown shown;
             shown.staged = h.staged();
             shown.refusal = h.refusalAlert();
             return shown;
         },
         "node_modules: " + reason, {h.made.ignored}},
        {"Developer Storage",
         [&] {
             Shown shown;
             if (DeveloperFindingDetail* refused = h.openFinding(h.made.refused)) {
                 EXPECT_FALSE(refused->addButton()->isEnabled());
                 shown.refusal = refused->checkNote();
             }
             if (DeveloperFindingDetail* ignored = h.openFinding(h.made.ignored)) {
                 EXPECT_TRUE(ignored->addButton()->isEnabled());
                 ignored->addButton()->click();
                 EXPECT_TRUE(waitUntil([&] { return !h.state.cleanup().items().empty(); }, 30000));
             }
             shown.staged = h.staged();
             return shown;
         },
         reason, {h.made.ignored}},
        {"picked by hand in Explore",
         [&] {
             h.state.setTab(AppTab::scan);
             std::function<DiskNodePtr(const DiskNodePtr&)> find = [&](const DiskNodePtr& node) -> DiskNodePtr {
                 if (node->path == h.made.refused) {
                     return node;
                 }
                 for (const DiskNodePtr& child : node->children) {
                     if (DiskNodePtr found = find(child)) {
                         return found;
                     }
                 }
                 return nullptr;
             };
             const DiskNodePtr node = find(h.state.session().scan()->root);
             if (!node) {
                 ADD_FAILURE() << "the scan holds no " << h.made.refused.toStdString();
                 return Shown{};
             }
             h.state.select(node);
             h.state.stageSelection(); // "Stage for Cleanup"
             Shown shown;
             shown.staged = h.staged();
             shown.refusal = h.refusalAlert();
             return shown;
         },
         "", {h.made.refused}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        h.reset();
        const Shown shown = road.run();
        EXPECT_EQ(shown.refusal, road.refusal);
        EXPECT_EQ(shown.staged, road.staged);
    }
    h.reset();
}

// Developer Storage at the window's smallest and a large size: the row of a
// cache the check refuses says it cannot be staged and why, and opening it
// shows the reason without any scrolling.
TEST(ProjectCacheRoads, DeveloperStorageShowsARefusalOnItsRowAndAsTheFindingOpens)
{
    ScannedHome h;
    ASSERT_TRUE(h.scan(QSize(1024, 640)));
    const QString reason = ProjectCacheCheck::kNotIgnored;
    const QString refusedID = "node.nodeModules|" + h.made.refused;
    const QString ignoredID = "node.nodeModules|" + h.made.ignored;
    h.state.setTab(AppTab::developer);
    QApplication::processEvents();
    auto* view = h.window.findChild<DeveloperStorageView*>();
    ASSERT_TRUE(view);
    view->refresh();
    // Judged in the background, before either finding is opened.
    ASSERT_TRUE(waitUntil([&] {
        return view->verdicts().isJudged(refusedID) && view->verdicts().isJudged(ignoredID);
    }, 30000));
    EXPECT_EQ(view->rowRefusal(refusedID), "Cannot be staged: " + reason);
    EXPECT_EQ(view->rowRefusal(ignoredID), "");

    for (const QSize size : {QSize(1024, 640), QSize(1440, 900)}) {
        SCOPED_TRACE(size.width());
        h.window.resize(size);
        // Opened afresh at this size.
        ASSERT_TRUE(h.openFinding(h.made.ignored));
        DeveloperFindingDetail* detail = h.openFinding(h.made.refused);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->checkNote(), reason);
        EXPECT_FALSE(detail->addButton()->isEnabled());
        // In the pane's view as it opens: not scrolled, the note wholly inside.
        auto* scroll = detail->findChild<QScrollArea*>();
        auto* note = detail->findChild<QLabel*>("checkoutCheck");
        ASSERT_TRUE(scroll && note);
        qvtest::settleEvents();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        const QRect shown(note->mapTo(scroll->viewport(), QPoint()), note->size());
        EXPECT_TRUE(note->isVisibleTo(detail));
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << shown.y() << "+" << shown.height() << " in " << scroll->viewport()->height();
        EXPECT_EQ(view->rowRefusal(refusedID), "Cannot be staged: " + reason);
    }
    h.reset();
}
