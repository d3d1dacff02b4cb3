/*
 * Builds the Developer Storage screen and keeps it in step with the scan session, its analyses,
 * the hide choices and the cleanup sessions. Their change signals go to scheduleRefresh(), while
 * the filter controls use setters that call refresh() directly. refresh() recomputes findings_,
 * then rebuilds the header and the content. rebuildContent() picks one page of the stack; for the
 * list page, rebuildList() makes the rows and ends in showDetail(), which chooses the right-hand
 * pane. Rows, selection and staging verdicts are matched by finding id, kept as each row's object
 * name.
 */
#include "ui/developer/DeveloperStorageView.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupSessionStore.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/state/AppState.hpp"
#include "ui/developer/DeveloperFindingDetail.hpp"
#include "ui/developer/ProjectStorageSheet.hpp"
#include "ui/managed/ContainerStorageView.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

using Model = DeveloperStorageModel::MinimumSize;

// One finding: a plain, whole-row button that paints its selection.
class FindingRow : public QWidget {
public:
    FindingRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets the row be reached by Tab as well as by click; without it
        // keyPressEvent() would not get the keys.
        setFocusPolicy(Qt::StrongFocus);
    }
    void setSelected(bool selected)
    {
        // markSelection() calls this for each row after a selection or a list pass, so unchanged
        // rows skip the repaint.
        if (selected_ != selected) {
            selected_ = selected;
            update();
        }
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // An unselected row paints nothing and lets the list's background show through.
        if (!selected_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The accent is looked up at paint time, so the row holds no colour of its own that could
        // go stale.
        QColor fill = ThemeEnvironment::theme(this).accent;
        fill.setAlphaF(0.18);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onClick_) {
            // This ends in select(), which marks rows and swaps the pane but does not rebuild the
            // list, so the row is not replaced while its own handler runs.
            onClick_();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onClick_) {
            onClick_();
            return;
        }
        // Keys the row does not use go to the base class, which leaves them for the parent widgets
        // to handle.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onClick_;
    bool selected_ = false;
};

} // namespace

