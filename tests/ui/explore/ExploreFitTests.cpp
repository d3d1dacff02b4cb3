// The Explore screen in the space a window gives it: the drawn charts fill
// what the header and strip leave and end inside it, the stage's notes keep
// clear of the chart, the flame rows share the stage's height, an item has
// one colour in every chart, the Age Map's cards are laid out at every width
// and navigating keeps the stage in view, and the ranked list starts in
// the first view of the smallest window.

#include "ui/charts/ExploreFixture.hpp"

#include "support/AppFontGuard.hpp"
#include "support/ModelTestAccess.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/opportunities/AgeAnalyzer.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/FlameView.hpp"
#include "ui/charts/MindMapView.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/TreemapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/theme/Labels.hpp"
#include "support/DrawnText.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

using namespace qv;

namespace {

// The part of the window the Explore screen gets at the two sizes the
// screen is checked at: the window less the sidebar (220) and the top bar.
const QSize kSmall(1024 - 220, 640 - 56);
const QSize kLarge(1440 - 220, 900 - 56);

const Visualization kDrawnCharts[] = {Visualization::treemap, Visualization::sunburst, Visualization::flame,
                                      Visualization::bubbles, Visualization::mindMap};

struct ExploreFitTest : qvtest::ExploreFixture {
    std::unique_ptr<ExploreTab> tab;

    void open(QSize size)
    {
        tab = std::make_unique<ExploreTab>(*model, services());
        tab->resize(size);
        tab->show();
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }

    QRect inTab(const QWidget* w) const { return QRect(w->mapTo(tab.get(), QPoint(0, 0)), w->size()); }

    // The scroll area of the page: the one holding the stage.
    QScrollArea* pageScroll() const
    {
        for (QWidget* w = tab->stage()->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                return area;
            }
        }
        return nullptr;
    }

    void TearDown() override
    {
        tab.reset();
        ExploreFixture::TearDown();
    }
};

// The colour a fill of `opacity` over `under` came from, per channel.
QColor unblend(QColor seen, QColor under, qreal opacity)
{
    auto channel = [&](int s, int u) { return std::clamp(int(std::lround((s - u * (1 - opacity)) / opacity)), 0, 255); };
    return QColor(channel(seen.red(), under.red()), channel(seen.green(), under.green()),
                  channel(seen.blue(), under.blue()));
}

// Python environments of that size, with a long rebuild cost.
QuickWin venvOpportunity(qint64 size)
{
    QuickWin venv;
    venv.id = QUuid::createUuid();
    venv.title = QStringLiteral("Python virtual environments");
    venv.rebuildCost = QStringLiteral("Recreating needs the original interpreter, dependency list and network access. "
                                      "Requirements or lockfiles do not prove the result is identical; local edits "
                                      "inside the environment are lost.");
    venv.consequence = CleanupConsequence::uniqueArtifact;
    venv.size = size;
    venv.paths = {QStringLiteral("/scan/code/tool/.venv")};
    return venv;
}

// That opportunity first, then two sample ones.
ReviewOpportunitiesStrip::Opportunities withTwoSamples(const QuickWin& first)
{
    ReviewOpportunitiesStrip::Opportunities found;
    found.visible = qvtest::sampleOpportunities(2);
    found.visible.insert(found.visible.begin(), first);
    found.anyFound = true;
    return found;
}

bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST_F(ExploreFitTest, DrawnChartsKeepTheirHeightAndThePageScrollsToThem)
{
    for (QSize size : {kSmall, kLarge}) {
        open(size);
        for (Visualization kind : kDrawnCharts) {
            qvtest::writable(*model).navigation().setVisualization(kind);
            settle();
            const auto label = QStringLiteral("%1x%2 chart %3").arg(size.width()).arg(size.height()).arg(int(kind));
            EXPECT_EQ(tab->stage()->height(), ExploreRules::fixedStageHeight) << label.toStdString();
            EXPECT_GT(tab->stage()->chart()->height(), 400) << label.toStdString();
            // Scrolled to the end, the stage's bottom is in view (its top too
            // where the window is tall enough).
            QScrollArea* area = pageScroll();
            ASSERT_NE(area, nullptr);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            settle();
            const QRect stage = inTab(tab->stage());
            const QRect visible = inTab(area->viewport());
            EXPECT_LE(stage.bottom(), visible.bottom()) << label.toStdString();
            if (visible.height() >= stage.height()) {
                EXPECT_GE(stage.top(), visible.top()) << label.toStdString();
            }
            area->verticalScrollBar()->setValue(0);
        }
        tab.reset();
    }
}

