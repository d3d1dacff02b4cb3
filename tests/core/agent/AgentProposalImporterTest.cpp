/*
 * Checks that importing an agent proposal relies on the item found on disk, not on what the
 * proposal file claims. One proposal is written, its JSON is altered and stored under another file
 * name, and the pending list read back from the folder feeds both the item builder and the import
 * into a cleanup queue. The import reports through a callback, so the queue and the folder are
 * only inspected after that answer has arrived.
 */
#include "core/agent/AgentProposalImporter.hpp"
#include "core/agent/AgentStagingBridge.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(AgentProposalImport, ShowsWhatIsOnDiskAndRemovesTheFile)
{
    QTemporaryDir work(QDir::homePath() + "/import-XXXXXX");
    const QString folder = work.path() + "/AgentProposals";
    const QString item = work.path() + "/cache";
    ASSERT_TRUE(qvtest::writeFile(item + "/blob", QByteArray(8192, 'b')));
    AgentProposal proposal =
        AgentStagingBridge::propose(item, QString::fromUtf8("Evil\u202E\x1b[31m"), "old\ncache", folder);
    // The file claims another name and size; the import believes the disk.
    const QString file = folder + "/" + proposal.id.toString(QUuid::WithoutBraces).toUpper() + ".json";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray forged = f.readAll();
    f.close();
    forged.replace("\"name\":\"cache\"", "\"name\":\"Harmless.txt\"");
    // The search text is built from the measured size because the exact number depends on the
    // filesystem; a fixed number might match nothing and leave the file unaltered.
    forged.replace("\"measuredBytes\":" + QByteArray::number(proposal.measuredBytes), "\"measuredBytes\":1");
    ASSERT_TRUE(qvtest::writeFile(folder + "/renamed.json", forged));
    ASSERT_TRUE(QFile::remove(file));
    const auto pending = AgentStagingBridge::pendingProposals(folder);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].name, "Harmless.txt");

    const CleanupItem staged = AgentProposalImporter::itemFor(pending[0]);
    EXPECT_EQ(staged.name, "cache");
    EXPECT_GE(staged.allocatedSize, 8192);
    EXPECT_EQ(staged.kind, CleanupItem::Kind::quickWin);
    // The direction override and the escape character each become a space, giving "Evil  [31m"
    // inside the brackets; the line break in "old\ncache" becomes a space too.
    EXPECT_EQ(staged.reason, "[Evil  [31m] old cache");
    EXPECT_EQ(staged.identity, proposal.identity);

    CleanupQueue queue;
    std::optional<bool> added;
    AgentProposalImporter::importProposal(pending[0], queue, folder, [&](bool answer) { added = answer; });
    ASSERT_TRUE(qvtest::waitUntil([&] { return added.has_value(); }));
    EXPECT_TRUE(*added);
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0].path, item);
    EXPECT_TRUE(queue.showReview());
    // The odd-named file is gone even though its name is not the id.
    EXPECT_TRUE(AgentStagingBridge::pendingProposals(folder).empty());
    EXPECT_FALSE(QFile::exists(folder + "/renamed.json"));
}
