// Every chart inside the Explore column beside the inspector, on a scanned
// home, at the smallest window and the two larger ones: no chart asks for
// more width than the column has, also with a 240-character name shown or
// focused (each long name drawn is cut in the middle), the stage and its
// notes end inside it, and the mind map shows its root and branch cards whole with their Focus
// links; a roll-up card offers nothing that would do nothing.

#include "ui/explore/ScannedHomeWindow.hpp"

#include "core/layout/ExploreRules.hpp"
#include "ui/charts/FoldersView.hpp"
#include "ui/charts/MindMapView.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/evidence/InspectorPanel.hpp"

#include "support/DrawnText.hpp"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

using namespace qv;

namespace {

// The window sizes a window manager leaves of the three screens checked.
const QSize kWindows[] = {{1024, 620}, {1280, 780}, {1440, 880}};

std::string named(QSize size, Visualization kind)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
           Visualizations::rawValue(kind).toStdString();
}

} // namespace

TEST(ChartColumn, EveryChartFitsTheColumnBesideTheInspector)
{
    const QString home = qvtest::makeHome(12);
    // A folder named with 240 characters, holding names as long: shown as a
    // child of the home, and focused.
    const qvtest::LongNames longNames = qvtest::addLongNames(home);
    const QString& longFolder = longNames.folder;
    qvtest::SmallWindow w(home);
    struct Focus {
        const char* what;
        QString path;
        bool titleWhole; // the folder cards' title
    };
    const Focus focuses[] = {{"the home, holding a 240-character name", home, true},
                             {"a folder named with 240 characters", longFolder, false}};
    for (const Focus& focus : focuses) {
        w.open(focus.path);
        for (QSize size : kWindows) {
            w.window->setMinimumSize(0, 0);
            w.window->resize(size);
            for (Visualization kind : Visualizations::all) {
                SCOPED_TRACE(std::string(focus.what) + ", " + named(size, kind));
                w.model.chooseChart(kind);
                w.settle();
                ASSERT_TRUE(w.explore()->inspectorShown());
                VisualizationStage* stage = w.explore()->stage();
                const QRect page = qvtest::inWindow(w.page()->viewport(), w.window.get());
                const int column = page.width() - 2 * ExploreRules::stagePadding;
                EXPECT_LE(stage->minimumSizeHint().width(), column) << "the chart asks for no more than the column";
                // The chart's caption reads whole, in at most two lines: it
                // never squeezes beside the chart's controls a word a line.
                QLabel* caption = w.explore()->header()->descriptionLabel();
                const QStringList captionLines = qvtest::drawnText(caption).lines();
                EXPECT_EQ(captionLines.join(' '), caption->text());
                EXPECT_LE(captionLines.size(), 2) << captionLines.join(" | ").toStdString();
                const QRect shown = qvtest::inWindow(stage, w.window.get());
                EXPECT_GE(shown.left(), page.left());
                EXPECT_LE(shown.right(), page.right()) << "the stage ends inside the column";
                EXPECT_LE(qvtest::inWindow(stage->chart(), w.window.get()).right(), page.right());
                EXPECT_LT(page.right(),
                          qvtest::inWindow(w.window->findChild<InspectorPanel*>(), w.window.get()).left())
                    << "the inspector lies beside the column, not over it";
                // Each note is whole and inside the column.
                for (QLabel* note : stage->notesArea()->findChildren<QLabel*>()) {
                    const QRect at = qvtest::inWindow(note, w.window.get());
                    EXPECT_GE(at.left(), page.left()) << note->text().toStdString();
                    EXPECT_LE(at.right(), page.right()) << note->text().toStdString();
                    EXPECT_EQ(qvtest::drawnText(note).lines().join(' '), note->text());
                }
                // Each long name the chart draws is cut in the middle: its
                // start and its end (the extension) stay in view.
                int cut = 0;
                for (const qvtest::DrawnRun& run : qvtest::drawnText(stage).runs) {
                    const QString shown = run.text.section(QStringLiteral(" · "), 0, 0);
                    for (const QString& name : longNames.names) {
                        if (!shown.contains(name.left(8))) {
                            continue;
                        }
                        ++cut;
                        EXPECT_TRUE(shown.contains(QChar(0x2026)) && shown.startsWith(name.left(2)) &&
                                    shown.endsWith(name.right(2)))
                            << shown.toStdString();
                    }
                }
                // The folder cards' title is cut only when it is too long
                // for the column: a short one shows whole.
                if (auto* folders = qobject_cast<FoldersView*>(stage->chart())) {
                    const QString title = folders->titleLabel()->text();
                    const QString drawn = qvtest::drawnText(folders->titleLabel()).lines().value(0);
                    EXPECT_EQ(drawn == title, focus.titleWhole) << drawn.toStdString();
                    EXPECT_TRUE(drawn.startsWith(title.left(2)) && drawn.endsWith(title.right(2))) << drawn.toStdString();
                }
                // Every chart but the sunburst, which names only its centre
                // and only where there is room, draws one of them.
                if (kind != Visualization::sunburst) {
                    EXPECT_GE(cut, 1) << "a long name drawn";
                }
            }
        }
    }
}