TEST_F(ExploreFitTest, TheChartNoteHasItsOwnPlaceAboveTheChart)
{
    open(kSmall);
    for (Visualization kind : kDrawnCharts) {
        qvtest::writable(*model).navigation().setVisualization(kind);
        qvtest::writable(*model).navigation().setSearchQuery(QStringLiteral("o"));  // both notes
        settle();
        VisualizationStage* stage = tab->stage();
        ASSERT_EQ(stage->notes().size(), 2);
        ASSERT_TRUE(stage->notesArea()->isVisible());
        const QRect notes = inTab(stage->notesArea());
        const QRect card = inTab(stage->chartCard());
        const QRect chart = inTab(stage->chart());
        EXPECT_FALSE(notes.intersects(card)) << int(kind);
        EXPECT_FALSE(notes.intersects(chart)) << int(kind);
        EXPECT_LE(notes.bottom(), card.top()) << int(kind);
    }
    qvtest::writable(*model).navigation().setSearchQuery(QString());
}

TEST_F(ExploreFitTest, FlameRowsShareTheVisibleStageHeight)
{
    for (QSize size : {kSmall, kLarge}) {
        open(size);
        qvtest::writable(*model).navigation().setVisualization(Visualization::flame);
        settle();
        auto* flame = qobject_cast<FlameView*>(tab->stage()->chart());
        ASSERT_NE(flame, nullptr);
        const FlameRows& rows = flame->bands();
        ASSERT_EQ(rows.depth, 3);  // scan › projects › src › main.cpp
        const qreal row = flame->height() / qreal(rows.depth + 1);
        for (const FlameBand& band : rows.rows) {
            const QRectF r = flame->bandRect(band);
            EXPECT_NEAR(r.top(), band.depth * row + 1, 0.01);
            EXPECT_NEAR(r.height(), row - 3, 0.01);
        }
        // Every row lies inside the chart.
        EXPECT_LE((rows.depth + 1) * row, flame->height() + 0.5);
        tab.reset();
    }
}

TEST_F(ExploreFitTest, AnItemHasOneColourInTheTreemapAndTheFlameChart)
{
    open(kLarge);
    ThemeEnvironment::setTheme(tab.get(), Themes::paper());
    const QColor card = Themes::paper().card;

    qvtest::writable(*model).navigation().setVisualization(Visualization::treemap);
    settle();
    auto* treemap = qobject_cast<TreemapView*>(tab->stage()->chart());
    ASSERT_NE(treemap, nullptr);
    std::optional<QPoint> inMovieTile;
    for (const TreemapTile& tile : treemap->tiles()) {
        if (tile.node->id == movie->id) {
            ASSERT_EQ(tile.depth, 0);
            inMovieTile = treemap->mapTo(tab.get(), tile.rect.bottomRight().toPoint() - QPoint(6, 6));
        }
    }
    ASSERT_TRUE(inMovieTile);
    const QColor inTreemap = unblend(tab->grab().toImage().pixelColor(*inMovieTile), card, 0.5);

    qvtest::writable(*model).navigation().setVisualization(Visualization::flame);
    settle();
    auto* flame = qobject_cast<FlameView*>(tab->stage()->chart());
    ASSERT_NE(flame, nullptr);
    std::optional<QPoint> inMovieBand;
    for (const FlameBand& band : flame->bands().rows) {
        if (band.node->id == movie->id) {
            ASSERT_EQ(band.depth, 1);
            inMovieBand = flame->mapTo(tab.get(), flame->bandRect(band).bottomRight().toPoint() - QPoint(5, 5));
        }
    }
    ASSERT_TRUE(inMovieBand);
    const QColor inFlame = unblend(tab->grab().toImage().pixelColor(*inMovieBand), card, 0.85);

    EXPECT_TRUE(near(inTreemap, inFlame)) << inTreemap.name().toStdString() << " vs " << inFlame.name().toStdString();
    EXPECT_TRUE(near(inFlame, Palette::itemColor(movie->name))) << inFlame.name().toStdString();
}

