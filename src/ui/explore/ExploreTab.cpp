#include "ui/explore/ExploreTab.hpp"

#include "core/layout/ExploreRules.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/explore/EmptyScanView.hpp"
#include "ui/explore/ProgressiveScanView.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVSplitView.hpp"
#include "ui/theme/RememberedScrollPosition.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// The screen's background: the theme's paper.
class PaperWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), ThemeEnvironment::theme(this).paper);
    }
};

// Paths, one selectable caption line each, as tall as the lines need up to
// maxHeight and scrolling past it. A scroll area's own minimum is far taller
// than one line and would leave empty space around a short list.
class PathList : public QScrollArea {
public:
    PathList(const QStringList& paths, int maxHeight, ThemedLabel::ColorRole color, const QString& lineName,
             QWidget* parent)
        : QScrollArea(parent), maxHeight_(maxHeight)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* inner = new QWidget(this);
        auto* lines = new QVBoxLayout(inner);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        for (const QString& path : paths) {
            auto* line = new ThemedLabel(PlainText::name(path), Fonts::qvCaption(), color, inner);
            line->setObjectName(lineName);
            copiesPathExactly(line, path);
            lines->addWidget(line);
        }
        setWidget(inner);
        // A path wider than the list brings the horizontal bar, which needs room as well.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), neededHeight()}; }
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), neededHeight()}; }

private:
    int neededHeight() const
    {
        int height = widget()->sizeHint().height() + 2 * frameWidth();
        if (horizontalScrollBar()->maximum() > 0) {
            height += horizontalScrollBar()->sizeHint().height();
        }
        return std::min(height, maxHeight_);
    }

    int maxHeight_;
};

// A caption notice on a card-coloured band.
class NoticeLabel : public ThemedLabel {
public:
    NoticeLabel(const QString& text, QWidget* parent) : ThemedLabel(text, Fonts::qvCaption(), &Theme::ink, parent)
    {
        setWordWrap(true);
        setMargin(10);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(this).fillRect(rect(), ThemeEnvironment::theme(this).card);
        ThemedLabel::paintEvent(event);
    }
};

// A stack that asks for the room of the page it shows, not of the widest
// page: the first-run and progress panels must not make the explore column
// (and with it the window) wider than the smallest window allows.
class CurrentPageStack : public QStackedWidget {
public:
    CurrentPageStack()
    {
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    QSize minimumSizeHint() const override
    {
        const QWidget* page = currentWidget();
        return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QSize();
    }
    QSize sizeHint() const override
    {
        const QWidget* page = currentWidget();
        return page ? page->sizeHint() : QSize();
    }
};

} // namespace

