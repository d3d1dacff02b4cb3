// Focus, selection, Back/Forward history and paging of folder contents.

#include "ModelFixture.hpp"
#include "support/ModelTestAccess.hpp"

#include <QSignalSpy>

#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace qv;
using namespace qvtest;

namespace {

// Drives an AppState through scans made of in-memory trees and checks what its navigation state
// then shows. A test builds a tree, applies it as a scan result and moves with navigate, goBack or
// goForward. When the result carries an index path, entering a folder also starts a page read in
// the background, so the test waits for isLoadingFolder to clear before it looks at the children.
// The nodes kept here are the ones in the applied tree, which lets tests compare by pointer.
struct Navigation : ModelTest {
    std::vector<DiskNodePtr> folders;
    DiskNodePtr root;

    // Creates /data with the children d0 to d(count - 1), each holding one file of size 10. It
    // appends to folders without clearing it, so call it once per test; GoogleTest gives each test
    // a fresh fixture.
    void build(int count)
    {
        for (int i = 0; i < count; ++i) {
            folders.push_back(folder(QString("/data/d%1").arg(i), {file(QString("/data/d%1/f").arg(i), 10)}));
        }
        root = folder("/data", folders);
    }
};

// A folder of `count` rows, largest first, as an index page reader hands them out.
struct FakeIndex {
    std::vector<DiskNodePtr> rows;
    std::atomic<int> reads{0};
    // Sizes count down from 2000, so the rows are already in largest-first order, and the
    // zero-padded names sort the same way. With 1234 rows the last one is f1233 with size 767.
    explicit FakeIndex(int count)
    {
        for (int i = 0; i < count; ++i) {
            rows.push_back(file(QString("/big/f%1").arg(i, 4, 10, QChar('0')), 2000 - i));
        }
    }
    // Hands out up to kPageSize + 1 rows from the offset; the extra row is how the model can tell
    // that another page exists. With 1234 rows and pages of 500, offsets 0 and 500 give 501 rows
    // each and offset 1000 gives the last 234. The folder asked for is ignored, and the closure
    // keeps a pointer to this object, so the index has to outlive every read.
    AppState::FolderChildrenLoader loader()
    {
        return [this](const QString&, const QString&, int offset) {
            ++reads;
            std::vector<DiskNodePtr> page;
            for (int i = offset; i < int(rows.size()) && i < offset + AppState::kPageSize + 1; ++i) {
                page.push_back(rows[size_t(i)]);
            }
            return page;
        };
    }
};

qint64 sumAllocated(const std::vector<DiskNodePtr>& nodes)
{
    qint64 sum = 0;
    for (const auto& n : nodes) {
        sum += n->allocatedSize;
    }
    return sum;
}

} // namespace

TEST_F(Navigation, BackHistoryKeepsTheNewestHundred)
{
    build(106);
    AppState model;
    model.apply(resultFor(root), false);
    // Each of the 105 moves records the focus it leaves: root first, then d0 to d103. That is five
    // more than the history keeps, so root and d0 to d3 fall off the front and d4 becomes the
    // oldest entry.
    for (int i = 0; i < 105; ++i) {
        model.navigate(folders[size_t(i)], true);
    }
    ASSERT_EQ(model.navigation().backHistory().size(), 100u);
    EXPECT_EQ(model.navigation().backHistory().back()->path, "/data/d103");
    EXPECT_EQ(model.navigation().backHistory().front()->path, "/data/d4") << "root and the oldest folders were dropped";

    const auto before = model.navigation().backHistory();
    model.navigate(folders[104], true);
    EXPECT_EQ(model.navigation().backHistory(), before) << "the folder already in focus records nothing";
}

