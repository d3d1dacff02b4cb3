// Readers, clean-up and checkout discovery over indexes that the disk scanner
// itself wrote while scanning fixture trees.

#include "core/opportunities/OpportunityReaders.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/ProjectCheckout.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexCleanup.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "support/TestSupport.hpp"

#include "DiskTreeFixture.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
namespace R = qv::ScanIndexReaders;
namespace O = qv::OpportunityReaders;

// Runs a real DiskScanner over the fixture's tree, so the readers, the clean-up and the checkout
// inventory are tested on index files as the scanner writes them.
class ScannerIndexTest : public qvtest::DiskTreeTest {
protected:
    // Each call leaves a new index file in the indexes folder. Keep the returned result for as
    // long as its index is needed: clean-up skips an aged index whose result is still held and
    // removes one whose result is gone.
    ScanResult scan()
    {
        DiskScanner scanner;
        const QString folder = indexes;
        return scanner.scan(tree, ScanConfiguration::defaults(), [folder](const QString& root) {
            return std::make_unique<ScanIndex>(root, folder, ScanIndex::BeforeRecord{}, ScanIndex::StorageLimits{},
                                               CapacityReader{});
        });
    }
};

TEST_F(ScannerIndexTest, PagesAFolderOf1234Files)
{
    for (int i = 0; i < 1234; ++i) {
        // Sizes cycle through 1, 2 and 3 bytes (i = 3 is back at 1), so hundreds of files tie on
        // size and paging has to keep a steady order among equals.
        ASSERT_TRUE(qvtest::writeFile(QString("%1/many/f%2.txt").arg(tree).arg(i, 4, 10, QChar('0')),
                                      QByteArray(1 + i % 3, 'x')));
    }
    const ScanResult result = scan();
    ASSERT_TRUE(result.indexPath);
    const QString folder = tree + "/many";
    const auto first = R::children(*result.indexPath, folder, 501, 0);
    EXPECT_EQ(first.size(), 501u); // 500 shown and one that says more exist
    const QStringList names = qvtest::allChildNames(*result.indexPath, folder);
    EXPECT_EQ(names.size(), 1234);
    // The count alone would still pass if one name came twice at a page border and another got
    // lost; the set rules that out.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 1234);
}

TEST_F(ScannerIndexTest, DuplicatesCheckoutsAndCleanUp)
{
    ASSERT_NO_FATAL_FAILURE(qvtest::writeDuplicateFiles(tree));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/.git/HEAD", "ref: refs/heads/main\n"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/package.json", "{}"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/node_modules/m/index.js", "x"));

    const ScanResult shown = scan();
    ASSERT_TRUE(shown.indexPath);
    const auto groups = O::duplicateGroups(*shown.indexPath, 65'536);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].files.size(), 3);
    EXPECT_TRUE(groups[0].files[0].endsWith("/a1"));
    EXPECT_EQ(groups[1].files.size(), 2);

    const auto checkouts = ProjectCheckout::inventory(shown);
    ASSERT_EQ(checkouts.size(), 1u);
    EXPECT_TRUE(checkouts[0].root.endsWith("/tree/repo"));
    ASSERT_EQ(checkouts[0].caches.size(), 1u);
    EXPECT_TRUE(checkouts[0].caches[0].path.endsWith("/tree/repo/node_modules"));

    QString dropped;
    {
        const ScanResult other = scan();
        // Copy the path out, because the result has to die at the closing brace for its index to
        // count as unheld.
        dropped = *other.indexPath;
    }
    // Age every index file past the cutoff; only the one nobody holds goes.
    for (const QString& name : QDir(indexes).entryList(QDir::Files | QDir::Hidden)) {
        ASSERT_NO_FATAL_FAILURE(qvtest::age(indexes + "/" + name, 86400));
    }
    // Both indexes are now a day old against a cutoff of five minutes, so age cannot tell them
    // apart. What spares the first one is that shown is still in scope.
    const auto result = ScanIndexCleanup::cleanIndexes(indexes, {}, QDateTime::currentDateTimeUtc().addSecs(-300), {});
    EXPECT_EQ(result.removedIndexes, 1);
    EXPECT_EQ(result.skippedIndexes, 1);
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_TRUE(QFile::exists(*shown.indexPath));
    EXPECT_NO_THROW(R::folderSizes(*shown.indexPath));
}