TEST_F(ExploreFitTest, MindMapCardsNameTheirControlsToAssistiveTools)
{
    open(kSmall);
    qvtest::writable(*model).navigation().setVisualization(Visualization::mindMap);
    settle();
    auto* map = qobject_cast<MindMapView*>(tab->stage()->chart());
    ASSERT_NE(map, nullptr);
    auto control = [&](const QString& id) -> QAbstractButton* {
        for (QAbstractButton* c : map->canvas()->accessibleControls()) {
            if (c->objectName() == id && !c->isHidden()) {
                return c;
            }
        }
        return nullptr;
    };
    QAbstractButton* branch = control("mindmap-branch:/scan/Photos");
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->accessibleName(), "Collapse branch for Photos");
    EXPECT_EQ(branch->accessibleDescription(), "Expanded");
    ASSERT_NE(control("mindmap-inspect:/scan/movie.mkv"), nullptr);
    EXPECT_EQ(control("mindmap-inspect:/scan/movie.mkv")->accessibleName(), "Inspect movie.mkv");
    QAbstractButton* focus = control("mindmap-focus:/scan/projects");
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->accessibleName(), "Focus on projects");
    EXPECT_EQ(focus->accessibleDescription(), "/scan/projects");

    branch->click();  // what an assistive tool's press does
    settle();
    EXPECT_TRUE(map->canvas()->collapsed().contains(photos->id));
    QAbstractButton* again = control("mindmap-branch:/scan/Photos");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->accessibleName(), "Expand branch for Photos");
    EXPECT_EQ(again->accessibleDescription(), "Collapsed");

    // The map keeps the stage's height and scrolls inside it.
    EXPECT_EQ(tab->stage()->height(), ExploreRules::fixedStageHeight);
}