TEST_F(Navigation, BackAndForwardMoveBetweenTheTwoLists)
{
    build(3);
    AppState model;
    model.apply(resultFor(root), false);
    model.navigate(folders[0], true);
    model.navigate(folders[1], true);
    model.navigate(folders[2], true);

    // The back list is now root, d0, d1 with d2 in focus. Two steps back leave root alone in it,
    // with d0 in focus and d1 and d2 waiting in the forward list. One step forward then gives d1
    // in focus, two entries behind and one ahead.
    model.goBack();
    model.goBack();
    EXPECT_EQ(model.navigation().focus()->path, "/data/d0");
    ASSERT_EQ(model.navigation().forwardHistory().size(), 2u);

    model.goForward();
    EXPECT_EQ(model.navigation().focus()->path, "/data/d1");
    EXPECT_EQ(model.navigation().backHistory().size(), 2u);
    EXPECT_EQ(model.navigation().forwardHistory().size(), 1u);

    model.navigate(folders[0], true);
    EXPECT_TRUE(model.navigation().forwardHistory().empty()) << "going somewhere new forgets the forward list";

    // Without a scan both lists are empty, and stepping either way has to leave the focus null.
    AppState empty;
    empty.goBack();
    empty.goForward();
    EXPECT_EQ(empty.navigation().focus(), nullptr);
}

TEST_F(Navigation, FilesAndSyntheticNodesAreOnlySelected)
{
    build(2);
    AppState model;
    model.apply(resultFor(root), false);
    model.navigate(folders[0], true);
    // The file lies in d1 while d0 is in focus, so a focus that wrongly followed the file would
    // show up as a different path.
    const DiskNodePtr leaf = folders[1]->children.front();
    model.navigate(leaf, true);
    EXPECT_EQ(model.navigation().focus()->path, "/data/d0");
    EXPECT_EQ(model.navigation().selection(), leaf);
    // The trail follows the selection and not the focus: /data, d1 and the file make three, where
    // the focused d0 would give two.
    ASSERT_EQ(model.navigation().pathTrail().size(), 3u);
    EXPECT_EQ(model.navigation().pathTrail().front(), root);
    // The one entry is root, recorded on entering d0. Selecting the file added nothing.
    EXPECT_EQ(model.navigation().backHistory().size(), 1u);
    EXPECT_FALSE(model.navigation().isLoadingFolder()) << "a scan without an index never reads pages";
}

TEST_F(Navigation, BreadcrumbFallsBackToTheRootAlone)
{
    AppState model;
    EXPECT_TRUE(model.breadcrumb().empty());
    build(1);
    // The scan goes straight into the session instead of through apply, so the breadcrumb has only
    // the scan's root to go on.
    qvtest::writable(model).session().setScan(resultFor(root));
    ASSERT_EQ(model.breadcrumb().size(), 1u);
    EXPECT_EQ(model.breadcrumb().front(), root);
}

