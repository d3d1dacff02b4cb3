/*
 * Shows a ranked list of items with bars and sizes, under a scope picker, a count, a caption and
 * column heads. TopSizesView owns the items and computes them again when the scope, the shown
 * root, the scan tree or the query changes; otherwise refresh() just repaints. RankedRows keeps no
 * copy: painting, hit testing, keys and accessibility read the view's items, so these must be
 * replaced before itemsChanged() runs. Clicks and keys go out through ChartActions and the shared
 * state, and the selected row is found again from there by id.
 */
#include "ui/charts/TopSizesView.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/scan/FolderPage.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartAccessibility.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/LabelInk.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/SegmentedPill.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace qv {

namespace {
constexpr int kRowHeight = 28;  // a 22-point bar with 3 points above and below
constexpr int kRowSpacing = 2;
// Row i starts at i * 30, whatever the heights of the rows before it. rowAt(), rowRect() and
// fitHeight() all rest on this, so a row taller than 28 has its space only at the end of the list.
constexpr int kRowStep = kRowHeight + kRowSpacing;
// rank (22 wide, trailing) · 10 · icon (14) · 10 · bar, the name 8 into it
constexpr int kNameLeft = 22 + 10 + 14 + 10 + 8;

// As wide as the widest size the format gives (two decimals in GB and TB)
// in the row font, which follows the desktop's font.
int sizeColumnWidth()
{
    // Measured in the very font paintEvent() draws sizes with; another font here would let the
    // text outgrow its column.
    const QFontMetrics metrics(TopSizesView::sizeFont());
    int widest = 0;
    for (qint64 bytes : {qint64(0), qint64(999'000), qint64(999'900'000), qint64(999'990'000'000),
                         qint64(999'990'000'000'000)}) {
        widest = std::max(widest, metrics.horizontalAdvance(ChartText::size(bytes)));
    }
    // The text for unreadable items is measured as well, since it can be wider than a number.
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(ChartText::kUnreadable)));
    return widest + 2;
}
} // namespace

// The rows: one painted widget as tall as all rows; only rows inside the
// exposed area are drawn.
class RankedRows : public QWidget, public AccessibleItemSource {
public:
    // Takes references to the view and the actions, so both must outlive this widget. The view is
    // also its parent and is still being constructed at this point: nothing here may ask it for
    // items.
    RankedRows(TopSizesView& view, ChartActions& actions) : QWidget(&view), view_(view), actions_(actions)
    {
        // First: naming the widget makes its accessible interface, which the
        // factory must already be there to build as an item list.
        ChartAccessibility::install();
        setFocusPolicy(Qt::StrongFocus);
        // paintEvent() draws the focus ring itself, around one row and not around the whole list.
        KeyboardFocus::drawsOwnRing(this);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Ranked Items"));
    }

    std::vector<DiskNodePtr> accessibleItems() override { return view_.items(); }
    QString accessibleItemLabel(const DiskNode& node) const override
    {
        return ChartText::accessibleLabel(node) + QStringLiteral(" on disk");
    }
    void runAccessibleItemAction(const DiskNodePtr& node, const QString& action) override
    {
        // An empty action name stands for the plain activation and does what a click does; a named
        // action is ignored.
        if (action.isEmpty()) {
            inspect(node);
        }
    }
    bool isAccessibleItemSelected(const DiskNode& node) const override
    {
        const DiskNodePtr selection = actions_.state().navigation().selection();
        return selection && selection->id == node.id;
    }
    QRect accessibleItemRect(const DiskNode& node) const override
    {
        const auto& items = view_.items();
        for (size_t i = 0; i < items.size(); ++i) {
            // Matched by id and not by address, so another node object with the same id still
            // finds its row. An item that is not listed gets an empty rectangle.
            if (items[i]->id == node.id) {
                return rowRect(int(i));
            }
        }
        return {};
    }

