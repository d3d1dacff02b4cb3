// The home screen from the keyboard, in both themes, before and after a
// scan of a home: Tab walks the top bar, then the sidebar's rows top to
// bottom, then the screen, and every stop draws its focus where the user can
// see it.

#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/shell/TopBar.hpp"

#include "support/FixtureTools.hpp"
#include "support/ShownApp.hpp"
#include "support/TabWalk.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;
using namespace qvtest;

namespace {

QString describeStop(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return QString::fromLatin1(w->metaObject()->className()) + " '" + w->objectName() + "'" +
           (button ? " [" + button->text() + "]" : QString());
}

// The stops Tab visits from the focus widget, once round, that one first.
QList<QWidget*> homeTabStops()
{
    QList<QWidget*> stops{QApplication::focusWidget()};
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || stops.contains(now)) {
            break;
        }
        stops << now;
    }
    return stops;
}

// Pixels of the two pictures of one widget that differ clearly (by more than
// a faint tint) in at least one channel.
int clearlyDifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return -1;
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int most = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                       std::abs(p.blue() - q.blue())});
            count += most >= 48 ? 1 : 0;
        }
    }
    return count;
}

void expectHomeFocusDrawnAtEveryStop(MainWindow& window)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* sidebar = window.findChild<Sidebar*>();
    ASSERT_NE(sidebar, nullptr);
    QWidget* first = nullptr;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName() == "nav.home") {
            first = w;
        }
    }
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> stops = homeTabStops();
    ASSERT_GT(stops.size(), 10);

    // The sidebar's rows, in the Tab order as on screen, top to bottom.
    QList<QWidget*> rows;
    for (QAbstractButton* b : sidebar->content()->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(&window) && b->isEnabled()) {
            rows << b;
        }
    }
    ASSERT_GE(rows.size(), 15);
    QList<QWidget*> sidebarStops;
    for (QWidget* stop : stops) {
        if (sidebar->isAncestorOf(stop) && qobject_cast<QAbstractButton*>(stop)) {
            sidebarStops << stop;
        }
    }
    EXPECT_EQ(sidebarStops, rows) << "every row, in the column's order";
    const qsizetype at = stops.indexOf(rows.first());
    ASSERT_EQ(at, 0);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(stops.value(i), rows[i]) << "one row after another";
    }
    // Right after the top bar's last control.
    EXPECT_TRUE(window.findChild<TopBar*>()->isAncestorOf(stops.last())) << describeStop(stops.last()).toStdString();

    // Each stop drawn with the focus and without it, with the margin round it
    // where a ring outside a control is drawn: a ring, or a frame, that
    // changes a clear band of its pixels.
    for (QWidget* stop : stops) {
        SCOPED_TRACE(describeStop(stop).toStdString());
        if (auto* area = qobject_cast<QScrollArea*>(stop)) {
            area->ensureWidgetVisible(area->widget(), 0, 0);
        }
        stop->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(stop->hasFocus());
        const QImage focused = around(window, *stop);
        stop->clearFocus();
        QApplication::processEvents();
        const QImage plain = around(window, *stop);
        const int perimeter = 2 * (stop->width() + stop->height());
        EXPECT_GE(clearlyDifferentPixels(focused, plain), std::min(perimeter / 2, 200))
            << "size " << stop->width() << "x" << stop->height();
    }
}

} // namespace

TEST(HomeKeyboard, EveryStopShowsItsFocusAndTheSidebarRowsFollowTheTopBar)
{
    const QString home = QDir::homePath();
    writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 't'));
    writeFile(home + "/Documents/report.pdf", QByteArray(200'000, 'p'));
    writeFile(home + "/Projects/web/package.json", "{}");
    writeFile(home + "/Projects/web/node_modules/lib/index.js", QByteArray(300'000, 'j'));
    for (const char* theme : {"paper", "slate"}) {
        SCOPED_TRACE(theme);
        ShownApp app(theme, QSize(1280, 800));
        MainWindow* window = app.window;
        AppState& model = app.state();
        settleEvents();
        {
            SCOPED_TRACE("before any scan");
            expectHomeFocusDrawnAtEveryStop(*window);
        }
        // A scan rebuilds the sidebar (recents, current view) and the screen.
        ASSERT_TRUE(app.scan(home));
        model.setTab(AppTab::home);
        settleEvents();
        {
            SCOPED_TRACE("after a scan");
            expectHomeFocusDrawnAtEveryStop(*window);
        }
    }
}
