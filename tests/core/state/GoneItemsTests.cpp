// What a cleanup run moved to the Trash leaves every list the model shows,
// and a new result replaces what the name search shows.

#include "IndexedTree.hpp"
#include "support/AppFixture.hpp"
#include "ModelFixture.hpp"

#include "core/developer/DeveloperStorageModel.hpp"
#include "core/layout/TreemapScene.hpp"
#include "core/opportunities/AgeAnalyzer.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/GonePaths.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/search/IndexNameSearch.hpp"
#include "core/search/NameSearch.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

// Each test gets a home, XDG folders and Trash of its own.
class OwnHome {
public:
    // Points HOME and the XDG variables into a temporary folder and creates those folders. The
    // path is made canonical first, so that paths built from home() still match when the temporary
    // folder is itself reached through a link.
    OwnHome()
    {
        const QString home = QDir(dir_.path()).canonicalPath() + "/home";
        for (const auto& [name, path] : std::vector<std::pair<const char*, QString>>{
                 {"HOME", home},
                 {"XDG_DATA_HOME", home + "/.local/share"},
                 {"XDG_CONFIG_HOME", home + "/.config"},
                 {"XDG_STATE_HOME", home + "/.local/state"},
                 {"XDG_CACHE_HOME", home + "/.cache"}}) {
            // The old value has to be read before qputenv replaces it.
            saved_.emplace_back(name, qgetenv(name));
            QDir().mkpath(path);
            qputenv(name, path.toUtf8());
        }
    }
    // The body runs before the members are destroyed, so the variables point away from the
    // temporary folder before QTemporaryDir deletes it.
    ~OwnHome()
    {
        for (const auto& [name, value] : saved_) {
            qputenv(name, value);
        }
    }
    // QDir::homePath() reads HOME on Unix, so this gives the new folder for as long as the object
    // lives.
    QString home() const { return QDir::homePath(); }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// A name search that answers with the paths it is given, whatever the text.
struct ListedSearch : NameSearch {
    // Guards paths, which answer() replaces from the test while a search may be reading it.
    std::mutex mutex;
    QStringList paths;
    // Ignores the request and the stop token. The hits carry a path and a name only, so tests that
    // compare sizes in search results need a real index search instead.
    std::vector<SearchHit> search(const NameSearchRequest&, std::stop_token) override
    {
        std::lock_guard lock(mutex);
        std::vector<SearchHit> hits;
        for (const QString& path : paths) {
            SearchHit hit;
            hit.path = path;
            hit.name = path.section('/', -1);
            hits.push_back(hit);
        }
        return hits;
    }
    void answer(QStringList list)
    {
        std::lock_guard lock(mutex);
        paths = std::move(list);
    }
};

// Builds a recommendation with exactly one item. The rule's name serves as title and rule ID, and
// the one size stands for the whole and for both sizes of the item, so once that item goes nothing
// of the recommendation is left.
QuickWin win(const QString& rule, DeveloperCategory category, const QString& path, qint64 size)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.title = rule;
    w.ruleID = rule;
    w.category = category;
    w.size = size;
    w.itemCount = 1;
    w.paths = {path};
    w.items = {QuickWinItem{path, path.section('/', -1), size, size, false, 1, std::nullopt}};
    return w;
}

// Looks for an exact path, so a folder counts as held only if it has a node of its own. The root
// must not be null, and the walk goes over the whole tree even after a match.
bool treeHolds(const DiskNodePtr& root, const QString& path)
{
    bool found = false;
    root->walk([&](const DiskNode& node) { found = found || node.path == path; });
    return found;
}

// Goes by the items and not by QuickWin::paths, since the items are the rows that are shown.
bool listsPath(const std::vector<QuickWin>& wins, const QString& path)
{
    for (const QuickWin& w : wins) {
        for (const QuickWinItem& item : w.items) {
            if (item.path == path) {
                return true;
            }
        }
    }
    return false;
}

struct GoneItems : ModelTest {
    // Declared before the model, so it is built first and destroyed last: the model lives entirely
    // within the test's own home and Trash.
    OwnHome home;
    std::shared_ptr<ListedSearch> engine = std::make_shared<ListedSearch>();
    std::unique_ptr<AppState> model;
    QString root;

    void SetUp() override
    {
        // The search engine has to be in the services before AppState is built, since they are
        // moved into it. root is only a path here; the folder appears when a test writes its first
        // file.
        ModelTest::SetUp();
        AppServices services;
        services.nameSearch = engine;
        model = std::make_unique<AppState>(std::move(services));
        root = home.home() + "/work";
    }

    // Moves the staged path to the Trash through the model's own run.
    void moveToTrash(const QString& path, CleanupItem::Kind kind)
    {
        // An ASSERT in this helper returns from the helper alone. The test that called it goes on
        // and fails at its own checks.
        ASSERT_TRUE(model->cleanup().stage(CleanupItem::make(path, path.section('/', -1), 4096, kind, "test")))
            << model->cleanup().lastError().value_or(QString()).toStdString();
        ASSERT_TRUE(model->cleanupModel().moveToTrash(model->cleanup().items()));
        // Two waits, because the file can be gone from the disk before the model has taken note of
        // it. Only after the second may a test look at the model's lists.
        ASSERT_TRUE(waitUntil([&] { return !model->cleanup().isRunning() && !QFileInfo::exists(path); }));
        ASSERT_TRUE(waitUntil([&] { return model->gonePaths().covers(path); }));
    }

    void searchFor(const QStringList& paths)
    {
        // The engine gets its answer before the search starts. The text merely has to be there,
        // since ListedSearch does not look at it.
        engine->answer(paths);
        model->search().setText("anything");
        model->search().runNow();
        ASSERT_TRUE(waitUntil([&] { return model->search().state() == SpotlightSearch::State::finished; }));
    }

    QStringList searchPaths() const
    {
        QStringList paths;
        for (const SearchHit& hit : model->search().results()) {
            paths << hit.path;
        }
        return paths;
    }
};

struct MovedCase {
    const char* name;
    QString relative;          // below the scanned folder
    CleanupItem::Kind kind;
};