// Scrolled down to the chart, a drill-down, Back, Forward or another chart
// keeps the chart in view instead of scrolling back to the strip; Back
// returns to the offset the folder was left at.
TEST_F(ExploreFitTest, NavigationKeepsTheStageInView)
{
    ReviewOpportunitiesStrip::Opportunities found;
    found.visible = qvtest::sampleOpportunities(3);
    found.anyFound = true;
    open(kSmall);
    tab->strip()->source = [&] { return found; };
    qvtest::writable(*model).navigation().setVisualization(Visualization::treemap);
    settle();
    ASSERT_NE(pageScroll(), nullptr);
    QScrollBar* bar = pageScroll()->verticalScrollBar();
    const int stageTop = tab->stageFrame()->y();
    ASSERT_GT(stageTop, 0) << "the strip stands above the stage";
    ASSERT_GT(bar->maximum(), stageTop) << "the page scrolls past the strip";

    bar->setValue(bar->maximum());
    settle();
    const int leftAt = bar->value();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool backToLeftOffset;
    } steps[] = {
        {"drill in", [&] { tab->actions().open(photos); }, false},
        {"back", [&] { model->goBack(); }, true},
        {"forward", [&] { model->goForward(); }, false},
        {"another chart", [&] { qvtest::writable(*model).navigation().setVisualization(Visualization::sunburst); }, false},
        {"tile jump", [&] { model->navigate(projects, true); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        settle();
        if (step.backToLeftOffset) {
            EXPECT_EQ(bar->value(), leftAt) << step.name;
        } else {
            EXPECT_GE(bar->value(), std::min(stageTop, bar->maximum())) << step.name;
        }
        const QRect stage = inTab(tab->stage());
        const QRect visible = inTab(pageScroll()->viewport());
        EXPECT_TRUE(stage.intersects(visible)) << step.name;
    }
}

// Switched to at any width, the Age Map lays its three cards out, in one
// column or two, none on another and none collapsed.
TEST_F(ExploreFitTest, TheAgeMapLaysOutItsCardsAtEveryWidth)
{
    qvtest::writable(*model).analyses().setAge(AgeAnalyzer::analyze(*root, QDateTime::currentDateTime()));
    for (QSize size : {kSmall, kLarge}) {
        open(size);
        qvtest::writable(*model).navigation().setVisualization(Visualization::ageMap);
        settle();
        auto* age = qobject_cast<AgeMapView*>(tab->stage()->chart());
        ASSERT_NE(age, nullptr);
        const QList<QVCard*> cards = age->findChildren<QVCard*>();
        ASSERT_EQ(cards.size(), 3);
        for (int i = 0; i < cards.size(); ++i) {
            EXPECT_GT(cards[i]->height(), 60) << size.width() << " card " << i;
            for (int j = i + 1; j < cards.size(); ++j) {
                EXPECT_FALSE(inTab(cards[i]).intersects(inTab(cards[j]))) << size.width() << " cards " << i << j;
            }
        }
        tab.reset();
    }
}

// In the narrow window each row of the ranked list stays inside the page and
// its size column holds the widest sizes of the format whole, also where the
// desktop's font runs wider.
TEST_F(ExploreFitTest, TheRankedListShowsWholeSizesInTheNarrowWindow)
{
    DiskNodePtr scan = qvtest::folderNode("/big", {qvtest::fileNode("/big/disk-image.iso", 999'990'000'000),
                                                   qvtest::fileNode("/big/archive.tar", 999'900'000),
                                                   qvtest::fileNode("/big/video.mkv", 37'500'000),
                                                   qvtest::fileNode("/big/empty.txt", 0)});
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = scan;
    model->apply(result, false);
    const qvtest::AppFontGuard desktop;
    for (const QFont& font : {desktop.saved(), desktop.wider(125)}) {
        QApplication::setFont(font);
        open(kSmall);
        qvtest::writable(*model).navigation().setVisualization(Visualization::topSizes);
        settle();
        auto* ranked = qobject_cast<TopSizesView*>(tab->stage()->chart());
        ASSERT_NE(ranked, nullptr);
        ASSERT_EQ(ranked->items().size(), 4u);
        ASSERT_NE(pageScroll(), nullptr);
        const QRect visible = inTab(pageScroll()->viewport());
        const QFontMetrics metrics(TopSizesView::sizeFont());
        const auto spacing = std::to_string(font.letterSpacing());
        for (int i = 0; i < int(ranked->items().size()); ++i) {
            const QString text = ChartText::size(ranked->items()[size_t(i)]->allocatedSize);
            const std::string label = text.toStdString() + " spacing " + spacing;
            EXPECT_GE(ranked->sizeRect(i).width(), metrics.horizontalAdvance(text)) << label;
            const QRect row(ranked->rows()->mapTo(tab.get(), ranked->rowRect(i).topLeft()), ranked->rowRect(i).size());
            EXPECT_LE(row.right(), visible.right()) << label;
            EXPECT_GE(row.left(), visible.left()) << label;
        }
        EXPECT_GE(ranked->sizeRect(0).width(), metrics.horizontalAdvance(QStringLiteral("999.9 MB"))) << spacing;
        tab.reset();
    }
}

// Every line of every opportunity card shows whole (no line cut at its top
// or bottom) inside its card and inside the strip's row, at the three window
// sizes, also where the desktop's font is larger or wider.
TEST_F(ExploreFitTest, OpportunityCardsShowEveryLineWhole)
{
    const QuickWin venv = venvOpportunity(9'000'000);
    const ReviewOpportunitiesStrip::Opportunities found = withTwoSamples(venv);
    const qvtest::AppFontGuard desktop;
    QFont larger = desktop.saved();
    larger.setPointSizeF(desktop.saved().pointSizeF() * 1.3);
    for (const QFont& font : {desktop.saved(), desktop.wider(125), larger}) {
        QApplication::setFont(font);
        for (const QSize window : {QSize(1024, 640), QSize(1280, 800), QSize(1440, 900)}) {
            open(window - QSize(220, 56));
            tab->strip()->source = [&] { return found; };
            tab->strip()->refresh();
            settle();
            const std::string label = std::to_string(window.width()) + " font " + font.toString().toStdString();
            ASSERT_EQ(tab->strip()->cardCount(), 3) << label;
            auto* row = tab->strip()->findChild<QScrollArea*>();
            ASSERT_NE(row, nullptr) << label;
            const QRect rowArea = inTab(row->viewport());
            int checked = 0;
            QStringList shown;
            for (QLabel* text : tab->strip()->findChildren<QLabel*>()) {
                QWidget* card = text->parentWidget();
                if (!text->isVisibleTo(tab.get()) || card == tab->strip() || !row->isAncestorOf(text)) {
                    continue;
                }
                const std::string what = label + " " + text->text().toStdString();
                const QFontMetrics metrics(text->font());
                const QStringList lines = text->text().split(QLatin1Char('\n'));
                // Whole: as high as its lines (or its wrapped lines), each
                // line as wide as the label at most.
                if (auto* lined = qobject_cast<ElidingLabel*>(text)) {
                    // Wrapped in its own lines, none cut.
                    const QStringList drawn = lined->shownLines(lined->contentsRect().width());
                    EXPECT_LE(drawn.size(), 4) << what;
                    EXPECT_GE(lined->contentsRect().height(), int(drawn.size()) * metrics.lineSpacing()) << what;
                    EXPECT_EQ(drawn.join(QString()).remove(QLatin1Char(' ')), text->text().remove(QLatin1Char(' ')))
                        << what;
                    for (const QString& line : drawn) {
                        EXPECT_LE(metrics.horizontalAdvance(line), lined->contentsRect().width()) << what;
                    }
                } else if (text->wordWrap()) {
                    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << what;
                } else {
                    EXPECT_LE(lines.size(), 4) << what;
                    EXPECT_GE(text->contentsRect().height(),
                              int(lines.size() - 1) * metrics.lineSpacing() + metrics.height()) << what;
                    for (const QString& line : lines) {
                        EXPECT_LE(metrics.horizontalAdvance(line), text->contentsRect().width()) << what;
                    }
                }
                EXPECT_TRUE(QRect(QPoint(0, 0), card->size()).contains(text->geometry())) << what;
                EXPECT_GE(inTab(card).top(), rowArea.top()) << what;
                EXPECT_LE(inTab(card).bottom(), rowArea.bottom()) << what;
                shown << text->text();
                ++checked;
            }
            EXPECT_TRUE(shown.contains(venv.title)) << label;
            EXPECT_TRUE(shown.contains(QStringLiteral("9 MB measured"))) << label;
            for (QAbstractButton* button : row->widget()->findChildren<QAbstractButton*>()) {
                EXPECT_GE(button->height(), button->sizeHint().height()) << label;
                EXPECT_TRUE(QRect(QPoint(0, 0), button->parentWidget()->size()).contains(button->geometry())) << label;
            }
            EXPECT_EQ(checked, 10) << label;  // three lines each, the cost too on the first
            tab.reset();
        }
    }
}

// A desktop font that changes while the cards are shown (wider letters, a
// larger size, and back), in a wide strip and in the narrow one the smallest
// window leaves beside the inspector: each card measures itself again, no
// wider than the strip shows, so its own texts stay whole; the measured size
// and the button never give up room, the title and consequence keep every
// line, the cost its four, and the row is as tall as its tallest card.
TEST_F(ExploreFitTest, ACardsOwnTextsStayWholeWhenTheFontChangesWhileShown)
{
    const ReviewOpportunitiesStrip::Opportunities found = withTwoSamples(venvOpportunity(16'100'000));
    const qvtest::AppFontGuard desktop;
    QFont larger = desktop.saved();
    larger.setPointSizeF(desktop.saved().pointSizeF() * 1.3);
    for (const QSize size : {kSmall, QSize(440, kSmall.height())}) {
        open(size);
        tab->strip()->source = [&] { return found; };
        tab->strip()->refresh();
        settle();
        ASSERT_EQ(tab->strip()->cardCount(), 3);
        for (const QFont& font : {desktop.wider(125), larger, desktop.saved()}) {
            QApplication::setFont(font);
            settle();
            const std::string label = std::to_string(size.width()) + " " + font.toString().toStdString();
            auto* row = tab->strip()->findChild<QScrollArea*>();
            ASSERT_NE(row, nullptr);
            const QList<QWidget*> cards = row->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_EQ(cards.size(), 3) << label;
            for (QWidget* card : cards) {
                EXPECT_LE(inTab(card).bottom(), inTab(row->viewport()).bottom()) << label << ": the row holds the card";
                EXPECT_LE(card->width(), row->viewport()->width()) << label << ": a card shows whole in the strip";
                // Wholly in view, or wholly out of it until scrolled to.
                const QRect inRow(card->mapTo(row->viewport(), QPoint(0, 0)), card->size());
                EXPECT_TRUE(row->viewport()->rect().contains(inRow) || inRow.left() >= row->viewport()->width())
                    << label << ": a card at " << inRow.left() << ".." << inRow.right() << " of "
                    << row->viewport()->width();
                for (QWidget* part : card->findChildren<QWidget*>()) {
                    const std::string what = label + " " + part->objectName().toStdString();
                    EXPECT_TRUE(QRect(QPoint(0, 0), card->size()).contains(part->geometry())) << what;
                    if (auto* button = qobject_cast<QAbstractButton*>(part)) {
                        EXPECT_GE(button->width(), button->sizeHint().width()) << what << " " << button->text().toStdString();
                        EXPECT_GE(button->height(), button->sizeHint().height()) << what;
                    } else if (auto* lined = qobject_cast<ElidingLabel*>(part)) {
                        const QStringList lines = lined->shownLines(lined->contentsRect().width());
                        EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), lined->text().remove(QLatin1Char(' ')))
                            << what;
                        EXPECT_LE(lines.size(), 4) << what;
                        EXPECT_GE(lined->height(), lined->heightForWidth(lined->width())) << what;
                    } else if (auto* text = qobject_cast<QLabel*>(part)) {
                        EXPECT_GE(text->width(), text->minimumSizeHint().width()) << what << " " << text->text().toStdString();
                        if (text->wordWrap()) {
                            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << what;
                        } else {
                            EXPECT_GE(text->width(), text->sizeHint().width()) << what << " " << text->text().toStdString();
                        }
                    }
                }
            }
            QStringList drawn;
            for (QWidget* card : cards) {
                drawn << qvtest::drawnText(card).lines();
            }
            EXPECT_TRUE(drawn.contains(QStringLiteral("16.1 MB measured"))) << label << drawn.join(" | ").toStdString();
            EXPECT_EQ(drawn.count(QStringLiteral("Inspect opportunity")), 3) << label;
        }
        QApplication::setFont(desktop.saved());
        tab.reset();
    }
}

