// The chart stage, the treemap and the ranked list over a model showing a
// small tree: clicks, double clicks, the name filter, scopes and menus.

#include "ui/charts/ExploreFixture.hpp"

#include "core/layout/LayoutFixtures.hpp"

#include "core/layout/TreemapScene.hpp"
#include "ui/charts/ChartAccessibility.hpp"
#include "ui/charts/ChartActions.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/opportunities/AgeAnalyzer.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/BubblesView.hpp"
#include "ui/charts/FlameView.hpp"
#include "ui/charts/FoldersView.hpp"
#include "ui/charts/MindMapView.hpp"
#include "ui/theme/CountBadge.hpp"
#include "ui/charts/SunburstView.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/TreemapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/theme/SegmentedPill.hpp"
#include "support/ModelTestAccess.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>

using namespace qv;
using qvtest::names;
using qvtest::waitUntil;

namespace {

// Large files, untouched for three years, largest first.
std::vector<DiskNodePtr> untouchedFiles(int count)
{
    // Well past the one year after which the age map's staging reason calls a file untouched.
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    std::vector<DiskNodePtr> files;
    for (int i = 0; i < count; ++i) {
        // Each file is one byte smaller than the one before (old0 has 20,000,000, old1
        // 19,999,999), so sorting by size has no ties and keeps the order of the list.
        files.push_back(DiskNode::create({.id = QUuid::createUuid(), .path = QStringLiteral("/scan/old%1.mkv").arg(i),
                                          .name = QStringLiteral("old%1.mkv").arg(i), .allocatedSize = 20'000'000 - i,
                                          .fileCount = 1, .modified = old}));
    }
    return files;
}

// Adds a real stage to the fixture's model and its recording services. A test calls show first,
// which builds the actions and the stage on them, then sends events to the chart and reads the
// model, or the lists of previewed, revealed and staged paths.
struct ChartViewTest : qvtest::ExploreFixture {
    std::unique_ptr<ChartActions> actions;
    std::unique_ptr<VisualizationStage> stage;

    void show(Visualization kind) { show(kind, services()); }
    void show(Visualization kind, const ChartServices& with)
    {
        // Set before the stage is built, so its first chart is already the wanted kind and a test
        // can cast stage->chart() straight after show.
        qvtest::writable(*model).navigation().setVisualization(kind);
        actions = std::make_unique<ChartActions>(*model, with);
        stage = std::make_unique<VisualizationStage>(*actions);
        stage->resize(800, 560);
        stage->show();
        // What the stage draws: the shown scan, as navigated, with its age.
        QObject::connect(&model->session(), &ScanSession::changed, stage.get(), &VisualizationStage::refresh);
        QObject::connect(&model->navigation(), &NavigationState::changed, stage.get(), &VisualizationStage::refresh);
        QObject::connect(&model->analyses(), &ScanAnalyses::changed, stage.get(), &VisualizationStage::refresh);
        QApplication::processEvents();
    }

    // Null while another kind of chart is on show, so centreOf works for the treemap only.
    TreemapView* treemap() const { return qobject_cast<TreemapView*>(stage->chart()); }

    // The centre of the drawn tile of a node, in the treemap's coordinates.
    QPoint centreOf(const DiskNodePtr& node) const
    {
        // Compared by id, and read from the tiles at the time of the call: ask again after a
        // resize or a change of folder, because an earlier point may then lie in another tile.
        for (const TreemapTile& tile : treemap()->tiles()) {
            if (tile.node->id == node->id) {
                // Below a nesting tile's header.
                return tile.nests ? QPointF(tile.rect.center().x(), tile.rect.top() + 11).toPoint()
                                  : tile.rect.center().toPoint();
            }
        }
        // Marks the test as failed but does not stop it; the caller goes on with the point (0, 0).
        ADD_FAILURE() << "no tile for " << node->name.toStdString();
        return {};
    }

    void TearDown() override
    {
        // The stage refers to the actions, so it goes first, and both go before the fixture takes
        // down what they were built on.
        stage.reset();
        actions.reset();
        ExploreFixture::TearDown();
    }
};

} // namespace

// A single click selects only after the time in which a second click could make it a double click.
// The test therefore looks at the selection twice: unchanged right after the click, changed after
// the wait.
TEST_F(ChartViewTest, ClickOnATileSelectsItsNodeOnceNoSecondClickFollows)
{
    show(Visualization::treemap);
    ASSERT_NE(treemap(), nullptr);
    const QPoint at = centreOf(movie);
    QTest::mouseClick(treemap(), Qt::LeftButton, {}, at);
    // Still waiting for a possible second click.
    EXPECT_TRUE(treemap()->clickPending());
    // The shown folder is still the selection; movie.mkv becomes it only when the pending click
    // runs out.
    EXPECT_EQ(selectedName(), "scan");
    ASSERT_TRUE(waitUntil([&] { return selectedName() == "movie.mkv"; }, 5000));

    // A nested tile is found below its folder's header.
    QTest::mouseClick(treemap(), Qt::LeftButton, {}, centreOf(holiday));
    ASSERT_TRUE(waitUntil([&] { return selectedName() == "holiday.jpg"; }, 5000));
    // A click in the margin between tiles changes nothing, then or later.
    QTest::mouseClick(treemap(), Qt::LeftButton, {}, QPoint(1, 1));
    // With no click pending nothing can change the selection later, so this check covers the "then
    // or later" without a wait.
    EXPECT_FALSE(treemap()->clickPending());
    EXPECT_EQ(selectedName(), "holiday.jpg");
}

