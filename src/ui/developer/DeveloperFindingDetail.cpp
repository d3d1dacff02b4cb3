/*
 * Shows one developer finding as a scrolling pane: what matched, what removal could cost, and the
 * buttons to look at it, queue it for cleanup or hide the suggestion. The constructor builds the
 * widgets first, then starts reading the folder's contents and, for a finding with a checkout, an
 * examination of that folder. Background work goes through whenFinished on pool_; its callback
 * checks a QPointer before touching the pane, stores the answer in a state field and redraws the
 * part that shows it. Whether the Add button can be pressed is decided in syncAddButton from
 * adding_, check_, the scan session and the cleanup queue, so a change to any of these has to be
 * followed by a call to it.
 */
#include "ui/developer/DeveloperFindingDetail.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/developer/DeveloperStorageModel.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/developer/ProjectCacheVerdicts.hpp"
#include "core/developer/ProjectRepositories.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/opportunities/DeveloperCleanupRecipe.hpp"
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/state/AppState.hpp"
#include "core/state/FileActions.hpp"
#include "ui/developer/RepositoryEvidenceView.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/managed/SQLiteBloatSheet.hpp"
#include "core/foundation/PoolTask.hpp"
#include "ui/managed/SheetParts.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/AdaptiveGridLayout.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// The labels are children of the box and the box is a child of the given parent, so deleting the
// box takes both texts with it. The caller still has to put the box into a layout.
QWidget* section(const QString& title, const QString& body, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The heading wraps too: the pane may be narrower than it.
    column->addWidget(wrappingLabel(title, Fonts::qvHeadline(), &Theme::ink, box));
    column->addWidget(wrappingLabel(body, Fonts::qvBody(), &Theme::ink, box));
    return box;
}

} // namespace

// The order matters: checkout_ and check_ are set before build, which reads them to decide whether
// a check note exists and whether the Add button starts disabled. The signals are connected and
// the background reads started only after build, when the widgets they update exist.
DeveloperFindingDetail::DeveloperFindingDetail(AppState& state, DeveloperFinding finding, QWidget* parent)
    : QWidget(parent), state_(state), finding_(std::move(finding)), alive_(std::make_shared<bool>(true)),
      stop_(std::make_shared<std::stop_source>())
{
    // The click handler in actions looks this function up at the time of the click, so a
    // replacement assigned after construction takes effect.
    reveal = [](const QString& path) { DesktopActions::revealInFileManager(path); };
    checkout_ = ProjectCacheVerdicts::checkoutOf(finding_);
    if (checkout_) {
        check_ = Check::running;
    }
    build();
    // These three signals cover the conditions outside the pane that syncAddButton reads: a scan
    // under way, the paths already queued and a cleanup under way.
    connect(&state_.session(), &ScanSession::isScanningChanged, this, &DeveloperFindingDetail::syncAddButton);
    connect(&state_.cleanup(), &CleanupQueue::itemsChanged, this, &DeveloperFindingDetail::syncAddButton);
    connect(&state_.cleanup(), &CleanupQueue::isRunningChanged, this, &DeveloperFindingDetail::syncAddButton);
    // hideControls creates either hide_ or showAgain_, not both, so each pointer is tested before
    // use.
    connect(&state_.recommendations(), &RecommendationVisibilityStore::changed, this, [this] {
        const bool readOnly = state_.recommendations().isReadOnly();
        if (hide_) {
            hide_->setEnabled(!readOnly);
        }
        if (showAgain_) {
            showAgain_->setEnabled(!readOnly);
        }
    });
    loadContents();
    if (checkout_) {
        // Next turn, so a test can replace examine first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Capturing this is enough here, because examineCheckout drops the answer when the
                // pane is gone. An item means the check passed, and examined then carries an empty
                // string; otherwise it carries the refusal text. The note and the button are
                // updated before the signal, so a listener finds both current.
                examineCheckout([this](std::optional<CleanupItem> item, const QString& refusal) {
                    check_ = item ? Check::passed : Check::refused;
                    refusal_ = refusal;
                    showCheck();
                    syncAddButton();
                    emit examined(item ? QString() : refusal);
                });
            },
            Qt::QueuedConnection);
    }
}