    void itemsChanged()
    {
        // The height comes first, as it depends on the number of items and on whether the last one
        // wraps.
        fitHeight();
        update();
    }

    int rowAt(const QPoint& point) const
    {
        // Integer division rounds towards zero, so without this test a y of -5 would give row 0.
        if (point.y() < 0) {
            return -1;
        }
        const int count = int(view_.items().size());
        // Capped at the last row, because that row may be taller than one step and a point far
        // down in it would otherwise give an index past the end. With no items the cap is -1,
        // which the next test turns away.
        const int index = std::min(point.y() / kRowStep, count - 1);
        // The gap between rows belongs to neither: y = 65 is 5 into row 2 and hits it, while y =
        // 59 is 29 into row 1, past its 28, and gives -1.
        if (index < 0 || point.y() - index * kRowStep >= rowHeight(index)) {
            return -1;
        }
        return index;
    }

    QRect rowRect(int index) const { return {0, index * kRowStep, width(), rowHeight(index)}; }
    // The default column width is measured anew on each call; paintEvent() measures once and
    // passes it in for all its rows.
    QRect sizeRect(int index, int column = sizeColumnWidth()) const
    {
        const QRect row = rowRect(index);
        // QRect::right() is the last pixel inside, hence the + 1: a row 300 wide with a column of
        // 70 has its size start at 230 and end flush with the row.
        return {row.right() + 1 - column, row.top(), column, row.height()};
    }

    // The list as tall as its rows; the caption row's lines follow the width.
    void fitHeight()
    {
        const int count = int(view_.items().size());
        // Full steps for the rows before the last, then the last row's own height, so no spacing
        // trails: three plain rows take 2 * 30 + 28 = 88.
        setFixedHeight(count > 0 ? (count - 1) * kRowStep + rowHeight(count - 1) : 0);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // fitHeight() resizes this widget and so causes another resize event. That one has the
        // same width and stops here.
        if (event->oldSize().width() != width()) {
            fitHeight();
        }
    }

