// A folder reads the same however it was reached: the treemap a real scan's
// folder gets from a drill, a direct scan, a chart switch, Back and Forward
// and a reopened saved scan; and the name filter sees what the scan tree
// holds whatever copy a chart draws.
//
// The home here is scanned for real. Its photos folder sits two levels down,
// where the scan tree keeps only the largest files and rolls the rest up,
// and a large file beside it makes the home's chart copy leave the photos
// to "Smaller items": both are coarser than what the treemap draws for the
// folder itself.

#include "ModelFixture.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/layout/TreemapScene.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

constexpr int kDepth = 7;

ScanResult scanNow(const QString& path)
{
    DiskScanner scanner;
    return scanner.scan(path, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
}

DiskNodePtr childNamed(const DiskNodePtr& node, const QString& name)
{
    for (const DiskNodePtr& child : node ? node->children : std::vector<DiskNodePtr>{}) {
        if (child->name == name) {
            return child;
        }
    }
    return nullptr;
}

// What the treemap draws: every tile's level, item and size.
QStringList treemapOf(const DiskNodePtr& root)
{
    QStringList tiles;
    if (!root) {
        return tiles;
    }
    for (const TreemapTile& tile : TreemapScene::build(root, QSizeF(1600, 1000), TreemapScene::clampDepth(kDepth))) {
        tiles << QString("%1 %2 %3").arg(tile.depth).arg(tile.node->isSynthetic ? tile.node->name : tile.node->path)
                     .arg(tile.node->allocatedSize);
    }
    tiles.sort();
    return tiles;
}

qint64 rolledUp(const QStringList& tiles)
{
    qint64 bytes = 0;
    for (const QString& tile : tiles) {
        if (tile.contains("more items") || tile.contains("Smaller items")) {
            bytes += tile.section(' ', -1).toLongLong();
        }
    }
    return bytes;
}

struct SameFolder : ModelTest {
    QTemporaryDir dir;
    QString home;
    QString documents;
    std::optional<ScanResult> homeScan;
    std::optional<ScanResult> documentsScan;

    void SetUp() override
    {
        ModelTest::SetUp();
        home = QDir(dir.path()).canonicalPath() + "/home";
        documents = home + "/Documents";
        // Photos of one to eight blocks, more than the scan tree keeps two
        // levels down.
        for (int i = 0; i < 350; ++i) {
            ASSERT_TRUE(writeFile(documents + QString("/Photos/IMG_%1.jpg").arg(i, 4, 10, QChar('0')),
                                  QByteArray(4096 * (1 + (i * 7) % 8), 'p')));
        }
        ASSERT_TRUE(writeFile(documents + "/Notes/2024/march/plan.txt", QByteArray(9000, 'n')));
        ASSERT_TRUE(writeFile(documents + "/Notes/2024/march/deluser.conf", QByteArray(300, 'c')));
        ASSERT_TRUE(writeFile(documents + "/Notes/todo.txt", QByteArray(5000, 't')));
        ASSERT_TRUE(writeFile(documents + "/report.pdf", QByteArray(200000, 'r')));
        ASSERT_TRUE(writeFile(home + "/Videos/film.mkv", QByteArray(24 << 20, 'v')));
        homeScan = scanNow(home);
        documentsScan = scanNow(documents);
        ASSERT_TRUE(homeScan->indexPath && documentsScan->indexPath);
    }

    // The treemap's tiles for the documents folder read from its index alone,
    // as no earlier copy or scan tree could change them.
    QStringList fromIndex() const
    {
        std::vector<DiskNodePtr> rows = ScanIndexReaders::children(*homeScan->indexPath, documents, 501, 0);
        ScanIndexReaders::ChildrenCursor cursor(*homeScan->indexPath);
        const DiskNodePtr row = LoadedSubtree::find(homeScan->root, documents);
        const DiskNodePtr shown = LoadedSubtree::complete(
            LoadedSubtree::withChildren(*row, {}), std::move(rows),
            ExploreRules::chartDetail(Visualization::treemap, kDepth), nullptr,
            [&](const QString& path, int limit, qint64 minBytes) { return cursor.children(path, limit, minBytes); });
        return treemapOf(shown);
    }
};

bool shows(AppState& model, const QString& path, const QStringList& tiles)
{
    return waitUntil([&] {
        const DiskNodePtr shown = model.displayedRoot();
        return !model.navigation().isLoadingFolder() && shown && shown->path == path && treemapOf(shown) == tiles;
    });
}

bool settledOn(AppState& model, const QString& path)
{
    return waitUntil([&] {
        const DiskNodePtr shown = model.navigation().focus();
        return !model.navigation().isLoadingFolder() && shown && shown->path == path &&
               LoadedSubtree::loadedDepth(*shown) >= 1;
    });
}

} // namespace

