// Ranked Items in the main window over a scanned home, with the inspector
// open: driven from the keyboard (Down, Up, Enter, Backspace) with its focus
// ring in view; its count while a large folder is paged; and what an empty
// list says for each scope and filter, beside the stage's own message when
// nothing loaded matches, which lies on its own backing over every chart.

#include "ui/explore/ScannedHomeWindow.hpp"

#include "core/layout/RankedItems.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/DrawnText.hpp"

#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace qv;

namespace {

TopSizesView* ranked(const qvtest::SmallWindow& w)
{
    return qobject_cast<TopSizesView*>(w.explore()->stage()->chart());
}

QStringList rowNames(const TopSizesView* view)
{
    QStringList names;
    for (const DiskNodePtr& node : view->items()) {
        names << node->name;
    }
    return names;
}

} // namespace

TEST(RankedKeys, DownUpEnterAndBackspaceMoveTheSelectionAndTheShownFolder)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    TopSizesView* view = ranked(w);
    ASSERT_NE(view, nullptr);
    auto* inspector = w.window->findChild<InspectorPanel*>();
    ASSERT_NE(inspector, nullptr);
    const QStringList atHome = rowNames(view);
    ASSERT_GE(atHome.size(), 4) << atHome.join(", ").toStdString();
    const int bilder = int(atHome.indexOf("Bilder"));
    ASSERT_GE(bilder, 0);

    view->rows()->setFocus();
    w.settle();
    ASSERT_TRUE(view->rows()->hasFocus());

    struct Step {
        const char* name;
        Qt::Key key;
        QString selected;  // the selected row (and the inspector's item) after the key
        QString shown;     // the folder the list then shows
    };
    std::vector<Step> steps = {
        {"Down from no listed row takes the first", Qt::Key_Down, atHome[0], "home"},
        {"Down", Qt::Key_Down, atHome[1], "home"},
        {"Down", Qt::Key_Down, atHome[2], "home"},
        {"Up", Qt::Key_Up, atHome[1], "home"},
        {"Up", Qt::Key_Up, atHome[0], "home"},
        {"Up on the first row stays", Qt::Key_Up, atHome[0], "home"},
    };
    for (int i = 0; i < bilder; ++i) {
        steps.push_back({"Down to Bilder", Qt::Key_Down, atHome[i + 1], "home"});
    }
    steps.push_back({"Enter opens the folder", Qt::Key_Return, "Bilder", "Bilder"});
    steps.push_back({"Down in the opened folder", Qt::Key_Down, "Urlaub", "Bilder"});
    steps.push_back({"Backspace goes back, as Alt+Left does", Qt::Key_Backspace, "home", "home"});

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(view->rows(), step.key);
        ASSERT_TRUE(qvtest::waitUntil([&] {
            QApplication::processEvents();
            return !w.model.navigation().isLoadingFolder();
        }));
        w.settle();
        view = ranked(w);
        ASSERT_TRUE(w.model.navigation().selection());
        EXPECT_EQ(w.model.navigation().selection()->name, step.selected);
        EXPECT_EQ(w.model.displayedRoot()->name, step.shown);
        ASSERT_TRUE(w.explore()->inspectorShown());
        EXPECT_EQ(inspector->shownTexts().value(0), step.selected) << "the inspector follows";
        const QStringList rows = rowNames(view);
        if (rows.contains(step.selected)) {
            // The selected row is in view, inside the page.
            const int index = int(rows.indexOf(step.selected));
            const QRect row(view->rows()->mapTo(w.window.get(), view->rowRect(index).topLeft()), view->rowRect(index).size());
            const QRect page = qvtest::inWindow(w.page()->viewport(), w.window.get());
            EXPECT_TRUE(page.contains(row));
        }
        EXPECT_TRUE(view->rows()->hasFocus()) << "the keys keep working";
    }

    // Down through the whole list: each row it selects is brought into view.
    const QRect shown = qvtest::inWindow(w.page()->viewport(), w.window.get()) & w.window->rect();
    for (int i = 0; i < int(view->items().size()); ++i) {
        QTest::keyClick(view->rows(), Qt::Key_Down);
        w.settle();
        ASSERT_EQ(w.model.navigation().selection()->name, view->items()[size_t(i)]->name);
        const QRect row(view->rows()->mapTo(w.window.get(), view->rowRect(i).topLeft()), view->rowRect(i).size());
        EXPECT_TRUE(shown.contains(row)) << "row " << i + 1 << " in view";
    }
}