    void paintEvent(QPaintEvent* event) override
    {
        const auto& items = view_.items();
        if (items.empty()) {
            return;
        }
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DiskNodePtr selection = actions_.state().navigation().selection();
        // One scale from the whole list, not from the exposed rows, so the bars stay comparable
        // and keep their length while scrolling.
        const qint64 scale = RankedItems::scale(items);
        const int first = std::max(event->rect().top() / kRowStep, 0);
        const int last = std::min<int>(event->rect().bottom() / kRowStep, int(items.size()) - 1);

        QFont rankFont = Fonts::system(11);
        const QFont sizeFont = TopSizesView::sizeFont();
        const int sizeColumn = sizeColumnWidth();
        const QFont nameFont = Fonts::qvBody();

        for (int i = first; i <= last; ++i) {
            const DiskNode& node = *items[size_t(i)];
            const QRectF row = rowRect(i);
            const bool selected = selection && selection->id == node.id;
            if (selected) {
                // A tint of 0.08 alone is hardly seen beside the coloured
                // bars: a stronger fill, an accent outline and a leading mark.
                const QRectF marked = row.adjusted(0.5, 0.5, -0.5, -0.5);
                painter.setPen(QPen(Drawing::withOpacity(theme.accent, 0.7), 1));
                painter.setBrush(Drawing::withOpacity(theme.accent, 0.16));
                painter.drawPath(Drawing::roundedRect(marked, 6));
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.accent);
                painter.drawPath(Drawing::roundedRect(QRectF(row.left() + 2, row.top() + 5, 3, row.height() - 10), 1.5));
            }
            // rank (22 wide, trailing) · 10 · icon · 10 · bar and name · 10 · size (trailing)
            const QRectF rank(row.left(), row.top(), 22, row.height());
            painter.setFont(rankFont);
            painter.setPen(theme.faintText);
            painter.drawText(rank, Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
            // QRectF::right() is the true edge, unlike QRect's. The rank ends at 22, the icon
            // spans 32 to 46, the bar starts at 56 and the name at 64, which is the kNameLeft that
            // rowHeight() counts with.
            const QRectF icon(rank.right() + 10, row.center().y() - 7, 14, 14);
            ChartSymbols::paint(painter, node.isDirectory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
                           icon, theme.faint);
            const QRectF sizeRect = this->sizeRect(i, sizeColumn);
            // Zero at the least, for a widget too narrow to leave anything between icon and size.
            const QRectF area(icon.right() + 10, row.top() + 3, std::max<qreal>(sizeRect.left() - 10 - icon.right() - 10, 0),
                              row.height() - 6);
            // Capped, so that a bar cannot run into the size column.
            const qreal bar = std::min(RankedItems::barWidth(node.allocatedSize, area.width(), scale), area.width());
            const QPainterPath barShape = Drawing::roundedRect(QRectF(area.left(), area.top(), bar, area.height()), 999);
            const QColor barFill = Drawing::withOpacity(Palette::itemColor(node.name), 0.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(barFill);
            painter.drawPath(barShape);
            painter.setFont(nameFont);
            // The name's room runs to the end of the area and not of the bar, so a short bar does
            // not shorten the name.
            const QRectF nameRect = area.adjusted(8, 0, 0, 0);
            const QFontMetricsF nameMetrics(nameFont);
            // A name is cut in the middle; the entry for the items not read yet
            // is a caption and wraps (its row is as tall as its lines).
            const bool wraps = FolderPage::isPlaceholder(node);
            const QString whole = FileNameCodec::displayable(node.name);
            // A caption keeps its whole text because rowHeight() has made the row tall enough for
            // it; any other name is fitted to one line.
            const QString name = wraps ? whole : PlainText::cutName(node.name, nameMetrics, nameRect.width());
            const int nameFlags = Qt::AlignLeft | Qt::AlignVCenter | (wraps ? Qt::TextWordWrap : 0);
            // The name reads on the bar and past its end alike: each part in
            // the ink of what lies under it.
            const QColor surface = selected ? LabelInk::over(Drawing::withOpacity(theme.accent, 0.16), theme.card)
                                            : theme.card;
            // The box of the text itself, not of the room it has: a short name in a wide room may
            // lie wholly on the bar and then needs a single drawing.
            const QRectF nameBox = nameMetrics.boundingRect(nameRect, nameFlags, name);
            const auto drawName = [&](const QColor& ink, const std::optional<QPainterPath>& clip) {
                painter.save();
                if (clip) {
                    // Intersecting keeps whatever clip the painter already has, and the restore
                    // below drops this one before the next drawing.
                    painter.setClipPath(*clip, Qt::IntersectClip);
                }
                painter.setPen(ink);
                painter.drawText(nameRect, nameFlags, name);
                painter.restore();
            };
            // The bar is half transparent, so its ink is chosen against the bar's colour blended
            // over the row's surface, which differs on a selected row.
            const QColor onBar = LabelInk::on(theme, {LabelInk::over(barFill, surface)});
            const QColor offBar = LabelInk::on(theme, {surface});
            if (barShape.contains(nameBox)) {
                drawName(onBar, std::nullopt);
            } else if (!barShape.intersects(nameBox)) {
                drawName(offBar, std::nullopt);
            } else {
                // The name crosses the bar's end, say a name from 64 to 150 on a bar that ends at
                // 100. It is drawn twice at the same place, clipped to the bar and then to
                // everything beside it. The outer area is joined with the name's box, as a long
                // text may reach out of the row.
                QPainterPath beyond;
                beyond.addRect(QRectF(row).united(nameBox));
                drawName(onBar, barShape);
                drawName(offBar, beyond.subtracted(barShape));
            }
            painter.setPen(theme.ink);
            painter.setFont(sizeFont);
            painter.drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, ChartText::sizeOf(node));
        }
        // Keyboard focus: a ring on the row the keys act on (the first when
        // none is selected, where Down goes).
        if (hasFocus()) {
            KeyboardFocus::paintRing(painter, QRectF(rowRect(std::max(selectedIndex(), 0))), 7, theme);
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int row = rowAt(help->pos());
            if (row < 0) {
                // Over a gap or below the rows, a tip left from another row is taken down.
                QToolTip::hideText();
                event->ignore();
            } else {
                // The tip carries the path, which tells apart items of the same name and helps
                // where the row shows a cut one.
                QToolTip::showText(help->globalPos(), PlainText::nameToolTip(view_.items()[size_t(row)]->path), this);
            }
            return true;
        }
        return QWidget::event(event);
    }

