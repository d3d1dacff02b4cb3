// Focused controls on a scanned home, as a keyboard user sees them, in Paper
// and Slate at the size of the screen: saved into QV_SCREENSHOT_DIR for a
// person to look at (disabled in the normal run). Run at the three sizes:
//
//   tests/screenshots-three-sizes.sh 'KeyboardFocusShots.*' /tmp/focus 73

#include "ui/explore/ScannedHomeWindow.hpp"

#include "ui/charts/ChartCanvas.hpp"
#include "ui/charts/MindMapView.hpp"
#include "ui/shell/Sidebar.hpp"

#include "support/ScreenGrab.hpp"
#include "support/TabWalk.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace qv;

// Moves the real keyboard focus through the scan, developer and sidebar controls and saves a
// picture at each stop, once per theme. Both passes share one window, model and scan, so a picture
// also shows the selection and folder that earlier steps left behind. The chart is switched and
// settled before a control is looked up, because the lookup works on the screen then shown. Screen
// size and theme id go into each file name, so runs at other sizes keep their own pictures.
TEST(KeyboardFocusShots, DISABLED_FocusedControls)
{
    const QString home = qvtest::makeHome(40);
    qvtest::SmallWindow w(home);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // An available area of 1024×640 leads to a resize to 1024×616, which the minimum height of 600
    // still allows.
    w.window->setMinimumSize(1024, 600);
    w.window->resize(screen.size() - QSize(0, 24));
    w.window->move(screen.topLeft());
    w.settle();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    for (const Theme& theme : {Themes::paper(), Themes::slate()}) {
        w.applyTheme(theme);
        const QString tag = "-" + size + "-" + theme.id;
        // A failed ASSERT in this lambda leaves only the lambda: the test goes on and the next
        // picture shows the focus where it was.
        const auto focusOn = [&](const QString& name) {
            QWidget* target = qvtest::stopNamed(*w.window->root()->tabScreen(), name, true);
            ASSERT_NE(target, nullptr) << name.toStdString();
            target->setFocus(Qt::TabFocusReason);
            w.settle();
        };
        w.model.setTab(AppTab::scan);
        qvtest::writable(w.model).navigation().setVisualization(Visualization::treemap);
        w.settle();
        focusOn("Mind Map");
        qvtest::shootScreen(*w.window, "focus-switcher" + tag);
        auto* canvas = w.explore()->stage()->findChild<ChartCanvas*>();
        ASSERT_NE(canvas, nullptr);
        canvas->setFocus(Qt::TabFocusReason);
        // Each Right moves the selection on by one item, and the inspector pictures that follow
        // show the item reached here.
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Right);
        w.settle();
        qvtest::shootScreen(*w.window, "focus-treemap" + tag);
        focusOn("Reveal");
        qvtest::shootScreen(*w.window, "focus-inspector-button" + tag);
        focusOn("IMG_");
        qvtest::shootScreen(*w.window, "focus-inspector-row" + tag);

        qvtest::writable(w.model).navigation().setVisualization(Visualization::folders);
        w.settle();
        // The canvas is looked up again because the pointer from before was found while the
        // treemap was shown.
        canvas = w.explore()->stage()->findChild<ChartCanvas*>();
        canvas->setFocus(Qt::TabFocusReason);
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Right);
        w.settle();
        qvtest::shootScreen(*w.window, "focus-folders" + tag);

        qvtest::writable(w.model).navigation().setVisualization(Visualization::mindMap);
        w.settle();
        focusOn("Collapse branch for Bilder");
        qvtest::shootScreen(*w.window, "focus-mindmap-chevron" + tag);
        focusOn("Focus on Projekte");
        qvtest::shootScreen(*w.window, "focus-mindmap-focus" + tag);

        w.model.setTab(AppTab::developer);
        w.settle();
        QTest::qWait(200);
        if (QWidget* area = w.window->root()->tabScreen(); qvtest::focusFirstIn(*area)) {
            // At most eight Tabs, each sent to whichever widget holds the focus by then. Without a
            // node_modules row on the way, the picture shows the eighth stop.
            for (int i = 0; i < 8; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                w.settle();
                if (qvtest::stopName(QApplication::focusWidget()).startsWith("node_modules")) {
                    break;
                }
            }
        }
        qvtest::shootScreen(*w.window, "focus-developer-row" + tag);

        // The sidebar's rows walked with Down, the one reached in view.
        if (auto* sidebar = w.window->findChild<Sidebar*>()) {
            if (QWidget* row = sidebar->content()->findChild<QWidget*>("nav.home")) {
                row->setFocus(Qt::TabFocusReason);
                // The key goes to the row focused at that moment; sending it to the first row each
                // time would not walk the list.
                for (int i = 0; i < 11; ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                }
                w.settle();
            }
        }
        qvtest::shootScreen(*w.window, "focus-sidebar-down" + tag);

        // Ranked Items: a folder opened with Enter shows its rows from the top.
        w.model.setTab(AppTab::scan);
        qvtest::writable(w.model).navigation().setVisualization(Visualization::topSizes);
        w.settle();
        if (auto* ranked = qobject_cast<TopSizesView*>(w.explore()->stage()->chart())) {
            // Going to the scan's root first makes Bilder one of the listed rows, whatever folder
            // the earlier steps had opened.
            w.model.navigate(w.model.session().scan()->root, true);
            w.settle();
            w.model.select(LoadedSubtree::find(w.model.session().scan()->root, home + "/Bilder"));
            // The view is fetched again after the navigation, so that the key does not go to a
            // chart that was replaced.
            ranked = qobject_cast<TopSizesView*>(w.explore()->stage()->chart());
            ranked->rows()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(ranked->rows(), Qt::Key_Return);
            qvtest::waitUntil([&] {
                QApplication::processEvents();
                return !w.model.navigation().isLoadingFolder();
            });
            w.settle();
        }
        qvtest::shootScreen(*w.window, "focus-ranked-opened" + tag);
        // Steps back in the folder history before the next theme starts on the same model.
        w.model.goBack();
    }
}
