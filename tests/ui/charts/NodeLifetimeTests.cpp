// Drilling through a real scan with the mouse while the model replaces the
// shown nodes underneath: index pages, the inspector's ranked copy, Back and
// Forward, a rescan and a reopened saved scan. Every step must leave the
// selection, focus, trail and history pointing at live nodes whose parents
// lead back to the scan's root (the sanitizer run turns any freed node that
// is still used into a failure).

#include "ExploreFixture.hpp"

#include "core/history/ScanStore.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "support/ModelTestAccess.hpp"

#include <QTemporaryDir>

using namespace qv;
using qvtest::waitUntil;

namespace {

struct NodeLifetime : ::testing::Test {
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<AppState> model;
    std::unique_ptr<ChartActions> actions;
    std::unique_ptr<VisualizationStage> stage;

    void SetUp() override
    {
        root = QDir(dir.path()).canonicalPath() + "/home";
        // many/ holds more children than one page; a chain of five folders
        // below it is larger than every file so it ranks first.
        for (int i = 0; i < 620; ++i) {
            ASSERT_TRUE(qvtest::writeFile(root + QString("/many/f%1.bin").arg(i, 3, 10, QChar('0')),
                                          QByteArray(100 + i, 'm')));
        }
        QString chain = root + "/many";
        for (int level = 1; level <= 5; ++level) {
            chain += QString("/level%1").arg(level);
            ASSERT_TRUE(qvtest::writeFile(chain + "/big.bin", QByteArray(200'000, 'b')));
            ASSERT_TRUE(qvtest::writeFile(chain + "/small.bin", QByteArray(10, 's')));
        }
        model = std::make_unique<AppState>();
        qvtest::writable(*model).navigation().setVisualization(Visualization::topSizes);
        actions = std::make_unique<ChartActions>(*model, ChartServices{});
        stage = std::make_unique<VisualizationStage>(*actions);
        stage->resize(900, 700);
        stage->show();
        // What the stage draws: the shown scan, as navigated, with its age.
        QObject::connect(&model->session(), &ScanSession::changed, stage.get(), &VisualizationStage::refresh);
        QObject::connect(&model->navigation(), &NavigationState::changed, stage.get(), &VisualizationStage::refresh);
        QObject::connect(&model->analyses(), &ScanAnalyses::changed, stage.get(), &VisualizationStage::refresh);
        scan();
    }

    void TearDown() override
    {
        stage.reset();
        actions.reset();
        model.reset();
    }

    void scan()
    {
        const QUuid before = model->session().scan() ? model->session().scan()->id : QUuid();
        model->startScan(root);
        ASSERT_TRUE(waitUntil(
            [&] {
                return model->session().scan() && model->session().scan()->id != before && !model->session().isScanning()
                    && !model->analyses().isDiscoveringOpportunities();
            },
            60000))
            << model->session().scanError().value_or("").toStdString();
        settle();
    }

    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !model->navigation().isLoadingFolder(); }, 20000));
        ASSERT_TRUE(qvtest::settled(*model));
        QApplication::processEvents(); // the stage's queued rebuild
    }

    TopSizesView* ranked() const { return qobject_cast<TopSizesView*>(stage->chart()); }

    int rowNamed(const QString& name) const
    {
        const auto& items = ranked()->items();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->name == name) {
                return int(i);
            }
        }
        return -1;
    }

    // Click, then double-click, the row of a folder: the way a person opens it.
    void open(const QString& name)
    {
        const int row = rowNamed(name);
        ASSERT_GE(row, 0) << "no row " << name.toStdString();
        const QPoint at = ranked()->rowRect(row).center();
        QTest::mouseClick(ranked()->rows(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(ranked()->rows(), Qt::LeftButton, {}, at);
        settle();
        ASSERT_TRUE(model->navigation().focus());
        EXPECT_EQ(model->navigation().focus()->name, name);
    }

    void clickRow(int row)
    {
        QTest::mouseClick(ranked()->rows(), Qt::LeftButton, {}, ranked()->rowRect(row).center());
        QApplication::processEvents();
    }

    // Every node the model can reach is alive and its parents lead to the root.
    void expectSoundChains()
    {
        const QString rootPath = model->session().scan()->root->path;
        std::vector<DiskNodePtr> reachable = model->navigation().pathTrail();
        for (const auto& list : {model->navigation().backHistory(), model->navigation().forwardHistory()}) {
            reachable.insert(reachable.end(), list.begin(), list.end());
        }
        reachable.push_back(model->navigation().focus());
        reachable.push_back(model->navigation().selection());
        for (const DiskNodePtr& node : reachable) {
            if (!node || node->isSynthetic) {
                continue;
            }
            DiskNodePtr top = node;
            while (DiskNodePtr up = top->parent()) {
                EXPECT_TRUE(top->path.startsWith(up->path + "/")) << top->path.toStdString();
                top = up;
            }
            EXPECT_EQ(top->path, rootPath) << node->path.toStdString() << " lost its way to the root";
        }
        const auto trail = model->navigation().pathTrail();
        if (!trail.empty()) {
            EXPECT_EQ(trail.front()->path, rootPath);
        }
    }
};

} // namespace