    // Selected on the press, as a list does: the page may move once the
    // inspector opens, and the release would land on another row.
    void mousePressEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && row >= 0) {
            inspect(view_.items()[size_t(row)]);
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && row >= 0) {
            // Qt sends an ordinary press before the double click, so the row has already been
            // selected by mousePressEvent().
            actions_.open(view_.items()[size_t(row)]);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const auto& items = view_.items();
        const int current = selectedIndex();
        // The keypad flag is masked out, since Enter on the keypad carries it and would not count
        // as plain.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // With a real modifier held the switch sees 0, matches no case and leaves the key to
        // QWidget.
        switch (plain ? event->key() : 0) {
        case Qt::Key_Space:
            if (current >= 0) {
                actions_.preview(items[size_t(current)]);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (!items.empty()) {
                // From no row in the list, either arrow starts at the first.
                const int step = event->key() == Qt::Key_Down ? 1 : -1;
                // Stops at both ends without wrapping round: Down on row 9 of ten gives 10,
                // clamped back to 9.
                const int next = current < 0 ? 0 : std::clamp(current + step, 0, int(items.size()) - 1);
                inspect(items[size_t(next)]);
                showRow(next);
            }
            // Accepted even when the list is empty, so the arrow does not travel on to a parent
            // widget.
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current >= 0) {
                actions_.open(items[size_t(current)]);
            } else if (!items.empty()) {
                // No row selected yet: the first is, as in a list.
                inspect(items.front());
                showRow(0);
            }
            event->accept();
            return;
        case Qt::Key_Backspace:
            actions_.state().goBack();
            event->accept();
            return;
        default:
            break;
        }
        QWidget::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // Reached by the keys: the row they act on comes into view.
        if (event->reason() != Qt::MouseFocusReason && !view_.items().empty()) {
            showRow(std::max(selectedIndex(), 0));
        }
        // The ring depends on hasFocus(), so gaining focus needs a repaint, and losing it in
        // focusOutEvent() does too.
        update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const int row = rowAt(event->pos());
        // Away from the rows, the menu is for the selected row; with none listed there is no menu.
        DiskNodePtr node = row >= 0 ? view_.items()[size_t(row)] : selectedRow();
        if (!node) {
            return;
        }
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to delete itself when it closes. The actions
        // hold the node by value for the same reason: the list may have been replaced by the time
        // one is chosen.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Inspect evidence"), [this, node] { inspect(node); });
        if (node->isDirectory || node->isPackage) {
            menu->addAction(QStringLiteral("Look inside"), [this, node] { actions_.focus(node); });
        }
        menu->addAction(QStringLiteral("Reveal in File Manager"), [this, node] { actions_.reveal(node); });
        menu->addAction(QStringLiteral("Quick Look"), [this, node] { actions_.preview(node); });
        menu->popup(event->globalPos());
    }

