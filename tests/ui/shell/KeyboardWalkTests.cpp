// The screens of a scanned home walked with the keyboard alone, in Paper and
// Slate, at the smallest window: Tab reaches each control in reading order,
// the window shows which one holds the focus (each stop looks different
// focused than not), and Return or Space presses it. The mind map's cards,
// the charts' items and the inspector's rows are driven by keys too; the
// Settings window is walked the same way.

#include "ui/explore/ScannedHomeWindow.hpp"

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "ui/charts/ChartCanvas.hpp"
#include "ui/charts/MindMapView.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/theme/KeyboardFocus.hpp"

#include "support/AppFixture.hpp"
#include "support/ShownApp.hpp"
#include "support/TabWalk.hpp"

#include <QAbstractButton>
#include <QTest>

using namespace qv;

namespace {

// The name of the inspector's row for an item ("Bilder, 258 KB").
QString rowName(QWidget& inspector, const QString& item)
{
    for (QWidget* w : inspector.findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->accessibleName().startsWith(item + ", ")) {
            return w->accessibleName();
        }
    }
    return {};
}

void waitForFolder(qvtest::SmallWindow& w)
{
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return !w.model.navigation().isLoadingFolder();
    }));
    w.settle();
}

QString selectedName(const qvtest::SmallWindow& w)
{
    const DiskNodePtr selection = w.model.navigation().selection();
    return selection ? selection->name : QString();
}

} // namespace

// Every stop of each screen shows its focus, and the stops a person looks
// for come in reading order; a switcher button answers Return and Space.
TEST(KeyboardWalk, EachScreenShowsEveryStopInOrder)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    const QStringList switcher{"Ranked Items", "Folders", "Treemap", "Sunburst", "Flame", "Bubbles", "Mind Map", "Age Map"};
    auto* panel = w.window->findChild<InspectorPanel*>();
    ASSERT_NE(panel, nullptr);
    const QStringList inspector{"Reveal", "Quick Look", "Copy Path", rowName(*panel, "Bilder")};
    ASSERT_FALSE(inspector.last().isEmpty());
    struct Screen {
        const char* name;
        AppTab tab;
        Visualization chart;
        QStringList stops; // in this order, among others
    };
    const std::vector<Screen> screens = {
        // The opportunities above the chart come before it.
        {"Ranked Items", AppTab::scan, Visualization::topSizes,
         switcher + QStringList{"By folder", "Developer Storage", "In this folder", "Ranked Items"} + inspector},
        {"Treemap", AppTab::scan, Visualization::treemap, switcher + QStringList{"Chart folder depth", "By folder", "Treemap"} + inspector},
        {"Folders", AppTab::scan, Visualization::folders, switcher + QStringList{"By age", "Folders"} + inspector},
        {"Sunburst", AppTab::scan, Visualization::sunburst, switcher + QStringList{"Chart folder depth", "Sunburst"} + inspector},
        {"Flame", AppTab::scan, Visualization::flame, switcher + QStringList{"Chart folder depth", "Flame"} + inspector},
        {"Bubbles", AppTab::scan, Visualization::bubbles, switcher + QStringList{"By type", "Bubbles"} + inspector},
        {"Mind Map", AppTab::scan, Visualization::mindMap,
         switcher + QStringList{"Inspect home", "Collapse branch for home", "Focus on home", "Inspect Bilder",
                                "Collapse branch for Bilder", "Focus on Bilder"} + inspector},
        {"Age Map", AppTab::scan, Visualization::ageMap, switcher + inspector},
        {"Developer Storage", AppTab::developer, Visualization::topSizes,
         {"Category", "Size", "Sort", "Show hidden", "Reveal in File Manager", "Add to Review Queue"}},
        {"Search", AppTab::search, Visualization::topSizes, {"Search indexed file names"}},
        {"Duplicates", AppTab::duplicates, Visualization::topSizes, {"Find duplicates"}},
        {"Monitor", AppTab::monitor, Visualization::topSizes, {"Memory"}},
        {"Saved Comparisons", AppTab::snapshots, Visualization::topSizes, {"Save comparison point"}},
        {"Applications", AppTab::apps, Visualization::topSizes,
         {"Search apps…", "Settings", "Refresh", "Review orphaned application data", "Review Uninstall",
          "Reveal in File Manager"}},
    };
    // The applications of a computer like this one, and the data of removed ones.
    const QString computer = home + "/computer";
    qvtest::buildAppFixture(computer, home);
    w.model.services().appInventory = [computer, home](const QString&) {
        return AppInventory::discover(AppSources::underRoot(computer, home));
    };
    w.model.services().orphanSearch = [home](const std::vector<InstalledApp>& installed, const QString&, qint64 size,
                                             int days) { return OrphanFinder::scan(installed, home, size, days); };
    for (const Theme& theme : {Themes::paper(), Themes::slate()}) {
        w.applyTheme(theme);
        for (const Screen& screen : screens) {
            SCOPED_TRACE(theme.name.toStdString() + " · " + screen.name);
            w.model.setTab(screen.tab);
            qvtest::writable(w.model).navigation().setVisualization(screen.chart);
            ASSERT_TRUE(qvtest::waitUntil([&] {
                return !w.model.applications().isLoadingApps() && !w.model.applications().isFindingOrphans();
            }));
            w.settle();
            QTest::qWait(50);
            QWidget* area = w.window->root()->tabScreen();
            ASSERT_TRUE(qvtest::focusFirstIn(*area));
            const std::vector<qvtest::TabStop> stops = qvtest::tabWalk(*w.window, 120);
            const QStringList names = qvtest::stopNames(stops);
            EXPECT_TRUE(qvtest::inOrder(names, screen.stops)) << names.join(" | ").toStdString();
            for (const qvtest::TabStop& stop : stops) {
                EXPECT_TRUE(stop.ringShown) << "no visible focus on " << stop.name.toStdString();
            }
        }
    }

    // The switcher's buttons answer Return and Space.
    w.model.setTab(AppTab::scan);
    w.settle();
    QWidget* area = w.window->root()->tabScreen();
    for (const auto& [name, key, chart] : {std::tuple{"Treemap", Qt::Key_Return, Visualization::treemap},
                                           std::tuple{"Bubbles", Qt::Key_Space, Visualization::bubbles},
                                           std::tuple{"Ranked Items", Qt::Key_Enter, Visualization::topSizes}}) {
        SCOPED_TRACE(name);
        QWidget* button = qvtest::stopNamed(*area, name);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        w.settle();
        EXPECT_EQ(w.model.navigation().visualization(), chart);
        EXPECT_EQ(KeyboardFocus::ringedWidget(), QApplication::focusWidget()) << "the ring stays on the focused control";
    }
}