// Runs three moves through one model. Each round writes the same files again, applies a new
// result, fills the recommendations and the search, moves one item and then looks for it in every
// list it was in.
TEST_F(GoneItems, WhatMovedLeavesEveryShownList)
{
    const std::vector<MovedCase> cases{
        {"moved file", "big.bin", CleanupItem::Kind::file},
        {"moved folder", "Old Photos", CleanupItem::Kind::folder},
        {"moved node_modules", "app/node_modules", CleanupItem::Kind::folder},
    };
    for (const MovedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the round before left, so the item moved then can be written again at its
        // old path.
        QDir(root).removeRecursively();
        for (const char* f : {"big.bin", "Old Photos/a.jpg", "Old Photos/b.jpg", "app/package.json",
                                 "app/node_modules/pkg/index.js", "keep.txt"}) {
            // The files hold 64 bytes while the tree below claims thousands. The disk only has to
            // have something to move; the expected sizes come from the tree.
            ASSERT_TRUE(writeFile(root + "/" + f, QByteArray(64, 'x')));
        }
        const DiskNodePtr tree = folder(
            root, {file(root + "/big.bin", 8000),
                   folder(root + "/Old Photos", {file(root + "/Old Photos/a.jpg", 3000),
                                                 file(root + "/Old Photos/b.jpg", 2000)}),
                   folder(root + "/app", {file(root + "/app/package.json", 100),
                                          folder(root + "/app/node_modules",
                                                 {folder(root + "/app/node_modules/pkg",
                                                         {file(root + "/app/node_modules/pkg/index.js", 6000)})})}),
                   file(root + "/keep.txt", 10)});
        // The new result has to make the model forget what the last round moved. Otherwise big.bin
        // would still count as gone in the second round and the wait for three visible
        // recommendations would fail.
        model->apply(resultFor(tree), false);
        model->setQuickWins({win("js.nodeModules", DeveloperCategory::dependencies, root + "/app/node_modules", 6000),
                             win("media.large", DeveloperCategory::media, root + "/big.bin", 8000),
                             win("personal.old", DeveloperCategory::personal, root + "/Old Photos", 5000)});
        ASSERT_TRUE(waitUntil([&] { return model->analyses().visibleQuickWins().size() == 3; }));
        QStringList all;
        tree->walk([&](const DiskNode& n) { all << n.path; });
        // The search starts out with every path of the tree, so the moved item and its contents
        // are really among the results before the move.
        searchFor(all);

        const QString moved = root + "/" + c.relative;
        // Taken from the tree built above, which the model's pruning leaves as it was, so it still
        // has the sizes from before the move.
        const DiskNodePtr before = LoadedSubtree::find(tree, moved);
        ASSERT_TRUE(before);
        moveToTrash(moved, c.kind);

        // tree and ranked list
        const DiskNodePtr shown = model->displayedRoot();
        EXPECT_FALSE(treeHolds(shown, moved));
        EXPECT_FALSE(treeHolds(model->session().scan()->root, moved));
        // The tree adds up to 19,110 bytes. Without big.bin 11,110 remain, without Old Photos
        // 14,110, and without node_modules 13,110.
        EXPECT_EQ(shown->allocatedSize, tree->allocatedSize - before->allocatedSize);
        EXPECT_TRUE(treeHolds(shown, root + "/keep.txt"));
        for (const DiskNodePtr& node : model->breadcrumb()) {
            EXPECT_FALSE(model->gonePaths().covers(node->path));
        }
        // developer findings
        for (const DeveloperFinding& finding : DeveloperStorageModel::findings(
                 model->analyses().quickWins(), model->analyses().visibleQuickWins(),
                 model->analyses().hiddenRecommendations(), std::nullopt, DeveloperStorageModel::MinimumSize::any,
                 DeveloperStorageModel::Sort::size, true)) {
            EXPECT_NE(finding.item.path, moved);
        }
        // search results: the moved item and everything below it
        for (const QString& path : searchPaths()) {
            // The slash keeps a neighbour whose name merely starts the same way from being taken
            // for something inside the moved folder.
            EXPECT_FALSE(path == moved || path.startsWith(moved + "/")) << path.toStdString();
        }
        // Shows that the results were filtered and not simply emptied.
        EXPECT_TRUE(searchPaths().contains(root + "/keep.txt"));
        // opportunities
        EXPECT_FALSE(listsPath(model->analyses().quickWins(), moved));
        EXPECT_FALSE(listsPath(model->analyses().visibleQuickWins(), moved));
        // Each moved path is the single item of one of the three recommendations, so that one
        // disappears and two stay.
        EXPECT_EQ(model->analyses().quickWins().size(), 2u);
    }
}

// A copy that moved leaves its group; the files of the others are inspected
// again (a name may have come or gone meanwhile) and what they free follows.
TEST_F(GoneItems, AMovedCopyLeavesItsGroupAndTheOthersAreInspectedAgain)
{
    const qint64 size = 70'000;
    const QStringList copies{root + "/a.bin", root + "/b.bin", root + "/c.bin"};
    std::vector<DiskNodePtr> nodes;
    for (const QString& copy : copies) {
        ASSERT_TRUE(writeFile(copy, QByteArray(int(size), 'd')));
        nodes.push_back(file(copy, size));
    }
    model->apply(resultFor(folder(root, nodes)), false);
    model->findDuplicates();
    ASSERT_TRUE(waitUntil([&] { return !model->analyses().isFindingDuplicates(); }));
    ASSERT_EQ(model->analyses().duplicates().size(), 1u);
    // With a.bin kept, b.bin and c.bin go, which is 140,000 bytes.
    EXPECT_EQ(model->analyses().duplicates()[0].bytesFreed(copies[0]), 2 * size);

    // b gets a further name after the search.
    ASSERT_EQ(::link(QFile::encodeName(copies[1]).constData(), QFile::encodeName(root + "/b-elsewhere").constData()),
              0);
    moveToTrash(copies[2], CleanupItem::Kind::file);
    // The list is read afresh on each try, since the group changes in the background. Both changes
    // have to arrive: c.bin has left, and b.bin is known to have another name.
    ASSERT_TRUE(waitUntil([&] {
        const auto& groups = model->analyses().duplicates();
        return groups.size() == 1 && groups[0].files == copies.mid(0, 2) && groups[0].hasSharedNames();
    }));
    EXPECT_EQ(model->analyses().duplicates()[0].bytesFreed(copies[0]), 0) << "b keeps its other name";
}