private:
    int rowHeight(int index) const
    {
        const auto& items = view_.items();
        // An index out of range gets the plain height, so rowRect() can be asked about a row that
        // does not exist without reading past the items.
        if (index < 0 || index >= int(items.size()) || !FolderPage::isPlaceholder(*items[size_t(index)])) {
            return kRowHeight;
        }
        // The same room paintEvent() leaves for the name: a width of 300 with a size column of 70
        // gives 300 - 70 - 10 - 64 = 156. If the two drift apart, the text wraps into more lines
        // than the row has space for.
        const int room = std::max(width() - sizeColumnWidth() - 10 - kNameLeft, 1);
        const QFontMetrics metrics(Fonts::qvBody());
        // The height of 10'000 is merely ample; the width is what decides the line breaks.
        const QRect lines = metrics.boundingRect(QRect(0, 0, room, 10'000), Qt::AlignLeft | Qt::TextWordWrap,
                                                 items[size_t(index)]->name);
        // The 6 are the 3 points above and below that paintEvent() takes off again for the bar and
        // the name.
        return std::max(kRowHeight, lines.height() + 6);
    }

    // The one way a row becomes selected, shared by the press, the keys, the menu and the
    // accessible action, so they all bring up the inspector too.
    void inspect(const DiskNodePtr& node)
    {
        actions_.select(node);
        actions_.state().showInspector();
    }

    DiskNodePtr selectedRow() const
    {
        const int index = selectedIndex();
        return index >= 0 ? view_.items()[size_t(index)] : nullptr;
    }

    // The selection's row, or -1 when it is not listed.
    int selectedIndex() const
    {
        const DiskNodePtr selection = actions_.state().navigation().selection();
        if (!selection) {
            return -1;
        }
        const auto& items = view_.items();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->id == selection->id) {
                return int(i);
            }
        }
        return -1;
    }

    // The list has no scroll area of its own: the page's brings the row in.
    void showRow(int index)
    {
        // Walks up to the nearest enclosing scroll area and stops there; if there is none, nothing
        // moves.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                if (!area->widget()) {
                    return;
                }
                const QRect row = rowRect(index);
                // ensureVisible() expects coordinates of the scrolled widget, not of this list,
                // which lies somewhere inside it.
                const QPoint centre = mapTo(area->widget(), row.center());
                // The margin is counted from the row's centre: for a row of 28 it is 14 + 2 + 4 =
                // 20, which shows the whole row and 6 points beyond it.
                area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + kRowSpacing + 4);
                return;
            }
        }
    }

    TopSizesView& view_;
    ChartActions& actions_;
};

TopSizesView::TopSizesView(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    std::vector<SegmentOption> options;
    for (RankedScope scope : RankedItems::allScopes) {
        SegmentOption option;
        // The scope travels through the picker as an int; the handler below casts it back.
        option.value = QVariant::fromValue(int(scope));
        option.label = RankedItems::rawValue(scope);
        option.systemImage = RankedItems::systemImage(scope);
        options.push_back(option);
    }
    picker_ = new SegmentedPill(options, true, true, this);
    // Set before the signal is connected, so this first selection cannot reach setScope() while
    // the labels and rows do not exist yet.
    picker_->setSelection(QVariant::fromValue(int(scope_)));
    connect(picker_, &SegmentedPill::selectionWritten, this,
            [this](const QVariant& value) { setScope(RankedScope(value.toInt())); });

    count_ = new QLabel(this);
    // Wrapped where the pane is narrow: a caption is read whole.
    caption_ = wrappingLabel(QString(), Fonts::qvCaption(), &Theme::muted, this);
    itemHead_ = new QLabel(QStringLiteral("Item"), this);
    sizeHead_ = new QLabel(QStringLiteral("On disk"), this);
    sizeHead_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows_ = new RankedRows(*this, actions_);
    // Wrapped anywhere: a long filter without spaces never widens the list.
    empty_ = new WrapAnywhereText(QString(), Fonts::qvBody(), &Theme::muted, this);
    empty_->setObjectName(QStringLiteral("rankedEmpty"));
    empty_->hide();

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(picker_);
    top->addStretch(1);
    top->addWidget(count_);
    auto* heads = new QHBoxLayout;
    heads->addWidget(itemHead_, 1);
    heads->addWidget(sizeHead_);

    auto* layout = new QVBoxLayout(this);
    // Close-set, so that many ranked rows fit in the first view.
    layout->setContentsMargins(14, 8, 14, 14);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(caption_);
    layout->addLayout(heads);
    layout->addWidget(rows_);
    layout->addWidget(empty_);
    layout->addStretch(1);
    // These two come last because they reach into the labels, the heads and rows_, which must all
    // exist by then.
    applyTheme();
    refresh();
}

