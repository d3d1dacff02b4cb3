/*
 * Hosts one chart at a time in a card, with notes above it and a panel laid over it when the
 * filter matches nothing. The stage takes no change signals from the state here, so its owner has
 * to call refresh() after a change; that swaps the chart if another kind was chosen, refreshes it,
 * and then updates notes, colours and panel in that order. The panel belongs to no layout, so
 * placeOverlays() sets its geometry by hand and has to run again whenever the size, the scroll
 * position or the texts change. Screen readers get their items and actions through the accessible
 * methods, which pass the work on to the shared actions object.
 */
#include "ui/charts/VisualizationStage.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/BubblesView.hpp"
#include "ui/charts/FlameView.hpp"
#include "ui/charts/FoldersView.hpp"
#include "ui/charts/MindMapView.hpp"
#include "ui/charts/SunburstView.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/TreemapView.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv {

namespace {

// A note as wide as its text, at most the width it is given, and as tall as
// its wrapped lines at that width: measured whenever the layout places it,
// so a note built before the stage had its width never keeps that height.
class NoteLabel : public QLabel {
public:
    explicit NoteLabel(QWidget* parent) : QLabel(parent)
    {
        setMargin(8);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setTextFormat(Qt::PlainText);
        // Maximum makes the width of sizeHint() the widest the layout may give, and the
        // height-for-width flag makes the layout ask for the height at the width it really gives.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Adds both margins of 8 and 4 to spare, so a text 100 wide asks for 120.
    int oneLineWidth() const { return fontMetrics().horizontalAdvance(text()) + 2 * margin() + 4; }
    QSize sizeHint() const override
    {
        const int w = oneLineWidth();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, oneLineWidth())); }
};

} // namespace

VisualizationStage::VisualizationStage(ChartActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions), shown_(actions.state().navigation().visualization())
{
    ChartAccessibility::install(); // before anything makes this widget's accessible interface
    card_ = new QVCard(0, 20, this);
    // The notes have their own place above the card, so they never hide a
    // chart's labels or top row.
    notesBox_ = new QWidget(this);
    notesLayout_ = new QVBoxLayout(notesBox_);
    notesLayout_->setContentsMargins(0, 0, 0, 6);
    notesLayout_->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(notesBox_);
    layout->addWidget(card_, 1);

    // On a card of its own: laid over a chart, the message never mixes its
    // text with the chart's labels.
    auto* panel = new QVCard(16, std::nullopt, this);
    noMatches_ = panel;
    noMatches_->setObjectName(QStringLiteral("noMatches"));
    QVBoxLayout* overlay = panel->contentLayout();
    overlay->setSpacing(6);
    noMatchesIcon_ = new QLabel(noMatches_);
    noMatchesIcon_->setAlignment(Qt::AlignCenter);
    noMatchesTitle_ = new QLabel(QStringLiteral("No matches in loaded items"), noMatches_);
    noMatchesTitle_->setAlignment(Qt::AlignCenter);
    noMatchesTitle_->setWordWrap(true);
    noMatchesText_ = new QLabel(QStringLiteral("Load more items or use Search to query the file-name index."), noMatches_);
    noMatchesText_->setAlignment(Qt::AlignCenter);
    noMatchesText_->setWordWrap(true);
    overlay->addWidget(noMatchesIcon_);
    overlay->addWidget(noMatchesTitle_);
    overlay->addWidget(noMatchesText_);
    // The note's way out: the same text on the Search screen, which looks
    // beyond the loaded items.
    searchButton_ = new QPushButton(noMatches_);
    overlay->addSpacing(6);
    overlay->addWidget(searchButton_, 0, Qt::AlignHCenter);
    noMatches_->hide();
    connect(searchButton_, &QPushButton::clicked, this, [this] {
        AppState& state = actions_.state();
        state.showSearchFor(state.navigation().searchQuery());
    });

    // The order counts: the chart goes into card_, applyTheme() touches the panel's labels, and
    // refresh() calls the chart through refreshChart_, so each of these has to exist by now.
    replaceChart();
    applyTheme();
    refresh();
}

// Asks about shown_, the chart that is really in the card, and not about the navigation state,
// which may already name another one until refresh() has run.
bool VisualizationStage::presentsItems() const
{
    return !ExploreRules::keepsOwnAccessibility(shown_);
}

std::vector<DiskNodePtr> VisualizationStage::accessibleItems()
{
    return presentsItems() ? ExploreRules::accessibleItems(actions_.state().displayedRoot()) : std::vector<DiskNodePtr>{};
}

