// Screens drawn from one fixed model, for before/after comparisons of a
// change that must not change what is shown: the home shell, the Explore
// charts and the search screen. Disabled in the suite; run by
// tests/screenshots-compare.sh:
//
//   QV_SCREENSHOT_DIR=after QV_SCREENSHOT_REFERENCE=before build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='CompareScreenshots.*'
//
// With QV_SCREENSHOT_REFERENCE set, every image must equal the one of the
// same name there, pixel for pixel.

#include "ShellFixture.hpp"

#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"
#include "support/ModelTestAccess.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>

#include <iostream>

using namespace qv;

namespace {

// Builds one node from a path, a size and its children, with the same date in every run. Having
// children is what makes a node a folder: "/home/me/Work/Photos" has two and counts 40 files,
// while "/home/me/Work/Photos/2024" has none and counts as one file.
DiskNodePtr fixed(const QString& path, qint64 size, std::vector<DiskNodePtr> children = {})
{
    const QDateTime date(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    // Read before children is moved from in the call below.
    const bool folder = !children.empty();
    return DiskNode::create({.id = QUuid(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5)),
                             .path = path, .name = path.section('/', -1), .isDirectory = folder, .logicalSize = size,
                             .allocatedSize = size, .fileCount = folder ? 40 : 1, .modified = date, .created = date,
                             .children = std::move(children)});
}

ScanResult fixedScan()
{
    // A fixed root, not the test's temporary home: two runs then draw the very
    // same path line, so any differing pixel is a real change.
    const QString r = QStringLiteral("/home/me/Work");
    ScanResult result;
    result.id = QUuid("{6f1c2d3e-4b5a-4c6d-8e7f-9a0b1c2d3e4f}");
    // Folders are passed a size of 0 and the leaves carry the bytes, for example 2.4 GB for
    // trip.mkv and 12 KB for notes.txt.
    result.root = fixed(r, 0,
                        {fixed(r + "/Videos", 0,
                               {fixed(r + "/Videos/trip.mkv", 2'400'000'000), fixed(r + "/Videos/talk.mp4", 900'000'000)}),
                         fixed(r + "/Projects", 0,
                               {fixed(r + "/Projects/app", 0,
                                      {fixed(r + "/Projects/app/node_modules", 610'000'000),
                                       fixed(r + "/Projects/app/src", 42'000'000)}),
                                fixed(r + "/Projects/site", 180'000'000)}),
                         fixed(r + "/Photos", 0,
                               {fixed(r + "/Photos/2024", 760'000'000), fixed(r + "/Photos/2025", 330'000'000)}),
                         fixed(r + "/archive.tar", 520'000'000), fixed(r + "/notes.txt", 12'000)});
    result.startedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    // Start and end are 42 seconds apart by construction, so a duration drawn from them is the
    // same in each run.
    result.finishedAt = result.startedAt.addSecs(42);
    result.foldersWalked = 9;
    return result;
}

// Runs a fixed number of event passes instead of waiting for a time. Handling one event can post
// another, such as a layout that leads to a repaint, so a single pass may not be enough.
void settleCompare()
{
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
    }
}

} // namespace

TEST(CompareScreenshots, DISABLED_ChartShellAndSearch)
{
    const QString out = qEnvironmentVariable("QV_SCREENSHOT_DIR", qvtest::sandboxRoot() + "/compare");
    const QString reference = qEnvironmentVariable("QV_SCREENSHOT_REFERENCE");
    // QImage::save does not create folders, so the output folder has to exist before the first
    // image.
    QDir().mkpath(out);

    qvtest::ShellModel model;
    QuitGuard guard;
    MainWindow window(*model.state, guard);
    // The theme is set on the window, on its root scene and as the palette, so the pictures do not
    // depend on the desktop's own colours.
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();
    // The prepared result is handed to the model directly; no disk is scanned.
    model.state->apply(fixedScan(), false);

    struct Shot {
        const char* name;
        AppTab tab;
        Visualization chart;
    };
    const Shot shots[] = {
        {"shell-home", AppTab::home, Visualization::topSizes},
        {"chart-topsizes", AppTab::scan, Visualization::topSizes},
        {"chart-treemap", AppTab::scan, Visualization::treemap},
        {"chart-sunburst", AppTab::scan, Visualization::sunburst},
        {"chart-folders", AppTab::scan, Visualization::folders},
        {"search", AppTab::search, Visualization::folders},
    };
    for (const Shot& shot : shots) {
        // Chart and tab are both set for each shot, so a picture does not inherit the chart of the
        // one before it.
        qvtest::writable(*model.state).navigation().setVisualization(shot.chart);
        model.state->setTab(shot.tab);
        settleCompare();
        // grab renders the widget itself, so window frames and other windows on the screen stay
        // out of the comparison.
        const QImage image = window.grab().toImage();
        const QString name = QString::fromLatin1(shot.name) + ".png";
        // Saved before the comparison, so a differing image is there to look at. The output and
        // reference folders must be different ones, or the image would be compared with itself.
        ASSERT_TRUE(image.save(out + "/" + name));
        // Without a reference the run just writes images, which is how a "before" set is made.
        if (reference.isEmpty()) {
            continue;
        }
        const QImage earlier(reference + "/" + name);
        ASSERT_FALSE(earlier.isNull()) << name.toStdString();
        // An image read back from PNG can have another pixel format than the grabbed one; both are
        // brought to one format first.
        const QImage a = image.convertToFormat(QImage::Format_ARGB32);
        const QImage b = earlier.convertToFormat(QImage::Format_ARGB32);
        // The loop reads both images at the same coordinates, so it needs equal sizes.
        ASSERT_EQ(a.size(), b.size()) << name.toStdString();
        qint64 differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                // The comparison adds 0 or 1, so this counts pixels that differ, however slight
                // the difference in colour.
                differing += a.pixel(x, y) != b.pixel(x, y);
            }
        }
        std::cout << "[ compare  ] " << name.toStdString() << ": " << differing << " differing pixels" << std::endl;
        // A difference does not end the test, so the remaining screens are still saved and
        // compared.
        EXPECT_EQ(differing, 0) << name.toStdString();
    }
}
