/*
 * Shows the children of the displayed folder as a grid of folder-shaped cards under a title and a
 * count. The grid's relayout collects the matching children into cards_ and notes the folder,
 * query and column count they belong to; height, painting, focus and hit testing all work from
 * those cards. Card positions come from AdaptiveGrid for the current width, so painting and clicks
 * share one geometry. FoldersView refreshes the grid before it reads the number of cards for the
 * badge.
 */
#include "ui/charts/FoldersView.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/layout/AdaptiveGrid.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/CountBadge.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/LabelInk.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {
constexpr qreal kMinColumn = 220;
constexpr qreal kSpacing = 14;
constexpr qreal kFolderHeight = 150;
constexpr qreal kFooterHeight = 38;  // 10 + a 13-point line + 10
constexpr qreal kCardHeight = kFolderHeight + kFooterHeight;

int columnsFor(qreal width)
{
    return AdaptiveGrid::fit(width, kMinColumn, kSpacing).columns;
}
} // namespace

// The path runs clockwise from the left edge, with corner curves of a fixed 12 units. At x0 = 0
// and a width of 300, t is 102: the lowered edge runs from 12 to 90 at 16 below the top, then
// bends up to reach the top at 108. The rectangle must be wider than about 71, or t falls under 24
// and the lowered edge would run backwards.
QPainterPath folderShape(const QRectF& rect)
{
    const qreal x0 = rect.left();
    const qreal x1 = rect.right();
    const qreal y0 = rect.top();
    const qreal y1 = rect.bottom();
    const qreal t = 0.34 * rect.width();
    QPainterPath path;
    path.moveTo(x0, y0 + 28);
    path.quadTo(x0, y0 + 16, x0 + 12, y0 + 16);
    path.lineTo(x0 + t - 12, y0 + 16);
    path.quadTo(x0 + t, y0 + 16, x0 + t + 6, y0);
    path.lineTo(x1 - 12, y0);
    path.quadTo(x1, y0, x1, y0 + 12);
    path.lineTo(x1, y1 - 12);
    path.quadTo(x1, y1, x1 - 12, y1);
    path.lineTo(x0 + 12, y1);
    path.quadTo(x0, y1, x0, y1 - 12);
    path.closeSubpath();
    return path;
}

