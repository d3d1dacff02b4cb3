// Proposals on disk and the agent-store audit.

#include "core/agent/AgentAuditService.hpp"
#include "core/agent/AgentStagingBridge.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// Member order matters: work is built from home and folder from work. The fixture never creates
// folder, so a test can tell whether a proposal did.
class ProposalTest : public ::testing::Test {
protected:
    QString home = QDir::homePath();
    QTemporaryDir work{home + "/proposal-XXXXXX"};
    QString folder = work.path() + "/AgentProposals";
};

// Permission bits of the entry itself, without following a link. A failed lstat gives 0, which
// matches neither 0600 nor 0700, so a missing file fails the comparison.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST_F(ProposalTest, ProposalIsWrittenPrivateAndListedNewestFirst)
{
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/old.log", QByteArray(10000, 'x')));
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/dir/a.bin", QByteArray(20000, 'y')));
    // A blank agent name and an empty reason are both replaced: the name falls back to "AI Agent",
    // and the reason is then worded from that fallback.
    const AgentProposal first = AgentStagingBridge::propose(work.path() + "/old.log", "  ", "", folder);
    EXPECT_EQ(first.agentName, "AI Agent");
    EXPECT_EQ(first.reason, "Proposed by AI Agent");
    EXPECT_GE(first.measuredBytes, 10000);
    // The folder x is never created, so the path has to be shortened as text: "/x/../dir" becomes
    // "/dir" before the item is looked up.
    const AgentProposal second = AgentStagingBridge::propose(work.path() + "/x/../dir", "Codex", "stale", folder);
    EXPECT_EQ(second.path, work.path() + "/dir");
    EXPECT_EQ(second.name, "dir");

    // The file is named after the id in upper case without braces, while toString gives lower
    // case; on a case-sensitive filesystem the path is wrong without toUpper.
    const QString file = folder + "/" + second.id.toString(QUuid::WithoutBraces).toUpper() + ".json";
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);

    const auto pending = AgentStagingBridge::pendingProposals(folder);
    ASSERT_EQ(pending.size(), 2u);
    // These compare whole proposals, so what was returned by propose must survive being written to
    // JSON and read back.
    EXPECT_EQ(pending[0], second);
    EXPECT_EQ(pending[1], first);
}