// The smallest window (1024 x 640, of which a window manager's title bar
// leaves 620) with the inspector open and a strip of cards: the first view
// shows at least three whole ranked rows, and an absent "Load 500 more
// items" row leaves no gap between the header and the page.
TEST_F(ExploreFitTest, TheFirstViewOfTheSmallestWindowShowsThreeRankedRows)
{
    model->services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    model->services().fullDiskAccessProbe = [] { return true; };
    QuitGuard guard;
    MainWindow window(*model, guard);
    model->setTab(AppTab::scan);
    qvtest::writable(*model).navigation().setVisualization(Visualization::topSizes);
    qvtest::writable(*model).shell().setInspectorVisible(true);
    // Maximised on a 1024 x 640 screen, the window gets 620 of its 640.
    window.setMinimumSize(1024, 620);
    window.resize(1024, 620);
    window.show();
    auto* explore = window.findChild<ExploreTab*>();
    ASSERT_NE(explore, nullptr);
    ReviewOpportunitiesStrip::Opportunities found;
    found.visible = qvtest::sampleOpportunities(5);
    found.anyFound = true;
    explore->strip()->source = [&] { return found; };
    explore->strip()->refresh();
    settle();
    ASSERT_EQ(window.size(), QSize(1024, 620));
    ASSERT_TRUE(explore->inspectorShown());
    ASSERT_EQ(explore->strip()->cardCount(), 5);
    ASSERT_FALSE(explore->pagingButton()->isVisibleTo(&window));

    auto* ranked = qobject_cast<TopSizesView*>(explore->stage()->chart());
    ASSERT_NE(ranked, nullptr);
    ASSERT_EQ(ranked->items().size(), 4u);
    QScrollArea* page = nullptr;
    for (QWidget* w = explore->stage()->parentWidget(); w && !page; w = w->parentWidget()) {
        page = qobject_cast<QScrollArea*>(w);
    }
    ASSERT_NE(page, nullptr);
    const QRect visible = QRect(page->viewport()->mapTo(&window, QPoint()), page->viewport()->size()) & window.rect();
    EXPECT_EQ(visible.top(), explore->header()->mapTo(&window, QPoint(0, explore->header()->height())).y())
        << "the page starts right below the header";
    int whole = 0;
    for (int i = 0; i < int(ranked->items().size()); ++i) {
        const QRect row(ranked->rows()->mapTo(&window, ranked->rowRect(i).topLeft()), ranked->rowRect(i).size());
        whole += visible.contains(row) ? 1 : 0;
    }
    EXPECT_GE(whole, 3);
}

