/*
 * Turns a scan progress record into a header, a line of counts and a scrolling list of share bars.
 * The constructor builds the widgets once, and after that setState alone changes what is shown: it
 * switches the header, formats the counts through the static text helpers and hands each preview
 * entry to a row in the rows_ pool. The buttons only emit signals, so the view stays as it is
 * until the caller answers with another setState. The accessible classes replace the default
 * reading of the view, its rows and its title, and reach Qt through one factory. The query methods
 * at the end read the state back from the widgets.
 */
#include "ui/explore/ProgressiveScanView.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/Theme.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {
namespace {

// Lowers only the alpha of the colour the label has at the time of the call, so the text blends
// with whatever lies behind it.
void setSecondary(QLabel* label)
{
    QPalette p = label->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.62);
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    // In a QDialog an auto-default button can be pressed by Enter, which here could cancel or
    // restart a scan.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Keeps the fraction and not a pixel width, so a resize repaints the right length without another
// set. It does not clamp: callers pass 0 to 1, as barFraction returns. At a width of 200, a
// fraction of 0.25 fills 50 pixels.
class ShareBar : public QWidget {
public:
    explicit ShareBar(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QString());
    }
    void set(double fraction, const QColor& tint)
    {
        fraction_ = fraction;
        tint_ = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.1);
        painter.fillPath(Drawing::roundedRect(QRectF(rect()), 999), track);
        const qreal w = width() * fraction_;
        if (w > 0) {
            painter.fillPath(Drawing::roundedRect(QRectF(0, 0, w, height()), 999), tint_);
        }
    }

private:
    double fraction_ = 0;
    QColor tint_;
};

// The figures of the view: digits of one width, so counts that tick do not
// shift the text after them.
QFont figuresFont() { return Fonts::monospaced(Fonts::designSize(Fonts::qvBody())); }

// The view's title, which assistive tools read as a heading.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;
};

// One preview total: name, size, share bar. Read as one element. A long
// name is cut in the middle; the size is always shown whole.
class PreviewRow : public QWidget {
public:
    explicit PreviewRow(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* line = new QHBoxLayout;
        name_ = new ElidingLabel(QString(), Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, this);
        // Ignored takes the name's own width out of the layout, so a long name gets only the room
        // left beside the fixed size label and cannot widen the row.
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        size_ = new QLabel(this);
        size_->setFont(figuresFont());
        size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        line->addWidget(name_, 1);
        line->addWidget(size_);
        bar_ = new ShareBar(this);
        column->addLayout(line);
        column->addWidget(bar_);
    }
    QString nameShown() const { return name_->shownText(); }
    QString sizeText() const { return size_->text(); }
    QRect sizeRect() const { return size_->geometry(); }
    void set(const ScanPreview& entry, qint64 bytesSeen)
    {
        const QString sizeText = ByteFormat::string(entry.allocated);
        name_->setText(FileNameCodec::displayable(entry.name));
        size_->setText(sizeText);
        // The colour is looked up by the raw name, not by the displayable form the label shows.
        bar_->set(ProgressiveScanView::barFraction(entry.allocated, bytesSeen), Palette::color(entry.name, 0));
        setAccessibleName(entry.name + QStringLiteral(", ") + sizeText);
    }

private:
    ElidingLabel* name_;
    QLabel* size_;
    ShareBar* bar_;
};

// What assistive tools read of the view: the title as a heading, each row as
// one element with no parts, and neither the spinner nor the bars.
class ProgressAccessible : public QAccessibleWidget {
public:
    explicit ProgressAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Pane) {}
    // childCount, child and indexOfChild all go through children(), so that the count and the
    // indexes agree. A change to the filter there applies to all three.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> list = children();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A null child, or one that is not a widget of the list, gives -1; the list itself never
        // holds a null pointer.
        return child ? int(children().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> children() const
    {
        QList<QWidget*> list;
        for (QObject* object : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(object);
            // Hidden widgets stay in the list, so an index keeps its widget when setState shows or
            // hides parts of the view.
            if (w && !w->isWindow() && !qobject_cast<BusyIndicator*>(w)) {
                list << w;
            }
        }
        return list;
    }
};