// The mind map from the keyboard: Return on a card's name selects it and the
// inspector follows; Space on the chevron collapses the branch and Return
// expands it again, the focus staying on the chevron; Return on Focus makes
// the folder the map's root, the focus on the same link of its card, and Tab
// goes on to its branches.
TEST(KeyboardWalk, MindMapCardsAnswerTheKeys)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    qvtest::writable(w.model).navigation().setVisualization(Visualization::mindMap);
    w.settle();
    auto* map = qobject_cast<MindMapView*>(w.explore()->stage()->chart());
    ASSERT_NE(map, nullptr);
    auto* inspector = w.window->findChild<InspectorPanel*>();
    ASSERT_NE(inspector, nullptr);
    const DiskNodePtr bilder = LoadedSubtree::find(w.model.session().scan()->root, home + "/Bilder");
    ASSERT_TRUE(bilder);

    // Tab from the chart's first card to Bilder's name, as a person would.
    ASSERT_TRUE(qvtest::focusFirstIn(*map));
    for (int i = 0; i < 80 && qvtest::stopName(QApplication::focusWidget()) != "Inspect Bilder"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        w.settle();
    }
    QWidget* name = QApplication::focusWidget();
    ASSERT_EQ(qvtest::stopName(name), "Inspect Bilder");
    EXPECT_TRUE(qvtest::inWindow(name, w.window.get()).intersects(qvtest::inWindow(map->scrollArea()->viewport(), w.window.get())))
        << "the focused card is scrolled into view";

    struct Step {
        const char* what;
        Qt::Key key;
        QString focused;   // the stop holding the focus afterwards
        bool collapsed;    // Bilder's branch
        QString selected;  // the selection, and the inspector's subject
        QString root;      // the map's root
    };
    const std::vector<Step> steps = {
        {"Return on the name selects", Qt::Key_Return, "Inspect Bilder", false, "Bilder", "home"},
        {"Tab to the chevron", Qt::Key_Tab, "Collapse branch for Bilder", false, "Bilder", "home"},
        {"Space collapses", Qt::Key_Space, "Expand branch for Bilder", true, "Bilder", "home"},
        {"Return expands", Qt::Key_Return, "Collapse branch for Bilder", false, "Bilder", "home"},
        {"Tab to Focus", Qt::Key_Tab, "Focus on Bilder", false, "Bilder", "home"},
        {"Return focuses the folder, the focus on its card", Qt::Key_Return, "Focus on Bilder", false, "Bilder", "Bilder"},
        {"Tab to the first branch", Qt::Key_Tab, "Inspect Urlaub", false, "Bilder", "Bilder"},
        {"Space on a name selects", Qt::Key_Space, "Inspect Urlaub", false, "Urlaub", "Bilder"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QTest::keyClick(QApplication::focusWidget(), step.key);
        waitForFolder(w);
        map = qobject_cast<MindMapView*>(w.explore()->stage()->chart());
        ASSERT_NE(map, nullptr);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(qvtest::stopName(focused), step.focused);
        EXPECT_TRUE(map->isAncestorOf(focused));
        EXPECT_EQ(KeyboardFocus::ringedWidget(), focused);
        EXPECT_TRUE(qvtest::focusVisible(*w.window, *focused));
        EXPECT_EQ(map->canvas()->collapsed().contains(bilder->id), step.collapsed);
        EXPECT_EQ(selectedName(w), step.selected);
        EXPECT_EQ(inspector->shownTexts().value(0), step.selected) << "the inspector follows";
        EXPECT_EQ(w.model.displayedRoot()->name, step.root);
    }
}