ExploreTab::ExploreTab(AppState& state, ChartServices services, QWidget* parent)
    : QWidget(parent), state_(state), actions_(std::make_unique<ChartActions>(state, std::move(services)))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    split_ = new QVSplitView(this);
    outer->addWidget(split_);

    centre_ = new CurrentPageStack;
    auto* centrePaper = new PaperWidget;
    auto* centreLayout = new QVBoxLayout(centrePaper);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addWidget(centre_);
    split_->addPane(centrePaper, 1);

    // Reopening a saved scan.
    reopening_ = new QWidget;
    auto* reopenLayout = new QVBoxLayout(reopening_);
    reopenLayout->setAlignment(Qt::AlignCenter);
    reopenLayout->setSpacing(16);
    reopenLayout->addWidget(new BusyIndicator(24), 0, Qt::AlignHCenter);
    reopenLayout->addWidget(new ThemedLabel(QStringLiteral("Opening saved scan…"), Fonts::qvBody(), &Theme::ink), 0,
                            Qt::AlignHCenter);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { state_.cancelReopen(); });
    reopenLayout->addWidget(cancel, 0, Qt::AlignHCenter);
    centre_->addWidget(reopening_);

    progress_ = new ProgressiveScanView;
    connect(progress_, &ProgressiveScanView::cancelScan, this, [this] { state_.cancelScan(); });
    connect(progress_, &ProgressiveScanView::scanAgain, this, [this] { state_.retryCancelledScan(); });
    connect(progress_, &ProgressiveScanView::dismiss, this, [this] { state_.dismissCancelledScan(); });
    centre_->addWidget(progress_);

    empty_ = new EmptyScanView;
    connect(empty_, &EmptyScanView::scanFullComputer, this, [this] { state_.scanFullComputer(); });
    connect(empty_, &EmptyScanView::scanHomeFolder, this,
            [this] { state_.startScan(QDir::homePath()); });
    connect(empty_, &EmptyScanView::chooseFolder, this, [this] { state_.chooseFolder(); });
    centre_->addWidget(empty_);

    // The explore column.
    column_ = new QWidget;
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    lowStorage_ = new NoticeLabel(
        QStringLiteral("Low-storage summary · Readable items were measured; only limited detail is retained. This scan "
                       "is not saved automatically. Scan a smaller folder for full detail."),
        column_);
    column->addWidget(lowStorage_);
    header_ = new ExploreHeader(state_, column_);
    column->addWidget(header_);
    estimate_ = new ThemedLabel(QStringLiteral("Some allocation measurements are estimates. Inspect an item for details."),
                                Fonts::qvCaption(), &Theme::warn, column_);
    estimate_->setContentsMargins(16, 0, 16, 4);
    column->addWidget(estimate_);

    coverageToggle_ = new QToolButton(column_);
    coverageToggle_->setCheckable(true);
    coverageToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    coverageToggle_->setArrowType(Qt::RightArrow);
    coverageToggle_->setAutoRaise(true);
    coverageToggle_->setFont(Fonts::qvCaption());
    coverageDetails_ = new QWidget(column_);
    coverageLayout_ = new QVBoxLayout(coverageDetails_);
    coverageLayout_->setContentsMargins(16, 0, 16, 6);
    coverageLayout_->setSpacing(6);
    coverageDetails_->hide();
    connect(coverageToggle_, &QToolButton::toggled, this, [this](bool open) {
        coverageToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        coverageDetails_->setVisible(open);
    });
    // The coverage line also holds the way to the next page of a large
    // folder at its end: a row of its own would take one of the few rows a
    // small window has for the chart.
    paging_ = new QPushButton(column_);
    connect(paging_, &QPushButton::clicked, this, [this] { state_.loadMoreChildren(); });
    auto* coverageRow = new QHBoxLayout;
    coverageRow->setContentsMargins(12, 0, 16, 0);
    coverageRow->addWidget(coverageToggle_);
    coverageRow->addStretch(1);
    coverageRow->addWidget(paging_);
    column->addLayout(coverageRow);
    column->addWidget(coverageDetails_);

    loading_ = new QWidget(column_);
    auto* loadingLayout = new QHBoxLayout(loading_);
    loadingLayout->setContentsMargins(16, 4, 16, 4);
    loadingLayout->addWidget(new BusyIndicator(16, loading_));
    loadingLayout->addWidget(
        new ThemedLabel(QStringLiteral("Opening folder…"), Fonts::qvBody(), &Theme::ink, loading_));
    loadingLayout->addStretch(1);
    column->addWidget(loading_);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    strip_ = new ReviewOpportunitiesStrip(state_, content);
    contentLayout->addWidget(strip_);
    stageFrame_ = new QWidget(content);
    auto* frame = new QGridLayout(stageFrame_);
    // Less air above the stage than around it: the strip's band ends just
    // above, and the chart's first rows belong in the first view.
    constexpr int stageTop = ExploreRules::stagePadding / 2;
    frame->setContentsMargins(ExploreRules::stagePadding, stageTop, ExploreRules::stagePadding,
                              ExploreRules::stagePadding);
    frame->setSpacing(0);
    stage_ = new VisualizationStage(*actions_, stageFrame_);
    frame->addWidget(stage_, 0, 0);
    // For the charts that follow their content, a zero-width strut keeps the
    // padded stage at least 480 high without an explicit minimum, which would
    // hide the chart's own minimum from the scroll area.
    strut_ = new QWidget(stageFrame_);
    strut_->setFixedSize(0, ExploreRules::minimumPaddedStageHeight - stageTop - ExploreRules::stagePadding);
    frame->addWidget(strut_, 0, 1);
    memory_ = new RememberedScrollPosition(stageFrame_);
    memory_->setFixedSize(0, 0);
    contentLayout->addWidget(stageFrame_);
    contentLayout->addStretch(1);
    scroll_ = new SnapScroll(Qt::Vertical, content, column_);
    column->addWidget(scroll_, 1);
    centre_->addWidget(column_);

    // What the screen shows; progress ticks only move the progress view, and
    // remembered scroll positions are read when the stage is configured.
    for (auto signal : {&ScanSession::scanChanged, &ScanSession::cancelledProgressChanged,
                        &ScanSession::isScanningChanged, &ScanSession::isReopeningScanChanged}) {
        connect(&state_.session(), signal, this, &ExploreTab::scheduleRefresh);
    }
    for (auto signal : {&NavigationState::focusChanged, &NavigationState::selectionChanged,
                        &NavigationState::isLoadingFolderChanged, &NavigationState::hasMoreChildrenChanged,
                        &NavigationState::nextPageCountChanged,
                        &NavigationState::visualizationChanged, &NavigationState::groupModeChanged,
                        &NavigationState::renderDepthChanged, &NavigationState::searchQueryChanged}) {
        connect(&state_.navigation(), signal, this, &ExploreTab::scheduleRefresh);
    }
    // The index's count of the folders below the focus comes after its page:
    // only the header reads it.
    connect(&state_.navigation(), &NavigationState::focusFolderCountChanged, header_, &ExploreHeader::refresh);
    // Asking for the chart root inside refresh starts a grouping, which
    // announces itself: that lands in the next turn's refresh.
    for (auto signal : {&NavigationState::isGroupingChanged, &NavigationState::groupedTreeChanged}) {
        connect(&state_.navigation(), signal, this, &ExploreTab::scheduleRefresh);
    }
    for (auto signal : {&ScanAnalyses::ageChanged, &ScanAnalyses::quickWinsChanged,
                        &ScanAnalyses::visibleQuickWinsChanged, &ScanAnalyses::hiddenRecommendationsChanged,
                        &ScanAnalyses::isDiscoveringOpportunitiesChanged, &ScanAnalyses::isApplyingVisibilityChanged,
                        &ScanAnalyses::opportunityErrorChanged}) {
        connect(&state_.analyses(), signal, this, &ExploreTab::scheduleRefresh);
    }
    connect(&state_.shell(), &ShellState::inspectorVisibleChanged, this, &ExploreTab::scheduleRefresh);
    connect(&state_.session(), &ScanSession::progressChanged, this, [this] {
        if (centre() == Centre::progress) {
            showProgress();
        }
    });
    refresh();
}