// The row the keys act on carries a ring in the accent colour while the
// list has the keyboard focus, and only then.
TEST(RankedKeys, TheFocusedListShowsItsRing)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    TopSizesView* view = ranked(w);
    ASSERT_NE(view, nullptr);
    const Theme theme = ThemeEnvironment::theme(view);
    const auto ringShown = [&](int index) {
        const QImage image = w.window->grab().toImage();
        const QPoint edge = view->rows()->mapTo(w.window.get(), QPoint(1, view->rowRect(index).center().y()));
        return QColor(image.pixel(edge)).rgb() == theme.accent.rgb();
    };
    EXPECT_FALSE(ringShown(0));
    view->rows()->setFocus();
    w.settle();
    EXPECT_TRUE(ringShown(0)) << "on the first row before any is selected";
    QTest::keyClick(view->rows(), Qt::Key_Down);
    QTest::keyClick(view->rows(), Qt::Key_Down);
    w.settle();
    EXPECT_TRUE(ringShown(1));
    EXPECT_FALSE(ringShown(0));
    view->rows()->clearFocus();
    w.settle();
    EXPECT_FALSE(ringShown(1));
}

// A folder of 720 pictures, read a page of 500 at a time: the count names
// the pictures shown, never the row standing for those still to load.
TEST(RankedCounts, TheCountNamesTheItemsWhilePaging)
{
    const QString home = qvtest::makeHome(720);
    qvtest::SmallWindow w(home);
    w.open(home + "/Bilder/Urlaub");
    TopSizesView* view = ranked(w);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->items().size(), 501u) << "500 pictures and the row for the rest";
    EXPECT_EQ(view->countLabel()->text(), "500 shown");
    w.explore()->pagingButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return !w.model.navigation().isLoadingFolder() && w.model.navigation().folderPage() == 1;
    }));
    w.settle();
    EXPECT_EQ(view->items().size(), 720u);
    EXPECT_EQ(view->countLabel()->text(), "720 shown");
}

// What each scope lists under a filter, and what an empty list says: the
// list's own line where the filter matches nothing of that scope, the
// stage's message (and no line of the list's) where it matches nothing
// loaded at all.
TEST(RankedCounts, AnEmptyListSaysWhy)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    struct Case {
        const char* folder;
        QString filter;
        RankedScope scope;
        QStringList rows;
        QString says;  // the list's line, empty for none
        bool stageMessage;
    } cases[] = {
        {"", "lied", RankedScope::thisFolder, {"Musik"}, "", false},
        {"", "lied", RankedScope::filesAnywhere, {"lied.flac"}, "", false},
        {"", "lied", RankedScope::foldersAnywhere, {}, "No loaded folder matches “lied”.", false},
        {"", "Urlaub", RankedScope::filesAnywhere, {}, "No loaded file matches “Urlaub”.", false},
        {"", "Urlaub", RankedScope::foldersAnywhere, {"Urlaub"}, "", false},
        {"", "zzz", RankedScope::thisFolder, {}, "", true},
        {"", "zzz", RankedScope::foldersAnywhere, {}, "", true},
        {"/Musik", "", RankedScope::foldersAnywhere, {}, "No folders are loaded below this folder.", false},
        {"/Musik", "", RankedScope::thisFolder, {"lied.flac"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " “" + c.filter.toStdString() + "” " +
                     RankedItems::rawValue(c.scope).toStdString());
        if (w.model.displayedRoot()->path != home + c.folder) {
            w.open(home + c.folder);
        }
        w.model.filterByName(c.filter);
        w.settle();
        TopSizesView* view = ranked(w);
        ASSERT_NE(view, nullptr);
        view->setScope(c.scope);
        w.settle();
        EXPECT_EQ(rowNames(view), c.rows);
        EXPECT_EQ(view->countLabel()->text(), QString::number(c.rows.size()) + " shown");
        EXPECT_EQ(view->emptyLabel()->isVisibleTo(w.window.get()), !c.says.isEmpty());
        if (!c.says.isEmpty()) {
            EXPECT_EQ(view->emptyLabel()->text(), c.says);
            const QRect line = qvtest::inWindow(view->emptyLabel(), w.window.get());
            EXPECT_TRUE(qvtest::inWindow(w.page()->viewport(), w.window.get()).contains(line)) << "in the first view";
        }
        EXPECT_EQ(w.explore()->stage()->showsNoMatches(), c.stageMessage);
    }
}