// QTest's double click sends a full first click before the second, so the chart has a selection
// pending that the double click must cancel. A folder becomes the shown root; a file is handed to
// the preview service.
TEST_F(ChartViewTest, DoubleClickOpensAFolderAndBackReturns)
{
    show(Visualization::treemap);
    QTest::mouseDClick(treemap(), Qt::LeftButton, {}, centreOf(projects));
    EXPECT_EQ(focusName(), "projects");
    EXPECT_EQ(model->displayedRoot()->id, projects->id);
    // The chart now draws the folder's children.
    QStringList drawn = names(treemap()->drawnItems());
    // build.log lies inside projects, while movie.mkv lies beside it, so the pair tells the two
    // folders' drawings apart.
    EXPECT_TRUE(drawn.contains("build.log"));
    EXPECT_FALSE(drawn.contains("movie.mkv"));

    model->goBack();
    EXPECT_EQ(focusName(), "scan");
    drawn = names(treemap()->drawnItems());
    EXPECT_TRUE(drawn.contains("movie.mkv"));

    // A double click on a file previews it and never also selects it.
    model->select(root);
    QTest::mouseDClick(treemap(), Qt::LeftButton, {}, centreOf(notes));
    EXPECT_EQ(previewed, QStringList{"/scan/notes.txt"});
    EXPECT_FALSE(treemap()->clickPending()) << "the first click's selection would follow";
    // The selection made just above is still there, so neither half of the double click replaced
    // it.
    EXPECT_EQ(selectedName(), "scan");
}

// The filter compares names without regard to case. An item stays lit if it matches or has a match
// below it; the message appears when no item under the shown folder matches.
TEST_F(ChartViewTest, FilterDimsTilesAndShowsTheMessageWhenNothingLoadedMatches)
{
    show(Visualization::treemap);
    EXPECT_FALSE(stage->showsNoMatches());
    // The count of notes grows from one to two while a filter is set, as checked again below.
    EXPECT_EQ(stage->notes().size(), 1);

    qvtest::writable(*model).navigation().setSearchQuery("HOLIDAY");
    EXPECT_FALSE(treemap()->isDimmed(photos->id));  // a match below keeps the folder lit
    EXPECT_FALSE(treemap()->isDimmed(holiday->id));
    EXPECT_TRUE(treemap()->isDimmed(portrait->id));
    EXPECT_TRUE(treemap()->isDimmed(movie->id));
    EXPECT_FALSE(stage->showsNoMatches());
    EXPECT_EQ(stage->notes().size(), 2);

    // Only the shown folder's own name matches: nothing loaded does.
    qvtest::writable(*model).navigation().setSearchQuery("scan");
    // The items' paths all begin with "/scan", so this also shows that the filter reads names and
    // not paths.
    EXPECT_TRUE(stage->showsNoMatches());
    const auto labels = stage->findChildren<QLabel*>();
    // Visibility counts as well as the text, since a label can exist in the stage while it is
    // hidden.
    const bool messageVisible = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == "No matches in loaded items" && l->isVisible();
    });
    EXPECT_TRUE(messageVisible);

    // An empty query means no filter, not a filter that matches nothing.
    qvtest::writable(*model).navigation().setSearchQuery("");
    EXPECT_FALSE(stage->showsNoMatches());
    EXPECT_FALSE(treemap()->isDimmed(movie->id));
}

// The button carries the chart's filter text over to the search screen, so the user need not type
// it again.
TEST_F(ChartViewTest, TheNoMatchesNoteLeadsToSearchWithTheSameText)
{
    show(Visualization::treemap);
    qvtest::writable(*model).navigation().setSearchQuery("scan");
    ASSERT_TRUE(stage->showsNoMatches());
    QPushButton* button = stage->searchButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Search for “scan”");

    button->click();
    EXPECT_EQ(model->shell().tab(), AppTab::search);
    EXPECT_EQ(model->search().text(), "scan");

    // Clearing the filter ends the state without matches, and the button is hidden with it.
    qvtest::writable(*model).navigation().setSearchQuery("");
    EXPECT_FALSE(button->isVisible());
}

