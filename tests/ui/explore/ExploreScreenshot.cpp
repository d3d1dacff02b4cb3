// Screenshots of the Explore screen's charts over a real folder, for
// tests/screenshots-explore.sh, and of a fresh home-like scan in the whole
// window, for tests/screenshots-explore-home.sh (disabled in the normal
// test run).
//
// QV_SCREENSHOT_ROOT names the folder to measure, QV_SCREENSHOT_DIR where the
// images go. The folder is walked here without following symbolic links into
// a plain tree (allocated size from st_blocks).

#include "ui/charts/ExploreFixture.hpp"

#include "core/opportunities/AgeAnalyzer.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"

#include "support/FixtureTools.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QImage>
#include <QSet>

#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

using namespace qv;

namespace {

struct Walk {
    qint64 folders = 0;
};

DiskNodePtr measure(const QString& path, const QString& name, Walk& walk, int depth)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return nullptr;
    }
    const qint64 allocated = qint64(st.st_blocks) * 512;
    const auto modified = QDateTime::fromSecsSinceEpoch(st.st_mtime, Qt::UTC);
    if (!S_ISDIR(st.st_mode)) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = name, .logicalSize = st.st_size,
                                 .allocatedSize = allocated, .fileCount = 1, .modified = modified});
    }
    ++walk.folders;
    std::vector<DiskNodePtr> children;
    qint64 bytes = allocated;
    qint64 logical = st.st_size;
    qint64 files = 0;
    if (DIR* dir = opendir(QFile::encodeName(path).constData())) {
        while (dirent* entry = readdir(dir)) {
            const QString child = QFile::decodeName(entry->d_name);
            if (child == "." || child == "..") {
                continue;
            }
            if (DiskNodePtr node = measure(path + '/' + child, child, walk, depth + 1)) {
                bytes += node->allocatedSize;
                logical += node->logicalSize;
                files += node->fileCount;
                children.push_back(std::move(node));
            }
        }
        closedir(dir);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const DiskNodePtr& a, const DiskNodePtr& b) { return a->allocatedSize > b->allocatedSize; });
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = name, .isDirectory = true,
                             .logicalSize = logical, .allocatedSize = bytes, .fileCount = files, .modified = modified,
                             .children = std::move(children)});
}

// Distinct colours in a coarse sample: a blank or single-colour image has one or two.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

struct ExploreScreenshot : qvtest::ExploreFixture {};

} // namespace

TEST_F(ExploreScreenshot, DISABLED_ChartsOfARealFolder)
{
    const QString rootPath = qEnvironmentVariable("QV_SCREENSHOT_ROOT", "/usr/share");
    const QString outDir = qEnvironmentVariable("QV_SCREENSHOT_DIR", QDir::tempPath());
    Walk walk;
    DiskNodePtr tree = measure(rootPath, QFileInfo(rootPath).fileName(), walk, 0);
    ASSERT_NE(tree, nullptr);
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = tree;
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.finishedAt = result.startedAt;
    result.foldersWalked = walk.folders;
    model->apply(result, false);

    ExploreTab tab(*model, services());
    tab.resize(1280, 1000);
    tab.show();
    struct Shot {
        Visualization kind;
        const char* file;
    } shots[] = {{Visualization::treemap, "explore-treemap.png"},
                 {Visualization::topSizes, "explore-ranked.png"},
                 {Visualization::sunburst, "explore-sunburst.png"},
                 {Visualization::flame, "explore-flame.png"},
                 {Visualization::bubbles, "explore-bubbles.png"},
                 {Visualization::folders, "explore-folders.png"},
                 {Visualization::ageMap, "explore-agemap.png"},
                 {Visualization::mindMap, "explore-mindmap.png"}};
    for (const Shot& shot : shots) {
        model->navigation().setVisualization(shot.kind);
        if (auto* age = qobject_cast<AgeMapView*>(tab.stage()->chart()); age && !model->analyses().age()) {
            // The model computes this after a real scan; this tree was measured here.
            age->setAnalysis(AgeAnalyzer::analyze(*tree, QDateTime::currentDateTime()));
        }
        QTest::qWait(300);
        const QImage image = tab.grab().toImage();
        const QString path = outDir + '/' + shot.file;
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_GT(distinctColours(image), 20) << shot.file;
        // The chart area itself is drawn, not left empty.
        const QImage chart = tab.stage()->chart()->grab().toImage();
        EXPECT_GT(distinctColours(chart), 8) << shot.file;
    }
}