// A home's 720-picture folder in the smallest window (1024 x 640, of which a
// window manager's title bar leaves 620) with the inspector open: its first
// page of 500 ends with the entry for the 220 pictures not read yet, which
// never comes first, and the first view shows at least three whole rows of
// real pictures.
TEST(ExploreLargeFolder, TheSmallestWindowShowsThreeRealItemsOfA720ItemFolder)
{
    const QString home = QDir::homePath();
    // A Trash in use, and a photo folder of 720 pictures of different sizes.
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.jpg", QByteArray(20'000, 'o')));
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/info/alt.jpg.trashinfo",
                                  "[Trash Info]\nPath=" + QFile::encodeName(home) +
                                      "/Bilder/alt.jpg\nDeletionDate=2026-01-01T10:00:00\n"));
    const QString folder = home + "/Bilder/Urlaub";
    for (int i = 1; i <= 720; ++i) {
        ASSERT_TRUE(qvtest::writeFile(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                      QByteArray(4096 + (i * 7919) % 40'000, 'x')));
    }

    AppState model;
    model.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    model.services().fullDiskAccessProbe = [] { return true; };
    QuitGuard guard;
    MainWindow window(model, guard);
    window.setMinimumSize(1024, 620);
    window.resize(1024, 620);
    window.show();
    model.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(qvtest::waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000));
    model.setTab(AppTab::scan);
    qvtest::writable(model).navigation().setVisualization(Visualization::topSizes);
    qvtest::writable(model).shell().setInspectorVisible(true);
    const DiskNodePtr urlaub = LoadedSubtree::find(model.session().scan()->root, folder);
    ASSERT_TRUE(urlaub);
    model.navigate(urlaub, true);
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return model.navigation().focus() && model.navigation().focus()->path == folder &&
               !model.navigation().isLoadingFolder() && model.navigation().hasMoreChildren();
    }));
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
    ASSERT_EQ(window.size(), QSize(1024, 620));
    auto* explore = window.findChild<ExploreTab*>();
    ASSERT_NE(explore, nullptr);
    ASSERT_TRUE(explore->inspectorShown());
    auto* ranked = qobject_cast<TopSizesView*>(explore->stage()->chart());
    ASSERT_NE(ranked, nullptr);
    ASSERT_EQ(ranked->items().size(), 501u) << "a page of 500 and the entry for the rest";
    EXPECT_EQ(ranked->items().back()->name, "More items — load next page");

    QScrollArea* page = nullptr;
    for (QWidget* w = explore->stage()->parentWidget(); w && !page; w = w->parentWidget()) {
        page = qobject_cast<QScrollArea*>(w);
    }
    ASSERT_NE(page, nullptr);
    const QRect visible = QRect(page->viewport()->mapTo(&window, QPoint()), page->viewport()->size()) & window.rect();
    QStringList whole;
    for (int i = 0; i < int(ranked->items().size()); ++i) {
        const QRect row(ranked->rows()->mapTo(&window, ranked->rowRect(i).topLeft()), ranked->rowRect(i).size());
        if (visible.contains(row)) {
            whole << ranked->items()[size_t(i)]->name;
        }
    }
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_TRUE(whole.first().startsWith("IMG_")) << "the first row in view: " << whole.first().toStdString();
    EXPECT_GE(whole.size(), 3) << "whole rows in view: " << whole.join(", ").toStdString();
}

