/*
 * Shows live system figures: a grid of four meters and a ranked table of processes, both filled
 * from the monitor's latest sample. The constructor creates the widgets once; refresh() then
 * rewrites their texts whenever the monitor announces a new sample or sort order. Sampling runs
 * between showEvent() and hideEvent(), and a timer checks meanwhile whether the last sample has
 * grown old. placeMeters() picks the number of meter columns from the page width and the meters'
 * own least widths, so it runs both on resize and after new figures.
 */
#include "ui/monitor/MonitorTab.hpp"

#include "core/monitor/MonitorText.hpp"
#include "core/monitor/SystemMonitor.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/SegmentedButtons.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {

// The meter's 5-point bar: a cardAlt capsule with an accent capsule on it.
class MeterBar : public QWidget {
public:
    explicit MeterBar(QWidget* parent) : QWidget(parent) { setFixedHeight(5); }
    void setFraction(double fraction)
    {
        fraction_ = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The corner radius is half the height, 2.5 for the 5-point bar, which makes the ends
        // round. Both layers share this shape and differ in width and colour.
        const auto capsule = [&](qreal width, const QColor& colour) {
            QPainterPath path;
            path.addRoundedRect(QRectF(0, 0, width, height()), height() / 2.0, height() / 2.0);
            painter.fillPath(path, colour);
        };
        // The track is painted first, at full width, so the accent part lies on top of it.
        capsule(width(), theme.cardAlt);
        capsule(MonitorText::barFill(width(), fraction_), theme.accent);
    }

private:
    double fraction_ = 0;
};

// A meter's figure: never narrower than the widest figure it has shown, so
// the meters keep their columns while the figures change with each sample.
class FigureLabel : public QLabel {
public:
    // Plain text keeps a figure from being read as markup.
    explicit FigureLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    void showFigure(const QString& figure)
    {
        // Widths are compared as drawn, not by character count. The text is kept instead of its
        // width, so a change of font is measured correctly later.
        if (fontMetrics().horizontalAdvance(figure) > fontMetrics().horizontalAdvance(widest_)) {
            widest_ = figure;
        }
        setText(figure);
        // Tells the surrounding layouts to ask for the size again, since the least width may have
        // grown.
        updateGeometry();
    }
    // If the widest figure so far took 90 pixels and the current one takes 60, the result stays at
    // 90 plus the margins. The width can therefore grow with new figures but does not shrink back
    // with them.
    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        const QMargins m = contentsMargins();
        size.setWidth(std::max(size.width(), fontMetrics().horizontalAdvance(widest_) + m.left() + m.right()));
        return size;
    }
    // The preferred size is raised to the minimum, so a short figure does not ask for less than
    // the remembered width.
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(minimumSizeHint()); }

private:
    QString widest_;
};

// A card with a title, a figure and a bar, created empty and filled by display(). Its least width
// feeds placeMeters(), which uses it to decide how many cards fit side by side.
class Meter : public QVCard {
public:
    static constexpr int kLeastWidth = 210;

    explicit Meter(QWidget* parent) : QVCard(16, std::nullopt, parent)
    {
        contentLayout()->setSpacing(8);
        title_ = sectionLabel(QString(), this);
        contentLayout()->addWidget(title_);
        value_ = new FigureLabel(this);
        QFont font = Fonts::system(16, QFont::DemiBold);
        styleLabel(value_, font, &Theme::ink);
        contentLayout()->addWidget(value_);
        bar_ = new MeterBar(this);
        contentLayout()->addWidget(bar_);
    }
    // The figure goes through showFigure() and not setText(), as otherwise its widest width would
    // not be remembered.
    void display(const MonitorText::Meter& meter)
    {
        title_->setText(meter.title.toUpper());
        value_->showFigure(meter.value);
        bar_->setFraction(meter.fraction);
    }
    // At least 210 wide, and wide enough for its figure whole.
    QSize minimumSizeHint() const override
    {
        QSize size = QVCard::minimumSizeHint();
        size.setWidth(std::max(size.width(), kLeastWidth));
        return size;
    }

private:
    QLabel* title_;
    FigureLabel* value_;
    MeterBar* bar_;
};

} // namespace