// The mind map of the home in the smallest window beside the inspector: the
// root card and every branch card lie whole in the map's view (the third
// column is reached by scrolling), each with its Focus link, and the hint
// above the map is whole. At the larger sizes the same holds.
TEST(ChartColumn, TheMindMapShowsItsRootAndBranchesWholeWithTheirFocusLinks)
{
    const QString home = qvtest::makeHome(12);
    qvtest::SmallWindow w(home);
    w.model.chooseChart(Visualization::mindMap);
    for (QSize size : kWindows) {
        SCOPED_TRACE(named(size, Visualization::mindMap));
        w.window->setMinimumSize(0, 0);
        w.window->resize(size);
        w.settle();
        auto* mind = qobject_cast<MindMapView*>(w.explore()->stage()->chart());
        ASSERT_NE(mind, nullptr);
        MindMapCanvas* canvas = mind->canvas();
        const QRect view = qvtest::inWindow(mind->scrollArea()->viewport(), w.window.get());
        const QRect page = qvtest::inWindow(w.page()->viewport(), w.window.get());
        EXPECT_LE(view.right(), page.right());
        EXPECT_EQ(mind->scrollArea()->horizontalScrollBar()->value(), 0);

        QStringList branchNames;
        int focusLinks = 0;
        for (const MindBranch& branch : canvas->map().branches) {
            const bool rootOrBranch = branch.parent == branch.point || branch.parent == canvas->map().branches.front().point;
            if (!rootOrBranch) {
                continue;
            }
            branchNames << branch.node->name;
            const QRect card(canvas->mapTo(w.window.get(), canvas->cardRect(branch).topLeft().toPoint()),
                             canvas->cardRect(branch).size().toSize());
            EXPECT_GE(card.left(), view.left()) << branch.node->name.toStdString();
            EXPECT_LE(card.right(), view.right()) << branch.node->name.toStdString();
            // The Focus link a person presses: its accessible stand-in, where
            // it is drawn.
            auto* focus = canvas->findChild<QAbstractButton*>(QStringLiteral("mindmap-focus:") + branch.node->path);
            if (branch.node->isDirectory) {
                ASSERT_NE(focus, nullptr) << branch.node->name.toStdString();
                const QRect link = qvtest::inWindow(focus, w.window.get());
                EXPECT_GE(link.left(), view.left()) << branch.node->name.toStdString();
                EXPECT_LE(link.right(), view.right()) << branch.node->name.toStdString();
                ++focusLinks;
            }
        }
        EXPECT_TRUE(branchNames.contains(".local")) << branchNames.join(", ").toStdString();
        EXPECT_TRUE(branchNames.contains("Bilder")) << branchNames.join(", ").toStdString();
        EXPECT_GE(focusLinks, 5);

        // The hint is whole, on as many lines as the column needs.
        auto* hint = mind->findChild<QLabel*>();
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), "Click to inspect · expand branches with the chevron · Focus to explore deeper");
        EXPECT_EQ(qvtest::drawnText(hint).lines().join(' '), hint->text());
        EXPECT_LE(qvtest::inWindow(hint, w.window.get()).right(), page.right());
    }
}

// A folder of 720 pictures, of which the first page of 500 is loaded: in the
// mind map the card standing for the other 220 has no Quick Look button,
// and its menu offers Reveal and Quick Look only as unavailable, while a
// picture's card keeps both.
TEST(ChartColumn, ARollUpCardOffersNoQuickLookThatDoesNothing)
{
    const QString home = qvtest::makeHome(720);
    qvtest::SmallWindow w(home);
    w.model.chooseChart(Visualization::mindMap);
    w.open(home + "/Bilder/Urlaub");
    auto* mind = qobject_cast<MindMapView*>(w.explore()->stage()->chart());
    ASSERT_NE(mind, nullptr);
    MindMapCanvas* canvas = mind->canvas();

    const auto menuOf = [&](const MindBranch& branch) {
        const QPoint at = canvas->cardRect(branch).center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
        QApplication::sendEvent(canvas, &event);
        QMenu* menu = canvas->findChild<QMenu*>();
        QStringList items;
        if (menu) {
            for (QAction* action : menu->actions()) {
                items << action->text() + (action->isEnabled() ? "" : " (unavailable)");
            }
            menu->close();
            delete menu;
        }
        return items;
    };
    const auto previewControls = [&](const MindBranch& branch) {
        int count = 0;
        for (QAbstractButton* control : canvas->accessibleControls()) {
            count += control->accessibleName() == "Quick Look " + branch.node->name ? 1 : 0;
        }
        return count;
    };

    int rollUps = 0;
    int pictures = 0;
    for (const MindBranch& branch : canvas->map().branches) {
        if (branch.node->isDirectory) {
            continue;
        }
        SCOPED_TRACE(branch.node->name.toStdString());
        if (branch.node->isSynthetic) {
            ++rollUps;
            EXPECT_EQ(previewControls(branch), 0);
            EXPECT_EQ(canvas->hit(canvas->cardRect(branch).bottomRight() - QPointF(20, 18)).second,
                      MindMapCanvas::Part::card)
                << "nothing to press where a file's eye would be";
            EXPECT_EQ(menuOf(branch), QStringList({"Reveal in File Manager (unavailable)", "Quick Look (unavailable)",
                                                   "Add to Cleanup (unavailable)"}));
        } else {
            ++pictures;
            EXPECT_EQ(previewControls(branch), 1);
            EXPECT_EQ(menuOf(branch), QStringList({"Reveal in File Manager", "Quick Look", "Add to Cleanup"}));
        }
    }
    EXPECT_EQ(rollUps, 1) << "the pictures not loaded yet";
    EXPECT_GE(pictures, 1);
}