// layoutCount rises each time the tiles are computed. Painting, hovering and selecting must reuse
// the stored tiles; a new size or depth must make them stale.
TEST_F(ChartViewTest, LayoutIsCachedAcrossPaintsAndPointerMovesButFollowsSizeAndDepth)
{
    show(Visualization::treemap);
    // Asking for the items brings the layout up to date, so the count taken next does not include
    // a layout that was still due.
    treemap()->drawnItems();
    const int before = treemap()->layoutCount();
    // Nineteen positions from x = 10 to x = 676 cross several tiles. sendEvent and repaint both
    // act at once, so a layout caused by either has been counted when the loop ends.
    for (int x = 10; x < 700; x += 37) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), treemap()->mapToGlobal(QPointF(x, 200)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(treemap(), &move);
        treemap()->repaint();
    }
    model->select(movie);  // a new selection only repaints
    treemap()->repaint();
    EXPECT_EQ(treemap()->layoutCount(), before);

    stage->resize(700, 560);
    QApplication::processEvents();
    treemap()->drawnItems();
    // Greater, not one more, because a resize may pass through several sizes before it settles.
    EXPECT_GT(treemap()->layoutCount(), before);
    const int afterResize = treemap()->layoutCount();
    qvtest::writable(*model).navigation().setRenderDepth(1);
    treemap()->drawnItems();
    // A change of depth leaves the size alone, so exactly one new layout is due.
    EXPECT_EQ(treemap()->layoutCount(), afterResize + 1);
}

// The sunburst's centre label is laid out with the rings, not on every
// paint, and so must be laid out again when the application font changes.
TEST_F(ChartViewTest, TheSunburstCentreLabelFollowsTheApplicationFont)
{
    model->select(root);
    show(Visualization::sunburst);
    // On its own, so that no neighbour's new size resizes it.
    auto sunburst = std::make_unique<SunburstView>(*actions);
    sunburst->resize(600, 500);
    sunburst->show();
    QApplication::processEvents();
    // The picture to compare with, taken after the first layout so that the count read next is
    // settled.
    const QImage before = sunburst->grab().toImage();
    const int layouts = sunburst->layoutCount();
    // Without this the difference looked for at the end would prove nothing, since the chart might
    // draw differently each time.
    ASSERT_EQ(sunburst->grab().toImage(), before) << "a repaint alone draws the same";
    EXPECT_EQ(sunburst->layoutCount(), layouts);

    const QFont original = QApplication::font();
    QFont spaced = original;
    // Wider letter spacing changes how the text is drawn while the family and the point size stay
    // the same.
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QApplication::setFont(spaced);
    QApplication::processEvents();
    const QImage after = sunburst->grab().toImage();
    // The font belongs to the whole application, so it is put back before the checks and does not
    // reach later tests.
    QApplication::setFont(original);
    QApplication::processEvents();
    EXPECT_GT(sunburst->layoutCount(), layouts);
    EXPECT_NE(after, before) << "the label is drawn in the new font";
}

// The list ranks by size, largest first, with equal sizes in order of name. Its three scopes are
// the shown folder's direct children, the files of the whole tree, and the folders of the whole
// tree.
TEST_F(ChartViewTest, RankedItemsOrderAndScopes)
{
    show(Visualization::topSizes);
    auto* ranked = qobject_cast<TopSizesView*>(stage->chart());
    ASSERT_NE(ranked, nullptr);
    // The first scope mixes folders and files; what lies inside Photos or projects is not listed
    // by itself.
    EXPECT_EQ(names(ranked->items()), QStringList({"Photos", "projects", "movie.mkv", "notes.txt"}));
    EXPECT_EQ(ranked->countLabel()->text(), "4 shown");

    // The first scope comes last on purpose: the list already starts there, so only a return to it
    // from another scope shows that its segment works.
    struct Case {
        int segment;
        QStringList expected;
    } cases[] = {
        // portrait.png and build.log are of one size: by name.
        {1, {"holiday.jpg", "movie.mkv", "build.log", "portrait.png", "main.cpp", "notes.txt"}},
        {2, {"Photos", "projects", "src"}},
        {0, {"Photos", "projects", "movie.mkv", "notes.txt"}},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(ranked->scopePicker()->segments()[c.segment], Qt::LeftButton);
        // Scope 1 brings up files from any depth, such as main.cpp two folders down; scope 2 lists
        // src, which lies inside projects.
        EXPECT_EQ(names(ranked->items()), c.expected) << c.segment;
        EXPECT_EQ(ranked->countLabel()->text(), QString::number(c.expected.size()) + " shown");
    }
    EXPECT_TRUE(ranked->captionLabel()->text().startsWith("Select an item"));

    // The filter leaves non-matching rows out; the caption of the tree-wide scopes says they are bounded.
    QTest::mouseClick(ranked->scopePicker()->segments()[1], Qt::LeftButton);
    // Leaves one of the six files, and the upper case again checks that case is ignored.
    qvtest::writable(*model).navigation().setSearchQuery(".PNG");
    EXPECT_EQ(names(ranked->items()), QStringList({"portrait.png"}));
    EXPECT_TRUE(ranked->captionLabel()->text().startsWith("Largest 60 items"));

    // A click selects the row and brings the inspector back.
    qvtest::writable(*model).shell().setInspectorVisible(false);
    QTest::mouseClick(ranked->rows(), Qt::LeftButton, {}, ranked->rowRect(0).center());
    // Checked without a wait, unlike the treemap: a row selects at once.
    EXPECT_EQ(selectedName(), "portrait.png");
    EXPECT_TRUE(model->shell().inspectorVisible());

    // Switching charts and back starts the list in its first scope again.
    qvtest::writable(*model).navigation().setVisualization(Visualization::treemap);
    qvtest::writable(*model).navigation().setVisualization(Visualization::topSizes);
    // The stage makes its chart anew for each kind, so the list is fetched again instead of using
    // the pointer from before the switch.
    ranked = qobject_cast<TopSizesView*>(stage->chart());
    ASSERT_NE(ranked, nullptr);
    EXPECT_EQ(ranked->scope(), RankedScope::thisFolder);
}