QStringList VisualizationStage::accessibleItemActions() const
{
    return {QStringLiteral("Focus"), QStringLiteral("Quick Look"), QStringLiteral("Reveal in File Manager")};
}

// An empty action means plain selection. The other names have to match the strings of
// accessibleItemActions() exactly, since an unknown one does nothing.
void VisualizationStage::runAccessibleItemAction(const DiskNodePtr& node, const QString& action)
{
    if (action.isEmpty()) {
        actions_.select(node);
    } else if (action == QLatin1String("Focus")) {
        actions_.focus(node);
    } else if (action == QLatin1String("Quick Look")) {
        actions_.preview(node);
    } else if (action == QLatin1String("Reveal in File Manager")) {
        actions_.reveal(node);
    }
}

// Makes the chart and keeps a call to its own refresh(), since the stage holds only a general
// pointer to it. The closure captures the bare view, so chart_ and refreshChart_ have to be set
// together.
template <typename View>
void VisualizationStage::place()
{
    auto* view = new View(actions_);
    chart_ = view;
    refreshChart_ = [view] { view->refresh(); };
}

void VisualizationStage::replaceChart()
{
    // From here until place() runs, chart_ and refreshChart_ still refer to the deleted view.
    // Every case therefore has to call place(), and a new kind of chart needs its own case.
    delete chart_;
    shown_ = actions_.state().navigation().visualization();
    switch (shown_) {
    case Visualization::treemap: place<TreemapView>(); break;
    case Visualization::topSizes: place<TopSizesView>(); break;
    case Visualization::sunburst: place<SunburstView>(); break;
    case Visualization::flame: place<FlameView>(); break;
    case Visualization::bubbles: place<BubblesView>(); break;
    case Visualization::folders: place<FoldersView>(); break;
    case Visualization::ageMap: place<AgeMapView>(); break;
    case Visualization::mindMap: place<MindMapView>(); break;
    }
    // The view was made without a parent; adding it to the card's layout gives it one, which then
    // owns it.
    card_->contentLayout()->addWidget(chart_);
    KeyboardFocus::keepTabStopsInPlace(*this);
    updateGeometry();
}

void VisualizationStage::refresh()
{
    if (actions_.state().navigation().visualization() != shown_) {
        replaceChart();
    }
    if (refreshChart_) {
        refreshChart_();
    }

    const QStringList texts = notes();
    // Labels are reused and only the difference is made or deleted: going from three notes to one
    // deletes the last two and gives the first its new text. A deleted label leaves the layout by
    // itself.
    while (noteLabels_.size() > texts.size()) {
        delete noteLabels_.takeLast();
    }
    while (noteLabels_.size() < texts.size()) {
        auto* label = new NoteLabel(notesBox_);
        notesLayout_->addWidget(label, 0, Qt::AlignHCenter);
        noteLabels_.append(label);
    }
    for (int i = 0; i < texts.size(); ++i) {
        noteLabels_[i]->setText(texts[i]);
    }
    // Comes after the labels are made, because new ones have no theme font or colours yet, and
    // before placeOverlays(), which measures text in those fonts.
    applyTheme();
    const bool noMatches = showsNoMatches();
    noMatches_->setVisible(noMatches);

    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
    placeOverlays();
}

QWidget* VisualizationStage::chartCard() const { return card_; }

bool VisualizationStage::showsNoMatches() const
{
    // The local pointer keeps the root alive while the filter works on the bare pointer.
    DiskNodePtr root = actions_.state().displayedRoot();
    return ChartFilter::showsNoMatches(root.get(), actions_.state().navigation().searchQuery(),
                                       actions_.state().scanTree());
}

QStringList VisualizationStage::notes() const
{
    AppState& state = actions_.state();
    QStringList notes = ExploreRules::stageNotes(state.navigation().visualization(), state.navigation().searchQuery());
    const DiskNodePtr root = state.displayedRoot();
    const QString grouping = ExploreRules::groupingNote(state.navigation().groupMode(), state.navigation().isGrouping(),
                                                        root && !root->children.empty());
    // The grouping note goes ahead of the others, and is left out when no folder is shown.
    if (root && !grouping.isEmpty()) {
        notes.prepend(grouping);
    }
    return notes;
}

void VisualizationStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void VisualizationStage::placeOverlays()
{
    notesBox_->setVisible(!noteLabels_.isEmpty());
    // isHidden() tells whether the panel itself was hidden. isVisible() would also be false while
    // the stage is not yet on screen, and the panel would then go unplaced.
    if (noMatches_->isHidden()) {
        return;
    }
    // As wide as its longest line, at most the card's width less a margin,
    // and centred on the card.
    const QRect area = card_->geometry();
    const QMargins margins = noMatches_->layout()->contentsMargins();
    // A card 400 wide leaves 368 for the panel, while one 100 wide gets the lower limit of 120.
    const int room = std::max(area.width() - 32, 120);
    const int textRoom = room - margins.left() - margins.right();
    const QString query = actions_.state().navigation().searchQuery();
    const QString lead = QStringLiteral("Search for “");
    const QString end = QStringLiteral("”");
    // The filter's text, cut in the middle where it would make the button
    // wider than the panel.
    const QFontMetrics buttonMetrics(searchButton_->font());
    searchButton_->setText(PlainText::buttonText(lead + query + end));
    const int whole = searchButton_->sizeHint().width();
    if (whole > textRoom) {
        // The button's frame is what its hint has beyond its text. With 300 of room, a frame of 40
        // and 90 for the fixed words, the query gets 170, but never less than about four average
        // characters.
        const int padding = std::max(whole - buttonMetrics.horizontalAdvance(searchButton_->text()), 0);
        const int queryRoom = std::max(textRoom - padding - buttonMetrics.horizontalAdvance(lead + end),
                                       buttonMetrics.averageCharWidth() * 4);
        searchButton_->setText(PlainText::buttonText(lead + buttonMetrics.elidedText(query, Qt::ElideMiddle, queryRoom) + end));
    }
    const int natural = std::max({QFontMetrics(noMatchesTitle_->font()).horizontalAdvance(noMatchesTitle_->text()),
                                  QFontMetrics(noMatchesText_->font()).horizontalAdvance(noMatchesText_->text()),
                                  searchButton_->sizeHint().width()}) +
                        margins.left() + margins.right() + 4;
    const int width = std::min(natural, room);
    const int height = std::min(noMatches_->layout()->totalHeightForWidth(width), area.height());
    // Centred on what is in view of the card (a chart taller than the
    // window scrolls with the page), below the ranked list's own controls,
    // so that the message is seen and hides nothing a person needs.
    QRect free = area.adjusted(0, 8, 0, -8);
    if (auto* list = qobject_cast<TopSizesView*>(chart_)) {
        free.setTop(std::min(list->rows()->mapTo(this, QPoint()).y(), area.bottom() - height));
    }
    QRect seen = free;
    // Brings the viewport into the stage's coordinates, which works because page_ is an ancestor.
    // With the stage at the top of a page scrolled down by 300, the visible part starts at 300.
    if (page_) {
        seen &= QRect(mapFrom(page_->viewport(), QPoint()), page_->viewport()->size());
    }
    // Where the panel fits, it is centred: in a visible part from 8 to 491, a height of 200 gives
    // a top of 150, with 142 free on both sides.
    const int top = seen.height() >= height
                        ? seen.center().y() - height / 2 + 1
                        : std::clamp(seen.isEmpty() ? free.top() : seen.top(), free.top(), free.bottom() - height + 1);
    noMatches_->setGeometry(area.center().x() - width / 2 + 1, top, width, height);
    noMatches_->raise();
}

// The search waits for the first show because the stage may be put into its page after it was
// built. Once found, page_ is kept, so later shows do not connect a second time; without a page,
// the next show looks again.
void VisualizationStage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page this stage scrolls in, if any: the message follows its scrolling.
    if (!page_) {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                page_ = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeOverlays(); });
                break;
            }
        }
    }
    placeOverlays();
}

bool VisualizationStage::event(QEvent* event)
{
    if (ThemeEnvironment::isEnvironmentEvent(event)) {
        applyTheme();
    }
    return QWidget::event(event);
}

void VisualizationStage::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    for (QLabel* label : noteLabels_) {
        label->setFont(Fonts::qvCaption());
        QPalette palette = label->palette();
        // NoteLabel fills its own background, and this role is the colour it fills with.
        palette.setColor(QPalette::Window, theme.card);
        palette.setColor(QPalette::WindowText, theme.ink);
        label->setPalette(palette);
    }
    // The colour is part of the picture, so the icon is made anew for each theme.
    noMatchesIcon_->setPixmap(ChartSymbols::icon(QStringLiteral("magnifyingglass"), theme.muted, 40).pixmap(40, 40));
    QPalette title = noMatchesTitle_->palette();
    title.setColor(QPalette::WindowText, theme.ink);
    noMatchesTitle_->setPalette(title);
    noMatchesTitle_->setFont(Fonts::qvHeadline());
    QPalette text = noMatchesText_->palette();
    text.setColor(QPalette::WindowText, theme.muted);
    noMatchesText_->setPalette(text);
    noMatchesText_->setFont(Fonts::qvCaption());
}

} // namespace qv