TEST_F(GoneItems, AFolderInsideAMovedOneMovesTheFocusUpAndIndexPagesLeaveItOut)
{
    QTemporaryDir dir;
    for (const char* f : {"cache/a/blob.bin", "cache/b.bin", "docs/c.txt"}) {
        ASSERT_TRUE(writeFile(root + "/" + f, QByteArray(64, 'x')));
    }
    const DiskNodePtr tree =
        folder(root, {folder(root + "/cache", {folder(root + "/cache/a", {file(root + "/cache/a/blob.bin", 9000)}),
                                               file(root + "/cache/b.bin", 500)}),
                      folder(root + "/docs", {file(root + "/docs/c.txt", 300)})});
    // The index holds the full tree while the model gets a shallow copy, so the contents of an
    // opened folder have to come from the index page.
    const QString indexPath = writeIndex(root, dir.filePath("Indexes"), *tree);
    model->apply(resultFor(shallow(*tree), indexPath), false);
    model->navigate(childNamed(model->session().scan()->root, "cache"), true);
    // The children of "cache" are there only when its page has loaded, and the next line looks up
    // "a" among them.
    ASSERT_TRUE(waitUntil([&] { return !model->navigation().isLoadingFolder(); }));
    model->navigate(childNamed(model->navigation().focus(), "a"), true);
    ASSERT_TRUE(waitUntil([&] {
        return !model->navigation().isLoadingFolder() && model->navigation().focus()->path == root + "/cache/a";
    }));

    moveToTrash(root + "/cache/a", CleanupItem::Kind::folder);
    // The folder in focus has itself moved, so the focus has to climb to its parent, which still
    // exists.
    ASSERT_TRUE(waitUntil([&] {
        return !model->navigation().isLoadingFolder() && model->navigation().focus()->path == root + "/cache";
    }));
    EXPECT_FALSE(childNamed(model->navigation().focus(), "a"));
    // The index says 9,500 for the folder; 9,000 of that went with "a".
    EXPECT_EQ(model->navigation().focus()->allocatedSize, 500);
    // Going back must not lead to a folder that has moved away.
    for (const DiskNodePtr& node : model->navigation().backHistory()) {
        EXPECT_FALSE(model->gonePaths().covers(node->path)) << node->path.toStdString();
    }

    // Read from the index again, the folder still leaves it out.
    model->resetFocus();
    ASSERT_TRUE(waitUntil([&] { return !model->navigation().isLoadingFolder(); }));
    model->navigate(childNamed(model->navigation().focus(), "cache"), true);
    ASSERT_TRUE(waitUntil([&] {
        return !model->navigation().isLoadingFolder() && model->navigation().focus()->path == root + "/cache";
    }));
    EXPECT_FALSE(childNamed(model->navigation().focus(), "a"));
    // Proves that the page did load, so the missing "a" is not just an empty folder.
    ASSERT_TRUE(childNamed(model->navigation().focus(), "b.bin"));
}

TEST_F(GoneItems, ANewResultReplacesTheSearchResults)
{
    ASSERT_TRUE(writeFile(root + "/old/report.txt", "x"));
    model->apply(resultFor(folder(root, {file(root + "/old/report.txt", 10)})), false);
    searchFor({root + "/old/report.txt"});
    ASSERT_EQ(searchPaths(), QStringList{root + "/old/report.txt"});

    // The rescan no longer finds it; the engine now reads the new index.
    engine->answer({root + "/new/report.txt"});
    model->apply(resultFor(folder(root, {file(root + "/new/report.txt", 10)})), false);
    ASSERT_TRUE(waitUntil([&] { return searchPaths() == QStringList{root + "/new/report.txt"}; }));
    EXPECT_TRUE(model->gonePaths().empty());
}

// A home as people have one: a project with its dependencies, caches, deep
// archives and a large video beside them. Three items leave it (one file
// four levels down); every folder on their paths then reads what a fresh
// scan reads: in the scan tree, the chart's copy, an index page and a search.
struct AfterCleanup : GoneItems {
    // Shared with the search service, which is built before an index exists. A test scans first
    // and then writes the path here; until then it is empty and the service is told there is no
    // index.
    std::shared_ptr<QString> searchedIndex = std::make_shared<QString>();

    void SetUp() override
    {
        // Calls the base fixture's SetUp and not the one of GoneItems, because the model has to be
        // built around IndexNameSearch. The listed answers of searchFor() therefore have no effect
        // in these tests.
        ModelTest::SetUp();
        AppServices services;
        services.nameSearch = std::make_shared<IndexNameSearch>([file = searchedIndex]() -> std::optional<QString> {
            return file->isEmpty() ? std::nullopt : std::optional<QString>(*file);
        });
        model = std::make_unique<AppState>(std::move(services));
        // Apart from the test's own data and Trash folders.
        root = home.home() + "/person";
    }