// Creates the widgets and connections but does not start the monitor; that waits for the tab to be
// shown.
MonitorTab::MonitorTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state), monitor_(state.monitor())
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Watch the machine while you clean it"), content);
    styleLabel(title, Fonts::qvTitle(), &Theme::ink);
    column->addWidget(title);
    sampling_ = new QLabel(QStringLiteral("Sampling…"), content);
    styleLabel(sampling_, Fonts::qvBody(), &Theme::ink);
    column->addWidget(sampling_);

    // Holds what makes sense only with a sample, so refresh() can swap it against the "Sampling…"
    // line with one call.
    figures_ = new QWidget(content);
    auto* figures = new QVBoxLayout(figures_);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(16);
    meterGrid_ = new QGridLayout;
    meterGrid_->setHorizontalSpacing(12);
    meterGrid_->setVerticalSpacing(12);
    // The meters are created here but put in the grid by placeMeters(). refresh() uses the index
    // of each reported meter to find its card, so there must be at least as many cards as
    // MonitorText::meters() returns.
    for (int i = 0; i < 4; ++i) {
        meters_.push_back(new Meter(figures_));
    }
    figures->addLayout(meterGrid_);
    capacity_ = new QLabel(figures_);
    capacity_->setWordWrap(true);
    styleLabel(capacity_, Fonts::system(11), &Theme::muted);
    figures->addWidget(capacity_);
    stale_ = new QLabel(QStringLiteral("Waiting for a fresh sample…"), figures_);
    styleLabel(stale_, Fonts::system(11), &Theme::warn);
    figures->addWidget(stale_);

    auto* processes = new QVCard(16, std::nullopt, figures_);
    processes->contentLayout()->setSpacing(8);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(0);
    auto* pickerLabel = new QLabel(QStringLiteral("Rank processes by"), processes);
    styleLabel(pickerLabel, Fonts::qvBody(), &Theme::ink);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addSpacing(10);
    ranking_ = new QButtonGroup(this);
    ranking_->setExclusive(true);
    auto* segments = new QWidget(processes);
    segments->setObjectName(QStringLiteral("rankSegments"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // Each button's id is the numeric value of its sort order, which lets the click handler turn
    // the id straight back into a ProcessSort.
    for (ProcessSort sort : ProcessSorts::all) {
        auto* button = new QPushButton(ProcessSorts::rawValue(sort), segments);
        button->setCheckable(true);
        button->setChecked(sort == monitor_.sort());
        ranking_->addButton(button, int(sort));
        segmentRow->addWidget(button);
    }
    SegmentedButtons::style(segments, ranking_->buttons());
    pickerRow->addWidget(segments);
    pickerRow->addStretch();
    // idClicked comes from clicks and not from setChecked(), so refresh() can update the checked
    // button without setting the sort order again.
    connect(ranking_, &QButtonGroup::idClicked, this, [this](int id) { monitor_.setSort(ProcessSort(id)); });
    processes->contentLayout()->addLayout(pickerRow);
    auto* legend = new QLabel(QStringLiteral("Accessible processes · CPU uses 100% per core · — means unavailable or "
                                             "awaiting a second sample"),
                              processes);
    legend->setWordWrap(true);
    styleLabel(legend, Fonts::system(11), &Theme::muted);
    processes->contentLayout()->addWidget(legend);

    table_ = new QGridLayout;
    table_->setHorizontalSpacing(8);
    table_->setVerticalSpacing(4);
    // Column 1 holds no cell. Its stretch takes up the spare width, which keeps names at the left
    // and figures at the right.
    table_->setColumnStretch(1, 1);
    QFont writes = Fonts::system(12);
    // Indexed by grid column; 0 leaves a column at its natural width. The fixed ones keep their
    // place while the numbers change.
    const int widths[] = {0, 0, 65, 90, 110, 0};
    // The labels are created once for kRows rows. Later refreshes change their text and
    // visibility, so no widgets are made or destroyed with each sample.
    for (int r = 0; r < kRows; ++r) {
        std::vector<QLabel*> row;
        // Skipping grid column 1 makes the two numberings differ: grid column 2 is index 1 in the
        // stored row, and grid column 5 is index 4. refresh() and cell() use the stored index.
        for (int c : {0, 2, 3, 4, 5}) {
            auto* cell = new QLabel(processes);
            cell->setTextFormat(Qt::PlainText);
            if (c == 0) {
                styleLabel(cell, Fonts::qvBody(), &Theme::ink);
            } else if (c == 5) {
                styleLabel(cell, writes, &Theme::muted);
            }
            if (widths[c] > 0) {
                cell->setFixedWidth(widths[c]);
            }
            if (c > 0) {
                cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table_->addWidget(cell, r, c);
            row.push_back(cell);
        }
        cells_.push_back(row);
    }
    processes->contentLayout()->addLayout(table_);
    figures->addWidget(processes);
    column->addWidget(figures_);
    column->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SnapScroll(Qt::Vertical, content, this));
    // The meters are arranged for the width of the page, which the scroll
    // bar narrows when it shows.
    content_ = content;
    content_->installEventFilter(this);

    // Age grows without a signal: if samples stop coming, nothing else would call refreshStale().
    // The check every 3000 ms makes the notice appear anyway.
    staleTimer_ = new QTimer(this);
    staleTimer_->setInterval(3000);
    connect(staleTimer_, &QTimer::timeout, this, &MonitorTab::refreshStale);
    connect(&monitor_, &SystemMonitor::sampleChanged, this, &MonitorTab::refresh);
    connect(&monitor_, &SystemMonitor::sortChanged, this, &MonitorTab::refresh);
    // refresh() returns early while there is no sample, so the meters get their first places here.
    placeMeters();
    refresh();
}

// The first cell speaks for its row, because refresh() shows or hides the cells of a row together.
// Visibility is asked relative to figures_, so the count also holds while the tab itself is
// hidden.
int MonitorTab::shownRows() const
{
    int shown = 0;
    for (const auto& row : cells_) {
        shown += row[0]->isVisibleTo(figures_) ? 1 : 0;
    }
    return shown;
}

// The column is the index in the stored row, 0 to 4, not the grid column. An index out of range, a
// negative one included, throws from at().
QString MonitorTab::cell(int row, int column) const { return cells_.at(size_t(row)).at(size_t(column))->text(); }

void MonitorTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const auto& volume = state_.session().storageVolume();
    // The path is set before sampling starts, so the first sample already concerns the right
    // volume. Without a storage volume in the session the root directory is used.
    monitor_.setVolumePath(volume ? volume->path : QStringLiteral("/"));
    monitor_.start();
    staleTimer_->start();
    // A sample left from an earlier visit may be old, and the timer would first notice that after
    // three seconds.
    refreshStale();
}