// The menus are compared as plain texts, so a changed order, separator or enabled state shows up
// in one comparison. The second half calls the shared actions directly and reads what the
// fixture's services recorded.
TEST_F(ChartViewTest, MenusAndActionsRespectSyntheticItemsAndScans)
{
    show(Visualization::treemap);
    // The last argument marks the node as synthetic: it stands for several items and has no file
    // of its own.
    const DiskNodePtr rollUp = qvtest::fileNode("/scan/〈3 more items〉", 10, true);
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            // A separator becomes a dash and a disabled action gets " (off)", so {"Copy Path",
            // "—", "Add to Cleanup (off)"} describes an end of the menu where staging is not
            // possible.
            out << (a->isSeparator() ? QString("—") : a->text() + (a->isEnabled() ? "" : " (off)"));
        }
        // The menus are made without a parent, so nothing else would delete them.
        delete menu;
        return out;
    };
    EXPECT_EQ(texts(actions->tileMenu(notes, nullptr)),
              QStringList({"Reveal in File Manager", "Quick Look", "Focus", "Copy Path", "—", "Add to Cleanup"}));
    EXPECT_EQ(texts(actions->tileMenu(rollUp, nullptr)), QStringList({"Reveal in File Manager", "Quick Look", "Focus",
                                                                       "Copy Path", "—", "Add to Cleanup (off)"}));
    // The canvas menu has no separator and offers Focus for a folder only, whereas the tile menu
    // lists it for a file too.
    EXPECT_EQ(texts(actions->canvasMenu(notes, nullptr)),
              QStringList({"Reveal in File Manager", "Quick Look", "Copy Path", "Add to Cleanup"}));
    EXPECT_EQ(texts(actions->canvasMenu(photos, nullptr)),
              QStringList({"Reveal in File Manager", "Quick Look", "Focus", "Copy Path", "Add to Cleanup"}));

    // Synthetic items are never previewed, revealed, copied or staged; open only selects a synthetic folder.
    actions->preview(rollUp);
    actions->reveal(rollUp);
    actions->stage(rollUp);
    actions->open(rollUp);
    EXPECT_TRUE(previewed.isEmpty());
    // None of the four calls on the roll-up reached a service, although the menu above lists
    // Reveal and Quick Look as enabled: the guard is in the actions, not in the menu.
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(staged.isEmpty());

    actions->stage(notes);
    // The fixture records a staged item as its path, a bar and the reason given for staging.
    EXPECT_EQ(staged, QStringList{"/scan/notes.txt|Reviewed in Explore"});
    qvtest::writable(*model).session().setIsScanning(true);
    // The same file could be staged one line earlier, so it is the running scan that turns staging
    // off.
    EXPECT_FALSE(actions->canStage(notes));
    qvtest::writable(*model).session().setIsScanning(false);

    // Without a Review Queue there is nothing to stage into: the item is off, not a silent no-op.
    ChartActions bare(*model, ChartServices{});
    EXPECT_FALSE(bare.canStage(notes));
}

