// Screenshots of the Explore screen's charts over a real folder, for
// tests/screenshots-explore.sh (disabled in the normal test run).
//
// QV_SCREENSHOT_ROOT names the folder to measure, QV_SCREENSHOT_DIR where the
// images go. The folder is walked here without following symbolic links into
// a plain tree (allocated size from st_blocks).

#include "ui/charts/ExploreFixture.hpp"

#include "core/opportunities/AgeAnalyzer.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/explore/ExploreTab.hpp"

#include <QDir>
#include <QImage>
#include <QSet>

#include <sys/stat.h>

#include <dirent.h>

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
        return DiskNode::create(QUuid::createUuid(), path, name, false, false, st.st_size, allocated, 1, modified,
                                std::nullopt, {}, false, false);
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
    return DiskNode::create(QUuid::createUuid(), path, name, true, false, logical, bytes, files, modified,
                            std::nullopt, std::move(children), false, false);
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