DeveloperFindingDetail::~DeveloperFindingDetail()
{
    // The token given to the examination reports this stop, which lets a running one end early.
    // The contents read and the identity reads get no token: they run to their end and find the
    // pane's QPointer null.
    stop_->request_stop();
    *alive_ = false;
}

// Fills one column from top to bottom, so the order of the addWidget calls is the order on screen.
// It also creates the widgets that later updates write to: checkNote_ if there is a checkout,
// staging_, contentsBox_ and, through actions, the Add button and the hide controls.
void DeveloperFindingDetail::build()
{
    const QuickWin& win = finding_.win;
    const QuickWinItem& item = finding_.item;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport and the horizontal scroll bar is off, so
    // whatever cannot shrink to that width would be cut off. This is why the texts in the column
    // wrap or break.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(
        new ThemedLabel(ExploreRules::consequenceLabel(win.consequence), Fonts::qvLabel(), &Theme::accentText, content));
    // Selectable, wrapped anywhere: a long name never widens the pane.
    header->addWidget(new WrapAnywhereText(FileNameCodec::displayable(item.name), Fonts::qvTitle(), &Theme::ink, content));
    header->addWidget(wrappingLabel(win.title + QStringLiteral(" · ") + win.owner + QStringLiteral(" · ") +
                                        DeveloperCategories::label(win.category),
                                    Fonts::qvBody(), &Theme::muted, content));
    column->addLayout(header);
    // A path breaks anywhere: one long folder name must not widen the pane.
    column->addWidget(new PathText(item.path, Fonts::qvCaption(), &Theme::ink, content));
    if (checkout_) {
        // Under the path, in view as the pane opens: whether Git lets this
        // folder go, and why not.
        checkNote_ = SheetParts::selectable(plainLabel(QString(), Fonts::qvBody(), std::nullopt, content));
        checkNote_->setObjectName(QStringLiteral("checkoutCheck"));
        column->addWidget(checkNote_);
        // The label was created empty; this gives it the running text at once, as check_ was set
        // before build.
        showCheck();
    }
    column->addWidget(facts());
    if (item.allocationIsEstimated) {
        column->addWidget(wrappingLabel(QStringLiteral("* Some allocation metadata was unavailable, so part of this "
                                                       "size is estimated from logical size."),
                                        Fonts::qvCaption(), &Theme::muted, content));
    }
    column->addWidget(section(QStringLiteral("Why this matched"), win.evidence, content));
    column->addWidget(section(QStringLiteral("What could be lost and what rebuilding needs"), win.rebuildCost, content));
    column->addWidget(wrappingLabel(QStringLiteral("Measured allocation is not guaranteed recoverable space: shared "
                                                   "reflinked blocks, snapshots and the Trash all affect what is "
                                                   "freed."),
                                    Fonts::qvCaption(), &Theme::muted, content));
    if (win.ruleID == QLatin1String("node.nodeModules")) {
        column->addWidget(new RepositoryEvidenceView({item.path}, content));
    }
    // A rule without a recipe gives an empty optional, and the column then goes straight on to the
    // action buttons.
    if (const auto recipe = DeveloperCleanupRecipe::forRule(win.ruleID, win.title, win.requiresToolManagedCleanup)) {
        auto* guide = new QWidget(content);
        guide->setObjectName(QStringLiteral("findingGuide"));
        auto* lines = new QVBoxLayout(guide);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        lines->addWidget(
            wrappingLabel(QStringLiteral("Guide · ") + recipe->owner, Fonts::qvHeadline(), &Theme::ink, guide));
        for (const QString& step : recipe->beforeReview) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* icon = new QLabel(guide);
            Symbols::showOn(icon, QStringLiteral("checklist"), &Theme::accentDeep, 14);
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addWidget(wrappingLabel(step, Fonts::qvBody(), &Theme::ink, guide), 1);
            lines->addLayout(row);
        }
        lines->addWidget(wrappingLabel(recipe->approach, Fonts::qvBody(), &Theme::ink, guide));
        lines->addWidget(wrappingLabel(recipe->afterReview, Fonts::qvCaption(), &Theme::muted, guide));
        column->addWidget(guide);
    }
    column->addWidget(actions());
    // Kept hidden until showStaged has something to say, because a hidden widget takes no room in
    // the column while an empty label would leave a gap.
    staging_ = wrappingLabel(QString(), Fonts::qvCaption(), &Theme::muted, content);
    staging_->hide();
    column->addWidget(staging_);

    // The rows get a widget of their own, so showContents can empty and refill this box without
    // disturbing the rest of the column. It also finds the parent for new rows through
    // contentsBox_.
    auto* contents = new QWidget(content);
    contentsBox_ = new QVBoxLayout(contents);
    contentsBox_->setContentsMargins(0, 0, 0, 0);
    contentsBox_->setSpacing(6);
    column->addWidget(contents);
    showContents();
}