// Reports no children, which keeps the labels and the bar of a row from being read separately.
// What is read is the accessible name that PreviewRow::set puts on the row.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* title) : QAccessibleWidget(title, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override
    {
        // The name follows the label's current text, so it changes with setState. The cast holds
        // because the factory creates this class only for a TitleLabel.
        return t == QAccessible::Name ? static_cast<QLabel*>(widget())->text() : QAccessibleWidget::text(t);
    }
};

// Returning null leaves the object to the other factories and to Qt's own handling, so widgets
// elsewhere in the program are not affected.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<ProgressiveScanView*>(object)) {
        return new ProgressAccessible(view);
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    // PreviewRow and TitleLabel have no Q_OBJECT, so qobject_cast could not tell them apart from
    // their base classes; dynamic_cast can.
    if (dynamic_cast<PreviewRow*>(widget)) {
        return new RowAccessible(widget);
    }
    if (dynamic_cast<TitleLabel*>(widget)) {
        return new HeadingAccessible(widget);
    }
    return nullptr;
}

} // namespace

ProgressiveScanView::ProgressiveScanView(QWidget* parent)
    : QWidget(parent), clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);

    // A function-local static runs its initialiser once, so further views do not install the
    // factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);

    auto* header = new QHBoxLayout;
    spinner_ = new BusyIndicator(16, this);
    title_ = new TitleLabel(this);
    title_->setFont(Fonts::system(17, QFont::Bold));
    cancel_ = plainButton(QStringLiteral("Cancel Scan"), this);
    scanAgain_ = plainButton(QStringLiteral("Scan Again"), this);
    dismiss_ = plainButton(QStringLiteral("Dismiss"), this);
    header->addWidget(spinner_);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(cancel_);
    header->addWidget(scanAgain_);
    header->addWidget(dismiss_);
    column->addLayout(header);

    measurements_ = new QLabel(this);
    measurements_->setFont(figuresFont());
    measurements_->setAccessibleName(QStringLiteral("Scan measurements"));
    setSecondary(measurements_);
    explanation_ = new QLabel(this);
    explanation_->setFont(Fonts::system(12));
    explanation_->setWordWrap(true);
    setSecondary(explanation_);
    column->addWidget(measurements_);
    column->addWidget(explanation_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, so with the horizontal bar off long names are
    // elided instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 12, 0);
    rowsLayout_->setSpacing(14);
    // This stretch stays the last item and keeps a short list at the top. setState inserts new
    // rows just before it.
    rowsLayout_->addStretch(1);
    scroll->setWidget(list);
    listArea_ = scroll;
    column->addWidget(scroll, 1);

    connect(cancel_, &QPushButton::clicked, this, &ProgressiveScanView::cancelScan);
    connect(scanAgain_, &QPushButton::clicked, this, &ProgressiveScanView::scanAgain);
    connect(dismiss_, &QPushButton::clicked, this, &ProgressiveScanView::dismiss);
    // Starts as a running scan without a record: spinner, title and Cancel only. It must come
    // after all the widgets are created, since setState touches them.
    setState(true, std::nullopt);
}

double ProgressiveScanView::elapsedSeconds(const ScanProgress& progress, const QDateTime& now)
{
    // Once stoppedAt is set, now has no effect. A scan started at 10:00:00.000 and stopped at
    // 10:00:02.500 gives 2500 / 1000.0 = 2.5 on every call.
    const QDateTime end = progress.stoppedAt.value_or(now);
    return progress.startedAt.msecsTo(end) / 1000.0;
}

QString ProgressiveScanView::measurementsText(const ScanProgress& progress, const QDateTime& now)
{
    return QStringLiteral("%1 · %2 measured · %3")
        .arg(CountFormat::counted(progress.filesWalked, QStringLiteral("file"), QStringLiteral("files")),
             ByteFormat::string(progress.bytesSeen),
             DurationFormat::scan(elapsedSeconds(progress, now)));
}

QString ProgressiveScanView::measurementsAccessibleValue(const ScanProgress& progress, const QDateTime& now)
{
    return QStringLiteral("%1, %2 measured. Elapsed time %3.")
        .arg(CountFormat::counted(progress.filesWalked, QStringLiteral("file"), QStringLiteral("files")),
             ByteFormat::string(progress.bytesSeen),
             DurationFormat::scan(elapsedSeconds(progress, now)));
}

