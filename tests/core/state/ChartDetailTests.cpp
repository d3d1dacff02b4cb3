// The tree the charts draw keeps its levels after every way of reaching a
// folder: a fresh scan, drilling in and back, a jump to a nested tile, the
// next page of a large folder and a reopened saved scan. The in-memory scan
// tree here keeps only the root's children (as a bounded tree does once its
// budget is spent); everything below comes from a real index file.

#include "IndexedTree.hpp"

#include "core/layout/ExploreRules.hpp"
#include "core/layout/FlameLayout.hpp"
#include "core/layout/SunburstLayout.hpp"
#include "core/layout/TreemapScene.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndex.hpp"
#include "support/ModelTestAccess.hpp"

#include <QTemporaryDir>

#include <atomic>

using namespace qv;
using namespace qvtest;

namespace {

// A folder `levels` deep: two subfolders (the first twice the second) and one
// file in each folder.
DiskNodePtr tree(const QString& path, int levels, qint64 scale)
{
    std::vector<DiskNodePtr> children;
    children.push_back(file(path + "/f.bin", 40960));
    if (levels > 0) {
        children.push_back(tree(path + "/a", levels - 1, scale * 2));
        children.push_back(tree(path + "/b", levels - 1, scale));
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const DiskNodePtr& x, const DiskNodePtr& y) { return x->allocatedSize > y->allocatedSize; });
    return folder(path, std::move(children), 4096 * scale);
}

// The deepest level the chart draws below the shown folder.
int drawnDepth(Visualization chart, const DiskNodePtr& root, int renderDepth)
{
    switch (chart) {
    case Visualization::treemap: {
        int deepest = 0;
        for (const TreemapTile& tile : TreemapScene::build(root, QSizeF(1600, 1000), TreemapScene::clampDepth(renderDepth))) {
            deepest = std::max(deepest, tile.depth + 1);
        }
        return deepest;
    }
    case Visualization::sunburst: return SunburstLayout::levels(SunburstLayout::slices(root, renderDepth));
    case Visualization::flame: return FlameLayout::bands(root, renderDepth).depth;
    default: return root->children.empty() ? 0 : 1;
    }
}

struct ChartDetail : IndexedTreeTest {
    // Six levels of folders, and one folder of 620 files beside them whose
    // two subfolders are its largest items.
    DiskNodePtr build() override
    {
        std::vector<DiskNodePtr> many;
        for (int i = 0; i < 620; ++i) {
            many.push_back(file(rootPath + QString("/many/f%1").arg(i, 3, 10, QChar('0')), 4096));
        }
        many.push_back(tree(rootPath + "/many/x", 3, 64));
        many.push_back(tree(rootPath + "/many/y", 3, 32));
        std::stable_sort(many.begin(), many.end(),
                         [](const DiskNodePtr& x, const DiskNodePtr& y) { return x->allocatedSize > y->allocatedSize; });
        return folder(rootPath, {tree(rootPath + "/d", 6, 1), folder(rootPath + "/many", std::move(many))});
    }
};

struct Road {
    const char* name;
    // Brings the model to a shown folder; returns the full tree's node for it.
    std::function<DiskNodePtr(AppState&, ChartDetail&)> reach;
};

bool settled(AppState& model)
{
    return waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().focus(); });
}

std::vector<Road> roads()
{
    return {
        {"fresh scan",
         [](AppState& model, ChartDetail& f) {
             model.apply(resultFor(shallow(*f.full), f.indexPath), false);
             return f.full;
         }},
        {"drill in and Back",
         [](AppState& model, ChartDetail& f) {
             model.apply(resultFor(shallow(*f.full), f.indexPath), false);
             model.navigate(childNamed(model.session().scan()->root, "d"), true);
             settled(model);
             model.goBack();
             return f.full;
         }},
        {"tile jump",
         [](AppState& model, ChartDetail& f) {
             model.apply(resultFor(shallow(*f.full), f.indexPath), false);
             // Double-click on a tile two levels down: the loaded node when
             // the chart draws that level, else the node as a page lists it.
             DiskNodePtr target;
             waitUntil([&] {
                 const DiskNodePtr d = childNamed(model.navigation().focus(), "d");
                 target = d ? childNamed(d, "a") : nullptr;
                 return target != nullptr;
             }, 3000);
             if (!target) {
                 target = LoadedSubtree::withChildren(*childNamed(childNamed(f.full, "d"), "a"), {});
             }
             model.navigate(target, true);
             return childNamed(childNamed(f.full, "d"), "a");
         }},
        {"More items",
         [](AppState& model, ChartDetail& f) {
             model.apply(resultFor(shallow(*f.full), f.indexPath), false);
             model.navigate(childNamed(model.session().scan()->root, "many"), true);
             settled(model);
             model.loadMoreChildren();
             waitUntil([&] { return model.navigation().folderPage() == 1; });
             return childNamed(f.full, "many");
         }},
        {"reopened scan",
         [](AppState& model, ChartDetail& f) {
             const DiskNodePtr saved = shallow(*f.full);
             const QString index = f.indexPath;
             model.services().historyLoader = [saved, index](ScanStore&, const PersistedScan&, std::stop_token) {
                 return std::optional<ScanResult>(resultFor(saved, index));
             };
             PersistedScan persisted;
             persisted.id = 7;
             persisted.rootPath = f.rootPath;
             persisted.indexPath = f.indexPath;
             model.reopen(persisted);
             waitUntil([&] { return model.session().scan().has_value(); });
             return f.full;
         }},
    };
}

} // namespace

