/*
 * Draws an age analysis as three cards: bars per age band, a grid of years by months, and a list
 * of large old items with buttons that stage them. refresh() compares the model's analysis with
 * the one last shown and passes a different one to setAnalysis(), which stores it and has
 * rebuild() make the cards anew. rebuild() ends in arrange(), which places the cards in one or two
 * columns and runs again on each resize. The painted widgets keep their own copy of the analysis,
 * so painting does not reach back into the view or the model. Presses on the stage buttons go out
 * through ChartActions, which also decides what may be staged.
 */
#include "ui/charts/AgeMapView.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/scan/FileCategory.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace qv {

namespace {

// Colours by band position, first band first. The painter indexes with i % 6, so a seventh band
// would take the first colour again instead of reading past the array.
const std::array<QColor, 6>& ramp()
{
    static const std::array<QColor, 6> colours{QColor(90, 127, 78),  QColor(154, 123, 79), QColor(44, 44, 44),
                                               QColor(176, 122, 46), QColor(201, 124, 74), QColor(138, 138, 138)};
    return colours;
}
// One base colour for the month cells and the legend; they vary just its opacity, so a change here
// keeps the two in step.
const QColor kHeat(138, 110, 58);

// The bars of the age bands: label, bar, size, share per row.
class BucketBars : public QWidget {
public:
    BucketBars(const AgeAnalysis& analysis, QWidget* parent) : QWidget(parent), analysis_(analysis)
    {
        // 24 pixels a band, so six bands ask for 144. sizeHint() returns this same minimum and the
        // vertical policy is Fixed, so the layout keeps the widget at that height.
        setMinimumHeight(int(analysis_.buckets.size()) * 24);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {300, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        qint64 total = 0;
        qint64 largest = 0;
        for (const AgeBucket& b : analysis_.buckets) {
            total += b.bytes;
            largest = std::max(largest, b.bytes);
        }
        // Two different denominators: the printed share is of the total, while the bar length is
        // relative to the largest band. With bands of 50, 30 and 20 bytes the first bar fills its
        // area, though its share is taken as 50 of 100. Both are kept at 1 or more so that bands
        // holding no bytes do not divide by zero.
        const qint64 base = std::max<qint64>(total, 1);
        const qint64 scale = std::max<qint64>(largest, 1);
        const qreal rowHeight = qreal(height()) / std::max<size_t>(analysis_.buckets.size(), 1);
        for (size_t i = 0; i < analysis_.buckets.size(); ++i) {
            const AgeBucket& b = analysis_.buckets[i];
            const QRectF row(0, i * rowHeight, width(), rowHeight);
            painter.setFont(Fonts::qvBody());
            painter.setPen(theme.ink);
            painter.drawText(QRectF(row.left(), row.top(), 96, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             b.label);
            // The columns are measured from the right edge and the bar gets what is left. At a
            // width of 300 the share starts at 258, the size at 186, and the bar area runs from
            // 106 to 176, 70 pixels. In a narrow widget the area's width stops at 0 rather than
            // turning negative.
            const QRectF share(row.right() - 42, row.top(), 42, row.height());
            const QRectF size(share.left() - 10 - 62, row.top(), 62, row.height());
            const QRectF area(96 + 10, row.center().y() - 6, std::max<qreal>(size.left() - 10 - 106, 0), 12);
            // At least 3 pixels, so an empty band still shows a stub of its colour. In a 70 pixel
            // area a band half as large as the largest gets 35.
            const qreal bar = std::max<qreal>(3, area.width() * double(b.bytes) / double(scale));
            painter.fillPath(Drawing::roundedRect(QRectF(area.left(), area.top(), bar, area.height()), 999),
                             ramp()[i % 6]);
            // The pen is still the ink colour set for the label, since fillPath() does not touch
            // it.
            painter.setFont(Fonts::system(12, QFont::Medium));
            painter.drawText(size, Qt::AlignRight | Qt::AlignVCenter, ChartText::size(b.bytes));
            painter.setFont(Fonts::system(11));
            painter.setPen(theme.faintText);
            painter.drawText(share, Qt::AlignRight | Qt::AlignVCenter, ByteFormat::percent(b.bytes, base));
        }
    }

private:
    AgeAnalysis analysis_;
};

// Years (newest first) by months, shaded by bytes; tooltips per month.
class MonthGrid : public QWidget {
public:
    MonthGrid(const AgeAnalysis& analysis, QWidget* parent) : QWidget(parent), analysis_(analysis)
    {
        // The set removes duplicate years and sorts them newest first. A year without any month
        // cell gets no row, so neighbouring rows need not be consecutive years.
        std::set<qint64, std::greater<>> years;
        for (const MonthCell& cell : analysis_.months) {
            years.insert(cell.year);
        }
        years_.assign(years.begin(), years.end());
        for (const MonthCell& cell : analysis_.months) {
            scale_ = std::max(scale_, cell.bytes);
        }
        // The busiest month is the full shade; the floor of 1 keeps the division in paintEvent()
        // valid when the months hold no bytes.
        scale_ = std::max<qint64>(scale_, 1);
        // 16 pixels for the month letters, then 24 a row: the largest cell side, 21, plus the gap
        // of 3. Three years need 88. Raising the cap in cellSide() means raising this too.
        setMinimumHeight(int(16 + years_.size() * 24));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {300, minimumHeight()}; }

protected:
    // What remains after 34 pixels for the year and twelve gaps of 3 is split among twelve months,
    // up to 21 each. A width of 300 gives about 19.2; from 322 on the side stays at 21.
    qreal cellSide() const { return std::min<qreal>((width() - 34 - 12 * 3) / 12.0, 21); }
    // The one place that knows the grid's geometry: painting and the tooltip hit test both use it,
    // so they cannot drift apart. Rows count from 0, months from 1. Once the side is capped, the
    // cell is centred in its share: at a width of 430 the share is 30 and the side 21, so January
    // starts at 41.5 and February at 74.5.
    QRectF cellRect(size_t row, int month) const
    {
        const qreal share = (width() - 34 - 12 * 3) / 12.0;
        const qreal side = cellSide();
        const qreal x = 34 + 3 + (month - 1) * (share + 3) + (share - side) / 2;
        return {x, 16 + row * (side + 3), side, side};
    }
    // Null when the analysis has no cell for that month, which callers must check. The pointer
    // leads into this widget's own copy, so it must not outlive the widget.
    const MonthCell* cellFor(qint64 year, int month) const
    {
        for (const MonthCell& cell : analysis_.months) {
            if (cell.year == year && cell.month == month) {
                return &cell;
            }
        }
        return nullptr;
    }
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(Fonts::system(9));
        painter.setPen(theme.faintText);
        const QString letters = QStringLiteral("JFMAMJJASOND");
        for (int m = 1; m <= 12; ++m) {
            // Row 0 is used just for its horizontal position, which works even when there are no
            // years.
            const QRectF r = cellRect(0, m);
            painter.drawText(QRectF(r.left(), 0, r.width(), 14), Qt::AlignCenter, letters.mid(m - 1, 1));
        }
        for (size_t row = 0; row < years_.size(); ++row) {
            painter.setFont(Fonts::system(10));
            painter.setPen(theme.muted);
            const QRectF first = cellRect(row, 1);
            painter.drawText(QRectF(0, first.top(), 34, first.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(years_[row]));
            for (int m = 1; m <= 12; ++m) {
                const MonthCell* cell = cellFor(years_[row], m);
                // Opacity runs from 0.1 to 0.9. A month without a cell gets the same 0.1 as one
                // with no bytes, so the grid has no holes; half the busiest month's bytes gives
                // 0.5.
                const qreal opacity = cell ? 0.1 + 0.8 * double(cell->bytes) / double(scale_) : 0.1;
                painter.fillPath(Drawing::roundedRect(cellRect(row, m), 3), Drawing::withOpacity(kHeat, opacity));
            }
        }
    }
    // Tooltips depend on the cell under the pointer, so the event is answered here instead of with
    // one fixed setToolTip() text. A month without data, a gap or the margin falls through the
    // loops and hides a tip still showing; the event counts as handled either way.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            for (size_t row = 0; row < years_.size(); ++row) {
                for (int m = 1; m <= 12; ++m) {
                    if (cellRect(row, m).contains(help->pos())) {
                        if (const MonthCell* cell = cellFor(years_[row], m)) {
                            QToolTip::showText(help->globalPos(),
                                               cell->label() + QLatin1Char(' ') + QString::number(cell->year) +
                                                   QStringLiteral(": ") + ChartText::size(cell->bytes),
                                               this);
                            return true;
                        }
                    }
                }
            }
            QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    AgeAnalysis analysis_;
    std::vector<qint64> years_;
    qint64 scale_ = 0;
};

// The heat legend: less, five squares, more.
class HeatLegend : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {150, 14}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(Fonts::system(9));
        painter.setPen(theme.faintText);
        qreal x = 0;
        const qreal less = painter.fontMetrics().horizontalAdvance(QStringLiteral("less"));
        painter.drawText(QRectF(x, 0, less, height()), Qt::AlignVCenter, QStringLiteral("less"));
        x += less + 4;
        for (int i = 0; i < 5; ++i) {
            // The five steps, 0.1, 0.3, 0.5, 0.7 and 0.9, span the same opacity range as the month
            // cells. Change both together, or the legend stops matching the grid.
            painter.fillPath(Drawing::roundedRect(QRectF(x, (height() - 12) / 2.0, 14, 12), 2),
                             Drawing::withOpacity(kHeat, 0.1 + 0.2 * i));
            x += 18;
        }
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter, QStringLiteral("more"));
    }
};