// The charts drawn on one canvas: with the focus on the chart, the arrow
// keys select its items one after another (the inspector following), the
// ring goes round the chart, and Return opens a selected folder.
TEST(KeyboardWalk, ChartsSelectTheirItemsWithTheArrowKeys)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    auto* inspector = w.window->findChild<InspectorPanel*>();
    ASSERT_NE(inspector, nullptr);
    for (Visualization chart : {Visualization::treemap, Visualization::folders, Visualization::sunburst,
                                Visualization::flame, Visualization::bubbles}) {
        SCOPED_TRACE(Visualizations::rawValue(chart).toStdString());
        w.open(home);
        qvtest::writable(w.model).navigation().setVisualization(chart);
        w.model.select(nullptr);
        w.settle();
        ChartCanvas* canvas = w.explore()->stage()->findChild<ChartCanvas*>();
        ASSERT_NE(canvas, nullptr);
        const std::vector<DiskNodePtr> items = canvas->drawnItems();
        ASSERT_GE(items.size(), 3u);
        canvas->setFocus(Qt::TabFocusReason);
        w.settle();
        EXPECT_TRUE(qvtest::focusVisible(*w.window, *canvas));

        // From the drawn item selected now (none: before the first), one
        // step each; the ends hold.
        const auto current = [&] {
            const DiskNodePtr selection = w.model.navigation().selection();
            for (size_t i = 0; selection && i < items.size(); ++i) {
                if (items[i]->id == selection->id) {
                    return int(i);
                }
            }
            return -1;
        };
        const int last = int(items.size()) - 1;
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up,
                            Qt::Key_Up}) {
            const int before = current();
            const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
            const int expected = before < 0 ? 0 : std::clamp(before + (forward ? 1 : -1), 0, last);
            QTest::keyClick(canvas, key);
            w.settle();
            EXPECT_EQ(current(), expected);
            EXPECT_EQ(inspector->shownTexts().value(0), items[size_t(expected)]->name) << "the inspector follows";
        }
        EXPECT_EQ(current(), 0) << "Up stops at the first item";
        // The first folder drawn that is not the shown one.
        const auto folder = std::find_if(items.begin(), items.end(), [&](const DiskNodePtr& n) {
            return n->isDirectory && n->id != w.model.displayedRoot()->id;
        });
        ASSERT_NE(folder, items.end());
        for (auto it = items.begin(); it != folder; ++it) {
            QTest::keyClick(canvas, Qt::Key_Right);
        }
        QTest::keyClick(canvas, Qt::Key_Return);
        waitForFolder(w);
        EXPECT_EQ(w.model.displayedRoot()->name, (*folder)->name) << "Return opens the selected folder";
    }
}

// The inspector's largest items are stops of their own: Return on one
// selects it, as a click does.
TEST(KeyboardWalk, InspectorRowsSelectTheirItem)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    auto* inspector = w.window->findChild<InspectorPanel*>();
    ASSERT_NE(inspector, nullptr);
    QWidget* row = qvtest::stopNamed(*inspector, rowName(*inspector, "Bilder"));
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    w.settle();
    EXPECT_TRUE(qvtest::focusVisible(*w.window, *row));
    QTest::keyClick(row, Qt::Key_Return);
    w.settle();
    EXPECT_EQ(selectedName(w), "Bilder");
    EXPECT_EQ(inspector->shownTexts().value(0), "Bilder");
}

// The Settings window from the keyboard alone, in Paper and Slate: Tab
// reaches each control of its cards in reading order, the window scrolling
// each into view, and each shows its focus.
TEST(KeyboardWalk, TheSettingsWindowShowsEveryStopInOrder)
{
    for (const char* theme : {"paper", "slate"}) {
        SCOPED_TRACE(theme);
        qvtest::ShownApp shown(QString::fromLatin1(theme), QSize(1024, 640));
        shown.app.openSettings();
        QWidget* settings = shown.app.settingsWindow();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        settings->activateWindow();
        qvtest::settleFocus();
        ASSERT_TRUE(qvtest::focusFirstIn(*settings));
        const std::vector<qvtest::TabStop> stops = qvtest::tabWalk(*settings, 60);
        const QStringList names = qvtest::stopNames(stops);
        EXPECT_TRUE(qvtest::inOrder(names, {"Paper theme", "Slate theme", "Forest theme", "Ocean theme", "Aurora theme",
                                            "Automatically check for updates", "Check for Updates…",
                                            "Preview support report…", "Save crash reports locally",
                                            "Refresh storage usage", "Remove unused scan indexes",
                                            "Manage saved scans…", "Install CLI to ~/.local/bin", "Copy MCP JSON",
                                            "Copy Claude Code Cmd"}))
            << names.join(" | ").toStdString();
        for (const qvtest::TabStop& stop : stops) {
            EXPECT_TRUE(stop.ringShown) << "no visible focus on " << stop.name.toStdString();
        }
    }
}