// Order matters here: the open handlers, the widgets and the verdict setup must all exist before
// the closing refresh(), which reads them without null checks.
DeveloperStorageView::DeveloperStorageView(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setAccessibleName(QStringLiteral("Developer Storage"));
    {
        const QVariant stored = UserDefaults().value("developerInventory.containerInspector");
        // The inspector is on unless the setting is a boolean false or the exact text "false". A
        // missing setting is no boolean and converts to an empty text, so it counts as on.
        containerInspectorEnabled_ = !(stored.typeId() == QMetaType::Bool ? !stored.toBool()
                                                                          : stored.toString() == QLatin1String("false"));
    }
    openContainers = [](QWidget* host) {
        auto* sheet = new ContainerStorageView(host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
    // The handler tests for a scan itself, because it dereferences the optional to hand the scan
    // to the sheet. WA_DeleteOnClose frees the sheet, so no pointer to it is kept.
    openProjects = [this](QWidget* host) {
        if (!state_.session().scan()) {
            return;
        }
        auto* sheet = new ProjectStorageSheet(state_, *state_.session().scan(), host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(20, 14, 20, 14);
    rows->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->addWidget(new ThemedLabel(QStringLiteral("Developer Storage"), Fonts::qvTitle(), &Theme::ink, header));
    title->addStretch(1);
    // The doubled ampersand shows as a single one; a lone one would be taken as a keyboard
    // mnemonic.
    projects_ = new QPushButton(QStringLiteral("Projects && Worktrees…"), header);
    connect(projects_, &QPushButton::clicked, this, [this] {
        if (openProjects) {
            openProjects(this);
        }
    });
    manageHidden_ = new QPushButton(QStringLiteral("Manage Hidden…"), header);
    connect(manageHidden_, &QPushButton::clicked, this, [this] { state_.showSheet(ShellSheet::recommendationManager); });
    cleanupResults_ = new QPushButton(QStringLiteral("Cleanup Results…"), header);
    connect(cleanupResults_, &QPushButton::clicked, this, [this] { state_.cleanupModel().presentLatestSession(); });
    for (QPushButton* button : {projects_, manageHidden_, cleanupResults_}) {
        button->setAutoDefault(false);
        title->addWidget(button);
    }
    rows->addLayout(title);

    containersRow_ = new QWidget(header);
    auto* containers = new QHBoxLayout(containersRow_);
    containers->setContentsMargins(0, 0, 0, 0);
    auto* containersButton = new QPushButton(QStringLiteral("Containers && Volumes…"), containersRow_);
    containersButton->setAutoDefault(false);
    containersButton->setFont(Fonts::qvCaption());
    connect(containersButton, &QPushButton::clicked, this, [this] {
        if (openContainers) {
            openContainers(this);
        }
    });
    containers->addWidget(containersButton);
    containers->addStretch(1);
    rows->addWidget(containersRow_);

    coverage_ = wrappingLabel(QString(), Fonts::qvCaption(), &Theme::muted, header);
    rows->addWidget(coverage_);

    filters_ = new QWidget(header);
    auto* bar = new QHBoxLayout(filters_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    categoryPicker_ = new QComboBox(filters_);
    categoryPicker_->setAccessibleName(QStringLiteral("Category"));
    categoryPicker_->setMaximumWidth(220);
    sizePicker_ = new QComboBox(filters_);
    sizePicker_->setAccessibleName(QStringLiteral("Size"));
    sizePicker_->setMaximumWidth(160);
    // The size travels as a qint64 in the item data: the activated handler turns it back into a
    // MinimumSize, and rebuildHeader() finds the current entry by the same qint64.
    for (Model minimum : DeveloperStorageModel::kMinimumSizes) {
        sizePicker_->addItem(DeveloperStorageModel::label(minimum), QVariant::fromValue(qint64(minimum)));
    }
    sortPicker_ = new QComboBox(filters_);
    sortPicker_->setAccessibleName(QStringLiteral("Sort"));
    sortPicker_->setMaximumWidth(140);
    for (DeveloperStorageModel::Sort sort : DeveloperStorageModel::kSorts) {
        // The raw value is both the visible text and the key: the handler and rebuildHeader() look
        // the sort up by this text, so changing what is shown means giving the item separate data.
        sortPicker_->addItem(DeveloperStorageModel::rawValue(sort));
    }
    showHiddenBox_ = new QCheckBox(QStringLiteral("Show hidden"), filters_);
    showHiddenBox_->setToolTip(
        QStringLiteral("Include suggestions you ignored or snoozed. Their storage is always measured."));
    for (QWidget* control : std::initializer_list<QWidget*>{categoryPicker_, sizePicker_, sortPicker_, showHiddenBox_}) {
        control->setFont(Fonts::qvCaption());
        bar->addWidget(control);
    }
    bar->addStretch(1);
    // activated and clicked fire on the user's action and not on setCurrentIndex() or
    // setChecked(), so rebuildHeader() can set these controls without starting another refresh.
    connect(categoryPicker_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = categoryPicker_->itemData(index);
        // The "All categories" entry carries no data, so its invalid QVariant becomes nullopt,
        // meaning no category filter.
        setCategory(value.isValid() ? DeveloperCategories::fromID(value.toString()) : std::nullopt);
    });
    connect(sizePicker_, &QComboBox::activated, this, [this](int index) {
        setMinimum(DeveloperStorageModel::minimumSize(sizePicker_->itemData(index).toLongLong()).value_or(Model::any));
    });
    connect(sortPicker_, &QComboBox::activated, this, [this](int index) {
        setSort(DeveloperStorageModel::sort(sortPicker_->itemText(index)).value_or(DeveloperStorageModel::Sort::size));
    });
    connect(showHiddenBox_, &QCheckBox::clicked, this, [this](bool checked) { setShowHidden(checked); });
    rows->addWidget(filters_);

    storeError_ = wrappingLabel(QString(), Fonts::qvCaption(), &Theme::warn, header);
    rows->addWidget(storeError_);
    outer->addWidget(header);
    outer->addWidget(new Divider(Qt::Horizontal, this));

    content_ = new QStackedWidget(this);
    emptyPage_ = new QWidget(content_);
    // resetEmptyPage() casts this page's layout to QVBoxLayout without a check, so it has to be
    // installed here.
    new QVBoxLayout(emptyPage_);
    content_->addWidget(emptyPage_);

    progressPage_ = new QWidget(content_);
    {
        auto* center = new QHBoxLayout(progressPage_);
        center->addStretch(1);
        center->addWidget(new BusyIndicator(20, progressPage_));
        center->addWidget(new ThemedLabel(QStringLiteral("Finding developer storage in this scan…"), Fonts::qvBody(),
                                          &Theme::ink, progressPage_));
        center->addStretch(1);
    }
    content_->addWidget(progressPage_);

    splitPage_ = new QWidget(content_);
    {
        auto* split = new QHBoxLayout(splitPage_);
        split->setContentsMargins(0, 0, 0, 0);
        split->setSpacing(0);
        auto* scroll = new QScrollArea(splitPage_);
        scroll->setFixedWidth(360);
        scroll->setFrameShape(QFrame::NoFrame);
        // The list widget follows the viewport's width. With the column fixed and the vertical bar
        // always shown, the width left for rows stays the same whether or not the list is long
        // enough to scroll.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* list = new QWidget(scroll);
        list->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        count_ = new ThemedLabel(QString(), Fonts::qvCaption(), &Theme::muted, list);
        column->addWidget(count_);
        column->addSpacing(4);
        // The rows have a nested layout of their own, so rebuildList() can empty it without
        // removing the count above or the button below.
        rows_ = new QVBoxLayout;
        rows_->setSpacing(4);
        column->addLayout(rows_);
        column->addSpacing(6);
        more_ = new QPushButton(list);
        more_->setAutoDefault(false);
        connect(more_, &QPushButton::clicked, this, [this] {
            // Raising the limit changes the shown count when more findings exist, and that count
            // opens the list signature, so rebuildList() makes the rows again with the longer
            // page.
            visibleLimit_ += DeveloperStorageModel::kPageSize;
            rebuildList();
        });
        column->addWidget(more_, 0, Qt::AlignLeft);
        // Rows at the top by a stretch, not by the layout's alignment: an
        // aligned layout keeps its one-line height and would cut the
        // captions' second lines.
        column->addStretch(1);
        scroll->setWidget(list);
        split->addWidget(scroll);
        split->addWidget(new Divider(Qt::Vertical, splitPage_));
        auto* detailPane = new QWidget(splitPage_);
        detailHost_ = new QVBoxLayout(detailPane);
        detailHost_->setContentsMargins(0, 0, 0, 0);
        // This label shares the pane with the detail widget. showDetail() shows one or the other,
        // and uses the label's parent as the parent of each new detail widget.
        noSelection_ = new ThemedLabel(QStringLiteral("Select a finding"), Fonts::qvBody(), &Theme::muted, detailPane);
        noSelection_->setAlignment(Qt::AlignCenter);
        detailHost_->addWidget(noSelection_);
        split->addWidget(detailPane, 1);
    }
    content_->addWidget(splitPage_);
    outer->addWidget(content_, 1);

    // A braced list in a range-for needs one common type, so signals of another class or signature
    // must be connected separately, as below.
    for (auto signal : {&ScanSession::scanChanged, &ScanSession::isScanningChanged,
                        &ScanSession::isCheckingScanStorageChanged, &ScanSession::viewingSavedScanFromChanged}) {
        connect(&state_.session(), signal, this, &DeveloperStorageView::scheduleRefresh);
    }
    for (auto signal : {&ScanAnalyses::isDiscoveringOpportunitiesChanged, &ScanAnalyses::isApplyingVisibilityChanged,
                        &ScanAnalyses::opportunityErrorChanged, &ScanAnalyses::quickWinsChanged,
                        &ScanAnalyses::visibleQuickWinsChanged, &ScanAnalyses::hiddenRecommendationsChanged}) {
        connect(&state_.analyses(), signal, this, &DeveloperStorageView::scheduleRefresh);
    }
    connect(&state_.recommendations(), &RecommendationVisibilityStore::changed, this,
            &DeveloperStorageView::scheduleRefresh);
    connect(&state_.cleanup().sessions(), &CleanupSessionStore::sessionsChanged, this,
            &DeveloperStorageView::scheduleRefresh);
    // Set before refresh() below, since building the list already calls judge().
    verdicts_.setup.currentApp = QCoreApplication::applicationDirPath();
    verdicts_.setup.dataDirectory = RuntimePaths::persistedDataDirectory();
    // An answer updates the matching row in place instead of rebuilding the list. An id without a
    // row is passed over: row() reads the verdict through showVerdict() when that row is made.
    connect(&verdicts_, &ProjectCacheVerdicts::changed, this, [this](const QString& id) {
        for (QWidget* row : rowWidgets_) {
            if (row->objectName() == id) {
                showVerdict(row);
            }
        }
    });
    refresh();
}

void DeveloperStorageView::scheduleRefresh() { refreshLater_.request(); }

void DeveloperStorageView::setCategory(std::optional<DeveloperCategory> category)
{
    category_ = category;
    // A new filter gives a different set of findings, so paging starts again at the first page.
    // Sorting and the hidden switch leave the limit as it is.
    visibleLimit_ = DeveloperStorageModel::kPageSize;
    refresh();
}

void DeveloperStorageView::setMinimum(DeveloperStorageModel::MinimumSize minimum)
{
    minimum_ = minimum;
    visibleLimit_ = DeveloperStorageModel::kPageSize;
    refresh();
}

void DeveloperStorageView::setSort(DeveloperStorageModel::Sort sort)
{
    sort_ = sort;
    refresh();
}

void DeveloperStorageView::setShowHidden(bool shown)
{
    showHidden_ = shown;
    refresh();
}

// The id is not checked against findings_. A finding beyond the visible page still opens in the
// pane without a marked row; an id that is not listed marks no row either, and showDetail() falls
// back to the first finding.
void DeveloperStorageView::select(const QString& findingID)
{
    selectedID_ = findingID;
    markSelection();
    showDetail();
}

// Recomputes everything from the current state, so it can be called at any time after construction
// and in any number. The header and content both read findings_ or the state behind it, so the
// findings come first.
void DeveloperStorageView::refresh()
{
    // With no scan loaded the null id stands in, so unloading a scan also counts as a change and
    // drops the verdicts.
    const QUuid scan = state_.session().scan() ? state_.session().scan()->id : QUuid();
    if (scan != verdictsScan_) {
        // Another scan: its folders are judged afresh.
        verdictsScan_ = scan;
        // Must precede rebuildContent(): new rows read their verdicts from here, and rebuildList()
        // then asks for the shown findings to be judged again.
        verdicts_.clear();
    }
    findings_ = DeveloperStorageModel::findings(state_.analyses().quickWins(), state_.analyses().visibleQuickWins(),
                                                state_.analyses().hiddenRecommendations(), category_, minimum_, sort_,
                                                showHidden_);
    rebuildHeader();
    rebuildContent();
}

void DeveloperStorageView::rebuildHeader()
{
    const auto& scan = state_.session().scan();
    RecommendationVisibilityStore& store = state_.recommendations();
    projects_->setVisible(scan.has_value() && !state_.session().isScanning());
    // Active preferences count too, so choices that hide nothing in this scan can still be reached
    // and undone.
    manageHidden_->setVisible(!state_.analyses().hiddenRecommendations().empty() || !store.activePreferences().isEmpty());
    cleanupResults_->setVisible(!state_.cleanup().sessions().sessions().empty());
    // This row does not depend on a scan, unlike the filters and the coverage text below.
    containersRow_->setVisible(containerInspectorEnabled_ && bool(openContainers));

    coverage_->setVisible(scan.has_value());
    filters_->setVisible(scan.has_value());
    if (scan) {
        const QString text = DeveloperStorageModel::coverageText(*scan, state_.session().viewingSavedScanFrom());
        coverage_->setText(text);
        coverage_->setToolTip(PlainText::toolTip(text));
        // Caps the text at three lines plus two pixels: a line spacing of 14 gives 14 * 3 + 2 =
        // 44. The whole text stays available in the tooltip.
        coverage_->setMaximumHeight(coverage_->fontMetrics().lineSpacing() * 3 + 2);
    }
    // The category options follow the whole inventory, hidden items included.
    categoryPicker_->blockSignals(true);
    // Refilled on each refresh, since the inventory may have changed; the index is lost by clear()
    // and set again from category_ below.
    categoryPicker_->clear();
    categoryPicker_->addItem(QStringLiteral("All categories"));
    for (DeveloperCategory category : DeveloperStorageModel::categories(state_.analyses().quickWins())) {
        categoryPicker_->addItem(DeveloperCategories::label(category), DeveloperCategories::id(category));
    }
    // findData() returns -1 for a category that is not among the options, and max() turns that
    // into index 0, so the picker is not left blank.
    categoryPicker_->setCurrentIndex(
        category_ ? std::max(0, categoryPicker_->findData(DeveloperCategories::id(*category_))) : 0);
    categoryPicker_->blockSignals(false);
    sizePicker_->setCurrentIndex(sizePicker_->findData(QVariant::fromValue(qint64(minimum_))));
    sortPicker_->setCurrentIndex(sortPicker_->findText(DeveloperStorageModel::rawValue(sort_)));
    showHiddenBox_->setChecked(showHidden_);

    storeError_->setVisible(store.lastError().has_value());
    storeError_->setText(store.lastError().value_or(QString()));
}

// Takes the first state that applies: no scan, scanning, analysing, failed, no findings, list.
// Emptiness is tested last because an empty findings_ says nothing about the scan until the
// analysis has finished without an error.
void DeveloperStorageView::rebuildContent()
{
    const auto& scan = state_.session().scan();
    const bool wasOnScreen = listOnScreen_;
    // Cleared up front so that each early return leaves it false; only the last branch sets it
    // again. countText() and moreText() depend on it.
    listOnScreen_ = false;
    if (!scan) {
        showEmptyState(QStringLiteral("No scan loaded"),
                       QStringLiteral("Developer Storage reads an existing scan. Scan your Home folder to find "
                                      "developer caches, environments and model stores, or choose a specific folder."),
                       true);
        return;
    }
    if (state_.session().isScanning()) {
        showEmptyState(QStringLiteral("Scan in progress"), QStringLiteral("Findings appear when the scan finishes."),
                       false);
        return;
    }
    if (state_.analyses().isDiscoveringOpportunities() || state_.analyses().isApplyingVisibility()) {
        // The recorded title and message describe the empty page, so they are cleared whenever
        // another page is shown.
        emptyTitle_.clear();
        emptyMessage_.clear();
        content_->setCurrentWidget(progressPage_);
        return;
    }
    if (state_.analyses().opportunityError()) {
        showEmptyState(QStringLiteral("Findings unavailable"), *state_.analyses().opportunityError(), true);
        return;
    }
    if (findings_.empty()) {
        showEmptyFindings();
        return;
    }
    emptyTitle_.clear();
    emptyMessage_.clear();
    content_->setCurrentWidget(splitPage_);
    listOnScreen_ = true;
    // While the list stays in view selectedID_ is left alone, even if a filter drops that finding:
    // the pane shows the first one meanwhile, and the old selection returns when the filter is
    // loosened.
    if (!wasOnScreen) {
        // Coming into view: keep a selection that is still listed, else the first.
        const bool listed = selectedID_ && std::any_of(findings_.begin(), findings_.end(), [&](const auto& f) {
                                return f.id() == *selectedID_;
                            });
        if (!listed) {
            // findings_ cannot be empty here, as that case returned above.
            selectedID_ = findings_.front().id();
        }
    }
    rebuildList();
}

// Common start of both empty states: records the texts, empties the page and adds the two labels.
// The caller must add its own buttons and the closing stretch to the returned column, and then
// switch the stack to this page.
QVBoxLayout* DeveloperStorageView::resetEmptyPage(const QString& title, const QString& message)
{
    emptyTitle_ = title;
    emptyMessage_ = message;
    auto* column = static_cast<QVBoxLayout*>(emptyPage_->layout());
    discardLayoutItems(column);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new ThemedLabel(title, Fonts::qvHeadline(), &Theme::ink, emptyPage_));
    column->addWidget(wrappingLabel(message, Fonts::qvBody(), &Theme::muted, emptyPage_));
    return column;
}

void DeveloperStorageView::showEmptyState(const QString& title, const QString& detail, bool scanActions)
{
    QVBoxLayout* column = resetEmptyPage(title, detail);
    if (scanActions) {
        // Scanning matters here although rebuildContent() has a page for it: the no-scan case is
        // tested first, so during a first scan this page can still be up, and its buttons must not
        // start another.
        const bool busy = state_.session().isScanning() || state_.session().isCheckingScanStorage();
        auto* row = new QHBoxLayout;
        auto* scanHome = new QVPrimaryButton(QStringLiteral("Scan Home Folder"), false, emptyPage_);
        scanHome->setEnabled(!busy);
        connect(scanHome, &QPushButton::clicked, this,
                [this] { state_.startScan(QDir::homePath()); });
        auto* choose = new QPushButton(QStringLiteral("Choose Folder…"), emptyPage_);
        choose->setAutoDefault(false);
        choose->setEnabled(!busy);
        connect(choose, &QPushButton::clicked, this, [this] { state_.chooseFolder(); });
        row->addWidget(scanHome);
        row->addWidget(choose);
        row->addStretch(1);
        column->addLayout(row);
        column->addWidget(new ThemedLabel(
            QStringLiteral("Saved scans can be reopened from Recent in the sidebar without scanning again."),
            Fonts::qvCaption(), &Theme::muted, emptyPage_));
    }
    column->addStretch(1);
    content_->setCurrentWidget(emptyPage_);
}

// Explains an empty list by one of three causes: the filters, the hide choices, or no developer
// storage in the scan. The texts and the buttons are chosen separately, so a page may offer more
// than one way out.
void DeveloperStorageView::showEmptyFindings()
{
    const bool filtered = category_.has_value() || minimum_ != Model::any;
    // Looks at the unfiltered wins, hidden ones included, to tell an inventory with nothing in it
    // from one whose findings are not shown.
    const bool anyDeveloper = std::any_of(state_.analyses().quickWins().begin(), state_.analyses().quickWins().end(), [](const QuickWin& w) {
        return DeveloperStorageModel::isDeveloperCategory(w.category);
    });
    QString title = QStringLiteral("No findings shown");
    QString message = filtered ? QStringLiteral("No findings match these filters.")
                               : QStringLiteral("Every developer finding in this scan is hidden by your ignore or "
                                                "snooze choices. The storage is still measured and visible in "
                                                "Inspect.");
    // Overrides both texts above. With a category set and no developer wins at all, the message is
    // "Nothing found", yet Clear Filters is still offered because filtered is true.
    if (!anyDeveloper) {
        const auto& scan = state_.session().scan();
        title = QStringLiteral("Nothing found");
        message = QStringLiteral("No supported developer storage was found in this scan. Only ") +
                  (scan && scan->root ? PlainText::name(scan->root->path) : QStringLiteral("the scanned folder")) +
                  QStringLiteral(" was examined; stores elsewhere are not shown. Scan your Home folder for broader "
                                 "coverage.");
    }
    QVBoxLayout* column = resetEmptyPage(title, message);
    auto* row = new QHBoxLayout;
    // Captures the local row by reference, which works because the helper is used only within this
    // call; the actions passed to it outlive the call and capture just this.
    const auto button = [&](const QString& text, auto action) {
        auto* b = new QPushButton(text, emptyPage_);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    if (filtered) {
        button(QStringLiteral("Clear Filters"), [this] {
            // Resets the fields directly and refreshes once; going through setCategory() and
            // setMinimum() would refresh twice.
            category_.reset();
            minimum_ = Model::any;
            visibleLimit_ = DeveloperStorageModel::kPageSize;
            refresh();
        });
    }
    if (!state_.analyses().hiddenRecommendations().empty()) {
        button(QStringLiteral("Show Hidden"), [this] { setShowHidden(true); });
        button(QStringLiteral("Manage Hidden…"), [this] { state_.showSheet(ShellSheet::recommendationManager); });
    }
    if (!anyDeveloper) {
        QPushButton* scanHome = button(QStringLiteral("Scan Home Folder"),
                                       [this] { state_.startScan(QDir::homePath()); });
        // A running scan has its own page before this one is reached, so only the storage check
        // can block the button here.
        scanHome->setEnabled(!state_.session().isCheckingScanStorage());
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    content_->setCurrentWidget(emptyPage_);
}

// Brings the rows, the count, the paging button, the selection and the pane up to date. Row
// widgets are kept when their signature is unchanged; the remaining steps run on each call.
void DeveloperStorageView::rebuildList()
{
    const int total = int(findings_.size());
    // With 120 findings and a limit of 50, the first 50 get rows; with 30 findings all 30 do.
    const int shown = std::min(total, visibleLimit_);
    // Rebuilt only when the rows themselves changed: the model publishes often.
    QStringList signature{QString::number(shown)};
    for (int i = 0; i < shown; ++i) {
        const DeveloperFinding& f = findings_[size_t(i)];
        // A difference in one of these values, in the order of the rows or in the leading count
        // gives a new key and so new rows.
        signature << f.id() << (f.hiddenBy ? f.hiddenBy->id.toString() : QString())
                  << QString::number(f.item.allocatedSize) << f.win.title;
    }
    // The separator keeps neighbouring fields apart: without it "1" then "23" and "12" then "3"
    // would join to the same key.
    const QString key = signature.join(QChar(0x1f));
    if (key != listSignature_) {
        listSignature_ = key;
        discardLayoutItems(rows_);
        // These are plain pointers to the widgets just discarded, so the vector must be emptied
        // together with the layout.
        rowWidgets_.clear();
        QWidget* host = count_->parentWidget();
        for (int i = 0; i < shown; ++i) {
            QWidget* made = row(findings_[size_t(i)], host);
            rowWidgets_.push_back(made);
            rows_->addWidget(made);
        }
    }
    shownRows_ = shown;
    // Runs even when the rows were kept, since refresh() may have cleared the verdicts for a new
    // scan. Just the shown findings are passed, so those on later pages wait until they are paged
    // in.
    verdicts_.judge(std::vector<DeveloperFinding>(findings_.begin(), findings_.begin() + shown));
    count_->setText(DeveloperStorageModel::countText(total));
    const qint64 more = DeveloperStorageModel::moreCount(total, shown);
    more_->setVisible(more > 0);
    more_->setText(QStringLiteral("Show %1 More").arg(more));
    // Needed on kept rows too, as the selection can change without changing the signature.
    markSelection();
    showDetail();
}

void DeveloperStorageView::markSelection()
{
    for (QWidget* widget : rowWidgets_) {
        // The cast holds because rebuildList() fills rowWidgets_ solely with results of row(),
        // which are FindingRow objects.
        static_cast<FindingRow*>(widget)->setSelected(selectedID_ && widget->objectName() == *selectedID_);
    }
}

// Builds one row and returns it for rebuildList() to place. The object names and the property set
// here are what markSelection(), showVerdict() and rowRefusal() rely on later.
QWidget* DeveloperStorageView::row(const DeveloperFinding& finding, QWidget* parent)
{
    const QString id = finding.id();
    // The id is captured by value, because refresh() replaces findings_ and a reference into it
    // would dangle while the row lives on.
    auto* row = new FindingRow([this, id] { select(id); }, parent);
    row->setObjectName(id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);
    auto* icon = new QLabel(row);
    Symbols::showOn(icon, finding.win.systemImage, &Theme::accentDeep, 20);
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString consequence = ExploreRules::consequenceLabel(finding.win.consequence);
    texts->addWidget(new ElidingLabel(finding.item.name, Fonts::qvBodyMedium(), &Theme::ink, Qt::ElideRight, row));
    // The captions wrap in the narrow list instead of losing their ends, and
    // never widen the row past the list (which would push the size under
    // the scroll bar); only a pathological text is cut, whole in its tooltip.
    const auto caption = [row](const QString& text, ThemeRole role, int lines) {
        auto* label = new ElidingLabel(text, Fonts::qvCaption(), role, Qt::ElideRight, row);
        label->setMaximumLines(lines);
        return label;
    };
    auto* kind = caption(finding.win.title + QStringLiteral(" · ") + consequence, &Theme::muted, 4);
    kind->setObjectName(QStringLiteral("findingKind"));
    texts->addWidget(kind);
    if (finding.hiddenBy) {
        const QString hidden = DeveloperStorageModel::hiddenLabel(*finding.hiddenBy);
        auto* hiddenLabel = caption(hidden, &Theme::faintText, 3);
        hiddenLabel->setToolTip(PlainText::toolTip(hidden));
        texts->addWidget(hiddenLabel);
    }
    // Said once the project-cache check refused it (showVerdict).
    auto* refusal = caption(QString(), &Theme::warn, 6);
    // Made for each row, hidden at first, so showVerdict() can find it by name and use it without
    // a null check.
    refusal->setObjectName(QStringLiteral("stagingRefusal"));
    refusal->hide();
    texts->addWidget(refusal);
    line->addLayout(texts, 1);
    line->addSpacing(6);
    // An estimated size is marked with an asterisk on screen; the accessible name says "estimated"
    // in words instead.
    const QString size =
        ByteFormat::string(finding.item.allocatedSize) + (finding.item.allocationIsEstimated ? QStringLiteral("*") : QString());
    auto* sizeLabel = new ThemedLabel(size, Fonts::system(12.5, QFont::Medium), &Theme::ink, row);
    line->addWidget(sizeLabel);
    QString accessible = finding.item.name + QStringLiteral(", ") + finding.win.title + QStringLiteral(", ") +
                         ByteFormat::string(finding.item.allocatedSize) + QStringLiteral(" measured");
    if (finding.item.allocationIsEstimated) {
        accessible += QStringLiteral(", estimated");
    }
    accessible += QStringLiteral(", ") + consequence;
    if (finding.hiddenBy) {
        accessible += QStringLiteral(", hidden");
    }
    // Keeps the name without any verdict. showVerdict() starts from this base each time, so
    // repeated answers do not pile up suffixes.
    row->setProperty("findingAccessibleName", accessible);
    // Has to come after the refusal label and the property exist. It also gives the row its first
    // accessible name and applies a verdict already known when the row is made.
    showVerdict(row);
    return row;
}

// Can be called repeatedly for the same row: a refusal fills and shows the label, and its absence
// hides the label and restores the plain accessible name.
void DeveloperStorageView::showVerdict(QWidget* row)
{
    auto* mark = row->findChild<ElidingLabel*>(QStringLiteral("stagingRefusal"));
    const std::optional<QString> refusal = verdicts_.refusal(row->objectName());
    QString accessible = row->property("findingAccessibleName").toString();
    if (refusal) {
        const QString text = QStringLiteral("Cannot be staged: ") + FileNameCodec::displayable(*refusal);
        mark->setText(text);
        mark->setToolTip(PlainText::toolTip(text));
        accessible += QStringLiteral(", cannot be staged");
    }
    // Without a refusal the label is hidden but keeps its old text, so readers must check that it
    // is shown, as rowRefusal() does.
    mark->setVisible(refusal.has_value());
    row->setAccessibleName(accessible);
}

QString DeveloperStorageView::rowRefusal(const QString& findingID) const
{
    for (QWidget* row : rowWidgets_) {
        if (row->objectName() == findingID) {
            auto* mark = row->findChild<ElidingLabel*>(QStringLiteral("stagingRefusal"));
            // isHidden() asks whether the label itself was hidden. isVisible() would also be false
            // whenever the window or an enclosing page is not showing.
            return mark && !mark->isHidden() ? mark->text() : QString();
        }
    }
    return {};
}

// Shows the selected finding, or the first one when the selection is not listed, or the
// placeholder when there are no findings. The search covers all of findings_, not just the rows on
// the current page.
void DeveloperStorageView::showDetail()
{
    const DeveloperFinding* shown = nullptr;
    for (const DeveloperFinding& f : findings_) {
        if (selectedID_ && f.id() == *selectedID_) {
            shown = &f;
            break;
        }
    }
    if (!shown && !findings_.empty()) {
        shown = &findings_.front();
    }
    // Compares the whole finding and not just its id. An equal one keeps the pane, with its loaded
    // contents and any examination in progress; a changed one gets a fresh pane.
    if (detail_ && shown && detail_->finding() == *shown) {
        return;
    }
    if (detail_) {
        detailHost_->removeWidget(detail_);
        detail_->hide();
        // The old pane leaves the layout and the screen at once but is destroyed from the event
        // loop, so code of the pane still on the call stack does not lose its object.
        detail_->deleteLater();
        detail_ = nullptr;
    }
    noSelection_->setVisible(!shown);
    if (shown) {
        // The pane holds its own copy of the finding, so the pointer into findings_ is not needed
        // after this call.
        detail_ = new DeveloperFindingDetail(state_, *shown, noSelection_->parentWidget());
        // Its own, fresher answer is what the row says too.
        connect(detail_, &DeveloperFindingDetail::examined, this, [this, id = shown->id()](const QString& refusal) {
            // An empty refusal is the signal's way of saying the folder passed; it becomes
            // nullopt, the form showVerdict() treats as no refusal. The id is captured by value,
            // so the answer goes to the finding this pane was made for.
            verdicts_.record(id, refusal.isEmpty() ? std::nullopt : std::optional<QString>(refusal));
        });
        detailHost_->addWidget(detail_);
    }
}

// The label keeps its last text while another page is up, so the list flag decides whether that
// text still counts.
QString DeveloperStorageView::countText() const { return listOnScreen_ ? count_->text() : QString(); }

QString DeveloperStorageView::moreText() const
{
    return listOnScreen_ && !more_->isHidden() ? more_->text() : QString();
}

// rebuildHeader() hides this label without clearing it when the scan goes, so a hidden label is
// reported as no text.
QString DeveloperStorageView::coverageText() const { return coverage_->isHidden() ? QString() : coverage_->text(); }

QPushButton* DeveloperStorageView::contentButton(const QString& text) const
{
    // Searches the empty page alone, so "Manage Hidden…" here means that page's button and not the
    // header's button of the same text. Returns null when none matches.
    for (QPushButton* button : emptyPage_->findChildren<QPushButton*>()) {
        if (button->text() == text && !button->isHidden()) {
            return button;
        }
    }
    return nullptr;
}

} // namespace qv