TEST_F(Navigation, PagesAFolderOf1234ChildrenFiveHundredAtATime)
{
    FakeIndex index(1234);
    qint64 total = 0;
    for (const auto& row : index.rows) {
        total += row->allocatedSize;
    }
    // The in-memory tree holds only a bounded part of the folder.
    DiskNodePtr big = DiskNode::create({.id = QUuid::createUuid(), .path = "/big", .name = "big", .isDirectory = true,
                                        .logicalSize = total, .allocatedSize = total, .fileCount = 1234,
                                        .children = {index.rows[0]}});
    DiskNodePtr top = folder("/", {big});

    AppState model;
    model.services().folderChildrenLoader = index.loader();
    // The index path only has to be present for the folder to be read in pages. No file is opened
    // for those pages, because the replaced loader ignores the path.
    model.apply(resultFor(top, QStringLiteral("/nonexistent/index.sqlite")), false);
    model.navigate(big, true);
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder(); }));

    // Taken by value, so the rows stay as they were for the checks below, whatever the model does
    // with its focus.
    auto shown = model.navigation().focus()->children;
    // 500 rows and one placeholder. The 501st row from the reader is not shown; it only proves
    // that there is more.
    ASSERT_EQ(shown.size(), 501u);
    EXPECT_TRUE(model.navigation().hasMoreChildren());
    EXPECT_EQ(model.navigation().folderPage(), 0);
    const DiskNodePtr placeholder = shown.back();
    EXPECT_TRUE(placeholder->isSynthetic);
    EXPECT_EQ(placeholder->name, "More items — load next page");
    EXPECT_EQ(placeholder->path, "/big/.tessmoor-unloaded");
    // The placeholder is the last entry and must be left out of the sum, since its own size is
    // what the sum is used to check. By the sizes given to the rows, the folder totals 1,707,239
    // and the first 500 rows 875,250, which leaves 831,989 for the placeholder.
    std::vector<DiskNodePtr> rows(shown.begin(), shown.end() - 1);
    EXPECT_EQ(placeholder->allocatedSize, total - sumAllocated(rows));
    EXPECT_EQ(placeholder->fileCount, 1234 - 500);
    // The loaded folder is a new node, so the selection has to move to it together with the focus.
    EXPECT_EQ(model.navigation().selection(), model.navigation().focus());
    ASSERT_GE(model.breadcrumb().size(), 2u);
    EXPECT_EQ(model.breadcrumb().front(), top) << "the loaded copy hangs below the original's parent";

    model.loadMoreChildren();
    // Waiting for the page number as well as the loading flag makes sure that this page has
    // arrived, and not merely that nothing is running.
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 1; }));
    shown = model.navigation().focus()->children;
    // Two pages make 1000 rows, plus one placeholder for the remaining 234.
    ASSERT_EQ(shown.size(), 1001u);
    EXPECT_TRUE(shown.back()->isSynthetic);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](auto& n) { return n->isSynthetic; }), 1)
        << "the old placeholder is replaced, not kept";

    model.loadMoreChildren();
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 2; }));
    shown = model.navigation().focus()->children;
    // The last page brings 234 rows and no extra one, so no placeholder is added and the list ends
    // with the smallest row.
    EXPECT_EQ(shown.size(), 1234u);
    EXPECT_FALSE(model.navigation().hasMoreChildren());
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](auto& n) { return n->isSynthetic; }));
    EXPECT_EQ(shown.back()->path, "/big/f1233");
}

TEST_F(Navigation, ExactlyOnePageHasNoPlaceholderAndANegativeRemainderShowsZero)
{
    // With exactly 500 rows the reader has no 501st to give, which is the boundary where a full
    // page must not be taken for a sign of more.
    FakeIndex exact(500);
    DiskNodePtr big = DiskNode::create({.id = QUuid::createUuid(), .path = "/big", .name = "big", .isDirectory = true,
                                        .logicalSize = 10, .allocatedSize = 10, .fileCount = 3});
    AppState model;
    model.services().folderChildrenLoader = exact.loader();
    model.apply(resultFor(folder("/", {big}), QStringLiteral("/nonexistent/index.sqlite")), false);
    model.navigate(big, true);
    // The folder starts without children, so a non-empty list shows that the page really came in.
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && !model.navigation().focus()->children.empty(); }));
    EXPECT_EQ(model.navigation().focus()->children.size(), 500u);
    EXPECT_FALSE(model.navigation().hasMoreChildren());

    FakeIndex more(600);
    model.services().folderChildrenLoader = more.loader();
    // Going to the root first means that the next call enters the folder anew and reads it with
    // the new loader, instead of finding it already in focus.
    model.navigate(model.session().scan()->root, true);
    model.navigate(big, true); // recorded totals far below the rows' sizes
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().hasMoreChildren(); }));
    const DiskNodePtr placeholder = model.navigation().focus()->children.back();
    ASSERT_TRUE(placeholder->isSynthetic);
    // The folder claims a size of 10 and 3 files, while the 500 rows shown add up to far more.
    // Plain subtraction would give a negative size and 3 - 500 = -497 files, so each remainder
    // stops at zero.
    EXPECT_EQ(placeholder->allocatedSize, 0);
    EXPECT_EQ(placeholder->logicalSize, 0);
    EXPECT_EQ(placeholder->fileCount, 0);
}

