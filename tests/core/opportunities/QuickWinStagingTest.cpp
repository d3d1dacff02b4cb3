/*
 * Checks how an opportunity's paths become cleanup items and how those items reach the queue. The
 * first test calls QuickWinStaging::items directly and compares each size with the scan's figure
 * or with the file system. The second sends work through a real CleanupQueue, whose result comes
 * back through a callback, so it waits for that callback before it looks at the staged items. Its
 * steps share one queue and one last error, so their order matters: each count builds on what the
 * earlier step left behind.
 */
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/opportunities/QuickWinStaging.hpp"

#include "support/SampleOpportunity.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

class QuickWinStagingTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QTemporaryDir journal;

    std::unique_ptr<CleanupQueue> makeQueue()
    {
        CleanupQueue::Dependencies deps;
        // Anything named "locked" is refused by policy.
        deps.validatePolicy = [](const QString& path) {
            if (path.contains("locked")) {
                throw CleanupPolicyError::protected_();
            }
        };
        // Empty samples and an empty UUID map keep the queue's behaviour independent of the
        // volumes on the machine that runs the test.
        deps.capacitySampler = [](const QStringList&) { return std::vector<VolumeSample>{}; };
        deps.volumeUUIDs = [](const QStringList&) { return QMap<QString, QString>{}; };
        return std::make_unique<CleanupQueue>(journal.path(), deps);
    }

    QString folder(const QString& name)
    {
        const QString path = work.path() + "/" + name;
        // An ASSERT would not compile here, because it returns void from a function that returns a
        // value. The 64 KiB file gives the folder contents that would show up in the size if they
        // were counted.
        EXPECT_TRUE(qvtest::writeFile(path + "/inside.bin", QByteArray(64 * 1024, 'x')));
        return path;
    }
    QString file(const QString& name, qsizetype bytes)
    {
        const QString path = work.path() + "/" + name;
        EXPECT_TRUE(qvtest::writeFile(path, QByteArray(bytes, 'x')));
        return path;
    }

    static QuickWin opportunity(const QStringList& paths, const QHash<QString, qint64>& measured)
    {
        return qvtest::buildProductsOpportunity(paths, measured);
    }
};

TEST_F(QuickWinStagingTest, SizesEachPathByTheScanElseByItsOwnBlocks)
{
    enum class Shape { folder, file, missing };
    struct Case {
        const char* name;
        Shape shape;
        std::optional<qint64> measured;
        bool expectOwnBlocks;
    };
    const Case cases[] = {
        {"measured folder keeps the scan's total", Shape::folder, 5'000'000, false},
        {"unmeasured folder counts nothing of its contents", Shape::folder, std::nullopt, false},
        {"unmeasured file counts its allocated blocks", Shape::file, std::nullopt, true},
        {"measured file keeps the scan's figure", Shape::file, 7'000, false},
        {"missing file counts nothing", Shape::missing, std::nullopt, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("entry-%1").arg(n++);
        // For the missing shape this path is used as it is and nothing is created there.
        QString path = work.path() + "/" + name;
        if (c.shape == Shape::folder) {
            path = folder(name);
        } else if (c.shape == Shape::file) {
            // 20,000 is not a multiple of 512, so a size taken from the file's length could not
            // match one computed from whole blocks.
            path = file(name, 20'000);
        }
        // An unmeasured path has no key at all, which is different from a measurement of 0.
        QHash<QString, qint64> measured;
        if (c.measured) {
            measured.insert(path, *c.measured);
        }
        const std::vector<CleanupItem> items = QuickWinStaging::items(opportunity({path}, measured));
        ASSERT_EQ(items.size(), 1u);
        const CleanupItem& item = items.front();
        EXPECT_EQ(item.path, path);
        EXPECT_EQ(item.name, name);
        EXPECT_EQ(item.kind, CleanupItem::Kind::quickWin);
        EXPECT_EQ(item.reason, "Build products. Last built a month ago. Rebuilt on the next build.");
        if (c.expectOwnBlocks) {
            struct stat info {};
            ASSERT_EQ(::lstat(FileNameCodec::encode(path).constData(), &info), 0);
            // On Linux st_blocks counts units of 512 bytes, whatever block size the file system
            // uses.
            EXPECT_EQ(item.allocatedSize, qint64(info.st_blocks) * 512);
            EXPECT_GT(item.allocatedSize, 0);
        } else {
            // A measured file keeps 7,000 although 20,000 bytes were written; an unmeasured folder
            // and a missing file both expect 0.
            EXPECT_EQ(item.allocatedSize, c.measured.value_or(0));
        }
    }
}

TEST_F(QuickWinStagingTest, MeasuresOffTheCallingThreadAndKeepsEveryRefusal)
{
    auto queue = makeQueue();
    // The error is set beforehand so that clearing it can be observed after a successful staging.
    queue->setLastError(QString("earlier"));

    // The measuring step runs on the queue's pool, never on the caller's thread.
    const QThread* measuredOn = nullptr;
    std::optional<int> stagedCount;
    const QString data = folder("DerivedData");
    queue->stageAll(
        [&] {
            measuredOn = QThread::currentThread();
            return QuickWinStaging::items(opportunity({data}, {{data, 5'000'000}}));
        },
        [&](int staged) { stagedCount = staged; });
    EXPECT_TRUE(queue->items().empty()) << "items arrive when the measuring is back";
    ASSERT_TRUE(qvtest::waitUntil([&] { return stagedCount.has_value(); }));
    EXPECT_NE(measuredOn, QThread::currentThread());
    EXPECT_EQ(*stagedCount, 1);
    ASSERT_EQ(queue->items().size(), 1u);
    EXPECT_EQ(queue->items().front().allocatedSize, 5'000'000);
    EXPECT_EQ(queue->lastError(), std::nullopt) << "a staged item and no refusal clear the earlier message";

    // Nothing staged and nothing refused (the item is already listed): the message stays.
    queue->setLastError(QString("earlier"));
    // Without this reset the next wait would end at once on the count left by the previous step.
    stagedCount.reset();
    QuickWinStaging::stage(opportunity({data}, {{data, 5'000'000}}), *queue, [&](int staged) { stagedCount = staged; });
    ASSERT_TRUE(qvtest::waitUntil([&] { return stagedCount.has_value(); }));
    EXPECT_EQ(*stagedCount, 0);
    EXPECT_EQ(queue->lastError(), QString("earlier"));

    // Two refused paths: both stay readable, one per line, in path order.
    stagedCount.reset();
    const QString cache = file("cache.bin", 4096);
    // The accepted file sits between the two refused folders, so the first refusal must not stop
    // the paths after it, and the second must not overwrite the first message.
    const QuickWin refused = opportunity({folder("locked-one"), cache, folder("locked-two")}, {});
    QuickWinStaging::stage(refused, *queue, [&](int staged) { stagedCount = staged; });
    ASSERT_TRUE(qvtest::waitUntil([&] { return stagedCount.has_value(); }));
    EXPECT_EQ(*stagedCount, 1);
    ASSERT_EQ(queue->items().size(), 2u);
    // The new item goes behind DerivedData, which is still listed from the first step.
    EXPECT_EQ(queue->items().back().path, cache);
    ASSERT_TRUE(queue->lastError().has_value());
    const QStringList refusals = queue->lastError()->split('\n');
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_TRUE(refusals[0].startsWith("locked-one: ")) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].startsWith("locked-two: ")) << refusals[1].toStdString();
}

} // namespace