// Makes an empty card with its contents packed at the top, so extra height does not spread them
// apart. The parent owns the card, which is how deleting content_ in rebuild() removes it.
QVCard* card(QWidget* parent, int spacing)
{
    auto* c = new QVCard(16, std::nullopt, parent);
    c->contentLayout()->setSpacing(spacing);
    c->contentLayout()->setAlignment(Qt::AlignTop);
    return c;
}

} // namespace

AgeMapView::AgeMapView(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    // The layout and the empty message must exist before refresh() below, because rebuild() uses
    // both. They live as long as the view; the cards come and go beneath them.
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(18, 18, 18, 18);
    empty_ = new ThemedLabel(QStringLiteral("Scan a folder to build the Age Map."), Fonts::qvBody(),
                             &Theme::muted, this);
    empty_->setContentsMargins(22, 22, 22, 22);
    outer_->addWidget(empty_);
    refresh();
}

QString AgeMapView::iconFor(const DiskNode& node)
{
    // There is no default branch, so a compiler that checks switches can point out a category
    // added later. Until it gets a case of its own, it would end at the generic document symbol
    // like app and other.
    switch (FileCategories::of(node)) {
    case FileCategory::video:
        return QStringLiteral("film");
    case FileCategory::audio:
        return QStringLiteral("music.note");
    case FileCategory::image:
        return QStringLiteral("photo");
    case FileCategory::document:
        return QStringLiteral("doc.text");
    case FileCategory::developer:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case FileCategory::archive:
        return QStringLiteral("shippingbox");
    case FileCategory::app:
    case FileCategory::other:
        break;
    }
    return QStringLiteral("doc");
}