double ProgressiveScanView::barFraction(qint64 allocated, qint64 bytesSeen)
{
    // The total is never below the entry or below 1, so there is no division by zero and no bar
    // over full. 30 of 120 gives 0.25; 150 with only 100 seen is measured against 150 and gives
    // 1.0; 0 of 0 is 0 / 1 = 0.
    const qint64 total = std::max({bytesSeen, allocated, qint64(1)});
    return std::clamp(double(allocated) / double(total), 0.0, 1.0);
}

void ProgressiveScanView::setState(bool isScanning, const std::optional<ScanProgress>& shown)
{
    spinner_->setVisible(isScanning);
    title_->setText(isScanning ? QStringLiteral("Mapping your files…") : QStringLiteral("Scan cancelled"));
    cancel_->setVisible(isScanning);
    scanAgain_->setVisible(!isScanning);
    dismiss_->setVisible(!isScanning);

    const bool hasRecord = shown.has_value();
    measurements_->setVisible(hasRecord);
    explanation_->setVisible(hasRecord);
    listArea_->setVisible(hasRecord);
    explanation_->setText(isScanning
                              ? QStringLiteral("Live partial results. File actions become available when the scan finishes.")
                              : QStringLiteral("These are partial measurements from the cancelled scan. Scan again to "
                                               "inspect files or stage cleanup."));
    if (!hasRecord) {
        measurements_->clear();
        // Hiding listArea_ does not set isHidden() on the rows inside it, and rowCount and
        // rowsShown test each row. Without this loop they would still report the rows of the
        // previous record.
        for (QWidget* row : rows_) {
            row->hide();
        }
        return;
    }
    // Read once, so the visible and the spoken text give the same elapsed time.
    const QDateTime now = clock_();
    measurements_->setText(measurementsText(*shown, now));
    measurements_->setAccessibleDescription(measurementsAccessibleValue(*shown, now));

    // Rows are reused between deliveries; only the visible count changes.
    const auto& preview = shown->preview;
    // The pool grows and never shrinks. Deliveries of 3, 5 and 2 entries create 3 rows, then 2
    // more, then hide the last 3.
    while (rows_.size() < preview.size()) {
        auto* row = new PreviewRow(rowsLayout_->parentWidget());
        // count() - 1 is the index of the trailing stretch: with no rows yet the count is 1 and
        // the row goes in at 0, so rows keep the order of rows_.
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        rows_.push_back(row);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i < preview.size()) {
            // The cast holds because only PreviewRow objects are ever put into rows_.
            static_cast<PreviewRow*>(rows_[i])->set(preview[i], shown->bytesSeen);
            rows_[i]->show();
        } else {
            rows_[i]->hide();
        }
    }
}

QString ProgressiveScanView::titleText() const { return title_->text(); }
// isHidden() tells whether the label itself was hidden, so the answer is also right while the
// whole view is not on screen yet.
QString ProgressiveScanView::explanationText() const { return explanation_->isHidden() ? QString() : explanation_->text(); }
QString ProgressiveScanView::measurementsLabelText() const
{
    return measurements_->isHidden() ? QString() : measurements_->text();
}

std::vector<ProgressiveScanView::RowShown> ProgressiveScanView::rowsShown() const
{
    std::vector<RowShown> shown;
    for (QWidget* w : rows_) {
        if (w->isHidden()) {
            continue;
        }
        auto* row = static_cast<PreviewRow*>(w);
        const QRect size = row->sizeRect();
        // The size label's geometry is relative to its row; mapTo moves it into the view's
        // coordinates, scroll offset included. Rows scrolled out of sight are listed too.
        shown.push_back({row->nameShown(), row->sizeText(), QRect(row->mapTo(this, size.topLeft()), size.size())});
    }
    return shown;
}

// Counts the rows in use, not the pool: after 5 entries and then 2 it returns 2 while rows_ still
// holds 5.
int ProgressiveScanView::rowCount() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](QWidget* w) { return !w->isHidden(); }));
}

} // namespace qv