TEST_F(SameFolder, TheTreemapOfAFolderIsTheSameWhateverTheRoad)
{
    const QStringList expected = fromIndex();
    ASSERT_GT(expected.size(), 120) << "the photos nest with their own tiles";
    ASSERT_GT(rolledUp(expected), 0);

    struct Road {
        const char* name;
        std::function<void(AppState&)> reach;
    };
    const std::vector<Road> roads{
        {"drill in from the parent",
         [&](AppState& model) {
             model.navigation().setVisualization(Visualization::treemap);
             model.apply(*homeScan, false);
             ASSERT_TRUE(waitUntil([&] { return childNamed(model.displayedRoot(), "Documents") != nullptr; }));
             model.navigate(childNamed(model.displayedRoot(), "Documents"), true);
         }},
        {"direct scan of the folder",
         [&](AppState& model) {
             model.navigation().setVisualization(Visualization::treemap);
             model.apply(*documentsScan, false);
         }},
        {"Sunburst then Treemap",
         [&](AppState& model) {
             model.navigation().setVisualization(Visualization::sunburst);
             model.apply(*homeScan, false);
             model.navigate(childNamed(model.session().scan()->root, "Documents"), true);
             ASSERT_TRUE(settledOn(model, documents));
             model.navigation().setVisualization(Visualization::treemap);
         }},
        {"Back and Forward after a switch",
         [&](AppState& model) {
             model.navigation().setVisualization(Visualization::sunburst);
             model.apply(*homeScan, false);
             model.navigate(childNamed(model.session().scan()->root, "Documents"), true);
             ASSERT_TRUE(settledOn(model, documents));
             model.navigate(childNamed(model.navigation().focus(), "Photos"), true);
             ASSERT_TRUE(settledOn(model, documents + "/Photos"));
             model.navigation().setVisualization(Visualization::treemap);
             model.goBack();
             ASSERT_TRUE(settledOn(model, documents));
             model.goBack();
             ASSERT_TRUE(settledOn(model, home));
             model.goForward();
         }},
        {"reopened saved scan",
         [&](AppState& model) {
             model.navigation().setVisualization(Visualization::treemap);
             const ScanResult saved = *homeScan;
             model.services().historyLoader = [saved](ScanStore&, const PersistedScan&, std::stop_token) {
                 return std::optional<ScanResult>(saved);
             };
             PersistedScan persisted;
             persisted.id = 3;
             persisted.rootPath = home;
             persisted.indexPath = *homeScan->indexPath;
             model.reopen(persisted);
             ASSERT_TRUE(waitUntil([&] { return model.session().scan().has_value(); }));
             model.navigate(childNamed(model.session().scan()->root, "Documents"), true);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        AppState model;
        model.navigation().setRenderDepth(kDepth);
        road.reach(model);
        const bool same = shows(model, documents, expected);
        const QStringList drawn = treemapOf(model.displayedRoot());
        EXPECT_TRUE(same) << drawn.size() << " tiles, " << rolledUp(drawn) << " bytes rolled up; expected "
                          << expected.size() << " tiles, " << rolledUp(expected) << " bytes";
        EXPECT_FALSE(model.session().scanError()) << model.session().scanError()->toStdString();
    }
}

TEST_F(SameFolder, TheNameFilterFindsWhatTheScanTreeHoldsWithEveryChart)
{
    const QString deep = documents + "/Notes/2024/march/deluser.conf";
    ASSERT_TRUE(LoadedSubtree::find(homeScan->root, deep)) << "the scan tree holds it";
    AppState model;
    model.navigation().setRenderDepth(2);
    model.apply(*homeScan, false);
    model.navigation().setSearchQuery("deluser.conf");
    for (Visualization chart : Visualizations::all) {
        SCOPED_TRACE(Visualizations::rawValue(chart).toStdString());
        model.navigation().setVisualization(chart);
        // A copy with the levels this chart draws, whatever it holds.
        ASSERT_TRUE(waitUntil([&] {
            const DiskNodePtr shown = model.navigation().focus();
            return !model.navigation().isLoadingFolder() && shown && shown != model.session().scan()->root;
        }));
        const DiskNodePtr shown = model.displayedRoot();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(ChartFilter::showsNoMatches(shown.get(), "deluser.conf", model.scanTree()));
        const DiskNodePtr documentsTile = childNamed(shown, "Documents");
        ASSERT_TRUE(documentsTile);
        EXPECT_TRUE(ChartFilter::loadedMatches(*documentsTile, "deluser.conf", model.scanTree()));
        EXPECT_FALSE(ChartFilter::loadedMatches(*childNamed(shown, "Videos"), "deluser.conf", model.scanTree()));
        // The inspector counts the folders the scan holds, not those a chart drew.
        EXPECT_EQ(ChartFilter::loadedFolders(*shown, model.scanTree()), 6);
    }
}