namespace {

// A home folder as a new user has it: the XDG folders, tool caches and
// projects with dependencies (so the strip has cards), dot folders and a few
// loose files: about thirty entries at the top.
void makeHomeLikeFolder(const QString& home)
{
    qint64 size = 8'000'000;
    auto file = [&size](const QString& path) {
        qvtest::allocatedFile(path, size);
        size = size * 9 / 10;
    };
    qvtest::writeFile(home + "/Projects/web/package.json", "{}");
    for (int i = 0; i < 6; ++i) {
        qvtest::allocatedFile(home + QStringLiteral("/Projects/web/node_modules/pkg%1/index.js").arg(i), 9'000'000);
    }
    for (int i = 0; i < 3; ++i) {
        qvtest::allocatedFile(home + QStringLiteral("/.gradle/caches/modules-2/files-%1.jar").arg(i), 30'000'000);
    }
    qvtest::allocatedFile(home + "/.cache/pip/http/wheel.bin", 12'000'000);
    qvtest::allocatedFile(home + "/Downloads/installer.iso", 120'000'000);
    qvtest::allocatedFile(home + "/Videos/holiday.mp4", 90'000'000);
    for (const char* name :
         {"Documents/report.pdf", "Pictures/2024/beach.jpg", "Pictures/2025/party.jpg", "Music/album/track01.flac",
          "Desktop/todo.txt", "Templates/letter.odt", "Public/shared.zip", "snap/chat/common/cache.db",
          ".local/share/Steam/steamapps/game.pak", ".config/Code/User/workspaceStorage/state.vscdb",
          ".mozilla/firefox/profile/places.sqlite", ".thunderbird/profile/global-messages-db.sqlite",
          ".cargo/registry/cache/crate.tar", ".rustup/toolchains/stable/lib/librustc.so", ".npm/_cacache/index",
          ".var/app/org.example.Editor/cache/data", ".java/fonts/cache", ".vscode/extensions/ext.vsix",
          ".wine/drive_c/setup.exe", ".android/avd/device.img", ".bash_history", "notes.txt", "budget.ods",
          "photo-export.tar", ".local/state/wireplumber/state", ".ssh/known_hosts", "Books/novel.epub"}) {
        file(home + '/' + QString::fromUtf8(name));
    }
}

struct ExploreHomeShots : ::testing::Test {};

} // namespace

// A fresh scan of a home-like folder in the whole window at the size of the
// (virtual) screen, for tests/screenshots-explore-home.sh: the ranked list
// with the inspector open (the rows in view are counted and printed), the
// sunburst and the age map after switching, the treemap after a drill-in and
// Back.
TEST_F(ExploreHomeShots, DISABLED_FreshHomeScanAtTheScreenSize)
{
    const QString home = QDir::homePath();
    makeHomeLikeFolder(home);
    // Links are left unmeasured, so the coverage line shows as on a real home.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(::symlink("Documents", QFile::encodeName(home + QStringLiteral("/link%1").arg(i)).constData()), 0);
    }
    AppState state;
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    state.services().fullDiskAccessProbe = [] { return true; };
    QuitGuard guard;
    MainWindow window(state, guard);
    window.setMinimumSize(0, 0);
    window.showMaximized();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    auto shoot = [&](const QString& name) {
        QTest::qWait(500);
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = qvtest::screenshotPath(QStringLiteral("explore-home-%1-%2.png").arg(name, size));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_GT(distinctColours(image), 20) << name.toStdString();
    };

    state.navigation().setVisualization(Visualization::topSizes);
    state.setTab(AppTab::scan);
    state.startScan(home);
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return state.session().scan() && !state.session().isScanning() && !state.analyses().isDiscoveringOpportunities(); },
        120000));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.analyses().visibleQuickWins().empty(); }, 30000));
    state.shell().setInspectorVisible(true);
    auto* explore = window.findChild<ExploreTab*>();
    ASSERT_NE(explore, nullptr);
    QTest::qWait(500);

    // Ranked rows wholly inside the window's part of the page.
    auto* ranked = qobject_cast<TopSizesView*>(explore->stage()->chart());
    ASSERT_NE(ranked, nullptr);
    QScrollArea* page = nullptr;
    for (QWidget* w = explore->stage()->parentWidget(); w && !page; w = w->parentWidget()) {
        page = qobject_cast<QScrollArea*>(w);
    }
    ASSERT_NE(page, nullptr);
    const QRect visible = QRect(page->viewport()->mapTo(&window, QPoint()), page->viewport()->size()) & window.rect();
    int rowsInView = 0;
    for (int i = 0; i < int(ranked->items().size()); ++i) {
        const QRect row = ranked->rowRect(i);
        if (visible.contains(QRect(ranked->rows()->mapTo(&window, row.topLeft()), row.size()))) {
            ++rowsInView;
        }
    }
    std::printf("%s: %d ranked rows in view of %zu, inspector %s, strip %d px high\n", qPrintable(size), rowsInView,
                ranked->items().size(), explore->inspectorShown() ? "open" : "closed", explore->strip()->height());
    // What is big stays in the first view at every window size.
    const int wanted = screen.height() >= 900 ? 12 : screen.height() >= 800 ? 8 : 3;
    EXPECT_GE(rowsInView, wanted) << qPrintable(size);
    EXPECT_TRUE(explore->coverageToggle()->isVisible()) << "the coverage line shows beside the ranked rows";
    shoot("ranked");

    state.navigation().setVisualization(Visualization::sunburst);
    shoot("sunburst");
    state.navigation().setVisualization(Visualization::ageMap);
    shoot("agemap");

    state.navigation().setVisualization(Visualization::treemap);
    shoot("treemap");
    DiskNodePtr folder;
    for (const DiskNodePtr& child : state.displayedRoot()->children) {
        if (child->isDirectory && !child->isSynthetic && !folder) {
            folder = child;
        }
    }
    ASSERT_NE(folder, nullptr);
    explore->actions().open(folder);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.navigation().isLoadingFolder(); }, 30000));
    shoot("treemap-drilled");
    state.goBack();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state.navigation().isLoadingFolder(); }, 30000));
    shoot("treemap-back");
}