// With a filter that matches nothing loaded, the stage's message lies over
// the chart on a card of its own: in both themes and over the Age Map, the
// mind map and the bubbles (whose texts lie under it), the pixels around
// its texts are its card, not the chart's texts, and its texts and button
// are whole inside it.
TEST(RankedCounts, TheNoMatchesMessageHasItsOwnBacking)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    w.model.filterByName("zzz");
    for (const Theme* theme : {&Themes::paper(), &Themes::slate()}) {
        w.applyTheme(*theme);
        for (Visualization kind : {Visualization::ageMap, Visualization::mindMap, Visualization::bubbles,
                                   Visualization::treemap, Visualization::topSizes}) {
            SCOPED_TRACE(theme->name.toStdString() + " " + Visualizations::rawValue(kind).toStdString());
            w.model.chooseChart(kind);
            w.settle();
            VisualizationStage* stage = w.explore()->stage();
            ASSERT_TRUE(stage->showsNoMatches());
            // Scrolled down to the chart, as a person does to read it.
            w.page()->verticalScrollBar()->setValue(stage->parentWidget()->y());
            w.settle();
            auto* panel = stage->findChild<QWidget*>(QStringLiteral("noMatches"));
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->isVisibleTo(w.window.get()));
            const QRect backing = qvtest::inWindow(panel, w.window.get());
            EXPECT_TRUE(qvtest::inWindow(stage->chartCard(), w.window.get()).contains(backing));
            EXPECT_TRUE(qvtest::inWindow(w.page()->viewport(), w.window.get()).contains(backing)) << "in view";
            // Its own texts, whole and inside it.
            const QStringList lines = qvtest::drawnText(panel).lines();
            EXPECT_TRUE(lines.contains("No matches in loaded items")) << lines.join(" | ").toStdString();
            // Read back as drawn: a line that breaks after a hyphen goes on without a space.
            const QString read = lines.join(' ').replace(QStringLiteral("- "), QStringLiteral("-"));
            EXPECT_TRUE(read.contains("Load more items or use Search to query the file-name index."))
                << lines.join(" | ").toStdString();
            EXPECT_TRUE(backing.contains(qvtest::inWindow(stage->searchButton(), w.window.get())));
            EXPECT_EQ(stage->searchButton()->text(), "Search for “zzz”");
            // The pixels of its margins are its card: nothing of the chart shows through.
            const QImage image = w.window->grab().toImage();
            int card = 0;
            int sampled = 0;
            for (int x = backing.left() + 12; x < backing.right() - 12; x += 3) {
                for (int y : {backing.top() + 6, backing.bottom() - 6}) {
                    ++sampled;
                    card += QColor(image.pixel(x, y)).rgb() == theme->card.rgb() ? 1 : 0;
                }
            }
            EXPECT_EQ(card, sampled);
        }
    }
}

namespace {

// A home with more folders than the page shows at once, the one to open far
// down the ranking and holding more rows than the page shows too.
QString makeLongHome()
{
    const QString home = qvtest::makeHome(4);
    for (int i = 1; i <= 30; ++i) {
        EXPECT_TRUE(qvtest::writeFile(home + QStringLiteral("/Ordner %1/daten.bin").arg(i, 2, 10, QLatin1Char('0')),
                                      QByteArray(600'000 - i * 15'000, 'o')));
    }
    for (int i = 1; i <= 30; ++i) {
        EXPECT_TRUE(qvtest::writeFile(home + QStringLiteral("/Archiv/brief %1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                      QByteArray(2000 + i * 100, 'a')));
    }
    return home;
}

// Whether the row is drawn wholly inside the page.
bool rowInView(const qvtest::SmallWindow& w, const QString& name)
{
    return w.wholeRows().contains(name);
}

void waitForFolder(qvtest::SmallWindow& w)
{
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return !w.model.navigation().isLoadingFolder();
    }));
    w.settle();
    w.settle();
}

} // namespace