TEST_F(NodeLifetime, DrillingPagingAndHistoryKeepEveryReachableNodeAlive)
{
    open("many");
    ASSERT_TRUE(model->navigation().hasMoreChildren()) << "620 children fill more than one page";
    expectSoundChains();

    // The next page replaces the shown list while a row is selected.
    clickRow(3);
    model->loadMoreChildren();
    settle();
    EXPECT_EQ(model->navigation().folderPage(), 1);
    EXPECT_GT(ranked()->items().size(), size_t(AppState::kPageSize));
    expectSoundChains();

    for (int level = 1; level <= 5; ++level) {
        open(QString("level%1").arg(level));
        clickRow(1);
        clickRow(0);
        expectSoundChains();
    }
    EXPECT_EQ(model->navigation().pathTrail().size(), 8u) << "home › many › level1 … level5 › big.bin";

    for (int i = 0; i < 3; ++i) {
        model->goBack();
        settle();
        clickRow(0);
        expectSoundChains();
    }
    EXPECT_EQ(model->navigation().focus()->name, "level2");
    model->goForward();
    settle();
    EXPECT_EQ(model->navigation().focus()->name, "level3");
    open("level4");
    expectSoundChains();
    EXPECT_TRUE(model->navigation().forwardHistory().empty());

    // Back into the paged folder and another one opened from there.
    while (!model->navigation().backHistory().empty() && model->navigation().focus()->name != "many") {
        model->goBack();
        settle();
    }
    ASSERT_EQ(model->navigation().focus()->name, "many");
    open("level1");
    expectSoundChains();
}

TEST_F(NodeLifetime, RescanAndReopenWhileItemsAreSelected)
{
    open("many");
    open("level1");
    clickRow(0);
    const DiskNodePtr held = model->navigation().selection();
    ASSERT_TRUE(held);
    const QString heldName = held->name;

    scan();
    EXPECT_EQ(model->navigation().focus()->id, model->session().scan()->root->id) << "the root, or its copy with the levels the chart draws";
    EXPECT_EQ(held->name, heldName) << "a node someone still holds outlives the scan it came from";
    open("many");
    open("level1");
    clickRow(0);

    const std::optional<PersistedScan> saved = model->scanStore().mostRecent(root);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(model->reopen(*saved));
    ASSERT_TRUE(waitUntil([&] { return !model->session().isReopeningScan() && model->session().scan(); }, 20000));
    settle();
    expectSoundChains();
    open("many");
    open("level1");
    open("level2");
    expectSoundChains();
}

TEST_F(NodeLifetime, AFocusedFolderCountsEveryFolderBelowItFromTheIndex)
{
    // The count is read after the page is shown (a navigation clears it
    // first), so it may arrive a while after the folder has settled.
    const auto folderCount = [&] {
        waitUntil([&] { return model->navigation().focusFolderCount().has_value(); }, 20000);
        return model->navigation().focusFolderCount().value_or(-1);
    };
    open("many");
    EXPECT_EQ(folderCount(), 5) << "level1 … level5, though the page holds only level1";
    open("level1");
    open("level2");
    open("level3");
    EXPECT_EQ(folderCount(), 2);
    model->goBack();
    settle();
    EXPECT_EQ(folderCount(), 3);
}
