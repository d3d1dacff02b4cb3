// The guardian's state: alerts only from the second refresh on, measured over
// the time between refreshes; the low-space badge; growth from the ledger.

#include "core/agent/AgentStagingBridge.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/comparison/GrowthLedger.hpp"
#include "core/monitor/GuardianModel.hpp"

#include "core/platform/FakeProc.hpp"

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Unsigned 2^30, so the fixture casts it to qint64 before it multiplies up the volume size.
constexpr std::uint64_t kGuardianGiB = 1'073'741'824;
const QDateTime kGuardianT0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The model comes last because its initialiser uses proc and data, and because its callbacks read
// now and available through this. Members are destroyed in reverse, so the model goes before what
// it reads. The captured this also means a Guardian must not be copied or moved.
struct Guardian {
    FakeProc proc;
    QTemporaryDir data;
    QDateTime now = kGuardianT0;
    // Read again at each capacity query, so a test can change it between refreshes. An empty value
    // stands for a volume whose free space is unknown.
    std::optional<qint64> available = 100 * kGuardianGiB;
    GuardianModel model{{proc.root(), data.filePath("sys"), data.filePath("GrowthLedger.sqlite"), data.path(),
                         data.filePath("AgentProposals"), data.filePath("home"), [](const QString&) { return false; },
                         [this](const QString&) { return VolumeCapacity(500 * qint64(kGuardianGiB), available, available); },
                         [this] { return now; }}};

    // refresh() may return before its work is done, so the model's state counts only once
    // isRefreshing() is false. A false result means the wait ran out; callers assert on it so as
    // not to check a half-finished refresh.
    bool refreshed()
    {
        model.refresh();
        return waitUntil([&] { return !model.isRefreshing(); });
    }
};

} // namespace

TEST(GuardianModel, WriteAlertsCompareEachRefreshWithTheOneBefore)
{
    Guardian g;
    // The last argument is the bytes written so far. Both processes start at 1 GiB, so an alert
    // based on the total instead of the difference would show up here.
    g.proc.process(123, "writer", 1, 1, 1, 0, kGuardianGiB);
    g.proc.process(124, "calm", 1, 1, 1, 0, kGuardianGiB);
    ASSERT_TRUE(g.refreshed());
    EXPECT_TRUE(g.model.writeAlerts().empty()) << "the first refresh has nothing to compare with";

    g.now = kGuardianT0.addSecs(3600);
    // In one hour "writer" goes from 1 to 11 GiB, which is 10 per hour and 240 per day. "calm"
    // goes from 1 to 2 GiB, and that rate stays below the alert level.
    g.proc.io(123, 0, 11 * kGuardianGiB);
    g.proc.io(124, 0, 2 * kGuardianGiB);
    ASSERT_TRUE(g.refreshed());
    ASSERT_EQ(g.model.writeAlerts().size(), 1u);
    EXPECT_EQ(g.model.writeAlerts()[0].summary(),
              "writer (PID 123) is writing 10.0 GB/hr (projected 240 GB/day of SSD wear).");

    // A restarted writer under the same pid and name: its counter went back.
    g.now = kGuardianT0.addSecs(7200);
    // 100 is far below the earlier 11 GiB, and an unsigned subtraction would wrap to a huge rate.
    // "calm" has written nothing since, so the list must be empty: the alert from the previous
    // refresh is not carried over.
    g.proc.io(123, 0, 100);
    ASSERT_TRUE(g.refreshed());
    EXPECT_TRUE(g.model.writeAlerts().empty());
}

TEST(GuardianModel, LowSpaceAndGrowth)
{
    Guardian g;
    const struct {
        std::optional<qint64> available;
        // 26'843'545'600 is 25 × 2^30, also a twentieth of the fixture's 500 GiB volume. Exactly
        // that much is not low, one byte less is. Zero is low but unknown is not, so an empty
        // value must not be turned into 0.
        bool low;
    } cases[] = {{26'843'545'600, false}, {26'843'545'599, true}, {0, true}, {std::nullopt, false}};
    for (const auto& c : cases) {
        g.available = c.available;
        ASSERT_TRUE(g.refreshed());
        EXPECT_EQ(g.model.lowSpace(), c.low) << c.available.value_or(-1);
    }

    // Opens the same database path the model was given, so the next refresh finds these samples.
    // Both are dated before g.now.
    GrowthLedger ledger(g.data.filePath("GrowthLedger.sqlite"));
    ledger.record({{"/home/u/.agent", 1000}, {"/home/u/.other", 10}}, g.now.addSecs(-3600));
    ledger.record({{"/home/u/.agent", 5000}, {"/home/u/.other", 20}}, g.now.addSecs(-60));
    ASSERT_TRUE(g.refreshed());
    ASSERT_EQ(g.model.deltas().size(), 2u);
    // .agent grew by 5000 − 1000 = 4000 and .other by 20 − 10 = 10; the larger growth is expected
    // in front.
    EXPECT_EQ(g.model.deltas()[0].name, ".agent");
    EXPECT_EQ(g.model.deltas()[0].growth(), 4000);
}