// Two limits meet here: the chart draws 120 tiles and gathers the rest in a roll-up, while
// assistive tools are offered the first 200 items of the folder. The list is therefore longer than
// what is drawn.
TEST_F(ChartViewTest, AccessibleItemsStopAt200AndChartsWithTheirOwnKeepThem)
{
    std::vector<DiskNodePtr> many;
    for (int i = 0; i < 250; ++i) {
        // Sizes run from 1,000 to 1,249 bytes, so f0 is the smallest and f249 the largest, and the
        // first label tells whether a list follows the tree or the size.
        many.push_back(qvtest::fileNode(QStringLiteral("/wide/f%1").arg(i), 1000 + i));
    }
    DiskNodePtr wide = qvtest::folderNode("/wide", many);
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = wide;
    // Replaces the fixture's small tree before the stage is built.
    model->apply(result, false);
    show(Visualization::treemap);
    const QStringList labels = ChartAccessibility::presentedLabels(stage.get());
    ASSERT_EQ(labels.size(), 200);
    // The smallest file comes first, so this list keeps the order of the folder's children.
    EXPECT_EQ(labels.front(), "f0, 1 KB");
    // The treemap draws 120 tiles and a roll-up of the other 130.
    EXPECT_EQ(treemap()->drawnItems().size(), 121u);

    // Pressing an item selects it; its named actions reach the shared actions.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(stage.get());
    // The fourth item, which is f3 because the list keeps the folder's order.
    QAccessibleInterface* item = list->child(3);
    ASSERT_NE(item, nullptr);
    QAccessibleActionInterface* act = item->actionInterface();
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->actionNames(), QStringList({QAccessibleActionInterface::pressAction(), "Focus", "Quick Look",
                                               "Reveal in File Manager"}));
    act->doAction(QAccessibleActionInterface::pressAction());
    // Pressing selects at once; only a mouse click has to wait for a possible second one.
    EXPECT_EQ(selectedName(), "f3");
    act->doAction("Quick Look");
    EXPECT_EQ(previewed, QStringList{"/wide/f3"});

    // The ranked list keeps its own accessible rows, labelled with "on disk" and also stopping at 200.
    qvtest::writable(*model).navigation().setVisualization(Visualization::topSizes);
    auto* ranked = qobject_cast<TopSizesView*>(stage->chart());
    ASSERT_NE(ranked, nullptr);
    const QStringList rows = ChartAccessibility::presentedLabels(ranked->rows());
    ASSERT_EQ(rows.size(), 200);
    // Ranked by size, so the largest file leads; 1,249 bytes are still shown as 1 KB.
    EXPECT_EQ(rows.front(), "f249, 1 KB on disk");
    EXPECT_NE(ChartAccessibility::presentedLabels(stage.get()), labels);
}

// Both charts run through the same steps; only the way to find a point inside the item differs.
// The highlight rule: the selected item is fully opaque, the others a little fainter, and an item
// outside the filter is at 0.2 whatever the selection.
TEST_F(ChartViewTest, SunburstAndFlameSelectTheItemUnderTheClickAndFollowTheHighlightRule)
{
    struct Case {
        Visualization kind;
        // The opacity of an item that is not selected while another one is.
        qreal lit;
    } cases[] = {{Visualization::sunburst, 0.8}, {Visualization::flame, 0.85}};
    for (const Case& c : cases) {
        // Photos is still selected after the first chart, and without this the wait below would
        // pass for the second before its click had any effect.
        model->select(root);
        show(c.kind);
        auto* canvas = qobject_cast<ChartCanvas*>(stage->chart());
        ASSERT_NE(canvas, nullptr);
        // A point inside the drawn shape of the Photos item.
        QPointF inside;
        if (auto* sunburst = qobject_cast<SunburstView*>(canvas)) {
            for (const SunburstSlice& s : sunburst->slices()) {
                if (s.node->id == photos->id) {
                    const QPainterPath shape = sunburst->sliceShape(s);
                    // A slice of a ring is curved, so the centre of its bounding box can lie
                    // outside it. Halfway between the outline and that centre is a first guess.
                    inside = shape.pointAtPercent(0.25) * 0.5 + shape.boundingRect().center() * 0.5;
                    // If the guess misses, up to 40 points along the first 78 percent of the
                    // outline are tried, each moved 30 percent of the way towards the centre,
                    // until one lies inside.
                    for (int i = 0; i < 40 && !shape.contains(inside); ++i) {
                        inside = shape.pointAtPercent(0.02 * i) * 0.7 + shape.boundingRect().center() * 0.3;
                    }
                }
            }
        } else {
            auto* flame = qobject_cast<FlameView*>(canvas);
            for (const FlameBand& b : flame->bands().rows) {
                if (b.node->id == photos->id) {
                    inside = flame->bandRect(b).center();
                }
            }
        }
        // Checks the point before clicking it, so a poor guess is reported as such and not as a
        // selection that failed.
        ASSERT_EQ(canvas->itemAt(inside), photos) << int(c.kind);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, inside.toPoint());
        ASSERT_TRUE(waitUntil([&] { return selectedName() == "Photos"; }, 5000)) << int(c.kind);
        EXPECT_EQ(canvas->toolTipAt(inside), "Photos · 600 KB");

        auto opacity = [&](const DiskNodePtr& n) {
            if (auto* s = qobject_cast<SunburstView*>(canvas)) {
                return s->opacityOf(*n);
            }
            return qobject_cast<FlameView*>(canvas)->opacityOf(*n);
        };
        EXPECT_EQ(opacity(photos), 1.0);
        EXPECT_EQ(opacity(movie), c.lit);
        qvtest::writable(*model).navigation().setSearchQuery("nothing-matches");
        EXPECT_EQ(opacity(photos), 0.2);  // dimmed even when selected
        qvtest::writable(*model).navigation().setSearchQuery("");
        EXPECT_EQ(opacity(photos), 1.0);

        // Keys act on the selection when it is drawn; the canvas lists its items for assistive technology.
        QTest::keyClick(canvas, Qt::Key_Space);
        EXPECT_EQ(previewed.last(), "/scan/Photos");
        EXPECT_TRUE(ChartAccessibility::presentedLabels(canvas).contains("Photos, 600 KB"));
        // Emptied so that the next chart's check of the last preview cannot be met by this one's.
        previewed.clear();
    }
}

