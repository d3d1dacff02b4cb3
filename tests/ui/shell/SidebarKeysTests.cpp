// The main window at its smallest size walked with the keyboard while the
// disk's free space keeps moving (each new figure rebuilds the sidebar):
// Tab reaches every row and button of the sidebar in the order they are
// drawn, Shift+Tab walks the whole window back in exactly the reverse order,
// and Down and Up move from row to row, each brought into view.

#include "core/platform/VolumeCapacity.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/Sidebar.hpp"

#include "support/ShownApp.hpp"
#include "support/TabWalk.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace qv;
using namespace qvtest;

namespace {

// The disk's free space, read through the application's own capacity
// reader: each call to move() gives the sidebar a new figure to show.
class MovingCapacity {
public:
    explicit MovingCapacity(AppState& state) : state_(state)
    {
        state_.services().capacityReader = [free = free_](const QString&) {
            return VolumeCapacity(kTotal, free->load(), free->load());
        };
    }

    void move()
    {
        const qint64 now = free_->fetch_sub(4096) - 4096;
        state_.refreshStorageCapacity();
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return state_.session().storageVolume() && state_.session().storageVolume()->free == now;
        })) << "the new figure never arrived";
        settleFocus();
    }

private:
    static constexpr qint64 kTotal = 512LL * 1024 * 1024 * 1024;
    AppState& state_;
    std::shared_ptr<std::atomic<qint64>> free_ = std::make_shared<std::atomic<qint64>>(200LL * 1024 * 1024 * 1024);
};

// A stop as a person reads it, with the control's name for the ones that
// read alike.
QString named(const QWidget* w)
{
    return stopName(w) + (w->objectName().isEmpty() ? QString() : " (" + w->objectName() + ")");
}

