// Protected locations by their exact names, on a home scanned for real: on a
// Linux disk ~/documents is not ~/Documents, ~/.SSH is not ~/.ssh and
// ~/.cache/quorvane is not the program's ~/.cache/Quorvane. Each protected
// item is refused as before, with the same text, and its twin in other letter
// case is the ordinary item it is, on every road: the policy itself, "Stage
// for Cleanup" in the application model, and an agent's propose_cleanup_plan.

#include "ModelFixture.hpp"

#include "core/agent/AgentStagingBridge.hpp"
#include "core/agent/McpServer.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/foundation/JsonValue.hpp"

#include "support/NodeSteps.hpp"

#include <QDir>

using namespace qv;
using namespace qvtest;

namespace lettercaselocations {

struct Pair {
    const char* check;
    const char* exact;  // below the home folder: refused
    QString refusal;    // the exact item's refusal
    const char* other;  // the same name in other letter case: stageable
    bool folder = false;
};

std::vector<Pair> pairs(const QString& home)
{
    const QString refused = CleanupPolicyError::protected_().errorDescription();
    return {
        {"a user folder", "Documents", refused, "documents", true},
        {"a user folder", "Desktop", refused, "desktop", true},
        {"a secret store", ".ssh/id_ed25519", refused, ".SSH/id_ed25519"},
        {"a secret store", ".local/share/keyrings/login.keyring", refused, ".local/share/Keyrings/login.keyring"},
        {"a tool's store", ".ollama/models", CleanupPolicyError::toolManaged("Ollama").errorDescription(),
         ".Ollama/models", true},
        {"the program's data folder", ".local/share/Quorvane", refused, ".local/share/quorvane", true},
        {"the program's cache", ".cache/Quorvane/qmlcache", refused, ".cache/quorvane/qmlcache", true},
        {"the Trash", ".local/share/Trash/files/alt.txt", refused, ".local/share/trash/files/alt.txt"},
        {"a repository's store", "Projekte/app/.git/HEAD",
         CleanupPolicyError::repositoryStore(home + "/Projekte/app", false).errorDescription(),
         "Projekte/app/.GIT/HEAD"},
    };
}

// Every item of the table on disk (a folder holds a small file) and a Trash in use.
bool makeHome(const QString& home)
{
    bool ok = writeFile(home + "/.local/share/Trash/info/alt.txt.trashinfo",
                        "[Trash Info]\nPath=" + home.toUtf8() + "/alt.txt\nDeletionDate=2026-02-01T10:00:00\n") &&
              writeFile(home + "/Projekte/app/.git/objects/pack/pack-1.pack", QByteArray(2048, 'p')) &&
              writeFile(home + "/Projekte/app/.git/refs/heads/main", "0\n");
    for (const Pair& p : pairs(home)) {
        for (const char* relative : {p.exact, p.other}) {
            const QString path = home + "/" + relative;
            ok = ok && (p.folder ? writeFile(path + "/inhalt.bin", QByteArray(4096, 'i'))
                                 : writeFile(path, "ref: refs/heads/main\n"));
        }
    }
    return ok;
}

// What an agent's plan came to: path → "" when proposed, else the error it got.
QMap<QString, QString> proposalOutcome(const QStringList& paths)
{
    JsonValue::Array list;
    for (const QString& path : paths) {
        list.push_back(path);
    }
    McpServer server;
    const JsonValue reply = server.callTool("propose_cleanup_plan",
                                            JsonValue(JsonValue::Object{{"paths", std::move(list)},
                                                                        {"agent_name", "Codex"},
                                                                        {"reason", "tidy up"}}));
    const auto plan =
        JsonValue::parse(reply.find(u"content")->toArray().at(0).find(u"text")->toString().toUtf8());
    QMap<QString, QString> outcome;
    if (!plan) {
        ADD_FAILURE() << "the reply is no JSON";
        return outcome;
    }
    for (const JsonValue& staged : plan->find(u"staged")->toArray()) {
        outcome.insert(staged.find(u"path")->toString(), QString());
    }
    for (const JsonValue& rejected : plan->find(u"rejected")->toArray()) {
        outcome.insert(rejected.find(u"path")->toString(), rejected.find(u"error")->toString());
    }
    return outcome;
}

} // namespace lettercaselocations

using LetterCaseLocations = ModelTest;

TEST_F(LetterCaseLocations, AProtectedNameInOtherLetterCaseIsAnOrdinaryItemOnEveryRoad)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    ASSERT_TRUE(lettercaselocations::makeHome(home));
    AppState state;
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    state.startScan(home, {.exactFolder = true, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan() && !state.session().isScanning(); }, 60000))
        << state.session().scanError().value_or("").toStdString();
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isDiscoveringOpportunities(); }, 30000));

    QStringList proposed;
    for (const lettercaselocations::Pair& p : lettercaselocations::pairs(home)) {
        proposed << home + "/" + p.exact << home + "/" + p.other;
    }
    const QMap<QString, QString> plan = lettercaselocations::proposalOutcome(proposed);
    const auto validator = CleanupPolicy::standardValidator();

    for (const lettercaselocations::Pair& p : lettercaselocations::pairs(home)) {
        for (const bool exact : {true, false}) {
            const QString path = home + "/" + (exact ? p.exact : p.other);
            const QString refusal = exact ? p.refusal : QString();
            SCOPED_TRACE(std::string(p.check) + ": " + (exact ? p.exact : p.other));

            // The policy itself.
            QString verdict;
            try {
                validator(path);
            } catch (const CleanupPolicyError& e) {
                verdict = e.errorDescription();
            }
            EXPECT_EQ(verdict, refusal);

            // "Stage for Cleanup" on the item selected in the scan.
            state.cleanup().clear();
            state.cleanup().dismissError();
            const DiskNodePtr node = openDown(state, exact ? p.exact : p.other);
            ASSERT_TRUE(node);
            state.select(node);
            state.stageSelection();
            if (exact) {
                EXPECT_TRUE(state.cleanup().items().empty());
                EXPECT_EQ(state.cleanup().lastError().value_or(""), node->name + ": " + refusal);
            } else {
                ASSERT_EQ(state.cleanup().items().size(), 1u);
                EXPECT_EQ(state.cleanup().items().front().path, path);
                EXPECT_EQ(state.cleanup().lastError(), std::nullopt);
            }

            // An agent's plan.
            ASSERT_TRUE(plan.contains(path));
            EXPECT_EQ(plan.value(path), refusal);
        }
    }
    // Only the items in other letter case wait for a person's review.
    QStringList pending;
    for (const AgentProposal& proposal : AgentStagingBridge::pendingProposals(AgentStagingBridge::defaultDirectory())) {
        pending << proposal.path;
    }
    pending.sort();
    QStringList others;
    for (const lettercaselocations::Pair& p : lettercaselocations::pairs(home)) {
        others << home + "/" + p.other;
    }
    others.sort();
    EXPECT_EQ(pending, others);
    state.cleanup().clear();
}
