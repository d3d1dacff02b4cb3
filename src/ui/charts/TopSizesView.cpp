#include "ui/charts/TopSizesView.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartAccessibility.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Drawing.hpp"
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
#include <QToolTip>
#include <QVBoxLayout>

namespace qv {

namespace {
constexpr int kRowHeight = 28;  // a 22-point bar with 3 points above and below
constexpr int kRowSpacing = 2;

// As wide as the widest size the format gives (two decimals in GB and TB)
// in the row font, which follows the desktop's font.
int sizeColumnWidth()
{
    const QFontMetrics metrics(TopSizesView::sizeFont());
    int widest = 0;
    for (qint64 bytes : {qint64(0), qint64(999'000), qint64(999'900'000), qint64(999'990'000'000),
                         qint64(999'990'000'000'000)}) {
        widest = std::max(widest, metrics.horizontalAdvance(ChartText::size(bytes)));
    }
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(ChartText::kUnreadable)));
    return widest + 2;
}
} // namespace

// The rows: one painted widget as tall as all rows; only rows inside the
// exposed area are drawn.
class RankedRows : public QWidget, public AccessibleItemSource {
public:
    RankedRows(TopSizesView& view, ChartActions& actions) : QWidget(&view), view_(view), actions_(actions)
    {
        // First: naming the widget makes its accessible interface, which the
        // factory must already be there to build as an item list.
        ChartAccessibility::install();
        setFocusPolicy(Qt::StrongFocus);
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
            if (items[i]->id == node.id) {
                return rowRect(int(i));
            }
        }
        return {};
    }

    void itemsChanged()
    {
        setFixedHeight(std::max<int>(int(view_.items().size()) * (kRowHeight + kRowSpacing) - kRowSpacing, 0));
        update();
    }

    int rowAt(const QPoint& point) const
    {
        if (point.y() < 0) {
            return -1;
        }
        const int index = point.y() / (kRowHeight + kRowSpacing);
        if (index >= int(view_.items().size()) || point.y() % (kRowHeight + kRowSpacing) >= kRowHeight) {
            return -1;
        }
        return index;
    }

    QRect rowRect(int index) const { return {0, index * (kRowHeight + kRowSpacing), width(), kRowHeight}; }
    QRect sizeRect(int index, int column = sizeColumnWidth()) const
    {
        const QRect row = rowRect(index);
        return {row.right() + 1 - column, row.top(), column, row.height()};
    }