    // Scans the disk as it is now and writes an index with it. Called before a cleanup it gives
    // what the model starts from; called after, it gives the values the model's corrected ones
    // must equal.
    static ScanResult scanNow(const QString& path)
    {
        DiskScanner scanner;
        return scanner.scan(path, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
    }

    bool settledOn(const QString& path)
    {
        // The loading flag alone is not enough, as it is also false before a folder starts to
        // load. The path shows that the wanted folder has arrived, and the null check covers a
        // moment without focus.
        return waitUntil([&] {
            const DiskNodePtr shown = model->navigation().focus();
            return !model->navigation().isLoadingFolder() && shown && shown->path == path;
        });
    }
};

std::string sizesText(const DiskNode& node)
{
    return QString("%1 bytes, %2 on disk, %3 files").arg(node.logicalSize).arg(node.allocatedSize)
        .arg(node.fileCount).toStdString();
}

// What moved is measured from the loaded trees where they hold it; the index
// is asked only for the folders below a moved folder, through the model's
// own count reader, as an opened folder's count is.
TEST_F(AfterCleanup, AMovedFolderCountsItsFoldersThroughTheModelsReader)
{
    ASSERT_TRUE(writeFile(root + "/Projects/a/b/c.txt", QByteArray(5000, 'c')));
    ASSERT_TRUE(writeFile(root + "/Projects/loose.txt", QByteArray(3000, 'l')));
    const ScanResult before = scanNow(root);
    ASSERT_TRUE(before.indexPath);
    model->apply(before, false);
    // Shared, because the reader installed below keeps a copy of its own and may be called after
    // this line's scope has moved on.
    auto asked = std::make_shared<QStringList>();
    // The lambda copies the old reader into "real" before the assignment replaces it, so it calls
    // the original and not itself. It has to be in place before the first move.
    model->services().folderCountReader = [asked, real = model->services().folderCountReader](
                                              const QString& index, const QString& folder) {
        *asked << folder;
        return real(index, folder);
    };

    moveToTrash(root + "/Projects/loose.txt", CleanupItem::Kind::file);
    EXPECT_TRUE(asked->isEmpty()) << "a file has no folders below it";

    moveToTrash(root + "/Projects/a", CleanupItem::Kind::folder);
    // Asked once, and for the moved folder itself: the count below it covers "b", so "b" needs no
    // question of its own.
    EXPECT_EQ(*asked, QStringList{root + "/Projects/a"});
    // The folder and the one below it leave the scan's count.
    EXPECT_EQ(model->session().scan()->foldersWalked, before.foldersWalked - 2);
}

TEST_F(AfterCleanup, EveryFolderAboveWhatMovedReadsWhatAFreshScanReads)
{
    struct Planted {
        const char* path;
        int bytes;
    };
    // The three items moved later lie at different depths, each beside something that stays, so
    // the folders above them shrink but do not vanish. The exceptions are 2019, taxes and Archive,
    // which keep receipts.zip.
    const std::vector<Planted> planted{
        {"Projects/webapp/package.json", 900},
        {"Projects/webapp/src/app.js", 14000},
        {"Projects/webapp/node_modules/react/index.js", 90000},
        {"Projects/webapp/node_modules/react/cjs/react.development.js", 120000},
        {"Projects/webapp/node_modules/lodash/lodash.js", 540000},
        {"Projects/webapp/node_modules/.bin/tsc", 300},
        {"Projects/notes/README.md", 2000},
        {".cache/pip/http/a/b/c/0f3e", 300000},
        {".cache/pip/wheels/numpy.whl", 700000},
        {".cache/fontconfig/cache-7", 40000},
        {"Documents/Archive/2019/taxes/return.pdf", 250000},
        {"Documents/Archive/2019/taxes/receipts.zip", 80000},
        {"Documents/letter.txt", 3000},
        {"Videos/holiday.mkv", 6 << 20},
    };
    for (const Planted& p : planted) {
        ASSERT_TRUE(writeFile(root + "/" + p.path, QByteArray(p.bytes, 'x')));
    }
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(writeFile(root + QString("/Projects/webapp/node_modules/tiny/m%1.js").arg(i), QByteArray(500, 'm')));
    }
    const ScanResult before = scanNow(root);
    // The test never points the search at a newer index. Its hits keep coming from before the
    // cleanup, so the right sizes can only come from the model's own corrections.
    ASSERT_TRUE(before.indexPath);
    *searchedIndex = *before.indexPath;
    model->chooseChart(Visualization::treemap);
    model->chooseRenderDepth(7);
    model->apply(before, false);
    // Opened once before the cleanup, so Back and the copies hold the old sizes.
    model->navigate(LoadedSubtree::find(before.root, root + "/Projects/webapp"), true);
    ASSERT_TRUE(settledOn(root + "/Projects/webapp"));

    const QStringList moved{root + "/Projects/webapp/node_modules", root + "/.cache/pip",
                            root + "/Documents/Archive/2019/taxes/return.pdf"};
    moveToTrash(moved[0], CleanupItem::Kind::folder);
    moveToTrash(moved[1], CleanupItem::Kind::folder);
    moveToTrash(moved[2], CleanupItem::Kind::file);
    // Taken after the last move, so this scan is the measure for everything below.
    const ScanResult fresh = scanNow(root);

    QStringList above;
    for (const QString& path : moved) {
        // Climbs from the moved item's parent to root by cutting the last path component. The
        // parent of root is shorter than root, which ends the loop.
        for (QString p = path.section('/', 0, -2); p.size() >= root.size(); p = p.section('/', 0, -2)) {
            if (!above.contains(p)) {
                above << p;
            }
        }
    }
    // node_modules gives webapp, Projects and root; pip adds .cache; return.pdf adds taxes, 2019,
    // Archive and Documents. That makes 3 + 1 + 4, with root counted once.
    ASSERT_EQ(above.size(), 8);
    for (const QString& path : above) {
        SCOPED_TRACE(path.toStdString());
        const DiskNodePtr expected = LoadedSubtree::find(fresh.root, path);
        ASSERT_TRUE(expected);
        // Compares one view of the folder with the fresh scan. An ASSERT in here leaves only the
        // lambda, so the other views are still checked.
        const auto same = [&](const DiskNodePtr& node, const char* where) {
            ASSERT_TRUE(node) << where;
            EXPECT_EQ(node->allocatedSize, expected->allocatedSize)
                << where << ": " << sizesText(*node) << ", fresh scan " << sizesText(*expected);
            EXPECT_EQ(node->logicalSize, expected->logicalSize) << where;
            EXPECT_EQ(node->fileCount, expected->fileCount) << where;
        };
        same(LoadedSubtree::find(model->scanTree(), path), "scan tree");

        // The folder opened: its copy for the treemap, whose first level adds up.
        model->navigate(LoadedSubtree::find(model->scanTree(), path), true);
        ASSERT_TRUE(settledOn(path));
        const DiskNodePtr shown = model->displayedRoot();
        same(shown, "chart copy");
        // The header's count of folders below it.
        if (path == root) {
            // For the scanned folder itself the count is kept with the scan. For the others it is
            // a separate value of the navigation that arrives later, hence the wait in the other
            // branch.
            EXPECT_EQ(model->session().scan()->foldersWalked, fresh.foldersWalked);
        } else {
            ASSERT_TRUE(waitUntil([&] { return model->navigation().focusFolderCount().has_value(); }));
            EXPECT_EQ(*model->navigation().focusFolderCount(),
                      ScanIndexReaders::folderCount(*fresh.indexPath, path)) << "folders below";
        }
        // Adding up the first level also catches a roll-up: it has no path that tells what is
        // inside it, so bytes of a moved item left in it would show only as a sum that is too
        // large.
        qint64 sum = 0;
        for (const DiskNodePtr& child : shown->children) {
            EXPECT_FALSE(model->gonePaths().covers(child->path)) << child->path.toStdString();
            sum += child->allocatedSize;
        }
        EXPECT_EQ(sum, expected->allocatedSize) << "no tile stands for what moved";
        for (const TreemapTile& tile : TreemapScene::build(shown, QSizeF(1600, 1000), 3)) {
            EXPECT_FALSE(model->gonePaths().covers(tile.node->path)) << tile.node->path.toStdString();
        }

        // Its row on its parent's index page.
        if (path != root) {
            // Opens the parent, so the folder is now seen as a row with its own stored size and
            // not as the folder in focus.
            model->navigate(LoadedSubtree::find(model->scanTree(), path.section('/', 0, -2)), true);
            ASSERT_TRUE(settledOn(path.section('/', 0, -2)));
            same(childNamed(model->navigation().focus(), path.section('/', -1)), "index page");
            // A search by its name.
            model->search().setText(path.section('/', -1));
            model->search().runNow();
            ASSERT_TRUE(waitUntil([&] { return model->search().state() == SpotlightSearch::State::finished; }));
            bool found = false;
            // Other items may match the same word. They only have to be outside what moved, while
            // the sizes are compared for the exact path.
            for (const SearchHit& hit : model->search().results()) {
                EXPECT_FALSE(model->gonePaths().covers(hit.path)) << hit.path.toStdString();
                if (hit.path == path) {
                    found = true;
                    // The -1 makes a hit without a size on disk fail, where 0 could pass for a
                    // real value.
                    EXPECT_EQ(hit.allocatedSize.value_or(-1), expected->allocatedSize) << "search";
                    EXPECT_EQ(hit.size, expected->logicalSize) << "search";
                }
            }
            EXPECT_TRUE(found) << "search";
        }
    }
    // What moved is found by no later search either.
    for (const QString& path : moved) {
        model->search().setText(path.section('/', -1));
        model->search().runNow();
        ASSERT_TRUE(waitUntil([&] { return model->search().state() == SpotlightSearch::State::finished; }));
        for (const SearchHit& hit : model->search().results()) {
            EXPECT_FALSE(model->gonePaths().covers(hit.path)) << hit.path.toStdString();
        }
    }
}