void AgeMapView::refresh()
{
    // Bands are compared by their bytes and untouched items by id, both in order. The size tests
    // come first for a reason: std::equal is given no end for the second range and would read past
    // a shorter one. Before the first showing hasShown_ is false, so even a missing analysis goes
    // through rebuild() and brings up the empty message.
    const std::optional<AgeAnalysis>& age = actions_.state().analyses().age();
    // The analysis is replaced whole; a rebuild only when another one arrives.
    const bool same = hasShown_ && age.has_value() == analysis_.has_value() &&
                      (!age || (age->buckets.size() == analysis_->buckets.size() &&
                                age->months.size() == analysis_->months.size() &&
                                age->untouched.size() == analysis_->untouched.size() &&
                                std::equal(age->untouched.begin(), age->untouched.end(), analysis_->untouched.begin(),
                                           [](const DiskNodePtr& a, const DiskNodePtr& b) { return a->id == b->id; }) &&
                                std::equal(age->buckets.begin(), age->buckets.end(), analysis_->buckets.begin(),
                                           [](const AgeBucket& a, const AgeBucket& b) { return a.bytes == b.bytes; })));
    if (!same) {
        setAnalysis(age);
    }
}

// Rebuilds without comparing, unlike refresh(). The analysis is taken by value, so the view keeps
// its own copy and refresh() can later hold it against the model's.
void AgeMapView::setAnalysis(std::optional<AgeAnalysis> analysis)
{
    hasShown_ = true;
    analysis_ = std::move(analysis);
    rebuild();
}