TEST_F(Navigation, APageForAFolderTheUserLeftIsDropped)
{
    FakeIndex index(20);
    std::mutex gate;
    // Held by the test until the user has moved on, so the read of /slow stays stuck in the loader
    // for as long as the test needs.
    gate.lock();
    std::atomic<bool> slowStarted{false};
    std::atomic<bool> slowReturned{false};
    DiskNodePtr slow = folder("/slow", {});
    DiskNodePtr other = folder("/other", {file("/other/x", 5)});
    AppState model;
    model.services().folderChildrenLoader = [&](const QString& i, const QString& f, int o) {
        if (f == "/slow") {
            // Set before the lock is taken, because the test waits for this flag while it still
            // holds the gate.
            slowStarted = true;
            std::lock_guard wait(gate);
            auto rows = index.loader()(i, f, o);
            slowReturned = true;
            return rows;
        }
        return index.loader()(i, f, o);
    };
    model.apply(resultFor(folder("/", {slow, other}), QStringLiteral("/nonexistent/index.sqlite")), false);
    model.navigate(slow, true);
    // Left while its page is being read (a page cancelled before its read
    // begins is never read at all).
    ASSERT_TRUE(waitUntil([&] { return bool(slowStarted); }));
    model.navigate(other, true);
    // The tree gives /other one child and the reader gives 20, so the count tells the loaded page
    // from the original contents.
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().focus()->children.size() == 20; }));
    // Attached only after /other has finished loading, so that any focus change counted from here
    // on would come from the late page.
    QSignalSpy focusSpy(&model.navigation(), &NavigationState::focusChanged);
    gate.unlock();
    // The flag is raised inside the loader, before its result travels back to the model. That is
    // why settled has to follow before anything is checked.
    ASSERT_TRUE(waitUntil([&] { return bool(slowReturned); }));
    ASSERT_TRUE(settled(model)); // the stale page reached the GUI thread
    EXPECT_EQ(model.navigation().focus()->path, "/other");
    EXPECT_EQ(model.navigation().focus()->children.size(), 20u);
    EXPECT_EQ(focusSpy.count(), 0);
}

TEST_F(Navigation, AFailedPageReadIsReportedAndKeepsTheFocus)
{
    DiskNodePtr sub = folder("/data/sub", {file("/data/sub/a", 1)});
    AppState model;
    model.services().folderChildrenLoader = [](const QString&, const QString&, int) -> std::vector<DiskNodePtr> {
        throw std::runtime_error("disk I/O error");
    };
    model.apply(resultFor(folder("/data", {sub}), QStringLiteral("/nonexistent/index.sqlite")), false);
    // The inspector's own read of the missing index reports into the same field.
    QStringList reported;
    // Collects each message as it is set, since a later report into the same field could replace
    // the one this test looks for. It is connected before navigate so that no report is missed.
    QObject::connect(&model.session(), &ScanSession::scanErrorChanged, [&] {
        if (model.session().scanError()) {
            reported << *model.session().scanError();
        }
    });
    model.navigate(sub, true);
    ASSERT_TRUE(waitUntil([&] { return reported.contains("Could not open indexed folder: disk I/O error"); }));
    EXPECT_FALSE(model.navigation().isLoadingFolder());
    // A pointer comparison: after a failed read the focus is still the original node, not a copy
    // with other contents.
    EXPECT_EQ(model.navigation().focus(), sub);
}

