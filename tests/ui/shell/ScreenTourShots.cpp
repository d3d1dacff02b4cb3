// The screens a new user sees first, as the application shows them after a
// real scan, saved as images at the size of the virtual screen, for
// tests/screenshots-screens.sh (disabled in the normal test run).
//
// QV_SCREENSHOT_ROOT names the folder to scan (default /usr/share),
// QV_SCREENSHOT_DIR where the images go; each name carries the screen size.

#include "ShellFixture.hpp"

#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "support/ModelTestAccess.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

void settleTour(int ms = 400)
{
    QTest::qWait(ms);
}

struct Tour {
    QString dir;
    QString size;
    MainWindow* window = nullptr;

    // The whole virtual screen: the window and any sheet or alert over it.
    void shoot(const QString& name)
    {
        settleTour();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = dir + '/' + name + '-' + size + ".png";
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }
};

QDialog* openTourDialog()
{
    QDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
            found = dialog;
        }
    }
    return found;
}

} // namespace

TEST(ScreenTour, DISABLED_FirstScreensAtTheScreenSize)
{
    const QString root = qEnvironmentVariable("QV_SCREENSHOT_ROOT", "/usr/share");
    Tour tour;
    tour.dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", qvtest::sandboxRoot() + "/screenshots");
    QDir().mkpath(tour.dir);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    tour.size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    tour.window = window;
    window->setMinimumSize(0, 0);
    window->setGeometry(screen);
    AppState& state = app.state();
    state.setTab(AppTab::home);
    tour.shoot("home-first");

    state.startScan(root);
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 240000));
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isDiscoveringOpportunities(); }, 60000));
    state.setTab(AppTab::scan);
    const struct {
        Visualization kind;
        const char* name;
    } charts[] = {{Visualization::treemap, "explore-treemap"}, {Visualization::topSizes, "explore-ranked"},
                  {Visualization::sunburst, "explore-sunburst"}, {Visualization::flame, "explore-flame"},
                  {Visualization::bubbles, "explore-bubbles"},   {Visualization::folders, "explore-folders"},
                  {Visualization::ageMap, "explore-agemap"},     {Visualization::mindMap, "explore-mindmap"}};
    for (const auto& chart : charts) {
        qvtest::writable(state).navigation().setVisualization(chart.kind);
        tour.shoot(chart.name);
    }

    // A selected file: the ranked list marks it and the inspector explains it.
    qvtest::writable(state).navigation().setVisualization(Visualization::topSizes);
    const DiskNodePtr shown = state.displayedRoot();
    ASSERT_TRUE(shown && !shown->children.empty());
    DiskNodePtr file;
    shown->walk([&](const DiskNode& n) {
        if (!file && !n.isDirectory && !n.isSynthetic && n.allocatedSize > 0) {
            file = std::const_pointer_cast<DiskNode>(n.shared_from_this());
        }
    });
    state.select(shown->children.front());
    qvtest::writable(state).shell().setInspectorVisible(true);
    tour.shoot("explore-selected");
    if (file) {
        state.select(file);
        settleTour(1500);
        tour.shoot("explore-inspector-file");
    }

    // Staged items: the review tray in the sidebar, then the review sheet and
    // its confirmation.
    // System folders are refused by the cleanup policy, so three files of
    // the (temporary) home folder stand in.
    for (const char* name : {"holiday-video.mov", "old-installer.iso", "build-cache.tar"}) {
        const QString path = QDir::homePath() + "/Downloads/" + name;
        ASSERT_TRUE(qvtest::writeFile(path, QByteArray(200'000, 'x')));
        const DiskNodePtr item = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = name,
                                                   .logicalSize = 200'000, .allocatedSize = 204'800, .fileCount = 1});
        state.cleanup().stage(*item, QStringLiteral("Reviewed in Explore"));
    }
    EXPECT_EQ(state.cleanup().items().size(), 3u) << state.cleanup().lastError().value_or(QString()).toStdString();
    state.setTab(AppTab::home);
    tour.shoot("home-scanned");
    state.setTab(AppTab::scan);
    qvtest::writable(state).navigation().setVisualization(Visualization::treemap);
    tour.shoot("explore-with-tray");
    state.cleanup().openReview();
    settleTour();
    tour.shoot("review-sheet");
    if (QDialog* review = openTourDialog()) {
        if (auto* move = qvtest::findButton<QAbstractButton>(
                review, [](const QAbstractButton& b) { return b.text().startsWith(QStringLiteral("Move")); })) {
            move->click();
            tour.shoot("review-confirmation");
            if (auto* box = qobject_cast<QMessageBox*>(openTourDialog())) {
                box->reject();
            }
        }
        settleTour();
        if (QDialog* still = openTourDialog()) {
            still->reject();
        }
    }
    settleTour();

    qvtest::writable(state).shell().setShowStorageExplanation(true);
    tour.shoot("understanding-storage");
    if (QDialog* sheet = openTourDialog()) {
        sheet->reject();
    }
    qvtest::writable(state).shell().setShowStorageExplanation(false);

    state.setTab(AppTab::search);
    tour.shoot("search");
    state.setTab(AppTab::home);
    state.cleanup().clear();
}