// When a tree has more items than a chart may hold, the cut must take whole levels from the top
// down. Each top folder then keeps its shape and only the deeper levels lose detail.
TEST_F(ChartViewTest, WideTreesDrawCompleteLevelsRatherThanOneBranch)
{
    // 30 folders of 40 folders of 5 files: three levels need thousands of slices, more than the
    // chart holds, so a depth-first cut would draw only the first few top folders.
    std::vector<DiskNodePtr> folders;
    // Makes 30 folders, 1,200 subfolders and 6,000 files. All branches are alike, so none is left
    // out for being small.
    for (int f = 0; f < 30; ++f) {
        std::vector<DiskNodePtr> subs;
        for (int s = 0; s < 40; ++s) {
            std::vector<DiskNodePtr> files;
            for (int i = 0; i < 5; ++i) {
                files.push_back(qvtest::fileNode(QStringLiteral("/wide/d%1/s%2/f%3").arg(f).arg(s).arg(i), 10'000));
            }
            subs.push_back(qvtest::folderNode(QStringLiteral("/wide/d%1/s%2").arg(f).arg(s), files));
        }
        folders.push_back(qvtest::folderNode(QStringLiteral("/wide/d%1").arg(f), subs));
    }
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = qvtest::folderNode("/wide", folders);
    model->apply(result, false);

    show(Visualization::sunburst);
    // Names are enough to look for: only top folders start with d, and the many subfolders called
    // s0 simply merge into one entry.
    QSet<QString> drawn;
    for (const DiskNodePtr& n : qobject_cast<ChartCanvas*>(stage->chart())->drawnItems()) {
        drawn.insert(n->name);
    }
    // Every shown child of the folder has its slice: the first 24 folders.
    for (int f = 0; f < 24; ++f) {
        EXPECT_TRUE(drawn.contains(QStringLiteral("d%1").arg(f))) << f;
    }
    // The flame chart is held to all 30 top folders, where the sunburst is checked for its first
    // 24.
    qvtest::writable(*model).navigation().setVisualization(Visualization::flame);
    drawn.clear();
    for (const DiskNodePtr& n : qobject_cast<ChartCanvas*>(stage->chart())->drawnItems()) {
        drawn.insert(n->name);
    }
    for (int f = 0; f < 30; ++f) {
        EXPECT_TRUE(drawn.contains(QStringLiteral("d%1").arg(f))) << f;
    }
}

// Bubbles show one level, the four direct children of the folder. The filter still looks below
// that level, so a folder stays lit for a match that has no circle of its own.
TEST_F(ChartViewTest, BubblesSelectTheCircleUnderTheClickAndDimOutsideTheFilter)
{
    show(Visualization::bubbles);
    auto* bubbles = qobject_cast<BubblesView*>(stage->chart());
    ASSERT_NE(bubbles, nullptr);
    ASSERT_EQ(bubbles->circles().size(), 4u);
    for (const PackedCircle& circle : bubbles->circles()) {
        // Each centre must find its own circle, which would fail if circles overlapped that far or
        // the hit test used other coordinates than the drawing.
        EXPECT_EQ(bubbles->itemAt(circle.center), circle.node) << circle.node->name.toStdString();
    }
    const PackedCircle& first = bubbles->circles().front();
    QTest::mouseClick(bubbles, Qt::LeftButton, {}, first.center.toPoint());
    ASSERT_TRUE(waitUntil([&] { return selectedName() == first.node->name; }, 5000));
    // The corner of the view lies outside the circles, and empty space gives null, not the nearest
    // item.
    EXPECT_EQ(bubbles->itemAt(QPointF(1, 1)), nullptr);

    qvtest::writable(*model).navigation().setSearchQuery("main.cpp");
    // main.cpp lies in src, two levels below the projects circle.
    EXPECT_FALSE(bubbles->isDimmed(projects->id));
    EXPECT_TRUE(bubbles->isDimmed(photos->id));
    // One level only: the chart depth changes nothing.
    const int layouts = bubbles->layoutCount();
    qvtest::writable(*model).navigation().setRenderDepth(2);
    // Would carry out a layout if the new depth had made one due, so the unchanged count means
    // that none was.
    bubbles->drawnItems();
    EXPECT_EQ(bubbles->layoutCount(), layouts);
}

// Title and badge follow what is on show: the title is "Folders" at the top of the scan and the
// folder's own name further down, and the badge counts the cards left by the filter.
TEST_F(ChartViewTest, FolderCardsFollowTheFilterAndSelectOnClick)
{
    show(Visualization::folders);
    auto* folders = qobject_cast<FoldersView*>(stage->chart());
    ASSERT_NE(folders, nullptr);
    FolderGrid* grid = folders->grid();
    EXPECT_EQ(folders->titleLabel()->text(), "Folders");
    EXPECT_EQ(folders->badge()->text(), "4");
    EXPECT_EQ(names(grid->cards()), QStringList({"Photos", "projects", "movie.mkv", "notes.txt"}));
    // 800 wide minus padding: three columns of at least 220.
    EXPECT_EQ(grid->columns(), 3);
    // Four cards in three columns need a second row, so the grid is taller than two rows of 188.
    EXPECT_GT(grid->height(), 2 * 188);

    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(2).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return selectedName() == "movie.mkv"; }, 5000));
    // Card 1 is projects, second in size; opening it changes the title as well as the cards.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, grid->cardRect(1).center().toPoint());
    EXPECT_EQ(focusName(), "projects");
    EXPECT_EQ(folders->titleLabel()->text(), "projects");
    model->goBack();

    qvtest::writable(*model).navigation().setSearchQuery("holiday");
    // The photo itself has no card at this level, so the folder that holds it is shown for it.
    EXPECT_EQ(names(grid->cards()), QStringList({"Photos"}));
    EXPECT_EQ(folders->badge()->text(), "1");
    qvtest::writable(*model).navigation().setSearchQuery("nothing-here");
    // With no match the cards are gone but the title stays.
    EXPECT_EQ(folders->badge()->text(), "0");
    EXPECT_EQ(folders->titleLabel()->text(), "Folders");
}

