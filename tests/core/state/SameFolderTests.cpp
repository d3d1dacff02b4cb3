// A folder reads the same however it was reached: the treemap a real scan's
// folder gets from a drill, a direct scan, a chart switch, Back and Forward
// and a reopened saved scan, tile for tile in the order they are drawn, with
// the same tied items in the same places and the same roll-up names at every
// level; and the name filter sees what the scan tree holds whatever copy a
// chart draws.
//
// The home here is scanned for real, its Trash inside the scan. Its photos folder sits two levels down, where the scan tree keeps
// only the largest files and rolls the rest up, and a large file beside it
// makes the home's chart copy leave the photos to a roll-up: both are
// coarser than what the treemap draws for the folder itself. The photos come
// in eight sizes only, so the 120-tile cut falls among equal sizes, and four
// reports of one size sit beside them.

#include "ModelFixture.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/layout/CirclePacker.hpp"
#include "core/layout/RankedItems.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/layout/TreemapScene.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

constexpr int kDepth = 7;

ScanResult scanNow(const QString& path)
{
    DiskScanner scanner;
    return scanner.scan(path, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
}

DiskNodePtr loadedChildNamed(const DiskNodePtr& node, const QString& name)
{
    for (const DiskNodePtr& child : node ? node->children : std::vector<DiskNodePtr>{}) {
        if (child->name == name) {
            return child;
        }
    }
    return nullptr;
}

// What the treemap draws, in drawn order: every tile's level, item (a
// roll-up by its name), size and place.
QStringList treemapOf(const DiskNodePtr& root)
{
    QStringList tiles;
    if (!root) {
        return tiles;
    }
    for (const TreemapTile& tile : TreemapScene::build(root, QSizeF(1600, 1000), TreemapScene::clampDepth(kDepth))) {
        const QRect place = tile.rect.toAlignedRect();
        tiles << QString("%1 %2 %3 @%4,%5 %6x%7")
                     .arg(tile.depth)
                     .arg(tile.node->isSynthetic ? tile.node->name : tile.node->path)
                     .arg(tile.node->allocatedSize)
                     .arg(place.x())
                     .arg(place.y())
                     .arg(place.width())
                     .arg(place.height());
    }
    return tiles;
}

// The roll-ups among the tiles: "<level> <name>".
QStringList rollUps(const QStringList& tiles)
{
    QStringList found;
    for (const QString& tile : tiles) {
        if (!tile.section(' ', 1, 1).startsWith('/')) {
            found << tile.section(' ', 0, 0) + ' ' + tile.section(' ', 1).section(" @", 0, 0).section(' ', 0, -2);
        }
    }
    return found;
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
        ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/old.jpg", QByteArray(8192, 'o')));
        ASSERT_TRUE(writeFile(home + "/.local/share/Trash/info/old.jpg.trashinfo",
                              "[Trash Info]\nPath=" + (documents + "/old.jpg").toUtf8() +
                                  "\nDeletionDate=2024-01-01T00:00:00\n"));
        // Four reports of one size, made in an order unlike their names'.
        for (const char* name : {"0315", "0032", "0258", "0089"}) {
            ASSERT_TRUE(writeFile(documents + QString("/Reports/%1.pdf").arg(name), QByteArray(300000, 'r')));
        }
        // Photos of one to eight blocks, more than the scan tree keeps two
        // levels down.
        for (int i = 0; i < 350; ++i) {
            ASSERT_TRUE(writeFile(documents + QString("/Photos/IMG_%1.jpg").arg(i, 4, 10, QChar('0')),
                                  QByteArray(4096 * (1 + (i * 7) % 8), 'p')));
        }
        // Two photos have a second name: one among the notes, measured there
        // as it comes first; one beside the film, measured among the photos.
        // A folder counts only the names measured in it.
        ASSERT_TRUE(writeFile(home + "/Videos/film.mkv", QByteArray(24 << 20, 'v')));
        ASSERT_TRUE(writeFile(documents + "/Notes/todo.txt", QByteArray(5000, 't')));
        for (const auto& [photo, other] : {std::pair{"IMG_0001", documents + "/Notes/IMG_0001.jpg"},
                                           std::pair{"IMG_0002", home + "/Videos/IMG_0002.jpg"}}) {
            ASSERT_EQ(::link(QFile::encodeName(documents + "/Photos/" + photo + ".jpg"), QFile::encodeName(other)), 0);
        }
        ASSERT_TRUE(writeFile(documents + "/Notes/2024/march/plan.txt", QByteArray(9000, 'n')));
        ASSERT_TRUE(writeFile(documents + "/Notes/2024/march/deluser.conf", QByteArray(300, 'c')));
        ASSERT_TRUE(writeFile(documents + "/report.pdf", QByteArray(200000, 'r')));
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
            {[&](const QString& path, int limit, qint64 minBytes) { return cursor.children(path, limit, minBytes); },
             [&](const QString& path) { return cursor.childCount(path); }});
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
    // The photos' level is cut at its largest and names its roll-up from its
    // count, as every level does.
    EXPECT_EQ(rollUps(expected), QStringList{"1 230 more items"});
    // Tied reports by name, however the disk listed them.
    QStringList reports;
    for (const QString& tile : expected) {
        if (tile.contains("/Reports/")) {
            reports << tile.section(' ', 1, 1).section('/', -1);
        }
    }
    EXPECT_EQ(reports, (QStringList{"0032.pdf", "0089.pdf", "0258.pdf", "0315.pdf"}));

    struct Road {
        const char* name;
        std::function<void(AppState&)> reach;
    };
    const std::vector<Road> roads{
        {"drill in from the parent",
         [&](AppState& model) {
             model.chooseChart(Visualization::treemap);
             model.apply(*homeScan, false);
             ASSERT_TRUE(waitUntil([&] { return loadedChildNamed(model.displayedRoot(), "Documents") != nullptr; }));
             model.navigate(loadedChildNamed(model.displayedRoot(), "Documents"), true);
         }},
        {"direct scan of the folder",
         [&](AppState& model) {
             model.chooseChart(Visualization::treemap);
             model.apply(*documentsScan, false);
         }},
        {"Sunburst then Treemap",
         [&](AppState& model) {
             model.chooseChart(Visualization::sunburst);
             model.apply(*homeScan, false);
             model.navigate(loadedChildNamed(model.session().scan()->root, "Documents"), true);
             ASSERT_TRUE(settledOn(model, documents));
             model.chooseChart(Visualization::treemap);
         }},
        {"Back and Forward after a switch",
         [&](AppState& model) {
             model.chooseChart(Visualization::sunburst);
             model.apply(*homeScan, false);
             model.navigate(loadedChildNamed(model.session().scan()->root, "Documents"), true);
             ASSERT_TRUE(settledOn(model, documents));
             model.navigate(loadedChildNamed(model.navigation().focus(), "Photos"), true);
             ASSERT_TRUE(settledOn(model, documents + "/Photos"));
             model.chooseChart(Visualization::treemap);
             model.goBack();
             ASSERT_TRUE(settledOn(model, documents));
             model.goBack();
             ASSERT_TRUE(settledOn(model, home));
             model.goForward();
         }},
        {"reopened saved scan",
         [&](AppState& model) {
             model.chooseChart(Visualization::treemap);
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
             model.navigate(loadedChildNamed(model.session().scan()->root, "Documents"), true);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        AppState model;
        model.chooseRenderDepth(kDepth);
        road.reach(model);
        const bool same = shows(model, documents, expected);
        const QStringList drawn = treemapOf(model.displayedRoot());
        EXPECT_TRUE(same) << drawn.size() << " tiles, roll-ups " << rollUps(drawn).join(", ").toStdString()
                          << "; expected " << expected.size() << " tiles, roll-ups "
                          << rollUps(expected).join(", ").toStdString();
        if (!same) {
            for (qsizetype i = 0; i < std::min(drawn.size(), expected.size()); ++i) {
                if (drawn[i] != expected[i]) {
                    ADD_FAILURE() << "first difference at tile " << i << ": " << drawn[i].toStdString() << " vs "
                                  << expected[i].toStdString();
                    break;
                }
            }
        }
        EXPECT_FALSE(model.session().scanError()) << model.session().scanError()->toStdString();
    }
}

TEST_F(SameFolder, TheNameFilterFindsWhatTheScanTreeHoldsWithEveryChart)
{
    const QString deep = documents + "/Notes/2024/march/deluser.conf";
    ASSERT_TRUE(LoadedSubtree::find(homeScan->root, deep)) << "the scan tree holds it";
    AppState model;
    model.chooseRenderDepth(2);
    model.apply(*homeScan, false);
    model.filterByName("deluser.conf");
    for (Visualization chart : Visualizations::all) {
        SCOPED_TRACE(Visualizations::rawValue(chart).toStdString());
        model.chooseChart(chart);
        // A copy with the levels this chart draws, whatever it holds.
        ASSERT_TRUE(waitUntil([&] {
            const DiskNodePtr shown = model.navigation().focus();
            return !model.navigation().isLoadingFolder() && shown && shown != model.session().scan()->root;
        }));
        const DiskNodePtr shown = model.displayedRoot();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(ChartFilter::showsNoMatches(shown.get(), "deluser.conf", model.scanTree()));
        const DiskNodePtr documentsTile = loadedChildNamed(shown, "Documents");
        ASSERT_TRUE(documentsTile);
        EXPECT_TRUE(ChartFilter::loadedMatches(*documentsTile, "deluser.conf", model.scanTree()));
        EXPECT_FALSE(ChartFilter::loadedMatches(*loadedChildNamed(shown, "Videos"), "deluser.conf", model.scanTree()));
        // The inspector counts the folders the scan holds, not those a chart drew.
        EXPECT_EQ(ChartFilter::loadedFolders(*shown, model.scanTree()), 12);
    }
}

namespace {

// A file whose name is the given bytes, as a user's disk may hold.
bool writeNamed(const QString& folder, const QByteArray& name, qint64 size)
{
    return qvtest::writeFile(FileNameCodec::decode(FileNameCodec::encode(folder) + '/' + name), QByteArray(size, 'x'));
}

} // namespace

// Items of one size are drawn in one order by every road: by name as the
// bytes on disk compare (digits, capitals, small letters, a decomposed
// accent, a stray byte, an accented letter, a wide letter, an emoji), in the
// scan tree of a direct scan as in the index page of a drilled folder and in
// the grouping by type. Ranked Items lists them so and the bubbles place
// them so.
TEST(SameFolderTies, EqualSizesAreDrawnInOneOrderWhateverTheRoad)
{
    QTemporaryDir dir(qvtest::sandboxRoot() + "/ties-XXXXXX");
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    const QString mixed = home + "/Gemischt";
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
    ASSERT_TRUE(writeFile(home + "/Bilder/gross.png", QByteArray(900000, 'b')));
    // Written in an order unlike the one they are drawn in.
    const QList<QByteArray> byBytes{"10.txt",      "9.txt",        "B.txt",        "Z.txt",
                                    "a.txt",       "e\xcc\x81.txt", "\x80x.txt",    "\xc3\xa9.txt",
                                    "\xef\xbc\xa1.txt", "\xf0\x9f\x98\x80.txt", "\xff.txt"};
    for (qsizetype i = byBytes.size() - 1; i >= 0; --i) {
        ASSERT_TRUE(writeNamed(mixed, byBytes[(i * 5) % byBytes.size()], 6000));
    }
    QStringList expected;
    for (const QByteArray& name : byBytes) {
        expected << FileNameCodec::decode(name);
    }
    // Qt cannot name what is not UTF-8: the test removes its own files.
    struct RemoveNamed {
        QByteArray folder;
        QList<QByteArray> names;
        ~RemoveNamed()
        {
            for (const QByteArray& name : names) {
                ::unlink((folder + '/' + name).constData());
            }
        }
    } removeNamed{FileNameCodec::encode(mixed), byBytes};

    const ScanResult homeScan = scanNow(home);
    const ScanResult mixedScan = scanNow(mixed);
    const auto drawn = [](AppState& model) {
        QStringList ranked;
        for (const DiskNodePtr& row : RankedItems::items(model.displayedRoot(), RankedScope::filesAnywhere, {})) {
            ranked << row->name;
        }
        return ranked;
    };
    const auto bubbles = [](AppState& model) {
        QStringList placed;
        for (const PackedCircle& circle : CirclePacker::pack(model.displayedRoot()->children, QRectF(0, 0, 900, 700))) {
            placed << circle.node->name;
        }
        return placed;
    };
    struct Road {
        const char* name;
        std::function<void(AppState&)> reach;
        bool placesBubbles;
    };
    const std::vector<Road> roads{
        {"direct scan of the folder", [&](AppState& model) { model.apply(mixedScan, false); }, true},
        {"drill in from the home",
         [&](AppState& model) {
             model.apply(homeScan, false);
             model.navigate(LoadedSubtree::find(homeScan.root, mixed), true);
             ASSERT_TRUE(settledOn(model, mixed));
         },
         true},
        {"grouped by type",
         [&](AppState& model) {
             model.apply(mixedScan, false);
             model.chooseGroupMode(GroupMode::byType);
             ASSERT_TRUE(waitUntil([&] {
                 return model.displayedRoot() && model.displayedRoot()->isSynthetic &&
                        RankedItems::items(model.displayedRoot(), RankedScope::filesAnywhere, {}).size() ==
                            size_t(11);
             }));
         },
         false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        AppState model;
        model.chooseChart(Visualization::topSizes);
        road.reach(model);
        ASSERT_TRUE(model.displayedRoot());
        EXPECT_EQ(drawn(model), expected);
        if (road.placesBubbles) {
            EXPECT_EQ(bubbles(model), expected);
        }
    }
}
