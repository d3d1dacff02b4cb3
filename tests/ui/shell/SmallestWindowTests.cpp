// The main window at its least size, 1024 x 640, over a scanned home in
// each theme: every control of the sidebar can be scrolled into the visible
// part of its column, the scan buttons keep their titles on one line, and no
// screen asks the window for more than that size, however long the names it
// shows.

#include "core/comparison/SnapshotStore.hpp"
#include "core/history/ScanStore.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/theme/QVButton.hpp"

#include "support/DrawnText.hpp"
#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/ShownApp.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

constexpr QSize kLeastWindow{1024, 640};

// A home as users have one: its Trash, a project with its build output and
// packages, documents, and a folder whose name is 240 characters long.
QString smallestLongFolder()
{
    return QDir::homePath() + "/" + QString(240, QLatin1Char('d'));
}

void buildSmallestHome()
{
    const QString home = QDir::homePath();
    writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 't'));
    writeFile(home + "/.local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
    writeFile(home + "/Projects/app/Cargo.toml", "[package]\nname = \"app\"\n");
    writeFile(home + "/Projects/app/target/debug/app", QByteArray(400'000, 'o'));
    writeFile(home + "/Projects/web/package.json", "{}");
    writeFile(home + "/Projects/web/node_modules/lib/index.js", QByteArray(300'000, 'j'));
    writeFile(home + "/Documents/report.pdf", QByteArray(200'000, 'p'));
    writeFile(home + "/Pictures/holiday.jpg", QByteArray(250'000, 'i'));
    writeFile(smallestLongFolder() + "/" + QString(240, 'n') + ".txt", QByteArray(50'000, 'n'));
}

QString rowName(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return w->objectName() + (button ? " [" + button->text() + "]" : QString());
}

// Each control of the column, and each section, scrolled to in turn lies
// inside the visible part of the column, which lies inside the window.
void expectEverySidebarRowReachable(MainWindow& window)
{
    auto* sidebar = window.findChild<Sidebar*>();
    ASSERT_NE(sidebar, nullptr);
    auto* area = sidebar->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QWidget* viewport = area->viewport();
    const QRect inWindow(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << "the column's visible part lies inside the window";
    // More rows than fit: the column scrolls, and its scroll bar says so.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_GE(area->verticalScrollBar()->width(), 6);

    QList<QWidget*> rows;
    for (QWidget* w : sidebar->content()->findChildren<QWidget*>()) {
        if (w->isVisibleTo(sidebar->content()) &&
            (qobject_cast<QAbstractButton*>(w) || w->objectName().endsWith("Section") ||
             w->objectName() == "storageNote")) {
            rows << w;
        }
    }
    QStringList names;
    for (QWidget* row : rows) {
        names << rowName(row);
    }
    for (const char* expected : {"nav.home", "nav.monitor", "tool.Simulator Storage", "scanButton [Scan Full Computer]",
                                 "scanButton [Scan Home Folder]", "scanButton [Scan a Folder…]", "storageSection",
                                 "storageNote"}) {
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(expected); }))
            << expected << " in " << names.join(", ").toStdString();
    }
    for (QWidget* row : rows) {
        area->ensureWidgetVisible(row, 0, 0);
        QApplication::processEvents();
        const QRect shown(row->mapTo(viewport, QPoint(0, 0)), row->size());
        EXPECT_TRUE(viewport->rect().contains(shown))
            << rowName(row).toStdString() << " at " << shown.y() << ".." << shown.bottom() << " of "
            << viewport->height();
    }
    // The last row reached: the column's end lies in view too.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QWidget* last = rows.last();
    EXPECT_LE(last->mapTo(viewport, QPoint(0, last->height())).y(), viewport->height()) << rowName(last).toStdString();

    // The scan buttons keep their titles on one line.
    for (QVButton* button : sidebar->content()->findChildren<QVButton*>("scanButton")) {
        EXPECT_EQ(drawnText(button).lines(), QStringList{button->text()});
    }
}

// No page that scrolls only up and down is wider than the part of it shown:
// nothing runs past its right edge.
void expectNoPageWiderThanItsView(MainWindow& window, const std::string& where)
{
    settleEvents();
    for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
        if (!area->isVisible() || !area->widget() || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            continue;
        }
        EXPECT_LE(area->widget()->width(), area->viewport()->width())
            << where << ": the page of " << area->parentWidget()->metaObject()->className();
    }
}

void expectWithinTheLeastWindow(MainWindow& window, const std::string& where)
{
    settleEvents();
    const QSize asked = window.minimumSizeHint();
    EXPECT_LE(asked.width(), kLeastWindow.width()) << where;
    EXPECT_LE(asked.height(), kLeastWindow.height()) << where;
    EXPECT_LE(window.minimumWidth(), kLeastWindow.width()) << where;
    EXPECT_LE(window.minimumHeight(), kLeastWindow.height()) << where;
}

} // namespace

TEST(SmallestWindow, EverySidebarRowComesIntoViewAtTheLeastSize)
{
    buildSmallestHome();
    for (const char* theme : {"paper", "slate"}) {
        SCOPED_TRACE(theme);
        ShownApp w(theme, kLeastWindow);
        {
            SCOPED_TRACE("before any scan");
            expectEverySidebarRowReachable(*w.window);
        }
        // Recent folders (one with a long name), the current view, review
        // candidates and file types lengthen the column.
        ASSERT_TRUE(w.scan(smallestLongFolder()));
        ASSERT_TRUE(w.scan(QDir::homePath()));
        w.state().setTab(AppTab::home);
        settleEvents();
        auto* sidebar = w.window->findChild<Sidebar*>();
        ASSERT_TRUE(sidebar->content()->findChild<QWidget*>("currentViewSection"));
        ASSERT_TRUE(sidebar->content()->findChild<QWidget*>("quickWinsSection"));
        ASSERT_TRUE(sidebar->content()->findChild<QWidget*>("fileTypesSection"));
        ASSERT_TRUE(sidebar->content()->findChild<QWidget*>("recent:" + smallestLongFolder()));
        {
            SCOPED_TRACE("after two scans");
            expectEverySidebarRowReachable(*w.window);
        }
        EXPECT_EQ(w.window->size(), kLeastWindow);
    }
}

// Every screen, every chart with the inspector beside it, a comparison point,
// a search hit and a notice of a folder with a 240-character name: none makes the
// window's least size larger than 1024 x 640, and at that size no screen's
// page is wider than the part of it in view.
TEST(SmallestWindow, NoScreenAsksForMoreThanTheLeastSize)
{
    buildSmallestHome();
    for (const char* theme : {"paper", "slate"}) {
        SCOPED_TRACE(theme);
        ShownApp w(theme, kLeastWindow);
        AppState& model = w.state();
        expectWithinTheLeastWindow(*w.window, "before any scan");
        // Comparison points of both folders (the first theme's stay saved).
        for (const QString& root : {smallestLongFolder(), QDir::homePath()}) {
            ASSERT_TRUE(w.scan(root));
            const size_t saved = model.snapshots().snapshots().size();
            model.captureSnapshot();
            ASSERT_TRUE(waitUntil([&] { return !model.snapshots().isSaving() && model.snapshots().snapshots().size() > saved; }));
        }
        for (AppTab tab : AppTabs::all) {
            model.setTab(tab);
            expectWithinTheLeastWindow(*w.window, AppTabs::rawValue(tab).toStdString());
            expectNoPageWiderThanItsView(*w.window, AppTabs::rawValue(tab).toStdString());
        }
        // The notice under the top bar, naming a long path.
        model.scanStore().setLastError("This scan could not be saved. unable to open database file: " +
                                       smallestLongFolder() + "/history.sqlite. Current results remain available.");
        expectWithinTheLeastWindow(*w.window, "a notice naming a long path");
        model.scanStore().setLastError(std::nullopt);
        model.setTab(AppTab::scan);
        writable(model).shell().setInspectorVisible(true);
        const DiskNodePtr folder = LoadedSubtree::find(model.session().scan()->root, smallestLongFolder());
        ASSERT_TRUE(folder);
        model.navigate(folder, true);
        ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder(); }));
        for (Visualization chart : Visualizations::all) {
            writable(model).navigation().setVisualization(chart);
            expectWithinTheLeastWindow(*w.window, "chart " + Visualizations::rawValue(chart).toStdString());
        }
        model.setTab(AppTab::search);
        model.search().setText(QString(12, QLatin1Char('d')));
        ASSERT_TRUE(waitUntil([&] { return !model.search().isSearching() && !model.search().results().empty(); }));
        auto* search = w.window->findChild<SearchTab*>();
        ASSERT_NE(search, nullptr);
        search->selectPath(model.search().results().front().path);
        expectWithinTheLeastWindow(*w.window, "a search hit");
        expectNoPageWiderThanItsView(*w.window, "a search hit");
    }
}