// The home itself scanned, so its Trash lies inside the scan: the folder
// shown while its item moves, the Trash's "files" folder and the moved folder
// opened there read the folders, counts and rows a fresh scan reads.
TEST_F(AfterCleanup, TheShownFolderAndTheTrashReadWhatAFreshScanReads)
{
    // Replaces the fixture's "person" folder with the whole home, so what moves changes its place
    // within the scan and does not leave it.
    root = QDir(home.home()).canonicalPath();
    const QString webapp = root + "/Projects/webapp";
    for (const char* f : {"node_modules/react/cjs/react.js", "node_modules/react/index.js", "node_modules/lodash/lodash.js",
                          "src/app.js"}) {
        // The length of the relative path sets the size: "src/app.js" has 10 characters and gets
        // 10,000 bytes.
        ASSERT_TRUE(writeFile(webapp + "/" + f, QByteArray(9000 + int(qstrlen(f)) * 100, 'x')));
    }
    const ScanResult before = scanNow(root);
    ASSERT_TRUE(before.indexPath);
    model->apply(before, false);
    model->navigate(LoadedSubtree::find(before.root, webapp), true);
    ASSERT_TRUE(settledOn(webapp));
    // Below webapp lie node_modules, react, cjs, lodash and src, which makes five. This count must
    // be loaded before the move, so that the check afterwards sees it corrected.
    ASSERT_TRUE(waitUntil([&] { return model->navigation().focusFolderCount() == 5; }));

    moveToTrash(webapp + "/node_modules", CleanupItem::Kind::folder);
    const ScanResult fresh = scanNow(root);
    // Turns rows into text with name, size on disk and number of files. Comparing the lists also
    // compares the order of the rows.
    const auto rowsOf = [](const std::vector<DiskNodePtr>& nodes) {
        QStringList rows;
        for (const DiskNodePtr& node : nodes) {
            rows << node->name + " " + QString::number(node->allocatedSize) + " " + QString::number(node->fileCount);
        }
        return rows;
    };
    // Still shown: its rows and its count of folders follow at once.
    EXPECT_EQ(model->navigation().focus()->path, webapp);
    // Not waited for: by the time moveToTrash returns the shown folder must already be right. Only
    // src is left, so the count goes from five to one.
    EXPECT_EQ(model->navigation().focusFolderCount(), ScanIndexReaders::folderCount(*fresh.indexPath, webapp));
    EXPECT_EQ(rowsOf(model->navigation().focus()->children),
              rowsOf(ScanIndexReaders::children(*fresh.indexPath, webapp, 501, 0)));

    const QString files = root + "/.local/share/Trash/files";
    // From the Trash's own folder down into the moved one. None of these rows for the moved folder
    // stood at this path in the index the model started with.
    for (const QString& folder : {files, files + "/node_modules", files + "/node_modules/react"}) {
        SCOPED_TRACE(folder.toStdString());
        // The folder has to be in the corrected scan tree at its new place before it can be opened
        // there.
        const DiskNodePtr node = LoadedSubtree::find(model->scanTree(), folder);
        ASSERT_TRUE(node);
        model->navigate(node, true);
        ASSERT_TRUE(settledOn(folder));
        ASSERT_TRUE(waitUntil([&] { return model->navigation().focusFolderCount().has_value(); }));
        EXPECT_EQ(*model->navigation().focusFolderCount(), ScanIndexReaders::folderCount(*fresh.indexPath, folder));
        EXPECT_EQ(rowsOf(model->navigation().focus()->children),
                  rowsOf(ScanIndexReaders::children(*fresh.indexPath, folder, 501, 0)));
        EXPECT_EQ(model->navigation().focus()->allocatedSize, LoadedSubtree::find(fresh.root, folder)->allocatedSize);
    }
}