TEST(GuardianModel, AnAgentsStoreIsAuditedAndRecordedInTheLedger)
{
    Guardian g;
    // Lies under the folder passed to the model as home, so the audit finds this store and not one
    // of the real user.
    ASSERT_TRUE(writeFile(g.data.filePath("home/.claude/projects/a.jsonl"), QByteArray(300'000, 'x')));
    ASSERT_TRUE(g.refreshed());
    ASSERT_TRUE(g.model.agentReport());
    ASSERT_FALSE(g.model.agentReport()->findings.empty());
    // A copy: the next refresh replaces the report.
    const QString storePath = g.model.agentReport()->findings.front().path;
    EXPECT_TRUE(g.model.deltas().empty()) << "one sample is no growth yet";

    ASSERT_TRUE(writeFile(g.data.filePath("home/.claude/projects/b.jsonl"), QByteArray(500'000, 'y')));
    // The clock moves on so that the second ledger sample is later than the first. The store now
    // holds 300'000 + 500'000 bytes in two files, yet one delta is expected, under the path the
    // audit reported: growth is kept per store, not per file.
    g.now = kGuardianT0.addSecs(60);
    ASSERT_TRUE(g.refreshed());
    ASSERT_EQ(g.model.deltas().size(), 1u) << "the guardian is the ledger's writer";
    EXPECT_EQ(g.model.deltas()[0].path, storePath);
}

TEST(GuardianModel, ImportingAProposalStagesItAndRemovesItsFile)
{
    Guardian g;
    CleanupQueue queue;
    // Under the (test's own) home folder: temporary folders may not be proposed.
    const QString work = QDir::homePath() + "/guardian-import";
    const QString old = work + "/old-build";
    ASSERT_TRUE(writeFile(old + "/out.bin", QByteArray(4096, 'o')));
    const QString gone = work + "/gone.log";
    ASSERT_TRUE(writeFile(gone, QByteArray(100, 'g')));
    const QString proposals = g.data.filePath("AgentProposals");
    // Each call leaves one file in the folder the model reads; the rows appear with the next
    // refresh.
    AgentStagingBridge::propose(old, "Tester", "old", proposals);
    AgentStagingBridge::propose(gone, "Tester", "stale log", proposals);
    ASSERT_TRUE(g.refreshed());
    ASSERT_EQ(g.model.proposals().size(), 2u);

    // Returns a copy, since importProposal() removes the row from the list that p refers to. An
    // unknown path fails the test without stopping it and gives an empty proposal.
    const auto proposal = [&](const QString& path) {
        for (const AgentProposal& p : g.model.proposals()) {
            if (p.path == path) {
                return p;
            }
        }
        ADD_FAILURE() << path.toStdString();
        return AgentProposal{};
    };
    g.model.importProposal(proposal(old), queue);
    // Checked before settled(): the row leaves the model during the call, while the queue may
    // still be staging the item.
    ASSERT_EQ(g.model.proposals().size(), 1u) << "its row goes at once";
    ASSERT_TRUE(qvtest::settled(queue));
    ASSERT_EQ(queue.items().size(), 1u);
    // The reason is built from the proposal's agent name and its own reason, "Tester" and "old".
    EXPECT_EQ(queue.items()[0].reason, "[Tester] old");
    EXPECT_TRUE(queue.showReview());
    ASSERT_EQ(g.model.proposals().size(), 1u) << "the imported proposal's file is gone";
    EXPECT_EQ(QDir(proposals).entryList(QDir::Files).size(), 1);

    // The proposed item was deleted meanwhile: nothing is staged, the queue
    // says why, and the proposal goes all the same.
    ASSERT_TRUE(QFile::remove(gone));
    // Clears the flag set by the first import, so the last check shows that a failed import opens
    // the review too.
    queue.closeReview();
    g.model.importProposal(proposal(gone), queue);
    ASSERT_TRUE(qvtest::settled(queue));
    // The one item is still old-build from the first import.
    EXPECT_EQ(queue.items().size(), 1u);
    ASSERT_TRUE(queue.lastError());
    EXPECT_TRUE(queue.lastError()->startsWith("gone.log: ")) << queue.lastError()->toStdString();
    EXPECT_TRUE(g.model.proposals().empty());
    EXPECT_TRUE(QDir(proposals).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(queue.showReview());
}
