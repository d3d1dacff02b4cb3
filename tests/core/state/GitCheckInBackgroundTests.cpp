// A project's node_modules staged again from a cleanup's results ("Retry
// Failed Items") or from an agent's proposal imported by the guardian: the
// Git check runs on the queue's own pool, so the call returns and the window
// keeps handling events while Git takes its time, and once Git answers the
// user sees what the check decides, the same on both roads: the folder Git
// ignores is staged, the one it does not is refused with Git's reason, and
// the review sheet is asked for.

#include "ModelFixture.hpp"

#include "core/agent/AgentStagingBridge.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/JsonValue.hpp"
#include "core/monitor/GuardianModel.hpp"

#include "support/HeldGit.hpp"
#include "support/ProjectCacheHome.hpp"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace qv;
using namespace qvtest;

namespace gitinbackground {

struct StagingRoad {
    const char* name;
    // Starts staging site's and webapp's node_modules; gives whether the
    // road has shown its outcome.
    std::function<std::function<bool()>(AppState& state, const ProjectCacheHome& made)> start;
};

std::vector<StagingRoad> stagingRoads()
{
    return {
        {"Retry Failed Items",
         [](AppState& state, const ProjectCacheHome& made) -> std::function<bool()> {
             auto count = std::make_shared<std::optional<int>>();
             state.cleanupModel().restageFailedItems(failedCleanupOf({made.ignored, made.refused}), [count](int staged) { *count = staged; });
             return [count] {
                 if (*count) {
                     EXPECT_EQ(**count, 1) << "the count the results view shows";
                 }
                 return count->has_value();
             };
         }},
        {"an agent's proposals, imported by the guardian",
         [](AppState& state, const ProjectCacheHome& made) -> std::function<bool()> {
             const QString folder = AgentStagingBridge::defaultDirectory();
             // The agent proposes what Git ignores; a proposal of the other
             // folder is written as a file of the same form.
             AgentProposal proposal = AgentStagingBridge::propose(made.ignored, "Codex", "old deps", folder);
             proposal.path = made.refused;
             proposal.id = QUuid::createUuid();
             EXPECT_TRUE(writeFile(folder + "/webapp.json", *proposal.toJson().serialize(JsonValue::SortKeys::no)));
             std::vector<AgentProposal> pending = AgentStagingBridge::pendingProposals(folder);
             EXPECT_EQ(pending.size(), 2u);
             std::sort(pending.begin(), pending.end(),
                       [](const AgentProposal& a, const AgentProposal& b) { return a.path < b.path; });
             auto* guardian = new GuardianModel(&state);
             for (const AgentProposal& p : pending) {
                 guardian->importProposal(p, state.cleanup());
             }
             EXPECT_TRUE(guardian->proposals().empty()) << "their rows go at once";
             // Each file goes once staging has answered for it.
             return [folder, guardian] {
                 return AgentStagingBridge::pendingProposals(folder).empty() && guardian->proposals().empty();
             };
         }},
    };
}

} // namespace gitinbackground

using GitCheckInBackground = ModelTest;

TEST_F(GitCheckInBackground, TheWindowKeepsWorkingWhileGitDecidesAndThenShowsItsAnswer)
{
    for (const gitinbackground::StagingRoad& road : gitinbackground::stagingRoads()) {
        SCOPED_TRACE(road.name);
        const ProjectCacheHome made = makeProjectCacheHome();
        ASSERT_FALSE(made.home.isEmpty());
        auto held = std::make_shared<HeldGit>();
        AppServices services;
        services.projectCacheCheck = held->check();
        AppState state(std::move(services));

        const std::function<bool()> answered = road.start(state, made);
        // Back here while Git still holds the first folder.
        ASSERT_TRUE(waitUntil([&] { return held->held() == 1; }));
        bool ticked = false;
        QTimer::singleShot(0, &state, [&] { ticked = true; });
        ASSERT_TRUE(waitUntil([&] { return ticked; })) << "the event loop runs while Git holds";
        EXPECT_EQ(held->held(), 1);
        EXPECT_FALSE(answered());
        EXPECT_TRUE(state.cleanup().items().empty());
        EXPECT_FALSE(state.cleanup().showReview());

        held->release();
        ASSERT_TRUE(waitUntil(answered, 60000));
        for (QThread* thread : held->checkedOn()) {
            EXPECT_NE(thread, QThread::currentThread()) << "Git never runs on the window's thread";
        }
        ASSERT_EQ(state.cleanup().items().size(), 1u);
        EXPECT_EQ(state.cleanup().items().front().path, made.ignored);
        EXPECT_EQ(state.cleanup().lastError(),
                  QStringLiteral("node_modules: ") + ProjectCacheCheck::kNotIgnored);
        EXPECT_TRUE(state.cleanup().showReview());
        state.cleanup().clear();
        removeTree(made.home + "/Projects");
    }
}