TEST_F(ExploreFitTest, TheSizeSitsBesideTheNameOnlyWhenBothFitWhole)
{
    struct Case {
        const char* name;
        int width;
        bool beside;
    } cases[] = {
        {"home", 900, true},
        {"home", 600, true},
        {"a-folder-name-long-enough-to-need-the-whole-line-of-the-header-for-itself", 900, false},
    };
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/") + QString::fromUtf8(c.name);
        ScanResult result;
        result.id = QUuid::createUuid();
        result.root = qvtest::folderNode(path, {qvtest::fileNode(path + "/a.bin", 5'000'000)});
        model->apply(result, false);
        open(QSize(c.width, 600));
        ExploreHeader* header = tab->header();
        ASSERT_EQ(header->width(), c.width);
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
        EXPECT_EQ(header->sizeBesideTitle(), c.beside);
        const QRect title = inTab(header->titleLabel());
        const QRect size = inTab(header->sizeLabel());
        EXPECT_FALSE(title.intersects(size)) << "the size never covers the name";
        if (c.beside) {
            EXPECT_EQ(header->titleLabel()->text(), QString::fromUtf8(c.name)) << "the name is whole beside the size";
            EXPECT_GT(size.left(), title.right());
        } else {
            EXPECT_GT(size.top(), title.bottom()) << "the size has its own line under the name";
        }
        EXPECT_EQ(size.width(), header->sizeLabel()->sizeHint().width()) << "the size is always whole";
    }
}
