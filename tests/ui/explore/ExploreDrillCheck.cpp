// A real scan explored the way a person does it: the Ranked Items list,
// double-clicking into the largest folder five levels down, back out with
// Back and into another folder, with a screenshot of every level. Run by
// tests/screenshots-drill.sh under a virtual X server (disabled in the suite:
// it scans a real folder).

#include "ui/charts/ExploreFixture.hpp"

#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "support/ModelTestAccess.hpp"

#include <QDir>
#include <QImage>
#include <QScrollArea>

using namespace qv;

namespace {

struct ExploreDrill : qvtest::ExploreFixture {};

TopSizesView* rankedOf(ExploreTab& tab) { return qobject_cast<TopSizesView*>(tab.stage()->chart()); }

// The first folder row of the ranked list, or -1.
int firstFolderRow(TopSizesView& ranked)
{
    const auto& items = ranked.items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->isDirectory && !items[i]->isSynthetic) {
            return int(i);
        }
    }
    return -1;
}

void settle(AppState& model)
{
    qvtest::waitUntil([&] { return !model.navigation().isLoadingFolder(); }, 30000);
    QTest::qWait(200);
}

} // namespace

TEST_F(ExploreDrill, DISABLED_DoubleClickThroughFiveLevelsOfARealScan)
{
    const QString rootPath = qEnvironmentVariable("QV_SCREENSHOT_ROOT", "/usr/share");
    const QString outDir = qEnvironmentVariable("QV_SCREENSHOT_DIR", QDir::tempPath());
    const QString size = qEnvironmentVariable("QV_SCREENSHOT_SIZE", "1440x900");
    qvtest::writable(*model).navigation().setVisualization(Visualization::topSizes);
    model->startScan(rootPath);
    ASSERT_TRUE(qvtest::waitUntil([&] { return model->session().scan() && model->session().scan()->root->path == QDir(rootPath).canonicalPath()
                                               && !model->session().isScanning(); },
                                  600000))
        << model->session().scanError().value_or("").toStdString();

    ExploreTab tab(*model, services());
    tab.resize(size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt());
    tab.show();
    settle(*model);
    const auto shoot = [&](const QString& name) {
        const QImage image = tab.grab().toImage();
        EXPECT_TRUE(image.save(outDir + "/drill-" + size + "-" + name + ".png"));
    };
    shoot("level0");
    QStringList trail;
    for (int level = 1; level <= 5; ++level) {
        TopSizesView* ranked = rankedOf(tab);
        ASSERT_NE(ranked, nullptr);
        const int row = firstFolderRow(*ranked);
        if (row < 0) {
            break; // a leaf folder: nothing deeper to open
        }
        const QString name = ranked->items()[size_t(row)]->name;
        const QPoint at = ranked->rowRect(row).center();
        QTest::mouseClick(ranked->rows(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(ranked->rows(), Qt::LeftButton, {}, at);
        settle(*model);
        ASSERT_TRUE(model->navigation().focus());
        EXPECT_EQ(model->navigation().focus()->name, name);
        trail << name;
        shoot(QString("level%1").arg(level));
    }
    EXPECT_GE(trail.size(), 3) << "the folder should be at least three levels deep";
    // Back up two levels and into another folder, then forward again.
    model->goBack();
    settle(*model);
    model->goBack();
    settle(*model);
    if (TopSizesView* ranked = rankedOf(tab)) {
        const int row = firstFolderRow(*ranked);
        if (row >= 0) {
            QTest::mouseDClick(ranked->rows(), Qt::LeftButton, {}, ranked->rowRect(row).center());
            settle(*model);
        }
    }
    model->goBack();
    settle(*model);
    model->goForward();
    settle(*model);
    shoot("after-history");
    std::printf("drilled: %s\n", qPrintable(trail.join(" › ")));
}