// The Trash outside the scan: the Age Map no longer counts or lists what
// moved, and reads what a fresh scan's does.
TEST_F(AfterCleanup, TheAgeMapForgetsWhatLeftTheScan)
{
    // The two videos are over nine million bytes and more than two years old, while the note is
    // small and three days old.
    const struct {
        const char* path;
        int bytes;
        int daysOld;
    } planted[]{{"Videos/wedding.mkv", 9 << 20, 1200}, {"Videos/trip.mkv", 10 << 20, 800}, {"notes.txt", 900, 3}};
    for (const auto& p : planted) {
        ASSERT_TRUE(writeFile(root + "/" + p.path, QByteArray(p.bytes, 'v')));
        qvtest::age(root + "/" + p.path, p.daysOld);
    }
    const ScanResult before = scanNow(root);
    model->apply(before, false);
    // As the scan's own run left it.
    writable(*model).analyses().setAge(AgeAnalyzer::analyze(*before.root, QDateTime::currentDateTimeUtc()));
    // The two videos; the note is not among them.
    ASSERT_EQ(model->analyses().age()->untouched.size(), 2u);
    moveToTrash(root + "/Videos/trip.mkv", CleanupItem::Kind::file);
    // A new scan of the same folder without trip.mkv gives the analysis the model has to arrive at
    // by itself.
    const AgeAnalysis fresh = AgeAnalyzer::analyze(*scanNow(root).root, QDateTime::currentDateTimeUtc());
    // Puts the buckets and the untouched files into lines of text, so that a single comparison
    // covers labels, bytes, counts, paths and order, and a failure can print both sides.
    const auto shown = [](const AgeAnalysis& age) {
        QStringList lines;
        for (const AgeBucket& bucket : age.buckets) {
            lines << bucket.label + " " + QString::number(bucket.bytes) + " " + QString::number(bucket.count);
        }
        for (const DiskNodePtr& node : age.untouched) {
            lines << node->path + " " + QString::number(node->allocatedSize);
        }
        return lines;
    };
    // The analysis may be absent for a while, so it is tested before it is read, here and in the
    // failure message.
    ASSERT_TRUE(waitUntil([&] { return model->analyses().age() && shown(*model->analyses().age()) == shown(fresh); }))
        << (model->analyses().age() ? shown(*model->analyses().age()).join("\n").toStdString() : "no age analysis")
        << "\nfresh scan:\n" << shown(fresh).join("\n").toStdString();
    ASSERT_EQ(model->analyses().age()->untouched.size(), 1u);
    EXPECT_EQ(model->analyses().age()->untouched[0]->path, root + "/Videos/wedding.mkv");
}

TEST(GonePathsTest, PruneKeepsWhatStaysAndShrinksTheFoldersAbove)
{
    const DiskNodePtr tree = folder("/r", {folder("/r/a", {file("/r/a/x", 10), file("/r/a/y", 20)}),
                                          folder("/r/ab", {file("/r/ab/z", 5)})});
    GonePaths gone;
    // With nothing gone the very same node comes back, not a copy.
    EXPECT_EQ(gone.prune(tree), tree);
    // The trailing slash is dropped, as the next check without it shows.
    gone.add("/r/a/x/");
    EXPECT_TRUE(gone.covers("/r/a/x"));
    // A path is covered when it is the gone one or lies below it. Sharing the first letters is not
    // enough, and a folder above is not covered either.
    EXPECT_FALSE(gone.covers("/r/a/xy"));
    EXPECT_FALSE(gone.covers("/r/a"));
    const DiskNodePtr pruned = gone.prune(tree);
    ASSERT_NE(pruned, tree);
    // The node is a new one but keeps its id, so whatever refers to the folder by id still finds
    // it.
    EXPECT_EQ(pruned->id, tree->id);
    // 10 + 20 + 5 less the 10 of x gives 25, and two of the three files are left.
    EXPECT_EQ(pruned->allocatedSize, 25);
    EXPECT_EQ(pruned->fileCount, 2);
    EXPECT_EQ(pruned->children[0]->path, "/r/a");
    EXPECT_EQ(pruned->children[0]->allocatedSize, 20);
    EXPECT_EQ(pruned->children[1], tree->children[1]); // untouched subtree shared
    gone.add("/r/ab");
    // Works on a list of rows: /r/a stays although part of it is gone, and /r/ab goes.
    EXPECT_EQ(gone.filter({tree->children[0], tree->children[1]}).size(), 1u);
    gone.add("/r");
    // When the root itself is gone the result is an empty node and not null, so callers can still
    // read it.
    EXPECT_EQ(gone.prune(tree)->allocatedSize, 0);
    EXPECT_TRUE(gone.prune(tree)->children.empty());
}

TEST(GonePathsTest, RowsAndRollUpsLoseWhatWasMeasuredBelowThem)
{
    GonePaths gone;
    gone.add("/r/p/w/node_modules/react", {100, 4096, 3});
    // The amounts are logical size, size on disk and files. This entry already includes react, so
    // react's 4,096 must not be subtracted a second time.
    gone.add("/r/p/w/node_modules", {900, 16384, 12}); // takes the place of what it holds
    gone.add("/r/p/w/node_modules/lodash", {1, 1, 1}); // below a gone path: nothing more
    gone.add("/r/c/pip", {50, 8192, 2});
    // Only node_modules and pip count, which makes 24,576; react and lodash add nothing.
    EXPECT_EQ(gone.change("/r").allocated, -(16384 + 8192));
    EXPECT_EQ(gone.change("/r/p").files, -12);
    // A gone folder has no change of its own. The loss is booked on the folders above it.
    EXPECT_EQ(gone.change("/r/p/w/node_modules").allocated, 0);

    // Index rows carry sizes but no contents.
    const DiskNodePtr projects = folder("/r/p", {}, 20480, 15);
    // The row has no children to add up again, so the recorded loss is subtracted: 20,480 less
    // 16,384 leaves 4,096, and 15 files less 12 leave 3.
    const DiskNodePtr row = gone.filter({projects}).front();
    EXPECT_EQ(row->allocatedSize, 4096);
    EXPECT_EQ(row->fileCount, 3);
    EXPECT_EQ(row->id, projects->id);

    // A bounded folder whose gone item sat in its roll-up.
    const DiskNodePtr rollUp = DiskNode::create({.id = QUuid::createUuid(), .path = "/r/c/〈2 smaller folders〉",
                                                 .name = "2 smaller folders", .logicalSize = 60,
                                                 .allocatedSize = 8192 + 4096, .fileCount = 3, .isSynthetic = true});
    // 16,384 is the font's 4,096 plus the 12,288 of the roll-up. No child is called pip, so its
    // 8,192 can be found only inside the roll-up.
    const DiskNodePtr cache = DiskNode::create({.id = QUuid::createUuid(), .path = "/r/c", .name = "c",
                                                .isDirectory = true, .logicalSize = 70, .allocatedSize = 16384,
                                                .fileCount = 4, .children = {file("/r/c/font", 4096), rollUp}});
    // The part of the loss that no listed child explains is taken from the roll-up: 12,288 less
    // 8,192 leaves 4,096, and three files less two leave one.
    const DiskNodePtr pruned = gone.prune(cache);
    EXPECT_EQ(pruned->allocatedSize, 8192);
    ASSERT_EQ(pruned->children.size(), 2u);
    EXPECT_EQ(pruned->children[1]->allocatedSize, 4096);
    EXPECT_EQ(pruned->children[1]->fileCount, 1);

    // A roll-up left with nothing goes.
    GonePaths all;
    // Here the loss is as large as the roll-up, 12,288 bytes and three files. Pruning did not
    // change cache, so it can serve again with a second record.
    all.add("/r/c/pip", {60, 8192 + 4096, 3});
    const DiskNodePtr emptied = all.prune(cache);
    EXPECT_EQ(emptied->allocatedSize, 4096);
    ASSERT_EQ(emptied->children.size(), 1u);
    EXPECT_EQ(emptied->children[0]->path, "/r/c/font");
}

