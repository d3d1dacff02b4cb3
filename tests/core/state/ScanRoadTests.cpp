// One scan from request to applied result, and the races around it.

#include "ModelFixture.hpp"
#include "support/ModelTestAccess.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

struct ScanRoad : ModelTest {
    ScriptedScanner scanner;
    std::unique_ptr<AppState> model;
    QTemporaryDir dir;

    void SetUp() override
    {
        ModelTest::SetUp();
        model = std::make_unique<AppState>();
        model->services().scanRunner = scanner.runner();
        model->services().storageHealthLoader = [] {
            return ScanIndex::StorageHealth{0, 1LL << 33, 1LL << 40, 1LL << 28};
        };
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i) {
            scanner.release();
        }
        model.reset();
    }
    QString folderNamed(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

TEST_F(ScanRoad, RequestToAppliedResultWithProgressAndRecents)
{
    const QString root = folderNamed("photos");
    model->setTab(AppTab::home);
    model->startScan(root);
    ASSERT_TRUE(waitUntil([&] { return model->session().isScanning(); }));
    EXPECT_EQ(model->shell().tab(), AppTab::scan);
    EXPECT_FALSE(model->session().scan());
    ASSERT_TRUE(waitUntil([&] { return model->session().progress() && model->session().progress()->filesWalked == 7; }));
    EXPECT_FALSE(model->canSafelyRestart());

    scanner.release();
    ASSERT_TRUE(waitUntil([&] { return model->session().scan().has_value(); }));
    EXPECT_FALSE(model->session().isScanning());
    EXPECT_FALSE(model->session().progress());
    EXPECT_EQ(model->navigation().focus(), model->session().scan()->root);
    EXPECT_EQ(model->navigation().selection(), model->session().scan()->root);
    ASSERT_EQ(model->navigation().pathTrail().size(), 1u);
    EXPECT_EQ(model->lastScanPath(), std::optional<QString>(root));
    EXPECT_FALSE(model->recoveryScanPath());
    ASSERT_FALSE(model->recents().items().isEmpty());
    EXPECT_EQ(model->recents().items().front().path, root);

    ASSERT_TRUE(waitUntil([&] { return !model->analyses().isDiscoveringOpportunities(); }));
    ASSERT_TRUE(model->analyses().fileTypes());
    EXPECT_EQ(model->analyses().fileTypes()->total, 4096);
    ASSERT_TRUE(model->analyses().age()) << "the age analysis is applied with the other analyses";
    EXPECT_EQ(model->analyses().age()->buckets.size(), 6u);
    EXPECT_TRUE(model->canSafelyRestart());
}

TEST_F(ScanRoad, ASecondRequestCancelsTheFirstAndOnlyTheSecondIsApplied)
{
    const QString first = folderNamed("first");
    const QString second = folderNamed("second");
    model->startScan(first);
    ASSERT_TRUE(waitUntil([&] { return model->session().progress() && model->session().progress()->filesWalked == 7; }));

    model->startScan(second);
    EXPECT_FALSE(model->session().isScanning()) << "the running scan is cancelled at once";
    ASSERT_TRUE(model->session().cancelledProgress());
    EXPECT_EQ(model->session().cancelledProgress()->currentPath, first);
    EXPECT_TRUE(model->session().cancelledProgress()->stoppedAt);

    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 2 && model->session().isScanning(); }));
    EXPECT_FALSE(model->session().cancelledProgress()) << "a new scan clears the cancelled state";
    scanner.release();
    scanner.release();
    ASSERT_TRUE(waitUntil([&] { return model->session().scan().has_value(); }));
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->session().scan()->root->path, second);
    EXPECT_FALSE(model->session().scanError()) << "the first scan's cancellation is never shown";
}

TEST_F(ScanRoad, CancelKeepsTheLastProgressAndDropsTheResult)
{
    model->startScan(folderNamed("big"));
    ASSERT_TRUE(waitUntil([&] { return model->session().progress() && model->session().progress()->filesWalked == 7; }));
    model->cancelScan();
    EXPECT_FALSE(model->session().isScanning());
    EXPECT_FALSE(model->session().progress());
    ASSERT_TRUE(model->session().cancelledProgress());
    EXPECT_EQ(model->session().cancelledProgress()->filesWalked, 7);
    EXPECT_TRUE(model->session().cancelledProgress()->stoppedAt);
    ASSERT_TRUE(settled(*model));
    EXPECT_FALSE(model->session().scan());
    EXPECT_FALSE(model->session().scanError());
    EXPECT_TRUE(model->canSafelyRestart());

    model->retryCancelledScan();
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 2; }));
}

TEST_F(ScanRoad, ProgressArrivingAfterTheScanEndedIsDropped)
{
    model->startScan(folderNamed("late"));
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    scanner.release();
    ASSERT_TRUE(waitUntil([&] { return model->session().scan().has_value(); }));
    std::function<void(const ScanProgress&)> sink;
    {
        std::lock_guard lock(scanner.mutex);
        sink = scanner.lastSink;
    }
    ScanProgress late;
    late.filesWalked = 99;
    sink(late); // a periodic tick that was already under way
    ASSERT_TRUE(settled(*model));
    EXPECT_FALSE(model->session().progress()) << "a finished scan shows no progress";

    model->startScan(folderNamed("cancelled"));
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 2; }));
    {
        std::lock_guard lock(scanner.mutex);
        sink = scanner.lastSink;
    }
    model->cancelScan();
    sink(late);
    ASSERT_TRUE(settled(*model));
    EXPECT_FALSE(model->session().progress()) << "a cancelled scan shows no progress";
}

