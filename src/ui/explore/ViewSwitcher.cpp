/*
 * Paints the chart switcher's buttons and turns their clicks into calls on the application model.
 * The switcher builds its buttons once and keeps the chart buttons in a map keyed by chart, which
 * refresh() reads to move the current mark and oneRowWidth() reads to measure the primary pair. A
 * click only tells the model what was chosen; no mark changes until refresh() is called. On a
 * resize the group of chart icons moves between the primary row and a row of its own, depending on
 * whether everything fits.
 */
#include "ui/explore/ViewSwitcher.hpp"

#include "core/layout/VisualizationText.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

SwitcherButton::SwitcherButton(Style style, const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), style_(style), symbol_(symbol)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // A primary button paints its title, so only the two icon styles need it in a tooltip. The
    // accessible name is set for all three.
    if (style_ != Style::primary) {
        setToolTip(title);
    }
    setAccessibleName(title);
    if (style_ == Style::icon) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

void SwitcherButton::setCurrent(bool current)
{
    // Skips the repaint when nothing changes, so refresh() can call this on every chart button.
    if (current_ != current) {
        current_ = current;
        setAccessibleDescription(current ? QStringLiteral("Selected") : QString());
        update();
    }
}

QSize SwitcherButton::sizeHint() const
{
    switch (style_) {
    case Style::primary: {
        const QFontMetricsF metrics(Fonts::qvBodyMedium());
        // Left padding, icon, gap, title and right padding across; 7 above and below the text. A
        // title 80 wide and 17 high gives 124 by 31, and a tiny one still gets 40 by 30.
        return QSizeF(12 + 14 + 6 + metrics.horizontalAdvance(text()) + 12, 7 + metrics.height() + 7)
            .toSize()
            .expandedTo(QSize(40, 30));
    }
    case Style::icon:
        return {34, 28};
    case Style::plainIcon:
        return {22, 22};
    }
    return {};
}

void SwitcherButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    switch (style_) {
    case Style::primary: {
        painter.fillPath(Drawing::roundedRect(area, 8),
                         current_ ? Drawing::withOpacity(theme.accent, 0.2) : theme.cardAlt);
        const QFont font = Fonts::qvBodyMedium();
        const QFontMetricsF metrics(font);
        // Icon, gap and title are centred as one block. In an area 200 wide with a title 80 wide
        // the block is 100 wide and starts at 50, so the title starts at 70.
        const qreal width = 14 + 6 + metrics.horizontalAdvance(text());
        const qreal left = area.center().x() - width / 2;
        ChartSymbols::paint(painter, symbol_, QRectF(left, area.center().y() - 7, 14, 14), theme.ink);
        painter.setFont(font);
        painter.setPen(theme.ink);
        painter.drawText(QRectF(left + 20, area.top(), area.width(), area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        break;
    }
    case Style::icon:
        if (current_) {
            painter.fillPath(Drawing::roundedRect(area, 6), Drawing::withOpacity(theme.accent, 0.2));
        }
        ChartSymbols::paint(painter, symbol_, QRectF(area.center().x() - 8, area.center().y() - 8, 16, 16),
                       current_ ? theme.ink : theme.muted, 1.25);
        break;
    case Style::plainIcon:
        ChartSymbols::paint(painter, symbol_, area.adjusted(3, 3, -3, -3), theme.ink);
        break;
    }
}

ViewSwitcher::ViewSwitcher(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    first_ = new QHBoxLayout;
    first_->setSpacing(6);
    first_->addWidget(primary(Visualization::topSizes, QStringLiteral("Ranked Items")));
    first_->addWidget(primary(Visualization::folders, QStringLiteral("Folders")));
    first_->addStretch(1);
    savedComparisons_ = new SwitcherButton(SwitcherButton::Style::plainIcon, QStringLiteral("Open Saved Comparisons"),
                                           QStringLiteral("clock.arrow.2.circlepath"), this);
    connect(savedComparisons_, &QAbstractButton::clicked, this, [this] { state_.setTab(AppTab::snapshots); });
    first_->addWidget(savedComparisons_);

    // The chart icons form one compact group (each names its chart in its
    // tooltip); it sits beside the primary buttons when the width allows.
    chartsRow_ = new QWidget(this);
    chartsRow_->setAccessibleName(QStringLiteral("Optional chart views"));
    auto* second = new QHBoxLayout(chartsRow_);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(5);
    auto* charts = new QLabel(QStringLiteral("Charts"), chartsRow_);
    charts->setFont(Fonts::qvCaption());
    second->addWidget(charts);
    for (Visualization kind : Visualizations::all) {
        // These two already have text buttons from primary(); another button here would replace
        // their entries in buttons_.
        if (kind == Visualization::topSizes || kind == Visualization::folders) {
            continue;
        }
        auto* button = new SwitcherButton(SwitcherButton::Style::icon, VisualizationText::title(kind),
                                          VisualizationText::systemImage(kind), chartsRow_);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { state_.chooseChart(kind); });
        buttons_[kind] = button;
        second->addWidget(button);
    }
    setTextColor(charts, &Theme::muted);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    layout_->addLayout(first_);
    // Gives the icons a first place in the layout; the real width is known only at the first
    // resize event, which decides again.
    placeCharts(true);
    refresh();
}

bool ViewSwitcher::chartsBesidePrimary() const
{
    return chartsBeside_;
}

int ViewSwitcher::oneRowWidth() const
{
    // Sums size hints rather than current sizes, so the answer is the same whichever row the icons
    // are in. The 4 * 6 stands for four gaps of the row's spacing, and 12 is spare room.
    int width = chartsRow_->sizeHint().width() + savedComparisons_->sizeHint().width() + 4 * 6 + 12;
    for (Visualization kind : {Visualization::topSizes, Visualization::folders}) {
        width += buttons_.at(kind)->sizeHint().width();
    }
    return width;
}

void ViewSwitcher::placeCharts(bool beside)
{
    // Resize events come in quick succession, so an unchanged placement returns early. The placed
    // flag lets the very first call through even when it asks for the second row.
    if (chartsRowPlaced_ && beside == chartsBeside_) {
        return;
    }
    chartsRowPlaced_ = true;
    chartsBeside_ = beside;
    // The icons sit in at most one of the two layouts; removing a widget from a layout that does
    // not hold it does nothing, so the old place need not be known.
    first_->removeWidget(chartsRow_);
    layout_->removeWidget(chartsRow_);
    if (beside) {
        // After the two primary buttons, with a little air between the groups.
        first_->insertWidget(2, chartsRow_);
        first_->setSpacing(6);
    } else {
        layout_->addWidget(chartsRow_, 0, Qt::AlignLeft);
    }
    updateGeometry();
}

void ViewSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCharts(width() >= oneRowWidth());
}

SwitcherButton* ViewSwitcher::primary(Visualization kind, const QString& title)
{
    auto* button =
        new SwitcherButton(SwitcherButton::Style::primary, title, VisualizationText::systemImage(kind), this);
    connect(button, &QAbstractButton::clicked, this, [this, kind] {
        state_.chooseChart(kind);
        state_.showInspector();
    });
    // refresh() and oneRowWidth() find the button through this entry; oneRowWidth() uses at(),
    // which throws if a primary chart is not registered.
    buttons_[kind] = button;
    return button;
}

void ViewSwitcher::refresh()
{
    const Visualization current = state_.navigation().visualization();
    for (auto& [kind, button] : buttons_) {
        button->setCurrent(kind == current);
    }
}

} // namespace qv