TEST_F(ProposalTest, RefusalsWriteNothing)
{
    const struct {
        QString path;
        QString text;
    } cases[] = {
        {"/etc/passwd", "This location is protected. Choose individual personal files instead."},
        {work.path() + "/missing", "The item cannot be verified. It may be missing or inaccessible."},
    };
    // A failure added here does not stop the loop, so both paths are tried even if the first is
    // wrongly accepted. An exception of another type is not caught and ends the test.
    for (const auto& c : cases) {
        try {
            AgentStagingBridge::propose(c.path, "a", "b", folder);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const CleanupPolicyError& e) {
            EXPECT_EQ(e.errorDescription(), c.text);
        }
    }
    // The folder was absent at the start, so its absence now shows that neither refusal left even
    // an empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ProposalTest, LinkIsMeasuredAsItselfAndRemovingAnIdLeavesAnOddFileListed)
{
    // The link points at a folder holding 1 << 20 = 1048576 bytes. A result below 4096 is
    // therefore only possible if the target is not counted.
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/big/blob", QByteArray(1 << 20, 'z')));
    ASSERT_EQ(::symlink(QFile::encodeName(work.path() + "/big").constData(),
                        QFile::encodeName(work.path() + "/link").constData()), 0);
    const AgentProposal link = AgentStagingBridge::propose(work.path() + "/link", "a", "b", folder);
    EXPECT_LT(link.measuredBytes, 4096);
    // The recorded identity must describe the link too, not the folder it leads to.
    EXPECT_TRUE(link.identity.mode != 0 && S_ISLNK(link.identity.mode));

    // A proposal under another file name is listed; removing its id deletes
    // only the file named after the id, so the odd file stays listed.
    const QString canonical = folder + "/" + link.id.toString(QUuid::WithoutBraces).toUpper() + ".json";
    ASSERT_TRUE(QFile::copy(canonical, folder + "/renamed.json"));
    ASSERT_TRUE(qvtest::writeFile(folder + "/upper.JSON", "{}"));
    ASSERT_TRUE(qvtest::writeFile(folder + "/broken.json", "{"));
    // Four files are present but two count: the original and its renamed copy, which share one id.
    // The "{}" in upper.JSON and the cut-off broken.json are passed over without an error.
    ASSERT_EQ(AgentStagingBridge::pendingProposals(folder).size(), 2u);
    AgentStagingBridge::remove(link.id, folder);
    EXPECT_FALSE(QFileInfo::exists(canonical));
    const auto left = AgentStagingBridge::pendingProposals(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, link.id);
    // Both copies carry the same id, so sourceFile is what shows which of them survived.
    EXPECT_EQ(left[0].sourceFile, folder + "/renamed.json");
    AgentStagingBridge::remove(link.id, folder); // no file under that name any more
    EXPECT_EQ(AgentStagingBridge::pendingProposals(folder).size(), 1u) << "the odd file stays";
    EXPECT_TRUE(QFileInfo::exists(folder + "/broken.json"));
    AgentStagingBridge::remove(QUuid::createUuid(), folder); // nothing to remove: no failure
}

TEST(AgentAudit, EmptyHomeReportsNothing)
{
    QTemporaryDir home(qvtest::sandboxRoot() + "/audit-XXXXXX");
    // The growth source is left empty here, and the audit must cope with having none.
    const AgentAuditReport report = AgentAuditService::audit(home.path(), {}, [](const QString&) { return false; });
    EXPECT_TRUE(report.findings.empty());
    EXPECT_EQ(report.formattedTable(),
              "Quorvane Agents Storage Audit (read-only)\nTotal AI-agent footprint: Zero KB\n\nNo Codex, Claude Code, "
              "Cursor, Windsurf, or Gemini agent stores found in this home directory.");
}

TEST(AgentAudit, MeasuresStoresWithSidecarsGrowthAndRetention)
{
    QTemporaryDir dir(qvtest::sandboxRoot() + "/audit-XXXXXX");
    const QString home = dir.path();
    // logs_2 exists only as its -wal (and -shm); logs_1 only as -shm: no finding.
    ASSERT_TRUE(qvtest::writeFile(home + "/.codex/logs_2.sqlite-wal", QByteArray(8192, 'w')));
    ASSERT_TRUE(qvtest::writeFile(home + "/.codex/logs_2.sqlite-shm", QByteArray(4096, 's')));
    ASSERT_TRUE(qvtest::writeFile(home + "/.codex/logs_1.sqlite-shm", QByteArray(4096, 's')));
    ASSERT_TRUE(qvtest::writeFile(home + "/.claude/projects/p/t.jsonl", QByteArray(40000, 't')));
    // A store whose only file has no bytes yields no finding, which is why three are expected
    // below and none is for the debug folder.
    ASSERT_TRUE(qvtest::writeFile(home + "/.claude/debug/empty.log", QByteArray()));
    ASSERT_TRUE(qvtest::writeFile(home + "/.claude/settings.json", R"({"cleanupPeriodDays": 7})"));
    ASSERT_TRUE(qvtest::writeFile(home + "/.gemini/antigravity/brain/x.app/big", QByteArray(100000, 'b')));
    // 100 bytes fill one 4096-byte block, and that block is the whole size expected for the brain
    // store.
    ASSERT_TRUE(qvtest::writeFile(home + "/.gemini/antigravity/brain/note", QByteArray(100, 'n')));

    const QString projects = home + "/.claude/projects";
    // Stands in for the growth ledger, with bytes keyed by full path. The store's own path is
    // credited with 5000, whereas the 9 bytes listed under the -wal path must not show up as
    // growth of the database.
    auto growth = [&](const QDateTime&, int limit) {
        EXPECT_EQ(limit, 100);
        return QHash<QString, qint64>{{projects, 5000}, {home + "/.codex/logs_2.sqlite-wal", 9}};
    };
    const AgentAuditReport report =
        AgentAuditService::audit(home, growth, [](const QString& key) { return key == "claude"; });
    // The indexes below depend on the order of the findings, which here runs from large to small:
    // 40960, 12288 and 4096 bytes allocated.
    ASSERT_EQ(report.findings.size(), 3u);
    const AgentStoreFinding& claude = report.findings[0];
    EXPECT_EQ(claude.storeID, "claude.projects");
    EXPECT_EQ(claude.growth24hBytes, 5000);
    EXPECT_EQ(claude.retentionSetting, "cleanupPeriodDays=7");
    EXPECT_TRUE(claude.processRunning);
    EXPECT_EQ(claude.recommendedAction,
              "Claude Code is running; prefer setting `cleanupPeriodDays` in ~/.claude/settings.json.");
    const AgentStoreFinding& codex = report.findings[1];
    EXPECT_EQ(codex.storeID, "codex.logs2");
    EXPECT_EQ(codex.walSidecarBytes, 8192);
    // The main database file does not exist, so the size is the -wal plus the -shm, 12288 in
    // total, while walSidecarBytes counts the -wal alone.
    EXPECT_EQ(codex.allocatedBytes, 8192 + 4096);
    EXPECT_FALSE(codex.growth24hBytes.has_value());
    EXPECT_FALSE(codex.retentionSetting.has_value());
    // The package inside the brain folder adds nothing.
    EXPECT_EQ(report.findings[2].storeID, "gemini.brain");
    EXPECT_EQ(report.findings[2].allocatedBytes, 4096);
    EXPECT_EQ(report.totalWalSidecarBytes, 8192);

    const QStringList lines = report.formattedTable().split('\n');
    EXPECT_TRUE(lines[1].endsWith(" in SQLite WAL sidecars)"));
    // Sizes are allocated bytes in units of 1000: 40000 bytes take ten 4096-byte blocks, 40960,
    // shown as 41 KB, and the growth of 5000 as +5 KB.
    EXPECT_EQ(lines[3], QString::fromUtf8("[Claude Code] Session transcripts (.claude/projects) \u2014 41 KB \u00b7 +5 KB "
                                          "/ 24h [RUNNING] \u00b7 cleanupPeriodDays=7"));
    EXPECT_EQ(lines[4], "  Path:   " + projects);

    // A failing ledger and a string setting: no growth, default retention.
    ASSERT_TRUE(qvtest::writeFile(home + "/.claude/settings.json", R"({"cleanupPeriodDays": "7"})"));
    // The return type must be spelled out, since a body that only throws would be deduced as void
    // and not fit the growth callback.
    auto failing = [](const QDateTime&, int) -> QHash<QString, qint64> { throw std::runtime_error("locked"); };
    const AgentAuditReport again = AgentAuditService::audit(home, failing, [](const QString&) { return false; });
    // The exception must stay inside the audit and cost only the growth figure; the findings are
    // still reported, with the Claude store first as before.
    EXPECT_FALSE(again.findings[0].growth24hBytes.has_value());
    EXPECT_EQ(again.findings[0].retentionSetting, "cleanupPeriodDays=30 (default)");
}

TEST(AgentAudit, CursorStoresAreFoundInTheirLinuxFolder)
{
    QTemporaryDir dir(qvtest::sandboxRoot() + "/audit-XXXXXX");
    const QString home = dir.path();
    const QString database = home + "/.config/Cursor/User/globalStorage/state.vscdb";
    ASSERT_TRUE(qvtest::writeFile(database, QByteArray(20000, 'd')));
    // The sidecar's name is the full database name plus "-wal", so it is found next to state.vscdb
    // and counted with it.
    ASSERT_TRUE(qvtest::writeFile(database + "-wal", QByteArray(8192, 'w')));
    ASSERT_TRUE(qvtest::writeFile(home + "/.config/Cursor/Cache_Data/f_000001", QByteArray(4096, 'c')));
    // The macOS folder empty beside it: the store that exists is the one reported.
    ASSERT_TRUE(QDir().mkpath(home + "/Library/Application Support/Cursor/User/globalStorage"));

    const AgentAuditReport report = AgentAuditService::audit(home, {}, [](const QString&) { return false; });
    // Two findings, not three: the empty macOS folder neither adds one of its own nor hides the
    // database under .config.
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].storeID, "cursor.stateDB");
    EXPECT_EQ(report.findings[0].path, database);
    EXPECT_EQ(report.findings[0].walSidecarBytes, 8192);
    EXPECT_EQ(report.findings[1].storeID, "cursor.caches");
    // For a cache store the reported path is the folder, not the file inside it, whereas the
    // database above is reported by its file.
    EXPECT_EQ(report.findings[1].path, home + "/.config/Cursor/Cache_Data");
}