// A folder opened from far down the list shows its own rows from the top;
// going back by any road shows the folder just left; a click selects the
// row under the pointer; Return with no row selected selects the first.
TEST(RankedScroll, EachFolderShowsItsRowsAndTheClickedRowIsSelected)
{
    const QString home = makeLongHome();
    qvtest::SmallWindow w(home);
    // The menus the application puts on its window, with their keys.
    MenuCommands menus(w.model, w.window->menuBar(), w.window.get(), {});
    TopSizesView* view = ranked(w);
    ASSERT_NE(view, nullptr);
    const QStringList atHome = rowNames(view);
    const int archiv = int(atHome.indexOf("Archiv"));
    ASSERT_GT(archiv, 20) << atHome.join(", ").toStdString();
    ASSERT_FALSE(rowInView(w, "Archiv")) << "far down the list";

    struct Back {
        const char* name;
        std::function<void()> press;
    };
    const std::vector<Back> backs = {
        {"Backspace", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace); }},
        {"Alt+Left", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier); }},
        {"the toolbar's Back", [&] {
             QWidget* back = nullptr;
             for (QWidget* b : w.window->findChildren<QWidget*>()) {
                 if (b->accessibleName() == "Previous inspected folder" && b->isVisible()) {
                     back = b;
                 }
             }
             ASSERT_NE(back, nullptr);
             QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
         }},
    };
    for (const Back& back : backs) {
        SCOPED_TRACE(back.name);
        view = ranked(w);
        view->rows()->setFocus(Qt::TabFocusReason);
        w.settle();
        // Down to the folder, then Enter opens it.
        while (w.model.navigation().selection()->name != "Archiv") {
            QTest::keyClick(view->rows(), Qt::Key_Down);
            w.settle();
        }
        ASSERT_TRUE(rowInView(w, "Archiv"));
        QTest::keyClick(view->rows(), Qt::Key_Return);
        waitForFolder(w);
        view = ranked(w);
        ASSERT_EQ(w.model.displayedRoot()->name, "Archiv");
        ASSERT_EQ(view->items().size(), 30u);
        EXPECT_TRUE(rowInView(w, view->items()[0]->name)) << "the new folder's first row is in view";
        EXPECT_GE(w.wholeRows().size(), 5) << w.wholeRows().join(", ").toStdString();

        // Return with no row of the folder selected selects the first.
        ASSERT_TRUE(view->rows()->hasFocus());
        QTest::keyClick(view->rows(), Qt::Key_Return);
        w.settle();
        EXPECT_EQ(w.model.navigation().selection()->name, view->items()[0]->name);
        EXPECT_EQ(w.model.displayedRoot()->name, "Archiv");
        EXPECT_TRUE(rowInView(w, view->items()[0]->name));

        back.press();
        waitForFolder(w);
        view = ranked(w);
        ASSERT_EQ(w.model.displayedRoot()->name, "home");
        EXPECT_TRUE(rowInView(w, "Archiv")) << "the folder just left is in view: " << w.wholeRows().join(", ").toStdString();

        // A click on a row in view selects that row, and the page stays.
        const QStringList before = w.wholeRows();
        ASSERT_GE(before.size(), 3);
        const QString target = before[before.size() / 2];
        const int index = int(rowNames(view).indexOf(target));
        QTest::mouseClick(view->rows(), Qt::LeftButton, {}, view->rowRect(index).center());
        w.settle();
        EXPECT_EQ(w.model.navigation().selection()->name, target);
        EXPECT_EQ(w.wholeRows(), before) << "the page does not move";

        // Back to the top of home for the next road.
        w.page()->verticalScrollBar()->setValue(0);
        w.model.select(w.model.displayedRoot());
        w.settle();
    }
}
