#include "ui/explore/ExploreHeader.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/layout/VisualizationText.hpp"
#include "core/state/AppState.hpp"
#include "ui/explore/DepthStepper.hpp"
#include "ui/explore/ViewSwitcher.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/SegmentedPill.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A label that cuts its text to the width it is given (in the middle or at
// the end) and may shrink below the text's width. It draws one line: a line
// break in a name shows as a mark (FileNameCodec::displayable).
class HeaderLabel : public QLabel {
public:
    HeaderLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode)
    {
        PlainText::label(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text)
    {
        full_ = text;
        elide();
        updateGeometry();
    }
    QString fullText() const { return full_; }
    QSize sizeHint() const override
    {
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(FileNameCodec::displayable(full_)))) + 1,
                fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom()};
    }
    // Never more than a few characters: a name asks for its whole width
    // beside the size only where it fits, and never widens the page.
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("a…z")), sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // Whole whenever the width it asked for was given.
        const QString line = FileNameCodec::displayable(full_);
        setText(width() >= sizeHint().width() ? line : fontMetrics().elidedText(line, mode_, width()));
    }
    Qt::TextElideMode mode_;
    QString full_;
};

// The back button's face: a card-filled rounded square with a line border.
class BackButton : public SwitcherButton {
public:
    explicit BackButton(QWidget* parent)
        : SwitcherButton(Style::plainIcon, QStringLiteral("Back to scan root"),
                         QStringLiteral("arrow.up.left.and.arrow.down.right"), parent)
    {
        setFixedSize(30, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Drawing::fillAndOutline(painter, QRectF(rect()), 8, theme.card, theme.line);
        ChartSymbols::paint(painter, QStringLiteral("arrow.up.left.and.arrow.down.right"),
                       QRectF(rect()).adjusted(9, 8, -9, -8), theme.muted, 1.25);
    }
};

} // namespace

ExploreHeader::ExploreHeader(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    title_ = new HeaderLabel(Qt::ElideMiddle, this);
    back_ = new BackButton(this);
    connect(back_, &QAbstractButton::clicked, this, [this] { state_.resetFocus(); });

    size_ = new QLabel(this);
    size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    counts_ = new QLabel(this);

    switcher_ = new ViewSwitcher(state_, this);

    // The chart's caption wraps where the header is narrow, read whole.
    description_ = wrappingLabel(QString(), Fonts::qvCaption(), &Theme::faintText, this);
    stepper_ = new DepthStepper(state_, this);
    std::vector<SegmentOption> options;
    const QString labels[] = {QStringLiteral("By folder"), QStringLiteral("By type"), QStringLiteral("By age")};
    const QString symbols[] = {QStringLiteral("folder"), QStringLiteral("square.on.square"), QStringLiteral("clock")};
    for (size_t i = 0; i < GroupModes::all.size(); ++i) {
        SegmentOption option;
        option.value = QVariant::fromValue(int(GroupModes::all[i]));
        option.label = labels[i];
        option.systemImage = symbols[i];
        options.push_back(option);
    }
    grouping_ = new SegmentedPill(options, true, true, this);
    connect(grouping_, &SegmentedPill::selectionWritten, this,
            [this](const QVariant& value) { state_.chooseGroupMode(GroupMode(value.toInt())); });

    auto* titleRow = new QHBoxLayout;
    titleRow_ = titleRow;
    titleRow->setSpacing(12);
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(back_, 0, Qt::AlignVCenter);
    auto* sizeRow = new QHBoxLayout;
    sizeRow_ = sizeRow;
    sizeRow->setSpacing(8);
    sizeRow->addWidget(size_, 0, Qt::AlignBaseline);
    sizeRow->addWidget(counts_, 1, Qt::AlignBaseline);
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow_ = descriptionRow;
    descriptionRow->setSpacing(12);
    descriptionRow->addWidget(description_, 1, Qt::AlignVCenter);
    descriptionRow->addSpacing(4);
    descriptionRow->addWidget(stepper_);
    descriptionRow->addWidget(grouping_);

    auto* layout = new QVBoxLayout(this);
    // Tight, so that what is big in the chart below stays in the first view.
    layout->setContentsMargins(20, 10, 20, 6);
    layout->setSpacing(8);
    layout->addLayout(titleRow);
    layout->addLayout(sizeRow);
    layout->addWidget(switcher_);
    layout->addLayout(descriptionRow);
    applyTheme();
    refresh();
}

void ExploreHeader::setCompact(bool compact)
{
    if (compact == compact_) {
        return;
    }
    compact_ = compact;
    layout()->setContentsMargins(20, compact ? 6 : 10, 20, compact ? 4 : 6);
    layout()->setSpacing(compact ? 6 : 8);
    applyTheme();
    placeSize();
    placeDescription();
    updateGeometry();
}

void ExploreHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSize();
    placeDescription();
}

void ExploreHeader::placeDescription()
{
    const QMargins margins = layout()->contentsMargins();
    int controls = 4 + descriptionRow_->spacing() + grouping_->sizeHint().width();
    if (stepper_->isVisibleTo(this)) {
        controls += descriptionRow_->spacing() + stepper_->sizeHint().width();
    }
    // Beside the controls while it reads in two lines there; above them
    // where it would need more, rather than widen the column for a caption
    // of a word a line.
    const int beside = width() - margins.left() - margins.right() - controls;
    const bool above =
        beside <= 0 || description_->heightForWidth(beside) > 2 * description_->fontMetrics().lineSpacing();
    if (above == descriptionAbove_) {
        return;
    }
    descriptionAbove_ = above;
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (above) {
        descriptionRow_->removeWidget(description_);
        // The controls keep their place at the trailing edge.
        descriptionRow_->insertStretch(0, 1);
        column->insertWidget(column->indexOf(descriptionRow_), description_);
    } else {
        column->removeWidget(description_);
        delete descriptionRow_->takeAt(0);
        descriptionRow_->insertWidget(0, description_, 1, Qt::AlignVCenter);
    }
}