// The view is given an analysis directly, of a tree of its own, so the test needs no search
// through the model. Of the 15 untouched files it lists 13, each with a button to stage it, and
// one more button stages them together.
TEST_F(ChartViewTest, AgeMapStagesUntouchedItemsForReview)
{
    show(Visualization::ageMap);
    auto* age = qobject_cast<AgeMapView*>(stage->chart());
    ASSERT_NE(age, nullptr);
    // Without an analysis only the message shows.
    EXPECT_TRUE(age->emptyLabel()->isVisibleTo(age));
    // Nothing can be staged before an analysis has named the items.
    EXPECT_TRUE(age->stageButtons().isEmpty());

    const std::vector<DiskNodePtr> files = untouchedFiles(15);
    const DiskNodePtr tree = qvtest::folderNode("/scan", files);
    age->setAnalysis(AgeAnalyzer::analyze(*tree, QDateTime::currentDateTime()));
    EXPECT_FALSE(age->emptyLabel()->isVisibleTo(age));
    // An assertion, because a button is picked by its index below.
    ASSERT_EQ(age->stageButtons().size(), 13);
    // The files shrink by 0, 1, 2 and so on up to 12 bytes, which add up to 78, so the 13 largest
    // total 259,999,922 bytes.
    EXPECT_EQ(age->summaryLabel()->text(), ChartText::size(13 * 20'000'000 - 78) + " across 13 items");
    EXPECT_EQ(age->stageAllButton()->text(), "Stage top 13 for cleanup");

    // The second button belongs to old1, so buttons and files keep the same order.
    QTest::mouseClick(age->stageButtons()[1], Qt::LeftButton);
    EXPECT_EQ(staged, QStringList{"/scan/old1.mkv|Large and untouched for over a year"});
    // Cleared so that the next count covers only what the common button stages.
    staged.clear();
    QTest::mouseClick(age->stageAllButton(), Qt::LeftButton);
    EXPECT_EQ(stageRequests, 1) << "one request, so every refusal is reported";
    ASSERT_EQ(staged.size(), 13);
    EXPECT_EQ(staged.front(), "/scan/old0.mkv|Large and untouched for over a year");
    // The two smallest, old13 and old14, are not in the list and so not staged either.
    EXPECT_EQ(staged.back(), "/scan/old12.mkv|Large and untouched for over a year");
    // The icon follows from the kind of file, here a video by its extension.
    EXPECT_EQ(AgeMapView::iconFor(*files[0]), "film");
}