QWidget* TopSizesView::rows() const
{
    return rows_;
}

QRect TopSizesView::rowRect(int index) const
{
    // In the coordinates of rows(), not of this view.
    return rows_->rowRect(index);
}

QRect TopSizesView::sizeRect(int index) const
{
    return rows_->sizeRect(index);
}

QFont TopSizesView::sizeFont()
{
    // The single source of this font: the column width is measured with it and the sizes are
    // painted in it.
    return Fonts::system(13, QFont::DemiBold);
}

void TopSizesView::setScope(RankedScope scope)
{
    // Choosing the current scope again costs nothing once a list has been computed.
    if (scope == scope_ && computed_) {
        return;
    }
    scope_ = scope;
    // refresh() does not compare the scope with the one last shown, so without this it would keep
    // the old scope's items.
    computed_ = false;
    // Brings the picker along when the call did not come from it.
    picker_->setSelection(QVariant::fromValue(int(scope_)));
    refresh();
}

void TopSizesView::refresh()
{
    DiskNodePtr root = actions_.state().displayedRoot();
    DiskNodePtr tree = actions_.state().scanTree();
    const QString query = actions_.state().navigation().searchQuery();
    if (!computed_ || root != shownRoot_.lock() || tree != shownTree_.lock() || query != shownQuery_) {
        computed_ = true;
        shownRoot_ = root;
        shownTree_ = tree;
        shownQuery_ = query;
        items_ = RankedItems::items(root, scope_, query, tree);
        count_->setText(RankedItems::countText(items_));
        // An empty list says why, unless the stage's own message over the
        // card already says that nothing loaded matches.
        const bool saysEmpty = root && items_.empty() && !ChartFilter::showsNoMatches(root.get(), query, tree);
        // saysEmpty is true only with a root, so the root is read here without a further test.
        empty_->setPlainText(saysEmpty ? RankedItems::emptyText(scope_, query, root->isUnreadable) : QString());
        empty_->setVisible(saysEmpty);
        caption_->setText(RankedItems::caption(scope_));
        // After items_ has been replaced, since the rows size themselves from it.
        rows_->itemsChanged();
    } else {
        // The list is the same but the selection may have moved, and the rows read it when they
        // paint.
        rows_->update();
    }
}

bool TopSizesView::event(QEvent* event)
{
    // The size column follows the desktop's font.
    if (ThemeEnvironment::isEnvironmentEvent(event) || event->type() == QEvent::ApplicationFontChange) {
        // Runs before the base class sees the event and measures the size heading again, since its
        // width is fixed and would not follow a new font by itself.
        applyTheme();
    }
    return QWidget::event(event);
}

void TopSizesView::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    styleLabel(count_, Fonts::qvCaption(), theme.faintText);
    styleLabel(caption_, Fonts::qvCaption(), theme.muted);
    styleLabel(itemHead_, Fonts::system(10, QFont::DemiBold), theme.muted);
    styleLabel(sizeHead_, Fonts::system(10, QFont::DemiBold), theme.muted);
    // As wide as the rows' size column, so the heading stands over the numbers, and wider if its
    // own text needs it. It comes after the styling because the size hint depends on the label's
    // font.
    sizeHead_->setFixedWidth(std::max(sizeColumnWidth(), sizeHead_->sizeHint().width()));
}

} // namespace qv