// Leaves out values the scan did not supply instead of showing a zero. An item with logicalSize 0,
// fileCount 0 and no modified date gets two rows, the measured allocation and the rule; the row
// counter advances only when a row is added, so the grid has no gaps.
QWidget* DeveloperFindingDetail::facts()
{
    const QuickWinItem& item = finding_.item;
    auto* grid = new QWidget(this);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(6);
    int row = 0;
    const auto add = [&](const QString& label, const QString& value, const QFont& font) {
        layout->addWidget(new ThemedLabel(label, Fonts::qvBody(), &Theme::muted, grid), row, 0, Qt::AlignLeft);
        // A value wraps where the pane is narrow.
        layout->addWidget(SheetParts::selectable(wrappingLabel(value, font, &Theme::ink, grid)), row, 1);
        ++row;
    };
    const QFont digits = Fonts::qvBody();
    add(QStringLiteral("Measured allocation"),
        ByteFormat::string(item.allocatedSize) + (item.allocationIsEstimated ? QStringLiteral(" (estimated)") : QString()),
        digits);
    if (item.logicalSize > 0) {
        add(QStringLiteral("Logical size"), ByteFormat::string(item.logicalSize), digits);
    }
    if (item.fileCount > 0) {
        add(QStringLiteral("Files"), QLocale().toString(item.fileCount), digits);
    }
    if (item.modified) {
        add(QStringLiteral("Last modified"),
            DateFormat::abbreviated(*item.modified, false) + QStringLiteral(" (not a last-use date)"), digits);
    }
    // Rule ID and version are joined into one value: node.nodeModules at version 2 reads
    // "node.nodeModules v2".
    add(QStringLiteral("Rule"), finding_.win.ruleID + QStringLiteral(" v") + QString::number(finding_.win.ruleVersion),
        Fonts::monospaced(11.5));
    // Spare width goes to the value column, which gives the wrapping values room while the names
    // stay as narrow as their text.
    layout->setColumnStretch(1, 1);
    return grid;
}