// Untouched items the cleanup policy protects are counted under the list, in
// the singular for one.
TEST_F(ChartViewTest, AgeMapCountsTheItemsThePolicyProtects)
{
    const std::vector<DiskNodePtr> files = untouchedFiles(3);
    const DiskNodePtr tree = qvtest::folderNode("/scan", files);
    // Out of three files, one, two or all three are protected: the singular, the plural, and the
    // case where nothing is left to stage.
    const struct {
        int protectedCount;
        const char* note;
    } cases[] = {
        {1, "1 of these lies where the cleanup policy protects it and is left out when staging."},
        {2, "2 of these lie where the cleanup policy protects them and are left out when staging."},
        {3, "The cleanup policy protects these locations, so they cannot be staged here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protectedCount);
        ChartServices with = services();
        // Refuses the first n files and lets the rest through, since an empty result means no
        // objection. The files are captured by reference and outlive the stage that asks; n is
        // copied because c changes with each round.
        with.stagingRefusal = [&files, n = c.protectedCount](const DiskNodePtr& node) -> std::optional<QString> {
            for (int i = 0; i < n; ++i) {
                if (files[size_t(i)]->id == node->id) {
                    return QStringLiteral("Protected");
                }
            }
            return std::nullopt;
        };
        // The old stage goes before show replaces the actions it was built on.
        stage.reset();
        show(Visualization::ageMap, with);
        auto* age = qobject_cast<AgeMapView*>(stage->chart());
        ASSERT_NE(age, nullptr);
        age->setAnalysis(AgeAnalyzer::analyze(*tree, QDateTime::currentDateTime()));
        QApplication::processEvents();
        // Collects each visible label that mentions the policy, so a second note left on show
        // beside the right one fails the comparison too.
        QStringList notes;
        for (QLabel* label : age->findChildren<QLabel*>()) {
            if (label->isVisibleTo(age) && label->text().contains("cleanup policy")) {
                notes << label->text();
            }
        }
        EXPECT_EQ(notes, QStringList{c.note});
    }
}

// Positions are taken from the canvas's current map just before each click, because collapsing a
// branch lays out the others anew. Collapsed branches are kept by node id and forgotten when
// another folder is shown.
TEST_F(ChartViewTest, MindMapCollapsesAndExpandsBranchesAndSelectsByName)
{
    show(Visualization::mindMap);
    auto* mind = qobject_cast<MindMapView*>(stage->chart());
    ASSERT_NE(mind, nullptr);
    MindMapCanvas* canvas = mind->canvas();
    auto names_ = [&] {
        QStringList out;
        for (const MindBranch& b : canvas->map().branches) {
            out << b.node->name;
        }
        return out;
    };
    // The fully expanded state, order included, that expanding a branch again must restore.
    const QStringList all = names_();
    EXPECT_TRUE(all.contains("holiday.jpg"));
    // The reference points into the canvas's map, so it is used within the same statement and not
    // kept across a click that rebuilds the map.
    auto branchOf = [&](const DiskNodePtr& node) -> const MindBranch& {
        for (const MindBranch& b : canvas->map().branches) {
            if (b.id == node->id) {
                return b;
            }
        }
        ADD_FAILURE() << "no branch";
        return canvas->map().branches.front();
    };
    // The chevron of Photos collapses its branch, and again expands it.
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      canvas->partRect(branchOf(photos), MindMapCanvas::Part::toggle).center().toPoint());
    // The id is recorded as collapsed and the children leave the map, which are two separate
    // things to get right.
    EXPECT_TRUE(canvas->collapsed().contains(photos->id));
    EXPECT_FALSE(names_().contains("holiday.jpg"));
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      canvas->partRect(branchOf(photos), MindMapCanvas::Part::toggle).center().toPoint());
    EXPECT_EQ(names_(), all);

    // Collapsing the root leaves it alone.
    canvas->toggle(root);
    EXPECT_EQ(names_(), QStringList{"scan"});
    // Expands the root again, as the clicks below need the branches of movie.mkv and projects.
    canvas->toggle(root);

    // The name selects; a file card offers preview, a folder card focus.
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      canvas->partRect(branchOf(movie), MindMapCanvas::Part::name).center().toPoint());
    // The name selects without waiting for a second click, as the ranked rows do.
    EXPECT_EQ(selectedName(), "movie.mkv");
    // Preview is the only control a file card has, so there is no toggle or focus part to click.
    EXPECT_EQ(MindMapCanvas::controlsFor(*movie), std::vector<MindMapCanvas::Part>{MindMapCanvas::Part::preview});
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      canvas->partRect(branchOf(projects), MindMapCanvas::Part::focus).center().toPoint());
    EXPECT_EQ(focusName(), "projects");
    // Another shown folder starts with every branch expanded.
    canvas->toggle(src);
    model->goBack();
    EXPECT_TRUE(canvas->collapsed().isEmpty());
}

// Assistive tools find each ranked row where it is drawn: every row reports
// its own extents, not those of the whole list.
TEST_F(ChartViewTest, EachRankedRowReportsItsOwnExtents)
{
    show(Visualization::topSizes);
    auto* ranked = qobject_cast<TopSizesView*>(stage->chart());
    ASSERT_NE(ranked, nullptr);
    ASSERT_GE(ranked->items().size(), 3u);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ranked->rows());
    ASSERT_NE(list, nullptr);
    // One accessible child for each row, so the index i means the same row in both lists below.
    ASSERT_EQ(list->childCount(), int(ranked->items().size()));
    QList<QRect> seen;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        ASSERT_NE(row, nullptr);
        const QRect drawn = ranked->rowRect(i);
        // Accessible extents are in screen coordinates while rowRect is relative to the list, so
        // the corner is mapped and the size kept.
        EXPECT_EQ(row->rect(), QRect(ranked->rows()->mapToGlobal(drawn.topLeft()), drawn.size())) << i;
        // No two rows may share a rectangle, which they would if each reported the list's own.
        EXPECT_FALSE(seen.contains(row->rect())) << i;
        seen << row->rect();
    }
}
