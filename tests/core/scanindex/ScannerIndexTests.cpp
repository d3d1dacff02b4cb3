// Readers, clean-up and checkout discovery over indexes that the disk scanner
// itself wrote while scanning fixture trees.

#include "core/scan/DiskScanner.hpp"
#include "core/scan/ProjectCheckout.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexCleanup.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
namespace R = qv::ScanIndexReaders;

class ScannerIndexTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString tree;
    QString indexes;

    void SetUp() override
    {
        tree = tmp.path() + "/tree";
        indexes = tmp.path() + "/Indexes";
        QDir().mkpath(tree);
    }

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
        ASSERT_TRUE(qvtest::writeFile(QString("%1/many/f%2.txt").arg(tree).arg(i, 4, 10, QChar('0')),
                                      QByteArray(1 + i % 3, 'x')));
    }
    const ScanResult result = scan();
    ASSERT_TRUE(result.indexURL);
    const QString folder = tree + "/many";
    const auto first = R::children(*result.indexURL, folder, 501, 0);
    EXPECT_EQ(first.size(), 501u); // 500 shown and one that says more exist
    QSet<QString> names;
    for (qint64 offset = 0;; offset += 500) {
        const auto page = R::children(*result.indexURL, folder, 501, offset);
        for (size_t i = 0; i < std::min<size_t>(page.size(), 500); ++i) {
            names.insert(page[i]->name);
        }
        if (page.size() <= 500) {
            break;
        }
    }
    EXPECT_EQ(names.size(), 1234);
}

TEST_F(ScannerIndexTest, DuplicatesCheckoutsAndCleanUp)
{
    const QByteArray a(100'000, 'A');
    const QByteArray b(100'000, 'B');
    for (const char* name : {"a1", "x/a2", "y/a3"}) {
        ASSERT_TRUE(qvtest::writeFile(tree + "/" + name, a));
    }
    for (const char* name : {"b1", "y/b2"}) {
        ASSERT_TRUE(qvtest::writeFile(tree + "/" + name, b));
    }
    ASSERT_TRUE(qvtest::writeFile(tree + "/s1", QByteArray(2000, 's')));
    ASSERT_TRUE(qvtest::writeFile(tree + "/x/s2", QByteArray(2000, 's')));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/.git/HEAD", "ref: refs/heads/main\n"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/package.json", "{}"));
    ASSERT_TRUE(qvtest::writeFile(tree + "/repo/node_modules/m/index.js", "x"));

    const ScanResult shown = scan();
    ASSERT_TRUE(shown.indexURL);
    const auto groups = R::duplicateGroups(*shown.indexURL, 65'536);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].files.size(), 3);
    EXPECT_TRUE(groups[0].files[0].endsWith("/a1"));
    EXPECT_EQ(groups[1].files.size(), 2);

    const auto checkouts = ProjectCheckout::inventory(shown);
    ASSERT_EQ(checkouts.size(), 1u);
    EXPECT_TRUE(checkouts[0].root.endsWith("/tree/repo"));
    ASSERT_EQ(checkouts[0].caches.size(), 1u);
    EXPECT_TRUE(checkouts[0].caches[0].url.endsWith("/tree/repo/node_modules"));

    QString dropped;
    {
        const ScanResult other = scan();
        dropped = *other.indexURL;
    }
    // Age every index file past the cutoff; only the one nobody holds goes.
    for (const QString& name : QDir(indexes).entryList(QDir::Files | QDir::Hidden)) {
        const struct timespec t[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(indexes + "/" + name).constData(), t, AT_SYMLINK_NOFOLLOW);
    }
    const auto result = ScanIndexCleanup::cleanIndexes(indexes, {}, QDateTime::currentDateTimeUtc().addSecs(-300), {});
    EXPECT_EQ(result.removedIndexes, 1);
    EXPECT_EQ(result.skippedIndexes, 1);
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_TRUE(QFile::exists(*shown.indexURL));
    EXPECT_NO_THROW(R::folderSizes(*shown.indexURL));
}