FolderGrid::FolderGrid(ChartActions& actions, QWidget* parent) : ChartCanvas(actions, MenuStyle::tile, parent)
{
    setAccessibleName(QStringLiteral("Folders"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Keeps the order of the folder's children. An empty query keeps them all without asking the
// matcher, and no displayed folder gives an empty list.
std::vector<DiskNodePtr> FolderGrid::matchingChildren() const
{
    std::vector<DiskNodePtr> kept;
    DiskNodePtr root = state().displayedRoot();
    if (!root) {
        return kept;
    }
    const QString query = state().navigation().searchQuery();
    const NameMatcher matcher = ChartFilter::matcher(query);
    for (const DiskNodePtr& child : root->children) {
        if (query.isEmpty() || ChartFilter::loadedMatches(*child, matcher, state().scanTree())) {
            kept.push_back(child);
        }
    }
    return kept;
}

void FolderGrid::refresh()
{
    DiskNodePtr root = state().displayedRoot();
    if (root != shownRoot_.lock() || state().navigation().searchQuery() != shownQuery_) {
        invalidateLayout();
        // Laid out at once instead of at the next paint: updateGeometry makes the parent layout
        // ask for the height again, and heightForWidth counts cards_.
        ensureLayout();
        updateGeometry();
    } else {
        update();
    }
}

void FolderGrid::relayout()
{
    // Folder and query are noted together with the cards, so refresh compares against what cards_
    // was really made from.
    shownRoot_ = state().displayedRoot();
    shownQuery_ = state().navigation().searchQuery();
    cards_ = matchingChildren();
    columns_ = columnsFor(width());
}

int FolderGrid::heightForWidth(int width) const
{
    // Rounds the row count up: 7 cards in 3 columns give (7 + 3 - 1) / 3 = 3 rows, and 3 × 188 + 2
    // × 14 = 592 in height. No cards give 0 rows, which is answered apart because the gap term
    // would make the height -14.
    const int rows = int((cards_.size() + size_t(columnsFor(width)) - 1) / size_t(columnsFor(width)));
    return rows == 0 ? 0 : int(rows * kCardHeight + (rows - 1) * kSpacing);
}

QSize FolderGrid::sizeHint() const
{
    return {int(kMinColumn), heightForWidth(std::max(width(), int(kMinColumn)))};
}

QRectF FolderGrid::cardRect(size_t index) const
{
    return AdaptiveGrid::fit(width(), kMinColumn, kSpacing).cell(int(index), kCardHeight, kSpacing);
}

int FolderGrid::cardIndex(const DiskNodePtr& node) const
{
    // Cards are compared by id, so the selection is found even when it is another object for the
    // same item. A null node ends the loop at once.
    for (size_t i = 0; node && i < cards_.size(); ++i) {
        if (cards_[i]->id == node->id) {
            return int(i);
        }
    }
    return -1;
}

QRectF FolderGrid::focusArea()
{
    ensureLayout();
    if (cards_.empty()) {
        return QRectF(rect());
    }
    const int index = cardIndex(state().navigation().selection());
    // A selection without a card gives -1, which becomes index 0; the empty grid has already
    // returned, so that card exists.
    return cardRect(size_t(std::max(index, 0)));
}

void FolderGrid::revealFocusArea()
{
    if (!hasFocus() || cards_.empty()) {
        return;
    }
    // The Explore page scrolls the grid: bring the card into its view.
    const QRect card = focusArea().toAlignedRect();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
            // The content widget of the scroll area is an ancestor of the grid, which mapTo
            // requires, and ensureVisible expects coordinates in that widget.
            const QPoint centre = mapTo(area->widget(), card.center());
            // ensureVisible takes a point and margins, so half the card plus 8 around its centre
            // asks for the whole card: 300 × 188 gives margins of 158 and 102.
            area->ensureVisible(centre.x(), centre.y(), card.width() / 2 + 8, card.height() / 2 + 8);
            return;
        }
    }
}

DiskNodePtr FolderGrid::hitTest(const QPointF& point) const
{
    // Negative positions are turned away before the casts to size_t below, where a negative column
    // or row would wrap round.
    if (cards_.empty() || point.x() < 0 || point.y() < 0) {
        return nullptr;
    }
    // The cell is found by division instead of a search. With 3 columns in a width of 700, a
    // column is (700 - 28) / 3 = 224 wide and repeats every 238, so the point (500, 250) falls in
    // column 2, row 1, which is index 5.
    const qreal columnWidth = (width() - (columns_ - 1) * kSpacing) / columns_;
    const int column = int(point.x() / (columnWidth + kSpacing));
    const int row = int(point.y() / (kCardHeight + kSpacing));
    const size_t index = size_t(row) * size_t(columns_) + size_t(column);
    // Division counts a gap as part of the card before it: x = 230 gives column 0 though that card
    // ends at 224, so the card's own rectangle has the last word. The column check keeps a point
    // past the right end from landing on the next row's card.
    if (column >= columns_ || index >= cards_.size() || !cardRect(index).contains(point)) {
        return nullptr;
    }
    return cards_[index];
}

void FolderGrid::paintEvent(QPaintEvent* event)
{
    ensureLayout();
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DiskNodePtr selection = state().navigation().selection();
    const QLocale locale;
    const QFontMetricsF nameMetrics(Fonts::qvHeadline());
    const QFont sizeFont = Fonts::system(13, QFont::DemiBold);
    for (size_t i = 0; i < cards_.size(); ++i) {
        const QRectF card = cardRect(i);
        if (!card.intersects(QRectF(event->rect()))) {
            continue;  // only the cards in view are drawn
        }
        const DiskNode& node = *cards_[i];
        const bool selected = selection && selection->id == node.id;
        const QPainterPath frame = Drawing::roundedRect(card, 14);
        painter.save();
        // All drawing up to restore is clipped to the rounded card, which trims whatever reaches
        // into its corners.
        painter.setClipPath(frame);
        painter.fillPath(frame, theme.card);
        const QRectF folder(card.left(), card.top(), card.width(), kFolderHeight);
        const QColor hue = Palette::itemColor(node.name);
        QLinearGradient gradient(folder.topLeft(), folder.bottomLeft());
        gradient.setColorAt(0, Drawing::withOpacity(hue, 0.55));
        gradient.setColorAt(1, Drawing::withOpacity(hue, 0.3));
        painter.fillPath(folderShape(folder), gradient);
        painter.setFont(Fonts::qvHeadline());
        const QRectF nameArea = folder.adjusted(14, 14, -14, -14);
        // The name lies on the gradient where it fades: read at its top and
        // bottom lines.
        const auto seenAt = [&](qreal y) {
            // Follows the painted gradient: the name's bottom line lies 136 down a folder of 150,
            // so t is about 0.91 and the opacity there about 0.32.
            const qreal t = std::clamp((y - folder.top()) / folder.height(), 0.0, 1.0);
            return LabelInk::over(Drawing::withOpacity(hue, 0.55 + (0.3 - 0.55) * t), theme.card);
        };
        painter.setPen(LabelInk::on(theme, {seenAt(nameArea.bottom() - nameMetrics.height()), seenAt(nameArea.bottom())}));
        painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignBottom,
                         PlainText::cutName(node.name, nameMetrics, nameArea.width()));

        // Footer: overlapping category dots, item count, size.
        const QRectF footer(card.left() + 12, folder.bottom() + 10, card.width() - 24, kFooterHeight - 20);
        std::vector<QColor> dots;
        for (FileCategory category : ExploreRules::topCategories(node)) {
            const CategoryColor c = FileCategories::color(category);
            dots.push_back(QColor(c.red, c.green, c.blue));
        }
        // With no categories to show, one dot in the folder's own colour keeps the footer's
        // layout.
        if (dots.empty()) {
            dots.push_back(hue);
        }
        qreal x = footer.left();
        for (const QColor& dot : dots) {
            const QRectF circle(x, footer.center().y() - 4, 8, 8);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(circle);
            painter.setBrush(Qt::NoBrush);
            // A ring in the card colour sets overlapping dots apart; the half-unit inset keeps the
            // ring inside the 8-wide circle.
            painter.setPen(QPen(theme.card, 1));
            painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            x += 8 - 3;
        }
        // Takes back the last overlap and adds a gap of 6: three dots from 0 start at 0, 5 and 10
        // and end at 18, x stands at 15, and the text starts at 24.
        x += 3 + 6;
        painter.setFont(Fonts::qvCaption());
        painter.setPen(theme.faintText);
        painter.drawText(QRectF(x, footer.top(), footer.right() - x, footer.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         node.isUnreadable ? QString()
                                           : CountFormat::counted(node.fileCount, QStringLiteral("item"),
                                                                  QStringLiteral("items")));
        painter.setFont(sizeFont);
        painter.setPen(theme.ink);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, ChartText::sizeOf(node));
        painter.restore();

        // The border is drawn after restore, free of the clip. A pen is centred on its path, so
        // insetting by half the line keeps it within the card: 1.5 wide moves in by 0.75 and the
        // radius drops to 13.25.
        const qreal line = selected ? 1.5 : 1;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(selected ? theme.accent : theme.line, line));
        painter.drawPath(Drawing::roundedRect(card.adjusted(line / 2, line / 2, -line / 2, -line / 2), 14 - line / 2));
    }
}

FoldersView::FoldersView(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    // A long folder name is cut in the middle rather than widen the chart.
    title_ = new ElidingLabel(QString(), Fonts::qvTitle(), &Theme::ink, Qt::ElideMiddle, this);
    badge_ = new CountBadge(QString(), this);
    grid_ = new FolderGrid(actions_, this);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(title_);
    header->addWidget(badge_);
    header->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addWidget(grid_);
    layout->addStretch(1);
    refresh();
}

void FoldersView::refresh()
{
    grid_->refresh();
    DiskNodePtr shown = actions_.state().displayedRoot();
    const auto& scan = actions_.state().session().scan();
    // Without a scan the title is worked out with a null scan root.
    const QString title = ExploreRules::foldersTitle(shown.get(), scan ? scan->root.get() : nullptr);
    title_->setText(title);
    title_->setToolTip(PlainText::nameToolTip(title));
    badge_->setText(QString::number(grid_->drawnItems().size()));
}

} // namespace qv