// Ends both the sampling and the age check, so a hidden tab causes no work for either.
void MonitorTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    monitor_.stop();
    staleTimer_->stop();
}

bool MonitorTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize) {
        placeMeters();
    }
    // The resize is only observed. Passing on the base result lets the page still handle the event
    // itself.
    return QWidget::eventFilter(watched, event);
}

void MonitorTab::placeMeters()
{
    // As many columns as fit meters of the widest one's least width (at
    // least 210), 12 apart, sharing the row alike: no figure is cut.
    int least = Meter::kLeastWidth;
    for (QWidget* meter : meters_) {
        least = std::max(least, meter->minimumSizeHint().width());
    }
    const QMargins margins = content_->layout()->contentsMargins();
    const int room = std::max(0, content_->width() - margins.left() - margins.right());
    // Each column needs its width plus a gap of 12, except the last, so 12 is added to the room. A
    // page 700 wide with margins of 20 has room for 660: (660 + 12) / (210 + 12) gives 3 columns.
    // The limits keep the result from 1 to 4, so it can serve as a divisor below.
    const int columns = std::clamp((room + 12) / (least + 12), 1, 4);
    // Most resizes leave the number of columns alone, and stopping here spares the grid a needless
    // rearrangement.
    if (columns == meterColumns_) {
        return;
    }
    meterColumns_ = columns;
    // removeWidget() takes a meter out of the layout without deleting it, so the same cards can be
    // placed again.
    for (QWidget* meter : meters_) {
        meterGrid_->removeWidget(meter);
    }
    // Columns no longer in use go back to a stretch of 0; after a change from 4 to 2 they would
    // otherwise still claim a share of the row.
    for (int c = 0; c < 4; ++c) {
        meterGrid_->setColumnStretch(c, c < columns ? 1 : 0);
    }
    // Fills row by row: with 3 columns, meter 3 goes to row 1, column 0.
    for (int i = 0; i < int(meters_.size()); ++i) {
        meterGrid_->addWidget(meters_[size_t(i)], i / columns, i % columns);
    }
}

void MonitorTab::refresh()
{
    const auto& sample = monitor_.sample();
    // Exactly one of the two is made visible: the waiting line or the figures.
    sampling_->setVisible(!sample);
    figures_->setVisible(sample.has_value());
    if (!sample) {
        return;
    }
    const std::vector<MonitorText::Meter> meters = MonitorText::meters(*sample);
    for (size_t i = 0; i < meters.size(); ++i) {
        // The cast relies on the constructor putting only Meter cards into meters_, whose elements
        // are plain widget pointers.
        static_cast<Meter*>(meters_[i])->display(meters[i]);
    }
    // A wider figure can raise a meter's least width, so fewer columns may fit now although the
    // page has not changed size.
    placeMeters();
    const QString note = MonitorText::capacityNote(*sample);
    capacity_->setText(note);
    capacity_->setVisible(!note.isEmpty());
    // Keeps the picker in step when the sort order was set from somewhere other than these
    // buttons.
    if (QAbstractButton* button = ranking_->button(int(monitor_.sort()))) {
        button->setChecked(true);
    }
    const std::vector<ProcessRow> rows = monitor_.processes();
    // The loop runs over the fixed rows, not the processes. With three processes the first three
    // rows show and the rest are hidden; processes beyond the last row are not displayed.
    for (size_t r = 0; r < cells_.size(); ++r) {
        const bool shown = r < rows.size();
        for (QLabel* cell : cells_[r]) {
            cell->setVisible(shown);
        }
        if (!shown) {
            continue;
        }
        const ProcessRow& row = rows[r];
        cells_[r][0]->setText(PlainText::name(row.name));
        cells_[r][1]->setText(MonitorText::cpu(row));
        cells_[r][2]->setText(MonitorText::memory(row));
        cells_[r][3]->setText(MonitorText::reads(row));
        cells_[r][4]->setText(MonitorText::writes(row));
    }
    refreshStale();
}

// Called after each refresh, on showing and by the timer. Without a sample the notice stays
// hidden, and the test comes first because the age check dereferences the sample.
void MonitorTab::refreshStale()
{
    const auto& sample = monitor_.sample();
    stale_->setVisible(sample && MonitorText::isStale(sample->sampledAt, QDateTime::currentDateTimeUtc()));
}

void MonitorTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