void AgeMapView::rebuild()
{
    // Deletes the cards, labels and buttons along with their parent, so pointers obtained earlier
    // from stageButtons(), summaryLabel() or stageAllButton() are dead after this. The grid and
    // card pointers are not cleared here; a null content_ is what tells arrange() to leave them
    // alone.
    delete content_;
    content_ = nullptr;
    stageButtons_.clear();
    stageAll_ = nullptr;
    summary_ = nullptr;
    empty_->setVisible(!analysis_);
    if (!analysis_) {
        return;
    }
    const AgeAnalysis& a = *analysis_;
    content_ = new QWidget(this);
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(14);

    // Age bands.
    QVCard* bucketsCard = card(content_, 10);
    qint64 total = 0;
    for (const AgeBucket& b : a.buckets) {
        total += b.bytes;
    }
    // The row layout and its labels start without a parent; adding the layout to the card's layout
    // hands them to the card.
    auto* head = new QHBoxLayout;
    head->addWidget(sectionLabel(QStringLiteral("How old are these bytes?")));
    head->addStretch(1);
    head->addWidget(new ThemedLabel(ChartText::size(total), Fonts::qvCaption(), &Theme::faintText));
    bucketsCard->contentLayout()->addLayout(head);
    // The bands count dated files only; say what the header's scan total
    // holds beyond them, so the two figures do not seem to disagree.
    const auto& scan = actions_.state().session().scan();
    // Without a scan or a root this is 0, so the note below is left out. With 100 GB scanned and
    // 80 GB in the bands, it accounts for the other 20 GB.
    const qint64 scanned = scan && scan->root ? scan->root->allocatedSize : 0;
    if (scanned > total) {
        auto* why = new ThemedLabel(QStringLiteral("Counts files by their modification date: ") +
                                        ChartText::size(scanned - total) + QStringLiteral(" of the scan's ") +
                                        ChartText::size(scanned) +
                                        QStringLiteral(" (folder entries and undated or grouped items) is not in "
                                                       "these bands."),
                                    Fonts::qvCaption(), &Theme::faintText);
        why->setWordWrap(true);
        bucketsCard->contentLayout()->addWidget(why);
    }
    bucketsCard->contentLayout()->addWidget(new BucketBars(a, bucketsCard));
    buckets_ = bucketsCard;

    // Month heat map.
    QVCard* heatCard = card(content_, 8);
    heatCard->contentLayout()->addWidget(sectionLabel(QStringLiteral("Bytes by last-modified month")));
    heatCard->contentLayout()->addWidget(new MonthGrid(a, heatCard));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(4);
    legend->addWidget(new HeatLegend(heatCard));
    legend->addStretch(1);
    // With no months there is nothing to name, so the figure is dropped. It is the same maximum
    // MonthGrid shades at full strength, which gives the legend's darkest square a size.
    if (!a.months.empty()) {
        qint64 busiest = 0;
        for (const MonthCell& cell : a.months) {
            busiest = std::max(busiest, cell.bytes);
        }
        legend->addWidget(
            new ThemedLabel(QStringLiteral("Busiest month: ") + ChartText::size(busiest), Fonts::qvCaption(),
                            &Theme::faintText));
    }
    heatCard->contentLayout()->addLayout(legend);
    heatmap_ = heatCard;

    // Big & Untouched.
    QVCard* listCard = card(content_, 10);
    // 380 wide where there is room; narrower beside the inspector, where the
    // names give way first.
    listCard->setMaximumWidth(380);
    auto* listHead = new QHBoxLayout;
    listHead->addWidget(sectionLabel(QStringLiteral("Big & Untouched")));
    listHead->addStretch(1);
    listHead->addWidget(new ThemedLabel(QStringLiteral("over a year old"), Fonts::qvCaption(), &Theme::faintText));
    listCard->contentLayout()->addLayout(listHead);
    // The sum, the rows, the refusals and the request below all cover just these first entries, in
    // the analysis's order. With 40 untouched items, 13 are listed and the summary adds up those
    // 13.
    const size_t listed = std::min(a.untouched.size(), kListed);
    qint64 listedBytes = 0;
    for (size_t i = 0; i < listed; ++i) {
        listedBytes += a.untouched[i]->allocatedSize;
    }
    summary_ = new ThemedLabel(ChartText::size(listedBytes) + QStringLiteral(" across ") +
                                   CountFormat::counted(listed, QStringLiteral("item"), QStringLiteral("items")),
                               Fonts::qvBodyMedium(), &Theme::warn);
    listCard->contentLayout()->addWidget(summary_);
    int refused = 0;
    for (size_t i = 0; i < listed; ++i) {
        const DiskNodePtr node = a.untouched[i];
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel;
        icon->setFixedWidth(18);
        // The symbol is drawn in a theme colour, so it is set from a callback that receives the
        // theme. The callback keeps the symbol's name, worked out once here, and not the node.
        ThemeEnvironment::follow(icon, "qv.symbol", [icon, name = iconFor(*node)](const Theme& theme) {
            icon->setPixmap(ChartSymbols::icon(name, theme.faint, 12).pixmap(12, 12));
        });
        row->addWidget(icon);
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        // Shortening in the middle keeps the beginning and the extension readable; the tooltip is
        // there for the name that got cut.
        auto* name = new ElidingLabel(node->name, Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle);
        name->setToolTip(PlainText::nameToolTip(node->name));
        name->setMaximumWidth(200);
        text->addWidget(name);
        text->addWidget(new ThemedLabel(DateFormat::relative(node->modified), Fonts::qvCaption(), &Theme::faintText));
        row->addLayout(text);
        row->addStretch(1);
        row->addWidget(
            new ThemedLabel(ChartText::size(node->allocatedSize), Fonts::system(12, QFont::Medium), &Theme::ink));
        auto* stage = new QPushButton;
        stage->setFlat(true);
        ThemeEnvironment::follow(stage, "qv.symbol", [stage](const Theme& theme) {
            stage->setIcon(ChartSymbols::icon(QStringLiteral("plus"), theme.accent, 14));
        });
        // The button shows an icon without text, so this is the name a screen reader has to go by.
        stage->setAccessibleName(QStringLiteral("Add to Cleanup"));
        // A value is the policy's reason for refusing; none means the policy has no objection.
        // canStage() is a separate condition: an item it turns down without a refusal gets a
        // disabled button with the ordinary tooltip and is not counted as refused.
        const std::optional<QString> refusal = actions_.stagingRefusal(node);
        stage->setEnabled(actions_.canStage(node) && !refusal);
        // Say why the policy will not take it, rather than offer a press
        // that ends in an alert.
        stage->setToolTip(PlainText::toolTip(refusal.value_or(QStringLiteral("Add to Cleanup"))));
        refused += refusal ? 1 : 0;
        // The handler holds its own copy of the node pointer and does not look the item up by row,
        // so it does not depend on analysis_ keeping its order.
        connect(stage, &QPushButton::clicked, this, [this, node] { actions_.stage(node, kStageReason); });
        stageButtons_.append(stage);
        row->addWidget(stage);
        listCard->contentLayout()->addLayout(row);
    }
    // The label counts the listed rows, not those the request will hold. With 13 listed and 2
    // refused it says 13, the request carries 11, and the note above the button tells of the 2
    // left out.
    auto* stageAll = new QVSecondaryButton(listed == 1 ? QStringLiteral("Stage 1 item for cleanup")
                                                       : QStringLiteral("Stage top ") + QString::number(listed) +
                                                             QStringLiteral(" for cleanup"),
                                           true);
    stageAll->setSymbol(QStringLiteral("trash"));
    stageAll_ = stageAll;
    // Filled now and copied into the click handler, so a press sends the items as judged when the
    // cards were built; a policy change shows up after the next rebuild.
    std::vector<DiskNodePtr> top;
    for (size_t i = 0; i < listed; ++i) {
        if (!actions_.stagingRefusal(a.untouched[i])) {
            top.push_back(a.untouched[i]);
        }
    }
    // No note when nothing was refused. When every listed item was, including a single one out of
    // one, the first text applies; otherwise the number refused is given, in the singular or
    // plural.
    if (refused > 0) {
        auto* why = new ThemedLabel(
            refused == int(listed)
                ? QStringLiteral("The cleanup policy protects these locations, so they cannot be staged here.")
                : CountFormat::counted(refused,
                                       QStringLiteral("of these lies where the cleanup policy protects it and is left "
                                                      "out when staging."),
                                       QStringLiteral("of these lie where the cleanup policy protects them and are left "
                                                      "out when staging.")),
            Fonts::qvCaption(), &Theme::faintText);
        why->setWordWrap(true);
        listCard->contentLayout()->addWidget(why);
    }
    // Needs both a stageAll service to call and at least one item left that can be staged. For an
    // empty list any_of() is false, so the button stays disabled.
    stageAll_->setEnabled(bool(actions_.services().stageAll) &&
                          std::any_of(top.begin(), top.end(), [this](const DiskNodePtr& n) { return actions_.canStage(n); }));
    // One request: every refusal is reported, not only the last.
    connect(stageAll_, &QPushButton::clicked, this, [this, top] { actions_.stageAll(top, kStageReason); });
    listCard->contentLayout()->addWidget(stageAll_);
    untouched_ = listCard;

    outer_->addWidget(content_);
    twoColumns_.reset();  // the new cards are in no arrangement yet
    arrange();
    // The enclosing scroll area sizes its content from the new minimum.
    updateGeometry();
}

void AgeMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs on every resize, which is cheap: arrange() returns early unless the width crossed the
    // point where the column count changes.
    arrange();
}

// Places the three cards for the current width. The 36 in the test are the outer margins of 18 on
// each side and the 14 is the grid's spacing, so two columns start at a width of 810, and 809
// still gives one.
void AgeMapView::arrange()
{
    if (!content_) {
        return;
    }
    // Two columns when a 380-wide left column fits beside the 380-wide list.
    const bool two = width() - 36 >= 380 + 14 + 380;
    // An optional without a value equals neither true nor false, so the first call after a rebuild
    // gets past this and places the new cards.
    if (twoColumns_ == two) {
        return;
    }
    twoColumns_ = two;
    // This takes the cards out of the grid without deleting them; content_ remains their parent.
    // Right after a rebuild they are not in the grid yet and the calls do nothing.
    grid_->removeWidget(buckets_);
    grid_->removeWidget(heatmap_);
    grid_->removeWidget(untouched_);
    if (two) {
        grid_->addWidget(buckets_, 0, 0);
        grid_->addWidget(heatmap_, 1, 0);
        // Spans both rows, so the two cards on the left stack beside it; top alignment keeps the
        // list at its own height when the left side is taller.
        grid_->addWidget(untouched_, 0, 1, 2, 1, Qt::AlignTop);
    } else {
        grid_->addWidget(buckets_, 0, 0);
        grid_->addWidget(heatmap_, 1, 0);
        // No alignment: the list fills the column up to its 380, centred.
        grid_->addWidget(untouched_, 2, 0);
    }
}

} // namespace qv