protected:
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
        const qint64 scale = RankedItems::scale(items);
        const int first = std::max(event->rect().top() / (kRowHeight + kRowSpacing), 0);
        const int last = std::min<int>(event->rect().bottom() / (kRowHeight + kRowSpacing), int(items.size()) - 1);

        QFont rankFont = Fonts::system(11);
        const QFont sizeFont = TopSizesView::sizeFont();
        const int sizeColumn = sizeColumnWidth();
        const QFont nameFont = Fonts::qvBody();

        for (int i = first; i <= last; ++i) {
            const DiskNode& node = *items[size_t(i)];
            const QRectF row = rowRect(i);
            if (selection && selection->id == node.id) {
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
            painter.setPen(theme.faint);
            painter.drawText(rank, Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
            const QRectF icon(rank.right() + 10, row.center().y() - 7, 14, 14);
            ChartSymbols::paint(painter, node.isDirectory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
                           icon, theme.faint);
            const QRectF sizeRect = this->sizeRect(i, sizeColumn);
            const QRectF area(icon.right() + 10, row.top() + 3, std::max<qreal>(sizeRect.left() - 10 - icon.right() - 10, 0),
                              22);
            const qreal bar = std::min(RankedItems::barWidth(node.allocatedSize, area.width(), scale), area.width());
            painter.setPen(Qt::NoPen);
            painter.setBrush(Drawing::withOpacity(Palette::itemColor(node.name), 0.5));
            painter.drawPath(Drawing::roundedRect(QRectF(area.left(), area.top(), bar, area.height()), 999));
            painter.setFont(nameFont);
            painter.setPen(theme.ink);
            const QRectF nameRect = area.adjusted(8, 0, 0, 0);
            painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(nameFont).elidedText(FileNameCodec::displayable(node.name), Qt::ElideRight, nameRect.width()));
            painter.setFont(sizeFont);
            painter.drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, ChartText::sizeOf(node));
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int row = rowAt(help->pos());
            if (row < 0) {
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), PlainText::nameToolTip(view_.items()[size_t(row)]->path), this);
            }
            return true;
        }
        return QWidget::event(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && row >= 0) {
            inspect(view_.items()[size_t(row)]);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && row >= 0) {
            actions_.open(view_.items()[size_t(row)]);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space) {
            if (DiskNodePtr node = selectedRow()) {
                actions_.preview(node);
                event->accept();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const int row = rowAt(event->pos());
        DiskNodePtr node = row >= 0 ? view_.items()[size_t(row)] : selectedRow();
        if (!node) {
            return;
        }
        auto* menu = new QMenu(this);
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
    void inspect(const DiskNodePtr& node)
    {
        actions_.select(node);
        actions_.state().showInspector();
    }

    DiskNodePtr selectedRow() const
    {
        const DiskNodePtr selection = actions_.state().navigation().selection();
        if (!selection) {
            return nullptr;
        }
        for (const auto& n : view_.items()) {
            if (n->id == selection->id) {
                return n;
            }
        }
        return nullptr;
    }

    TopSizesView& view_;
    ChartActions& actions_;
};

TopSizesView::TopSizesView(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    std::vector<SegmentOption> options;
    for (RankedScope scope : RankedItems::allScopes) {
        SegmentOption option;
        option.value = QVariant::fromValue(int(scope));
        option.label = RankedItems::rawValue(scope);
        option.systemImage = RankedItems::systemImage(scope);
        options.push_back(option);
    }
    picker_ = new SegmentedPill(options, true, true, this);
    picker_->setSelection(QVariant::fromValue(int(scope_)));
    connect(picker_, &SegmentedPill::selectionWritten, this,
            [this](const QVariant& value) { setScope(RankedScope(value.toInt())); });

    count_ = new QLabel(this);
    // One line, cut with an ellipsis where the pane is narrow (whole in the
    // tooltip), so the rows start as high as they can.
    caption_ = new ElidingLabel(QString(), Fonts::qvCaption(), &Theme::muted, Qt::ElideRight, this);
    itemHead_ = new QLabel(QStringLiteral("Item"), this);
    sizeHead_ = new QLabel(QStringLiteral("On disk"), this);
    sizeHead_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows_ = new RankedRows(*this, actions_);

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
    layout->addStretch(1);
    applyTheme();
    refresh();
}

QWidget* TopSizesView::rows() const
{
    return rows_;
}

QRect TopSizesView::rowRect(int index) const
{
    return rows_->rowRect(index);
}

QRect TopSizesView::sizeRect(int index) const
{
    return rows_->sizeRect(index);
}

QFont TopSizesView::sizeFont()
{
    return Fonts::system(13, QFont::DemiBold);
}

void TopSizesView::setScope(RankedScope scope)
{
    if (scope == scope_ && computed_) {
        return;
    }
    scope_ = scope;
    computed_ = false;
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
        count_->setText(QString::number(items_.size()) + QStringLiteral(" shown"));
        caption_->setText(RankedItems::caption(scope_));
        caption_->setToolTip(PlainText::toolTip(caption_->text()));
        rows_->itemsChanged();
    } else {
        rows_->update();
    }
}

bool TopSizesView::event(QEvent* event)
{
    // The size column follows the desktop's font.
    if (ThemeEnvironment::isEnvironmentEvent(event) || event->type() == QEvent::ApplicationFontChange) {
        applyTheme();
    }
    return QWidget::event(event);
}

void TopSizesView::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    styleLabel(count_, Fonts::qvCaption(), theme.faint);
    styleLabel(caption_, Fonts::qvCaption(), theme.muted);
    styleLabel(itemHead_, Fonts::system(10, QFont::DemiBold), theme.muted);
    styleLabel(sizeHead_, Fonts::system(10, QFont::DemiBold), theme.muted);
    sizeHead_->setFixedWidth(std::max(sizeColumnWidth(), sizeHead_->sizeHint().width()));
}

} // namespace qv