// Name and size on disk for each row, in the order given, so a comparison also checks the sorting.
QStringList namesOf(const std::vector<DiskNodePtr>& nodes)
{
    QStringList names;
    for (const DiskNodePtr& node : nodes) {
        names << node->name + " " + QString::number(node->allocatedSize);
    }
    return names;
}

// A home whose Trash lies inside it: what moves there leaves its folder and
// lies in the Trash's "files" folder beside its record, in the tree and in
// every folder read back from the index.
TEST(GonePathsTest, AnItemMovedIntoATrashInsideTheTreeLiesThereEverywhere)
{
    const QString files = "/h/.local/share/Trash/files";
    const QString info = "/h/.local/share/Trash/info";
    const DiskNodePtr tree =
        folder("/h", {folder("/h/docs", {file("/h/docs/a.pdf", 100), file("/h/docs/b.txt", 10)}),
                      folder("/h/.local", {folder("/h/.local/share", {folder("/h/.local/share/Trash", {
                                                                          folder(files, {file(files + "/old.txt", 5)}),
                                                                          folder(info, {file(info + "/old.txt.trashinfo", 1)}),
                                                                      })})})});
    GonePaths gone;
    // The fourth number counts folders and is 0 for a file. The node is passed along so that it
    // can be shown at the new place.
    gone.move("/h/docs/a.pdf", files + "/a.pdf", {100, 100, 1, 0}, LoadedSubtree::find(tree, "/h/docs/a.pdf"));
    gone.appear(file(info + "/a.pdf.trashinfo", 2));

    const DiskNodePtr now = gone.prune(tree);
    // The 100 bytes leave docs and come back in the Trash, so the total goes from 116 to 118
    // through the record alone.
    EXPECT_EQ(now->allocatedSize, tree->allocatedSize + 2) << "only the record is new";
    EXPECT_EQ(now->fileCount, tree->fileCount + 1);
    EXPECT_EQ(namesOf(LoadedSubtree::find(now, "/h/docs")->children), QStringList{"b.txt 10"});
    EXPECT_EQ(namesOf(LoadedSubtree::find(now, files)->children), QStringList({"a.pdf 100", "old.txt 5"}));
    EXPECT_EQ(namesOf(LoadedSubtree::find(now, info)->children),
              QStringList({"a.pdf.trashinfo 2", "old.txt.trashinfo 1"}));
    // 6 bytes before, plus 100 for the file and 2 for its record. With docs down to 10, .local now
    // comes first.
    EXPECT_EQ(LoadedSubtree::find(now, "/h/.local")->allocatedSize, 108);
    EXPECT_EQ(now->children.front()->path, "/h/.local") << "largest first again";

    // Read back from an index that still holds it at its old place.
    EXPECT_EQ(namesOf(gone.rowsOf(files, {file(files + "/old.txt", 5)}, true)), QStringList({"a.pdf 100", "old.txt 5"}));
    EXPECT_EQ(namesOf(gone.rowsOf("/h/docs", {file("/h/docs/a.pdf", 100), file("/h/docs/b.txt", 10)}, true)),
              QStringList{"b.txt 10"});
    const DiskNodePtr shareRow = DiskNode::create({.id = QUuid::createUuid(), .path = "/h/.local/share", .name = "share",
                                                   .isDirectory = true, .logicalSize = 6, .allocatedSize = 6,
                                                   .fileCount = 2});
    // The share row holds no children, so nothing can be inserted below it. Only its size grows,
    // from 6 to 108.
    EXPECT_EQ(namesOf(gone.rowsOf("/h/.local", {shareRow}, true)), QStringList{"share 108"});
    // Minus 100 at the old place, plus 100 at the new one, plus 2 for the record.
    EXPECT_EQ(gone.change("/h").allocated, 2);
    EXPECT_EQ(gone.change("/h/docs").allocated, -100);
    // whereNow goes from the old path to the present one and leaves an unmoved path as it is;
    // origin goes the other way. The old path counts as gone, the new one does not.
    EXPECT_EQ(gone.whereNow("/h/docs/a.pdf"), files + "/a.pdf");
    EXPECT_EQ(gone.whereNow("/h/docs/b.txt"), "/h/docs/b.txt");
    EXPECT_EQ(gone.origin(files + "/a.pdf"), "/h/docs/a.pdf");
    EXPECT_TRUE(gone.covers("/h/docs/a.pdf"));
    EXPECT_FALSE(gone.covers(files + "/a.pdf"));
}

