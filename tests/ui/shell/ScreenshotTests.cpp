/*
 * Takes one main window through a scan that is stopped partway, a second scan that runs to its
 * end, and the home tab, saving an image at each stage. The stages build on each other: the retry
 * needs the cancelled scan, and the home image needs the loaded result. Every image is grabbed
 * after pending events have been worked off and must hold enough different colours to count as
 * drawn. The later ones are also compared with an earlier one, so a window that failed to change
 * is noticed.
 */
#include "ShellFixture.hpp"

#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QSet>

using namespace qv;
using qvtest::ShellModel;
using qvtest::waitUntil;

namespace {

// Saved where tests/screenshots.sh asks (QV_SCREENSHOT_DIR), else in the
// test's own temporary folder.
QString screenShotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = qvtest::sandboxRoot() + "/screenshots";
    }
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Lets queued rebuilds and the layout passes they start finish.
void settleShot()
{
    // One pass can post new work, such as a rebuild that asks for a layout, so the queue is run
    // three times. Nothing here waits for a timer that is not yet due.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// Not blank: many colours, and no single colour covers (nearly) everything.
void expectShotNotBlank(const QImage& image, int maxShareOfOneColourPercent = 98)
{
    ASSERT_FALSE(image.isNull());
    QHash<QRgb, int> counts;
    // Halving both sides leaves a quarter of the pixels to count. The default scaling picks
    // existing pixels instead of blending them, so it adds no colours of its own.
    const QImage small = image.scaled(image.width() / 2, image.height() / 2);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            ++counts[small.pixel(x, y)];
        }
    }
    int largest = 0;
    for (int c : counts) {
        largest = std::max(largest, c);
    }
    EXPECT_GT(counts.size(), 20);
    // Both sides are multiplied out to avoid a rounding division. A 1280x800 image shrinks to 640
    // x 400 = 256000 pixels, so at 98 percent one colour fails from 250880 pixels on.
    EXPECT_LT(qint64(largest) * 100, qint64(small.width()) * small.height() * maxShareOfOneColourPercent);
}

TEST(ScreenshotTest, MainWindowDuringAndAfterAScan)
{
    ShellModel model;
    model.preview = {
        {"Library", 0, 1'400'000'000, 90000}, {"Downloads", 0, 820'000'000, 320}, {"Projects", 0, 610'000'000, 41000},
        {"node_modules", 0, 300'000'000, 88000}, {"Pictures", 0, 240'000'000, 1200}, {"Music", 0, 120'000'000, 900},
        {".cache", 0, 96'000'000, 5000}, {"Documents", 0, 51'000'000, 700},
    };
    QuitGuard guard;
    MainWindow window(*model.state, guard);
    MenuCommands menus(*model.state, window.menuBar(), &window, {[] {}, {}, [] {}});
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();
    model.state->setTab(AppTab::scan);
    model.state->startScan(QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return model.state->session().progress() && model.state->session().progress()->filesWalked == 1200; }));
    settleShot();

    const QImage during = window.grab().toImage();
    // The grab is in device pixels: at a ratio of 2 it measures 2560x1600, and the division brings
    // it back to 1280x800.
    EXPECT_EQ(during.size() / during.devicePixelRatio(), QSize(1280, 800));
    expectShotNotBlank(during);
    ASSERT_TRUE(during.save(screenShotPath("main-during-scan.png")));

    // Cancelled, with the partial measurements kept.
    model.state->cancelScan();
    settleShot();
    const QImage cancelled = window.grab().toImage();
    expectShotNotBlank(cancelled);
    ASSERT_TRUE(cancelled.save(screenShotPath("main-cancelled-scan.png")));

    // Scanned again to the end: the explorer shows the result.
    model.state->retryCancelledScan();
    model.released = 2;
    ASSERT_TRUE(waitUntil([&] { return model.state->session().scan().has_value(); }));
    settleShot();
    const QImage after = window.grab().toImage();
    expectShotNotBlank(after);
    EXPECT_NE(after, during);
    EXPECT_NE(cancelled, during);
    ASSERT_TRUE(after.save(screenShotPath("main-after-scan.png")));

    // The home screen with the scan loaded.
    model.state->setTab(AppTab::home);
    settleShot();
    const QImage home = window.grab().toImage();
    expectShotNotBlank(home);
    EXPECT_NE(home, after);
    ASSERT_TRUE(home.save(screenShotPath("main-home.png")));
}

} // namespace