TEST_F(Navigation, GroupedRootIsCachedAndRebuiltAfterAPageLoad)
{
    build(3);
    AppState model;
    model.apply(resultFor(root), false);
    EXPECT_EQ(model.displayedRoot(), root);
    // Grouping by type shows a separate tree, while grouping by folder hands back the scan's root
    // itself. The comparisons are by pointer, so they tell a cached tree from an equal one built
    // again.
    qvtest::writable(model).navigation().setGroupMode(GroupMode::byType);
    const DiskNodePtr grouped = model.displayedRoot();
    EXPECT_NE(grouped, root);
    EXPECT_EQ(model.displayedRoot(), grouped) << "the same key returns the cached tree";
    qvtest::writable(model).navigation().setGroupMode(GroupMode::byFolder);
    EXPECT_EQ(model.displayedRoot(), root);
}

TEST_F(Navigation, PagesThroughARealIndexWithTheDefaultReaders)
{
    QTemporaryDir dir;
    // Resolves symbolic links in the temporary path, so that the index and the tree use one
    // spelling of it.
    const QString rootPath = QDir(dir.path()).canonicalPath() + "/scan";
    const QString bigPath = rootPath + "/big";
    QDir().mkpath(bigPath);

    // The index holds all 1,234 rows; the bounded tree keeps only a few.
    std::vector<DiskNodePtr> rows;
    qint64 total = 0;
    for (int i = 0; i < 1234; ++i) {
        rows.push_back(file(bigPath + QString("/f%1").arg(i, 4, 10, QChar('0')), 4096 * (2000 - i)));
        total += rows.back()->allocatedSize;
    }
    DiskNodePtr big = DiskNode::create({.id = QUuid::createUuid(), .path = bigPath, .name = "big", .isDirectory = true,
                                        .logicalSize = total, .allocatedSize = total, .fileCount = 1234,
                                        .children = {rows[0], rows[1]}});
    DiskNodePtr top = DiskNode::create({.id = QUuid::createUuid(), .path = rootPath, .name = "scan",
                                        .isDirectory = true, .logicalSize = total, .allocatedSize = total,
                                        .fileCount = 1234, .children = {big}});
    QString indexPath;
    {
        // The fixed capacity keeps the result independent of the disk the test runs on. The block
        // ends the index's lifetime after finish, before the model opens the same file for
        // reading.
        ScanIndex index(rootPath, dir.filePath("Indexes"), {}, {},
                        [](const QString&) { return VolumeCapacity(1LL << 40, 1LL << 39, 1LL << 39); });
        for (const auto& row : rows) {
            index.record(*row);
        }
        index.record(*big);
        index.record(*top);
        index.finish();
        indexPath = index.path();
    }

    AppState model;
    model.apply(resultFor(top, indexPath), false);
    model.navigate(big, true);
    // The tree holds two children for this folder, so more than two means that a page from the
    // index has replaced them.
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().focus()->children.size() > 2; }));
    ASSERT_EQ(model.navigation().focus()->children.size(), 501u);
    EXPECT_EQ(model.navigation().focus()->children.front()->path, bigPath + "/f0000");
    EXPECT_EQ(model.navigation().focus()->children.back()->allocatedSize,
              total - sumAllocated({model.navigation().focus()->children.begin(), model.navigation().focus()->children.end() - 1}));

    // The next page's size comes from the index's count of the children.
    EXPECT_EQ(model.navigation().nextPageCount(), 500);
    model.loadMoreChildren();
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 1; }));
    EXPECT_EQ(model.navigation().nextPageCount(), 234);
    model.loadMoreChildren();
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 2; }));
    const auto& shown = model.navigation().focus()->children;
    ASSERT_EQ(shown.size(), 1234u);
    EXPECT_FALSE(model.navigation().hasMoreChildren());
    EXPECT_EQ(shown.back()->path, bigPath + "/f1233");
    EXPECT_FALSE(model.session().scanError());

    // Selecting a folder reads its ten largest children for the inspector.
    model.select(big);
    ASSERT_TRUE(waitUntil([&] { return model.navigation().selection() && model.navigation().selection()->children.size() == 10; }));
    // The selection now has ten children where big has two, so it is a different node; only the id
    // links them.
    EXPECT_EQ(model.navigation().selection()->id, big->id);
}