void ExploreHeader::placeSize()
{
    auto* title = static_cast<HeaderLabel*>(title_);
    const int besideTitle = title->sizeHint().width() + titleRow_->spacing() + size_->sizeHint().width() + 8 +
                            (back_->isVisibleTo(this) ? titleRow_->spacing() + back_->width() : 0);
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // The counts on one line, or, where that is too long beside the name,
    // on two: the name's display font is taller than two of their lines.
    const QString oneLine =
        countParts_.isEmpty() ? QString() : QStringLiteral("· ") + countParts_.join(QStringLiteral(" · "));
    const QString twoLines =
        countParts_.isEmpty() ? QString() : QStringLiteral("· ") + countParts_.join(QStringLiteral("\n· "));
    const QFontMetrics metrics(counts_->font());
    const auto widest = [&metrics](const QString& text) {
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
        }
        return widest;
    };
    bool beside = true;
    if (besideTitle + widest(oneLine) <= room) {
        counts_->setText(oneLine);
    } else if (besideTitle + widest(twoLines) <= room) {
        counts_->setText(twoLines);
    } else {
        counts_->setText(oneLine);
        beside = false;
    }
    if (beside == sizeBeside_) {
        return;
    }
    sizeBeside_ = beside;
    titleRow_->removeWidget(size_);
    titleRow_->removeWidget(counts_);
    sizeRow_->removeWidget(size_);
    sizeRow_->removeWidget(counts_);
    if (beside) {
        // On the name's baseline: the name whole, the counts taking the rest.
        title_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        titleRow_->setStretchFactor(title_, 0);
        titleRow_->setAlignment(title_, Qt::AlignBaseline);
        titleRow_->insertWidget(1, size_, 0, Qt::AlignBaseline);
        titleRow_->insertWidget(2, counts_, 1, Qt::AlignBaseline);
    } else {
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titleRow_->setStretchFactor(title_, 1);
        titleRow_->setAlignment(title_, Qt::Alignment());
        sizeRow_->addWidget(size_, 0, Qt::AlignBaseline);
        sizeRow_->addWidget(counts_, 1, Qt::AlignBaseline);
    }
}

QWidget* ExploreHeader::backButton() const
{
    return back_;
}

DiskNodePtr ExploreHeader::node() const
{
    if (DiskNodePtr focus = state_.navigation().focus()) {
        return focus;
    }
    return state_.session().scan() ? state_.session().scan()->root : nullptr;
}

qint64 ExploreHeader::folderCount() const
{
    const auto& scan = state_.session().scan();
    const DiskNodePtr shown = node();
    // A focused folder's loaded rows are one page of its own children: the
    // index counts what lies below it.
    if (shown && state_.navigation().focus() == shown && state_.navigation().focusFolderCount() && !(scan && scan->root->id == shown->id)) {
        return *state_.navigation().focusFolderCount();
    }
    return ExploreRules::folderCount(shown, scan ? scan->root : nullptr, scan ? scan->foldersWalked : 0);
}

void ExploreHeader::refresh()
{
    const DiskNodePtr shown = node();
    auto* title = static_cast<HeaderLabel*>(title_);
    title->setFullText(shown ? shown->name : QString());
    title_->setToolTip(PlainText::nameToolTip(shown ? shown->name : QString()));

    const DiskNodePtr focus = state_.navigation().focus();
    const DiskNodePtr root = state_.session().scan() ? state_.session().scan()->root : nullptr;
    const QUuid focusID = focus ? focus->id : QUuid();
    const QUuid rootID = root ? root->id : QUuid();
    back_->setVisible(focusID != rootID);

    if (shown) {
        const QLocale locale;
        size_->setText(ChartText::sizeOf(*shown));
        // Shown on one line or two by placeSize(). A folder that could not
        // be read has no counts to give.
        countParts_.clear();
        if (!shown->isUnreadable) {
            countParts_ = {CountFormat::counted(shown->fileCount, QStringLiteral("file"), QStringLiteral("files")),
                           CountFormat::counted(folderCount(), QStringLiteral("folder"), QStringLiteral("folders"))};
        }
    } else {
        size_->clear();
        countParts_.clear();
    }

    switcher_->refresh();
    const Visualization kind = state_.navigation().visualization();
    description_->setText(VisualizationText::title(kind) + QStringLiteral(" · ") + VisualizationText::description(kind));
    stepper_->setVisible(ExploreRules::showsDepthStepper(kind));
    stepper_->refresh();
    grouping_->setSelection(QVariant::fromValue(int(state_.navigation().groupMode())));
    placeSize();
    placeDescription();
}

bool ExploreHeader::event(QEvent* event)
{
    if (ThemeEnvironment::isEnvironmentEvent(event)) {
        applyTheme();
    }
    return QWidget::event(event);
}

void ExploreHeader::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    styleLabel(title_, compact_ ? Fonts::qvTitle() : Fonts::qvDisplay(), theme.ink);
    QFont sizeFont = Fonts::system(17, QFont::DemiBold);
    styleLabel(size_, sizeFont, theme.ink);
    styleLabel(counts_, Fonts::qvBody(), theme.muted);
    styleLabel(description_, Fonts::qvCaption(), theme.faintText);
}

} // namespace qv
