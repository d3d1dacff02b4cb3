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
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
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
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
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

    noMatches_ = new QWidget(this);
    auto* overlay = new QVBoxLayout(noMatches_);
    overlay->setAlignment(Qt::AlignCenter);
    noMatchesIcon_ = new QLabel(noMatches_);
    noMatchesIcon_->setAlignment(Qt::AlignCenter);
    noMatchesTitle_ = new QLabel(QStringLiteral("No matches in loaded items"), noMatches_);
    noMatchesTitle_->setAlignment(Qt::AlignCenter);
    noMatchesText_ = new QLabel(QStringLiteral("Load more items or use Search to query the file-name index."), noMatches_);
    noMatchesText_->setAlignment(Qt::AlignCenter);
    overlay->addWidget(noMatchesIcon_);
    overlay->addWidget(noMatchesTitle_);
    overlay->addWidget(noMatchesText_);
    noMatches_->setAttribute(Qt::WA_TransparentForMouseEvents);
    noMatches_->hide();
    // The note's way out: the same text on the Search screen, which looks
    // beyond the loaded items. Not part of the overlay, which lets clicks
    // through to the chart.
    searchButton_ = new QPushButton(this);
    searchButton_->hide();
    connect(searchButton_, &QPushButton::clicked, this, [this] {
        AppState& state = actions_.state();
        state.showSearchFor(state.navigation().searchQuery());
    });

    replaceChart();
    applyTheme();
    refresh();
}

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

template <typename View>
void VisualizationStage::place()
{
    auto* view = new View(actions_);
    chart_ = view;
    refreshChart_ = [view] { view->refresh(); };
}

void VisualizationStage::replaceChart()
{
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
    card_->contentLayout()->addWidget(chart_);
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
    applyTheme();
    const bool noMatches = showsNoMatches();
    noMatches_->setVisible(noMatches);
    searchButton_->setVisible(noMatches);
    if (noMatches) {
        const QString query = actions_.state().navigation().searchQuery();
        searchButton_->setText(PlainText::buttonText(QStringLiteral("Search for “%1”").arg(query)));
    }

    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
    placeOverlays();
}

QWidget* VisualizationStage::chartCard() const { return card_; }

bool VisualizationStage::showsNoMatches() const
{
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
    const QRect area = card_->geometry();
    noMatches_->setGeometry(area);
    noMatches_->raise();
    if (searchButton_->isVisible()) {
        const QSize hint = searchButton_->sizeHint();
        const int below = noMatchesText_->mapTo(this, QPoint(0, noMatchesText_->height())).y() + 12;
        searchButton_->setGeometry(area.center().x() - hint.width() / 2,
                                   std::min(below, area.bottom() - hint.height()), hint.width(), hint.height());
        searchButton_->raise();
    }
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
        palette.setColor(QPalette::Window, theme.card);
        palette.setColor(QPalette::WindowText, theme.ink);
        label->setPalette(palette);
    }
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