// Chooses the controls from the rule. Reveal and Quick Look are there for every finding; the
// database button needs a path from inspectableDatabase; Add is made only when the rule does not
// require tool-managed cleanup. A tool-managed finding with two guided actions and no database
// shows Reveal, Quick Look and the two guided buttons, while one with neither gets the "Managed
// by" note instead.
QWidget* DeveloperFindingDetail::actions()
{
    const QuickWin& win = finding_.win;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // As many controls side by side as the pane holds, the rest wrapped
    // under them: none is cut where the pane is narrow.
    auto* row = new AdaptiveGridLayout(0, 6);
    auto* revealButton = new QPushButton(QStringLiteral("Reveal in File Manager"), box);
    connect(revealButton, &QPushButton::clicked, this, [this] {
        if (reveal) {
            reveal(finding_.item.path);
        }
    });
    row->addWidget(revealButton);
    auto* look = new QPushButton(QStringLiteral("Quick Look"), box);
    connect(look, &QPushButton::clicked, this, [this] { FileActions::quickLook({finding_.item.path}); });
    row->addWidget(look);
    const std::optional<QString> database = QuickWinDetector::inspectableDatabase(win.ruleID, finding_.item.path);
    const QList<GuidedActionSpec> guided = GuidedActionCatalog::shared().actions(win.ruleID);
    if (database) {
        // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut and
        // disappear from the text.
        auto* inspect = new QPushButton(QStringLiteral("Inspect && Safe Vacuum…"), box);
        inspect->setObjectName(QStringLiteral("inspectDatabase"));
        inspect->setDefault(false);
        // The path is captured by value because the local optional is gone by the time of a click.
        // Each click makes a new sheet that deletes itself when closed.
        connect(inspect, &QPushButton::clicked, this, [this, path = *database] {
            auto* sheet = new SQLiteBloatSheet(path, this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
        row->addWidget(inspect);
    }
    if (win.requiresToolManagedCleanup && !database && guided.isEmpty()) {
        row->addWidget(wrappingLabel(QStringLiteral("Managed by ") + win.owner +
                                         QStringLiteral(" — use its tools. Quorvane will not stage this."),
                                     Fonts::qvCaption(), &Theme::muted, box));
    }
    // For tool-managed findings add_ stays null, which syncAddButton allows for. stage uses add_
    // without a test and is reached only through this button's click.
    if (!win.requiresToolManagedCleanup) {
        add_ = new QPushButton(QStringLiteral("Add to Review Queue"), box);
        add_->setToolTip(
            QStringLiteral("Adds this item to the Review Queue. Nothing moves until you review and confirm."));
        connect(add_, &QPushButton::clicked, this, &DeveloperFindingDetail::stage);
        row->addWidget(add_);
        // Sets the right state from the start: the button opens disabled if the item is already
        // queued, a scan is running or the checkout has not been examined yet.
        syncAddButton();
    }
    // Makes the grid's columns at least as wide as the widest button: with size hints of 90, 140
    // and 120 the minimum is 140. The search goes by parent widget, so it finds the buttons
    // although the row is not in the column yet. The guided buttons are created afterwards and do
    // not count, so this loop must stay ahead of them.
    int widest = 0;
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        widest = std::max(widest, button->sizeHint().width());
    }
    row->setMinimumColumn(widest);
    column->addLayout(row);
    if (!guided.isEmpty()) {
        auto* actionsRow = new QHBoxLayout;
        actionsRow->setSpacing(8);
        for (const GuidedActionSpec& spec : guided) {
            auto* button = new QPushButton(spec.title + QStringLiteral("…"), box);
            button->setObjectName(QStringLiteral("guidedAction"));
            button->setAutoDefault(false);
            button->setFont(Fonts::qvCaption());
            // The spec is copied into the handler, since the list it comes from is local to this
            // method and is gone before a click.
            connect(button, &QPushButton::clicked, this, [this, spec] {
                auto* sheet = new GuidedActionSheet(state_, spec, this);
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            });
            actionsRow->addWidget(button);
        }
        actionsRow->addStretch(1);
        column->addLayout(actionsRow);
    }
    column->addWidget(hideControls());
    return box;
}

// Offers Show Again for a finding that is already hidden and the hide menu for one that is not.
// The choice is made from finding_ when the pane is built; a later change in the store only
// updates whether the control is enabled.
QWidget* DeveloperFindingDetail::hideControls()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    const bool readOnly = state_.recommendations().isReadOnly();
    if (finding_.hiddenBy) {
        row->addWidget(new ThemedLabel(DeveloperStorageModel::hiddenStatus(*finding_.hiddenBy), Fonts::qvCaption(),
                                       &Theme::muted, box));
        showAgain_ = new QPushButton(QStringLiteral("Show Again"), box);
        showAgain_->setAutoDefault(false);
        showAgain_->setEnabled(!readOnly);
        const QUuid id = finding_.hiddenBy->id;
        connect(showAgain_, &QPushButton::clicked, this, [this, id] { state_.recommendations().restore(id); });
        row->addWidget(showAgain_);
    } else {
        hide_ = new QToolButton(box);
        hide_->setText(QStringLiteral("Hide Suggestion"));
        hide_->setPopupMode(QToolButton::InstantPopup);
        hide_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        hide_->setToolTip(
            QStringLiteral("Hides the suggestion only. Files, sizes, scans and cleanup protection are unchanged."));
        hide_->setEnabled(!readOnly);
        // setMenu does not take ownership, so the menu is made a child of the button and is
        // deleted with it.
        auto* menu = new QMenu(hide_);
        menu->addSection(QStringLiteral("This item"));
        connect(menu->addAction(QStringLiteral("Snooze for 1 Week")), &QAction::triggered, this, [this] { hideItem(7); });
        connect(menu->addAction(QStringLiteral("Snooze for 1 Month")), &QAction::triggered, this,
                [this] { hideItem(30); });
        connect(menu->addAction(QStringLiteral("Ignore This Item")), &QAction::triggered, this,
                [this] { hideItem(std::nullopt); });
        menu->addSection(QStringLiteral("All ") + finding_.win.title);
        connect(menu->addAction(QStringLiteral("Ignore on This Volume")), &QAction::triggered, this,
                [this] { hideCategory(true); });
        connect(menu->addAction(QStringLiteral("Ignore Everywhere")), &QAction::triggered, this,
                [this] { hideCategory(false); });
        hide_->setMenu(menu);
        row->addWidget(hide_);
    }
    row->addStretch(1);
    return box;
}

// Without a number of days the suggestion is hidden with no end date. The identity is read on the
// pool first, and the hiding is stored even if none could be read.
void DeveloperFindingDetail::hideItem(std::optional<int> days)
{
    RecommendationVisibilityStore* store = &state_.recommendations();
    std::optional<QDateTime> until;
    if (days) {
        // A fixed number of seconds, not a calendar span.
        until = store->now().addMSecs(qint64(*days) * 86'400'000);
    }
    const auto reader = state_.services().identityReader;
    const QuickWinItem item = finding_.item;
    const QString rule = finding_.win.ruleID;
    QPointer<RecommendationVisibilityStore> target(store);
    QPointer<DeveloperFindingDetail> self(this);
    // The store, not the pane, is the context of this call, and the callback takes copies of the
    // item and rule. Closing the pane during the read therefore does not lose the user's choice;
    // only the settled signal is dropped.
    whenFinished<std::optional<RecommendationItemIdentity>>(
        store, pool_,
        [reader, path = item.path] { return reader ? reader(path) : std::nullopt; },
        [target, self, item, rule, until](std::optional<RecommendationItemIdentity> identity) {
            if (target) {
                target->hideItem(item, rule, until, identity);
            }
            if (self) {
                emit self->settled();
            }
        });
}

// Hiding everywhere needs nothing from the disk, so it is stored and settled is emitted before
// this returns. Hiding on one volume first reads the volume's UUID on the pool and finishes later.
void DeveloperFindingDetail::hideCategory(bool thisVolume)
{
    RecommendationVisibilityStore* store = &state_.recommendations();
    const QString rule = finding_.win.ruleID;
    const QString title = finding_.win.title;
    if (!thisVolume) {
        store->hideCategory(rule, title, std::nullopt, std::nullopt);
        emit settled();
        return;
    }
    const auto reader = state_.services().identityReader;
    QPointer<RecommendationVisibilityStore> target(store);
    QPointer<DeveloperFindingDetail> self(this);
    whenFinished<std::optional<QString>>(
        store, pool_,
        [reader, path = finding_.item.path]() -> std::optional<QString> {
            // No reader, no identity and an identity without a volume UUID all come out as the
            // same empty answer.
            const auto identity = reader ? reader(path) : std::nullopt;
            return identity ? identity->volumeUUID : std::nullopt;
        },
        [target, self, rule, title](std::optional<QString> volume) {
            if (target) {
                // An empty volume must not be passed on: hideCategory is called with an empty
                // volume to hide the rule everywhere, so a failed read would hide far more than
                // was asked. The store gets an error message instead.
                if (volume) {
                    target->hideCategory(rule, title, volume, std::nullopt);
                } else {
                    target->setLastError(kVolumeMessage);
                }
            }
            if (self) {
                emit self->settled();
            }
        });
}

// Needs a scan that has an index; without one the state becomes "unavailable" and no read is
// started, so settled is not emitted from here. Otherwise the busy indicator is shown first and
// replaced when the answer arrives. The index path and the folder are copied into the job, which
// therefore does not use the pane.
void DeveloperFindingDetail::loadContents()
{
    const auto& scan = state_.session().scan();
    if (!scan || !scan->indexPath) {
        contentsState_ = QStringLiteral("unavailable");
        showContents();
        return;
    }
    contentsState_ = QStringLiteral("loading");
    showContents();
    QPointer<DeveloperFindingDetail> self(this);
    struct Read {
        std::vector<DiskNodePtr> nodes;
        bool failed = false;
    };
    whenFinished<Read>(
        this, pool_,
        [index = *scan->indexPath, folder = finding_.item.path] {
            Read read;
            // An exception is turned into a flag here, so the callback can tell a failed read from
            // a folder that has no indexed contents.
            try {
                read.nodes = ScanIndexReaders::children(index, folder, 25, 0);
            } catch (...) {
                read.failed = true;
            }
            return read;
        },
        [self](Read read) {
            if (!self) {
                return;
            }
            if (read.failed) {
                self->contentsState_ = QStringLiteral("error");
            } else {
                self->contents_ = std::move(read.nodes);
                self->contentsState_ = QStringLiteral("ready");
            }
            self->showContents();
            emit self->settled();
        });
}

// Draws the list anew from contentsState_ and contents_, so both must be set before the call. The
// three named states each return after their own widget; any other value goes on to the rows,
// which is how "ready" is handled and also the first call from build.
void DeveloperFindingDetail::showContents()
{
    if (!contentsBox_) {
        return;
    }
    // takeAt hands over the layout item but not the widget in it, so the two are removed
    // separately. The widget is hidden at once because deleteLater leaves it alive until control
    // returns to the event loop, and it would otherwise show among the new rows.
    while (QLayoutItem* item = contentsBox_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // Deleting a nested layout does not delete the widgets placed in it, so they are taken
            // out first. This goes one level deep: a layout inside the nested one would keep its
            // widgets.
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget()) {
                    child->widget()->hide();
                    child->widget()->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
    QWidget* host = contentsBox_->parentWidget();
    contentsBox_->addWidget(
        new ThemedLabel(QStringLiteral("Largest contents in this scan"), Fonts::qvHeadline(), &Theme::ink, host));
    if (contentsState_ == QLatin1String("loading")) {
        contentsBox_->addWidget(new BusyIndicator(14, host));
        return;
    }
    if (contentsState_ == QLatin1String("unavailable")) {
        contentsBox_->addWidget(wrappingLabel(
            QStringLiteral("Contents are available for indexed scans. This scan kept loaded items only."),
            Fonts::qvCaption(), &Theme::muted, host));
        return;
    }
    if (contentsState_ == QLatin1String("error")) {
        contentsBox_->addWidget(wrappingLabel(
            QStringLiteral("The scan index could not be read. Reopen or rescan to retry; your files are unchanged."),
            Fonts::qvCaption(), &Theme::warn, host));
        return;
    }
    if (contents_.empty()) {
        contentsBox_->addWidget(
            new ThemedLabel(QStringLiteral("No indexed contents."), Fonts::qvCaption(), &Theme::muted, host));
    }
    for (const DiskNodePtr& node : contents_) {
        auto* row = new QWidget(host);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* icon = new QLabel(row);
        Symbols::showOn(icon, node->isDirectory ? QStringLiteral("folder") : QStringLiteral("doc"), &Theme::muted, 12);
        line->addWidget(icon);
        // Cutting in the middle keeps the start of the name and its extension readable. The name
        // takes the stretch, which puts the sizes at the right edge.
        auto* name = new ElidingLabel(node->name, Fonts::qvCaption(), &Theme::ink, Qt::ElideMiddle, row);
        line->addWidget(name, 1);
        line->addWidget(new ThemedLabel(ByteFormat::string(node->allocatedSize), Fonts::qvCaption(), &Theme::muted, row));
        contentsBox_->addWidget(row);
    }
}

// All conditions must hold together: nothing being added, no scan, no cleanup running, the path
// not queued yet and, for a finding with a checkout, a passed check. With check_ still at running
// the button stays disabled even when all else is idle, while a finding without a checkout does
// not wait for a check.
void DeveloperFindingDetail::syncAddButton()
{
    if (!add_) {
        return;
    }
    add_->setEnabled(!adding_ && !state_.session().isScanning() && !state_.cleanup().isRunning() &&
                     !state_.cleanup().contains(finding_.item.path) && (!checkout_ || check_ == Check::passed));
}

// Brings the note in line with check_ and refusal_, so it is called after either changes. Without
// a checkout there is no label and nothing to do.
void DeveloperFindingDetail::showCheck()
{
    if (!checkNote_) {
        return;
    }
    switch (check_) {
    case Check::none:
        checkNote_->clear();
        break;
    case Check::running:
        checkNote_->setText(QStringLiteral("Checking with Git whether this folder is ignored…"));
        break;
    case Check::passed:
        checkNote_->setText(ProjectRepositories::kExaminedMessage);
        break;
    case Check::refused:
        // It may name a path: drawn on its lines whatever the path holds.
        checkNote_->setText(FileNameCodec::displayable(refusal_));
        break;
    }
    // Set on every call because the same label moves between states: a check that passed when the
    // pane opened can be refused when the item is added.
    setTextColor(checkNote_, check_ == Check::refused ? &Theme::warn : &Theme::muted);
    checkNote_->setVisible(!checkNote_->text().isEmpty());
}

// isHidden tells what setVisible last asked for, not whether the label is on screen, so the text
// is returned even while the pane itself is not shown.
QString DeveloperFindingDetail::checkNote() const
{
    return checkNote_ && !checkNote_->isHidden() ? checkNote_->text() : QString();
}

// Requires checkout_ to be set, since it is dereferenced without a test; both callers check it
// first. The result reaches done as an item, or as no item with a refusal text if the examination
// threw. If the pane is destroyed meanwhile, done is not called, so callers may capture this in
// it.
void DeveloperFindingDetail::examineCheckout(std::function<void(std::optional<CleanupItem>, QString)> done)
{
    const QuickWinItem& item = finding_.item;
    ProjectRepositories::Examination setup;
    setup.currentApp = QCoreApplication::applicationDirPath();
    setup.dataDirectory = RuntimePaths::persistedDataDirectory();
    QPointer<DeveloperFindingDetail> self(this);
    struct Outcome {
        std::optional<CleanupItem> item;
        QString refusal;
    };
    // The job works on copies of the location, the root, the setup and the examine function.
    // Replacing examine while one runs affects only the next examination.
    whenFinished<Outcome>(
        this, pool_,
        [cache = ProjectCheckout::Location{item.path, item.allocatedSize}, root = *checkout_, setup, run = examine,
         token = stop_->get_token()] {
            Outcome outcome;
            try {
                outcome.item = run(cache, root, setup, token);
            } catch (...) {
                // current_exception gives the exception only while it is being handled, so the
                // text is made here on the worker and travels back as a plain string.
                outcome.refusal = ProjectCacheCheck::refusalText(std::current_exception());
            }
            return outcome;
        },
        [self, done = std::move(done)](Outcome outcome) {
            if (!self) {
                return;
            }
            // done runs before settled, so a listener sees the new check state. When stage started
            // the examination, settled does not mean the item is queued: done has only asked the
            // queue, whose answer comes separately.
            done(std::move(outcome.item), outcome.refusal);
            emit self->settled();
        });
}

// Queues the finding by one of two ways. Without a checkout the item is made from the scan's
// values; with one, a fresh examination has to supply it. Both ways end in showStaged, which
// releases the button again.
void DeveloperFindingDetail::stage()
{
    const QuickWin& win = finding_.win;
    const QuickWinItem& item = finding_.item;
    const QString reason = win.detail + QLatin1Char(' ') + win.evidence + QLatin1Char(' ') + win.rebuildCost;
    // Set before any work starts, because a scan or queue signal arriving in between calls
    // syncAddButton, which would otherwise enable the button for a second click on the same item.
    adding_ = true;
    add_->setEnabled(false);
    // The queue's own pool reads the item and checks it as a project cache
    // once more: a checkout may have come around it since the pane opened.
    QPointer<DeveloperFindingDetail> self(this);
    // The queue answers with the number of items it took: 1 shows the confirmation, 0 shows no
    // message and only updates the button. The pane may be gone by then, hence the test.
    const auto showAnswer = [self](int staged) {
        if (self) {
            self->showStaged(staged > 0);
        }
    };
    if (!checkout_) {
        state_.cleanup().stageAll(
            [item, reason] {
                return std::vector<CleanupItem>{CleanupItem::make(item.path, item.name, item.allocatedSize,
                                                                  CleanupItem::Kind::quickWin, reason)};
            },
            showAnswer);
        return;
    }
    // Examined again now: the folder or Git's answer may have changed since
    // the pane opened, and the item keeps its root so the mover repeats the
    // checks.
    examineCheckout([this, reason, showAnswer](std::optional<CleanupItem> checked, const QString& refusal) {
        // A refusal replaces the earlier pass, so the button stays disabled after showStaged has
        // cleared adding_. The pane does not examine the folder again by itself.
        if (!checked) {
            check_ = Check::refused;
            refusal_ = refusal;
            showCheck();
            emit examined(refusal);
            showStaged(false);
            return;
        }
        // The examined item is kept as it is apart from its reason, which becomes this finding's
        // own detail, evidence and rebuild cost.
        checked->reason = reason;
        state_.cleanup().stageAll([item = *checked] { return std::vector<CleanupItem>{item}; }, showAnswer);
    });
}

// Ends what stage began. adding_ has to be cleared before syncAddButton runs, or the button would
// stay disabled after a failed attempt. After a successful one it remains disabled for as long as
// the queue contains the path. An empty text also removes a confirmation left from an earlier
// attempt.
void DeveloperFindingDetail::showStaged(bool staged)
{
    const QString text = staged ? QStringLiteral("Added to the Review Queue with its measured size from the scan. "
                                                 "Review it before anything moves.")
                                : QString();
    adding_ = false;
    staging_->setText(text);
    staging_->setVisible(!text.isEmpty());
    syncAddButton();
}

// Goes by isHidden as checkNote does, so an empty string means that there is no staging message to
// show.
QString DeveloperFindingDetail::stagingMessage() const { return staging_->isHidden() ? QString() : staging_->text(); }

} // namespace qv