ExploreTab::~ExploreTab() = default;

void ExploreTab::setInspector(QWidget* inspector)
{
    if (inspector_) {
        // Hidden now: until the deferred delete it would still take space and paint.
        inspector_->hide();
        inspector_->deleteLater();
    }
    inspector_ = inspector;
    if (inspector_) {
        inspector_->setMinimumWidth(300);
        inspector_->setMaximumWidth(420);
        split_->addPane(inspector_);
    }
    refresh();
}

void ExploreTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    header_->setCompact(height() < ExploreRules::compactHeaderBelow);
}

ExploreTab::Centre ExploreTab::centre() const
{
    if (state_.session().isReopeningScan()) {
        return Centre::reopening;
    }
    if (state_.session().isScanning() || state_.session().cancelledProgress().has_value()) {
        return Centre::progress;
    }
    if (!state_.session().scan().has_value()) {
        return Centre::empty;
    }
    return Centre::explore;
}

bool ExploreTab::inspectorShown() const
{
    return state_.shell().inspectorVisible() && state_.session().scan().has_value();
}

void ExploreTab::showProgress()
{
    progress_->setState(state_.session().isScanning(),
                        state_.session().isScanning() && state_.session().progress() ? state_.session().progress() : state_.session().cancelledProgress());
}

void ExploreTab::scheduleRefresh() { refreshLater_.request(); }

void ExploreTab::refresh()
{
    ++rebuilds_;
    if (inspector_) {
        inspector_->setVisible(inspectorShown());
    }
    switch (centre()) {
    case Centre::reopening:
        centre_->setCurrentWidget(reopening_);
        return;
    case Centre::progress:
        showProgress();
        centre_->setCurrentWidget(progress_);
        return;
    case Centre::empty:
        centre_->setCurrentWidget(empty_);
        return;
    case Centre::explore:
        break;
    }
    centre_->setCurrentWidget(column_);
    const ScanResult& scan = *state_.session().scan();
    lowStorage_->setVisible(scan.summaryOnly);
    header_->refresh();
    const DiskNodePtr shown = header_->node();
    estimate_->setVisible(shown && shown->allocationIsEstimated);
    coverageToggle_->setVisible(scan.skippedCount >= 1);
    coverageToggle_->setText(ExploreRules::coverageLabel(scan.skippedCount));
    if (scan.skippedCount < 1) {
        coverageDetails_->hide();
    } else {
        coverageDetails_->setVisible(coverageToggle_->isChecked());
    }
    if (coverageScan_ != scan.id) {
        coverageScan_ = scan.id;
        buildCoverage();
    }
    loading_->setVisible(state_.navigation().isLoadingFolder());
    paging_->setVisible(state_.navigation().hasMoreChildren());
    paging_->setText(ExploreRules::pagingLabel(state_.navigation().nextPageCount()));
    strip_->refresh();
    refreshStage();
}

int ExploreTab::visibleStageAreaHeight() const
{
    const QScrollArea* area = scroll_->scrollArea();
    return area ? area->viewport()->height() : scroll_->height();
}