// A folder that moved after part of it had moved: its index rows are read at
// its old place, placed at its new one, and what left it before stays out.
TEST(GonePathsTest, WhatLeftAMovedFolderBeforeStaysOutOfItAtItsNewPlace)
{
    const QString files = "/h/T/files";
    const DiskNodePtr tree = folder(
        "/h", {folder("/h/p", {folder("/h/p/nm", {folder("/h/p/nm/x", {file("/h/p/nm/x/f1", 50)}),
                                                  folder("/h/p/nm/y", {file("/h/p/nm/y/f2", 30)})})}),
               folder("/h/T", {folder(files, {})})});
    GonePaths gone;
    gone.move("/h/p/nm/x", files + "/x", {50, 50, 1, 1}, LoadedSubtree::find(tree, "/h/p/nm/x"));
    // The second move needs the folder as it was at that moment, without x, so the tree is pruned
    // between the two.
    const DiskNodePtr between = gone.prune(tree);
    // The amounts still describe the whole folder as first measured, x included: 80 bytes, two
    // files and the folders nm, x and y.
    gone.move("/h/p/nm", files + "/nm", {80, 80, 2, 3}, LoadedSubtree::find(between, "/h/p/nm"));

    // 50 for x and the remaining 30 for nm. Had x been counted again within nm, this would be 130.
    EXPECT_EQ(gone.change(files).allocated, 80);
    EXPECT_EQ(gone.change(files).folders, 3);
    // Both moves stayed below /h, so bytes and folders cancel out there.
    EXPECT_EQ(gone.change("/h").allocated, 0);
    EXPECT_EQ(gone.change("/h").folders, 0);
    EXPECT_EQ(gone.origin(files + "/nm/y"), "/h/p/nm/y");
    EXPECT_EQ(gone.whereNow("/h/p/nm/y/f2"), files + "/nm/y/f2");
    // The earlier move of x decides, not the later one of the folder it used to be in; otherwise
    // this would read files + "/nm/x/f1".
    EXPECT_EQ(gone.whereNow("/h/p/nm/x/f1"), files + "/x/f1");

    const DiskNodePtr nmRowX = folder("/h/p/nm/x", {}, 50, 1);
    const DiskNodePtr nmRowY = folder("/h/p/nm/y", {}, 30, 1);
    // The index offers both rows at their old paths. x went its own way before nm moved, so only y
    // belongs here.
    EXPECT_EQ(namesOf(gone.rowsOf(files + "/nm", {nmRowX, nmRowY}, true)), QStringList{"y 30"});
    // The index knows of nothing in this folder, so both rows come from the moves. nm shows 30 and
    // not the 80 it was measured with.
    EXPECT_EQ(namesOf(gone.rowsOf(files, {}, true)), QStringList({"x 50", "nm 30"}));
    const DiskNodePtr now = gone.prune(tree);
    EXPECT_EQ(namesOf(LoadedSubtree::find(now, files)->children), QStringList({"x 50", "nm 30"}));
    EXPECT_EQ(namesOf(LoadedSubtree::find(now, files + "/nm")->children), QStringList{"y 30"});
    EXPECT_FALSE(LoadedSubtree::find(now, "/h/p/nm"));

    // Files below a folder, read from an index that holds them at their old places.
    const std::vector<DiskNodePtr> indexed{file("/h/p/nm/x/f1", 50), file("/h/p/nm/y/f2", 30)};
    // Plays the index: it reports files below a folder by the paths they had when they were
    // scanned.
    const auto read = [&](const QString& below, const std::function<void(const DiskNodePtr&)>& visit) {
        for (const DiskNodePtr& node : indexed) {
            if (node->path.startsWith(below + "/")) {
                visit(node);
            }
        }
    };
    // Whichever folder the search starts from, each file must come once and at its present path.
    // Below /h/T the index has none of them, so they have to be read at their old places.
    for (const QString& from : {QString("/h"), QString("/h/T"), files}) {
        QStringList found;
        gone.filesBelow(from, read, [&](const DiskNodePtr& node) { found << node->path; });
        found.sort();
        EXPECT_EQ(found, QStringList({files + "/nm/y/f2", files + "/x/f1"})) << from.toStdString();
    }
    QStringList inP;
    // The index still lists both files below /h/p, but neither is there any more.
    gone.filesBelow("/h/p", read, [&](const DiskNodePtr& node) { inP << node->path; });
    EXPECT_TRUE(inP.isEmpty());
}

// Trash folders a move made appear as folders; they join a folder that holds
// its contents and only count in one that is a bare row.
TEST(GonePathsTest, TrashFoldersTheMoveMadeAppearBelowTheFolderThatHoldsThem)
{
    const DiskNodePtr tree =
        folder("/h", {folder("/h/share", {folder("/h/share/apps", {file("/h/share/apps/x", 7)})}),
                      file("/h/movie.mkv", 900)});
    GonePaths gone;
    // The target's folders are not in the tree yet; they are announced only afterwards, so a move
    // must not depend on finding them.
    gone.move("/h/movie.mkv", "/h/share/Trash/files/movie.mkv", {900, 900, 1, 0},
              LoadedSubtree::find(tree, "/h/movie.mkv"));
    for (const char* made : {"/h/share/Trash", "/h/share/Trash/files", "/h/share/Trash/info"}) {
        gone.appear(DiskNode::create({.id = QUuid::createUuid(), .path = made, .name = QString(made).section('/', -1),
                                      .isDirectory = true}));
    }
    gone.appear(file("/h/share/Trash/info/movie.mkv.trashinfo", 4));

    const DiskNodePtr now = gone.prune(tree);
    // 907 bytes before plus 4 for the record. The new folders bring no bytes of their own, but
    // they do raise the folder count by three.
    EXPECT_EQ(now->allocatedSize, 911);
    EXPECT_EQ(gone.change("/h").folders, 3);
    const DiskNodePtr trash = LoadedSubtree::find(now, "/h/share/Trash");
    ASSERT_TRUE(trash);
    EXPECT_EQ(namesOf(trash->children), QStringList({"files 900", "info 4"}));
    EXPECT_EQ(namesOf(LoadedSubtree::find(now, "/h/share")->children), QStringList({"Trash 904", "apps 7"}));
    // A bare row of the folder above grows; the Trash is listed when it is read.
    EXPECT_EQ(namesOf(gone.rowsOf("/h", {folder("/h/share", {}, 7, 1)}, true)), QStringList{"share 911"});
    EXPECT_EQ(namesOf(gone.rowsOf("/h/share", {folder("/h/share/apps", {}, 7, 1)}, true)),
              QStringList({"Trash 904", "apps 7"}));
    // No rows come from the index at all, and the listing still has both folders with their sizes.
    EXPECT_EQ(namesOf(gone.rowsOf("/h/share/Trash", {}, true)), QStringList({"files 900", "info 4"}));
    QStringList appeared;
    // Holds what was announced through appear(). The movie is missing from it because it was moved
    // and not newly made.
    for (const DiskNodePtr& node : gone.appeared()) {
        appeared << node->path;
    }
    appeared.sort();
    EXPECT_EQ(appeared, QStringList({"/h/share/Trash", "/h/share/Trash/files", "/h/share/Trash/info",
                                     "/h/share/Trash/info/movie.mkv.trashinfo"}));
}

} // namespace