TEST_F(ChartDetail, EveryRoadToAFolderKeepsTheLevelsTheChartDraws)
{
    for (const Road& road : roads()) {
        for (Visualization chart :
             {Visualization::treemap, Visualization::sunburst, Visualization::flame, Visualization::bubbles}) {
            SCOPED_TRACE(std::string(road.name) + " / " + Visualizations::rawValue(chart).toStdString());
            AppState model;
            qvtest::writable(model).navigation().setVisualization(chart);
            qvtest::writable(model).navigation().setRenderDepth(2);
            const DiskNodePtr expected = road.reach(model, *this);
            ASSERT_TRUE(settled(model));
            const int available = LoadedSubtree::loadedDepth(*expected);

            int drawn[2] = {0, 0};
            int index = 0;
            for (int depth : {2, 5}) {
                qvtest::writable(model).navigation().setRenderDepth(depth);
                const int wanted = std::min(ExploreRules::chartDetail(chart, depth).levels, available);
                // The shown folder's children have children down to the depth the chart draws.
                EXPECT_TRUE(waitUntil([&] {
                    const DiskNodePtr shown = model.displayedRoot();
                    return shown && shown->path == expected->path && LoadedSubtree::loadedDepth(*shown) >= wanted;
                })) << "depth " << depth << ": loaded "
                    << LoadedSubtree::loadedDepth(*model.displayedRoot()) << " of " << wanted;
                const DiskNodePtr shown = model.displayedRoot();
                EXPECT_EQ(shown->allocatedSize, expected->allocatedSize);
                EXPECT_GE(shown->children.size(), std::min<size_t>(expected->children.size(), 501));
                drawn[index++] = drawnDepth(chart, shown, depth);
            }
            if (chart == Visualization::bubbles) {
                // One level, whatever the stepper says.
                EXPECT_EQ(drawn[0], 1);
                EXPECT_EQ(drawn[1], 1);
            } else {
                // The stepper changes the drawn depth.
                EXPECT_GT(drawn[1], drawn[0]);
            }
            EXPECT_FALSE(model.session().scanError()) << model.session().scanError()->toStdString();
        }
    }
}

TEST_F(ChartDetail, APageLoadKeepsTheContentsTheScanTreeHolds)
{
    // The scan tree holds everything: no index read is needed for the levels,
    // and an index that cannot be read costs nothing but the page.
    AppState model;
    qvtest::writable(model).navigation().setVisualization(Visualization::sunburst);
    qvtest::writable(model).navigation().setRenderDepth(4);
    std::atomic<int> reads{0};
    model.services().subtreeReader = [&reads](const QString&) -> LoadedSubtree::ChildrenReader {
        return [&reads](const QString&, int, qint64) -> std::vector<DiskNodePtr> {
            ++reads;
            throw std::runtime_error("unreadable");
        };
    };
    model.apply(resultFor(full, indexPath), false);
    model.navigate(childNamed(full, "d"), true);
    ASSERT_TRUE(waitUntil([&] {
        return !model.navigation().isLoadingFolder() && LoadedSubtree::loadedDepth(*model.navigation().focus()) >= 4;
    }));
    EXPECT_EQ(reads.load(), 0);
    // The nodes shown are copies: the scan tree's own links are untouched.
    const DiskNodePtr inTree = childNamed(childNamed(full, "d"), "a");
    EXPECT_EQ(inTree->parent(), childNamed(full, "d"));
    const DiskNodePtr shown = childNamed(model.navigation().focus(), "a");
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, inTree);
    EXPECT_EQ(shown->id, inTree->id);
    EXPECT_EQ(shown->parent(), model.navigation().focus());
}