void ExploreTab::fitStage()
{
    const bool fixed = ExploreRules::hasFixedStageHeight(state_.navigation().visualization());
    strut_->setVisible(!fixed);
    if (fixed) {
        if (stage_->minimumHeight() != ExploreRules::fixedStageHeight ||
            stage_->maximumHeight() != ExploreRules::fixedStageHeight) {
            stage_->setFixedHeight(ExploreRules::fixedStageHeight);
        }
    } else if (stage_->minimumHeight() != 0 || stage_->maximumHeight() != QWIDGETSIZE_MAX) {
        stage_->setMinimumHeight(0);
        stage_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void ExploreTab::refreshStage()
{
    stage_->refresh();
    fitStage();

    const QString key = state_.viewportKey();
    memory_->configure(
        key,
        [this](const QString& k) -> std::optional<QPoint> {
            const auto& positions = state_.navigation().viewportPositions();
            auto it = positions.find(k);
            if (it != positions.end()) {
                return it->toPoint();
            }
            // A folder or chart seen for the first time opens where the page
            // is, pulled up to the stage's top at most: a drill-down keeps
            // the stage in view instead of going back to the strip above it.
            const QScrollArea* area = scroll_->scrollArea();
            if (!area) {
                return std::nullopt;
            }
            return QPoint(0, std::min(area->verticalScrollBar()->value(), stageFrame_->y()));
        },
        [this](const QString& k, QPoint offset) { state_.rememberViewport(k, QPointF(offset)); });
}

void ExploreTab::showUnreadableItems(const ScanCoverage& coverage)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("unreadableItems"));
    dialog->setWindowTitle(QStringLiteral("Unreadable Items"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(10);
    layout->addWidget(wrappingLabel(
        QStringLiteral("Quorvane reads everything your user account can read, with no extra permission to grant; "
                       "the scan skipped what it could not read. To include these items, give your account read "
                       "permission on them, then scan again."),
        Fonts::qvBody(), &Theme::ink, dialog));
    const QStringList paths = ExploreRules::distinctSortedPaths(coverage.unreadablePaths);
    if (!paths.isEmpty()) {
        layout->addWidget(new PathList(paths, 220, &Theme::ink, QStringLiteral("unreadablePath"), dialog));
    }
    const qint64 unnamed = coverage.unreadableCount - qint64(coverage.unreadablePaths.size());
    if (unnamed > 0) {
        layout->addWidget(wrappingLabel(
            paths.isEmpty() ? QStringLiteral("This scan did not record which items they were. Scan again to list "
                                             "them.")
                            : QStringLiteral("… and ") + QLocale().toString(unnamed) + QStringLiteral(" more."),
            Fonts::qvCaption(), &Theme::muted, dialog));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // The wrapped text's height at the width the dialog opens with, not at
    // the narrower width its minimum size assumes.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    dialog->adjustSize();
    dialog->resize(dialog->width(), layout->totalHeightForWidth(dialog->width()));
    dialog->setMinimumHeight(dialog->height());
    dialog->open();
}

void ExploreTab::buildCoverage()
{
    discardLayoutItems(coverageLayout_);
    const ScanResult& scan = *state_.session().scan();
    auto text = [this](const QString& line) {
        coverageLayout_->addWidget(wrappingLabel(line, Fonts::qvCaption(), &Theme::muted, coverageDetails_));
    };
    if (const auto& coverage = scan.coverage) {
        text(ExploreRules::coverageCountsLine(coverage->mountedVolumeCount, coverage->unreadableCount,
                                              coverage->otherExcludedCount));
        if (coverage->mountedVolumeCount >= 1) {
            text(QStringLiteral("Other volumes are not added to this folder’s total. Disk images may have backing "
                                "files elsewhere; counting both would duplicate storage."));
            auto* button = new QPushButton(QStringLiteral("Inspect Simulator Storage…"), coverageDetails_);
            connect(button, &QPushButton::clicked, this, [this] { state_.showSheet(ShellSheet::simulatorStorage); });
            coverageLayout_->addWidget(button, 0, Qt::AlignLeft);
        }
        if (coverage->unreadableCount >= 1) {
            text(QStringLiteral("Unreadable entries can reflect permissions or files that changed during scanning."));
            auto* button = new QPushButton(QStringLiteral("Unreadable Items…"), coverageDetails_);
            button->setObjectName(QStringLiteral("unreadableItemsButton"));
            const ScanCoverage shown = *coverage;
            connect(button, &QPushButton::clicked, this, [this, shown] { showUnreadableItems(shown); });
            coverageLayout_->addWidget(button, 0, Qt::AlignLeft);
        }
        const QStringList paths = ExploreRules::distinctSortedPaths(coverage->mountedVolumePaths);
        if (!paths.isEmpty()) {
            auto* list = new PathList(paths, 100, &Theme::muted, QStringLiteral("mountedVolumePath"), coverageDetails_);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            coverageLayout_->addWidget(list);
        }
    } else {
        text(QStringLiteral("This saved scan predates detailed exclusion reporting. Rescan for separate mount and "
                            "unreadable counts."));
    }
    text(QStringLiteral("Totals describe measured files. Exclusion counts do not estimate missing bytes."));
}

} // namespace qv