// The sidebar's shown Tab stops, top to bottom as drawn.
QStringList drawnSidebarStops(Sidebar& sidebar)
{
    std::vector<QWidget*> stops;
    for (QWidget* w : sidebar.content()->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(sidebar.window()) && w->isEnabled()) {
            stops.push_back(w);
        }
    }
    std::stable_sort(stops.begin(), stops.end(), [&](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(sidebar.content(), QPoint());
        const QPoint pb = b->mapTo(sidebar.content(), QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList names;
    for (QWidget* w : stops) {
        names << named(w);
    }
    return names;
}

struct Walked {
    QStringList all;     // every stop, the first one first
    QStringList sidebar; // those in the sidebar's column, in walked order
};

// From the focused stop, Tab (or Shift+Tab) once round the window, the
// free space moving while each stop holds the focus.
Walked walk(Sidebar& sidebar, MovingCapacity& capacity, bool backwards)
{
    Walked walked;
    QWidget* now = QApplication::focusWidget();
    const QString first = now ? named(now) : QString();
    for (int i = 0; now && i < 160; ++i) {
        capacity.move();
        now = QApplication::focusWidget();
        if (!now) {
            break;
        }
        if (i > 0 && named(now) == first) {
            break;
        }
        walked.all << named(now);
        if (sidebar.content()->isAncestorOf(now)) {
            walked.sidebar << named(now);
        }
        // Shift+Tab arrives as the display sends it: Backtab with Shift.
        QTest::keyClick(now, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        settleFocus();
        now = QApplication::focusWidget();
    }
    return walked;
}

QWidget* homeRow(Sidebar& sidebar) { return sidebar.content()->findChild<QWidget*>("nav.home"); }

struct Case {
    const char* name;
    int scans;     // scans of folders of the home before the walk
    AppTab tab;    // the screen beside the sidebar
    QString query; // typed into Search, its first hit selected
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SidebarKeys : public ::testing::TestWithParam<Case> {};

// The case's window on a home: its scans run, its screen shown (Search with
// the query's first hit selected), the focus on the sidebar's Home row.
void prepare(ShownApp& app, const Case& c)
{
    const QString home = QDir::homePath();
    writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 't'));
    writeFile(home + "/Documents/report.pdf", QByteArray(200'000, 'p'));
    writeFile(home + "/Projects/web/package.json", "{}");
    writeFile(home + "/Projects/web/node_modules/lib/index.js", QByteArray(300'000, 'j'));
    AppState& state = app.state();
    for (const QString& folder : QStringList{home + "/Documents", home}.mid(2 - c.scans)) {
        ASSERT_TRUE(app.scan(folder)) << folder.toStdString();
    }
    state.setTab(c.tab);
    if (!c.query.isEmpty()) {
        auto* search = app.window->findChild<SearchTab*>();
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search->searchField(), c.query);
        ASSERT_TRUE(waitUntil([&] { return search->resultsModel()->rowCount() > 0; }));
        search->resultsList()->setCurrentIndex(search->resultsModel()->index(0, 0));
        ASSERT_TRUE(search->selection().has_value());
    }
    ASSERT_TRUE(waitUntil([&] { return state.session().storageVolume().has_value(); }));
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    auto* sidebar = app.window->findChild<Sidebar*>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(homeRow(*sidebar), nullptr);
    homeRow(*sidebar)->setFocus(Qt::TabFocusReason);
    settleFocus();
}

} // namespace

TEST_P(SidebarKeys, TabAndShiftTabReachEveryRowInDrawnOrderAndMirrorEachOther)
{
    ShownApp app("paper", QSize(1024, 640));
    ASSERT_NO_FATAL_FAILURE(prepare(app, GetParam()));
    MovingCapacity capacity(app.state());
    auto* sidebar = app.window->findChild<Sidebar*>();

    const Walked forth = walk(*sidebar, capacity, false);
    const QStringList drawn = drawnSidebarStops(*sidebar);
    ASSERT_GE(drawn.size(), 15) << drawn.join(" | ").toStdString();
    EXPECT_EQ(forth.sidebar, drawn) << "Tab: " << forth.all.join(" | ").toStdString();
    ASSERT_TRUE(homeRow(*sidebar)->hasFocus()) << "Tab comes round to the first row";

    const Walked back = walk(*sidebar, capacity, true);
    QStringList mirrored = forth.all.mid(1);
    std::reverse(mirrored.begin(), mirrored.end());
    mirrored.prepend(forth.all.value(0));
    EXPECT_EQ(back.all, mirrored) << "Shift+Tab walks the window back";
    EXPECT_TRUE(homeRow(*sidebar)->hasFocus()) << "Shift+Tab comes round to the first row";
}

TEST_P(SidebarKeys, DownAndUpMoveFromRowToRowAndShowIt)
{
    ShownApp app("paper", QSize(1024, 640));
    ASSERT_NO_FATAL_FAILURE(prepare(app, GetParam()));
    MovingCapacity capacity(app.state());
    auto* sidebar = app.window->findChild<Sidebar*>();
    capacity.move();
    auto* area = sidebar->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);

    const QStringList drawn = drawnSidebarStops(*sidebar);
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settleFocus();
        capacity.move();
        QWidget* now = QApplication::focusWidget();
        if (!now || !sidebar->content()->isAncestorOf(now)) {
            ADD_FAILURE() << "the focus left the sidebar";
            return QString();
        }
        const QRect shown(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size());
        const QRect row(now->mapToGlobal(QPoint()), now->size());
        EXPECT_TRUE(shown.contains(row)) << named(now).toStdString() << " is in view";
        return named(now);
    };
    QStringList down{named(QApplication::focusWidget())};
    for (int i = 1; i < drawn.size() + 2; ++i) {
        down << press(Qt::Key_Down);
    }
    QStringList expected = drawn;
    expected << drawn.last() << drawn.last(); // the last row keeps the focus
    EXPECT_EQ(down, expected);
    QStringList up;
    for (int i = 1; i < drawn.size() + 1; ++i) {
        up << press(Qt::Key_Up);
    }
    QStringList reversed = drawn.mid(0, drawn.size() - 1);
    std::reverse(reversed.begin(), reversed.end());
    reversed << drawn.first(); // the first row keeps the focus
    EXPECT_EQ(up, reversed);
}

INSTANTIATE_TEST_SUITE_P(Window, SidebarKeys,
                         ::testing::Values(Case{"fresh start", 0, AppTab::home},
                                           Case{"after two scans", 2, AppTab::home},
                                           Case{"Search after two scans", 2, AppTab::search, "report"}),
                         [](const auto& info) { return qvtest::caseName(info.param.name); });