TEST_F(ScanRoad, ScannerFailuresAreReportedWithTheirOwnTexts)
{
    const struct {
        const char* name;
        std::function<void()> fail;
        bool storage;
        QString message;
    } cases[] = {
        {"storage limit", [] { throw ScanIndex::StorageError(ScanIndex::StorageError::Kind::budget); }, true, {}},
        {"unreadable root", [] { throw std::runtime_error("The folder “x” could not be read."); }, false,
         "The folder “x” could not be read."},
    };
    for (const auto& c : cases) {
        model->services().scanRunner = [&c](const QString&, bool, const std::function<void(const ScanProgress&)>&,
                                            std::stop_token) -> ScanResult {
            c.fail();
            return {};
        };
        model->startScan(folderNamed("f"));
        ASSERT_TRUE(waitUntil([&] { return !model->session().isCheckingScanStorage() && !model->session().isScanning(); })) << c.name;
        ASSERT_TRUE(waitUntil([&] { return model->session().scanError() || model->session().scanStorageError(); })) << c.name;
        if (c.storage) {
            ASSERT_TRUE(model->session().scanStorageError()) << c.name;
            EXPECT_EQ(model->session().scanStorageError()->kind(), ScanIndex::StorageError::Kind::budget);
            EXPECT_FALSE(model->session().scanError()) << c.name;
        } else {
            EXPECT_EQ(model->session().scanError(), std::optional(c.message)) << c.name;
            EXPECT_FALSE(model->session().scanStorageError()) << c.name;
        }
        EXPECT_FALSE(model->session().progress()) << c.name;
        EXPECT_FALSE(model->session().scan()) << c.name;
    }
}

TEST_F(ScanRoad, ABroadScanOfAFullVolumeSwitchesToRankedItemsUnlessTheUserChose)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    VolumeInfo volume{"v", "Disk", "/", 1000, 50, true};
    const struct {
        const char* name;
        QString root;
        qint64 free;
        bool userPicks;
        Visualization expected;
    } cases[] = {
        {"home on a 95% full volume", home, 50, false, Visualization::topSizes},
        {"home, the user picked a chart", home, 50, true, Visualization::sunburst},
        {"home with room", home, 500, false, Visualization::treemap},
        {"a project folder", folderNamed("p"), 50, false, Visualization::treemap},
    };
    for (const auto& c : cases) {
        volume.free = c.free;
        ASSERT_TRUE(qvtest::readVolumes(*model, [&] { return std::vector<VolumeInfo>{volume}; })) << c.name;
        qvtest::writable(*model).navigation().setVisualization(Visualization::treemap);
        model->startScan(c.root, {.acceptStorageWarning = true});
        ASSERT_TRUE(waitUntil([&] { return model->session().isScanning(); })) << c.name;
        if (c.userPicks) {
            qvtest::writable(*model).navigation().setVisualization(Visualization::sunburst);
        }
        scanner.release();
        ASSERT_TRUE(waitUntil([&] { return model->session().scan().has_value(); })) << c.name;
        EXPECT_EQ(model->navigation().visualization(), c.expected) << c.name;
    }
}

TEST_F(ScanRoad, OneRulePicksTheStorageVolume)
{
    const VolumeInfo external{"e", "Stick", "/media/stick", 10, 5, false, true};
    const VolumeInfo internal{"i", "Disk", "/", 10, 5, true};
    const VolumeInfo data{"d", "Data", "/srv/data", 10, 5, true};
    const struct {
        const char* name;
        std::vector<VolumeInfo> before; // read at start-up
        std::vector<VolumeInfo> after;  // read again later
        std::optional<QString> shown;
    } cases[] = {
        {"external first", {external, internal}, {external, internal}, QString("/")},
        {"no internal volume", {external}, {external}, QString("/media/stick")},
        {"no volume", {}, {}, std::nullopt},
        {"the shown volume stays while it is listed", {external}, {internal, external}, QString("/media/stick")},
        {"a shown volume that left gives way", {external}, {data, internal}, QString("/srv/data")},
    };
    for (const auto& c : cases) {
        AppState fresh;
        fresh.services().volumeProvider = [&] { return c.before; };
        fresh.bootstrap();
        ASSERT_TRUE(waitUntil([&] { return !fresh.isReadingVolumes(); })) << c.name;
        ASSERT_TRUE(qvtest::readVolumes(fresh, [&] { return c.after; })) << c.name;
        EXPECT_EQ(fresh.session().storageVolume() ? std::optional(fresh.session().storageVolume()->path) : std::nullopt,
                  c.shown)
            << c.name;
        EXPECT_EQ(fresh.session().volumes().size(), c.after.size()) << c.name;
        EXPECT_EQ(fresh.monitor().volumePath(), c.shown.value_or("/")) << c.name;
    }
}
