/*
 * Shows the saved comparison points as a scrolling list of cards below a save button and status
 * messages. The header, messages and list container are built once; refresh() then updates them
 * and recreates the cards from the snapshot store. The tab owns a SavedComparisons model that
 * decides what can be compared and what is open, while the chosen baseline stays in the
 * application's analyses and is reached through two links. Clicks go to that model or to the
 * application, and their change signals request a later refresh. The model is told when the tab is
 * shown and when it is hidden, and those two calls must stay paired.
 */
#include "ui/comparison/SavedComparisonsTab.hpp"

#include "core/comparison/ComparisonText.hpp"
#include "core/comparison/SavedComparisons.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/ComparisonDashboard.hpp"
#include "ui/theme/DestructiveConfirmation.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {

// Starts from the parent's font with no colour role; each caller here follows up with styleLabel
// to set the final look.
QLabel* wrapped(const QString& text, QWidget* parent) { return plainLabel(text, parent->font(), std::nullopt, parent); }

QFont callout() { return Fonts::system(12); }

} // namespace

// The order matters: the model is made first because the connections need it, the widgets come
// next because refresh() dereferences them, and the model is told it is shown last, once its
// signals are connected.
SavedComparisonsTab::SavedComparisonsTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    AppState* app = &state;
    // The screen may outlive the model while the window closes.
    QPointer<AppState> guarded(app);
    // The baseline is not stored in the tab: the first link reads it from the application's
    // analyses and the second writes it through chooseBaseline. Once the application is gone,
    // reading gives no baseline and writing does nothing.
    model_ = std::make_unique<SavedComparisons>(
        state.snapshots(),
        SavedComparisons::Links{[guarded] { return guarded ? guarded->analyses().compareAgainst() : std::nullopt; },
                                [guarded](std::optional<ScanSnapshot> p) {
                                    if (guarded) {
                                        guarded->chooseBaseline(std::move(p));
                                    }
                                }});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    headerLayout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Saved Comparisons"), header);
    styleLabel(title, Fonts::qvTitle(), &Theme::ink);
    headerLayout->addWidget(title);
    save_ = new QVSecondaryButton(QStringLiteral("Save comparison point"), false, header);
    // The cast holds because the line above has just created a QVSecondaryButton. Making save_
    // some other kind of button would turn it into undefined behaviour.
    static_cast<QVButton*>(save_)->setSymbol(QStringLiteral("camera.viewfinder"));
    connect(save_, &QPushButton::clicked, this, [app] { app->captureSnapshot(); });
    headerLayout->addWidget(save_, 0, Qt::AlignLeft);
    column->addWidget(header);

    lowStorage_ = wrapped(QStringLiteral("Low-storage summaries cannot become comparison baselines. Scan a smaller "
                                         "folder with an index to save a comparison point."),
                          this);
    styleLabel(lowStorage_, callout(), &Theme::muted);
    lowStorage_->setContentsMargins(20, 0, 20, 6);
    column->addWidget(lowStorage_);
    // Messages may name a folder: a long name breaks anywhere instead of
    // widening the page.
    const auto message = [&](WrapAnywhereText*& text, ThemedLabel::ColorRole color) {
        // The margins belong to this wrapper and not to the text, so hiding the wrapper in
        // refresh() removes the message together with its spacing. That code finds the wrapper
        // through parentWidget(), so the text must stay its direct child.
        auto* inset = new QWidget(this);
        auto* box = new QVBoxLayout(inset);
        box->setContentsMargins(20, 0, 20, 6);
        text = new WrapAnywhereText(QString(), callout(), std::move(color), inset);
        box->addWidget(text);
        column->addWidget(inset);
    };
    // These calls also set the three member pointers, which refresh() uses unchecked. Their order
    // is the order on the page.
    message(storeError_, errorColor);
    message(preparationError_, &Theme::warn);
    message(storeNotice_, &Theme::ink);

    preparing_ = new QWidget(this);
    auto* preparingRow = new QHBoxLayout(preparing_);
    preparingRow->setContentsMargins(20, 0, 20, 6);
    preparingRow->addWidget(new BusyIndicator(16, preparing_));
    auto* preparingText = new QLabel(QStringLiteral("Preparing the current scan for comparison…"), preparing_);
    styleLabel(preparingText, Fonts::qvCaption(), &Theme::muted);
    preparingRow->addWidget(preparingText);
    preparingRow->addStretch();
    column->addWidget(preparing_);

    auto* explanation = wrapped(QStringLiteral("Save a baseline, scan the same folder later, then compare. Partial or "
                                               "limited scans compare only folders measured in both results."),
                                this);
    styleLabel(explanation, Fonts::system(11), &Theme::muted);
    explanation->setContentsMargins(20, 0, 20, 10);
    column->addWidget(explanation);

    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(20, 0, 20, 20);
    listLayout_->setSpacing(10);
    // The list takes the remaining height; the parts above it stay put while the cards scroll.
    column->addWidget(new SnapScroll(Qt::Vertical, list_, this), 1);

    // A refresh deletes and recreates the cards, and a change can be announced from inside a
    // card's own click, so the signals request it for later instead of running it on the spot.
    const auto schedule = [this] { refreshLater_.request(); };
    connect(model_.get(), &SavedComparisons::changed, this, schedule);
    connect(&state.snapshots(), &SnapshotStore::changed, this, schedule);
    connect(&app->analyses(), &ScanAnalyses::compareAgainstChanged, this, schedule);
    connect(&app->session(), &ScanSession::isScanningChanged, this, schedule);
    // A new scan goes to the model first, and this handler requests no refresh itself: the redraw
    // depends on the model's changed signal.
    connect(&app->session(), &ScanSession::scanChanged, this, [this, app] {
        model_->scanChanged(app->session().scan());
    });
    // Called after the connections above so that a change it announces is not missed. The direct
    // refresh that follows gives the page its content before any signal arrives.
    model_->shown(state.session().scan());
    refresh();
}

// Matches the shown() call in the constructor. The model is still alive here, since members are
// destroyed after the destructor's body has run.
SavedComparisonsTab::~SavedComparisonsTab()
{
    model_->hidden();
}

// Brings everything on the page in line with the store, the session and the model. It reads the
// full state each time and does not track what changed, so any signal can lead here and repeated
// calls do no harm.
void SavedComparisonsTab::refresh()
{
    SnapshotStore& store = state_.snapshots();
    const auto& scan = state_.session().scan();
    save_->setText(store.isSaving() ? QStringLiteral("Saving comparison…") : QStringLiteral("Save comparison point"));
    // The scan is tested before summaryOnly is read, as there may be none. A summary-only scan
    // cannot be saved, and the label on the next line appears in just that case to say why.
    save_->setEnabled(scan && !scan->summaryOnly && !state_.session().isScanning() && !store.isSaving());
    lowStorage_->setVisible(scan && scan->summaryOnly);
    // Each message shows in its inset while it is set.
    const auto show = [](WrapAnywhereText* text, const std::optional<QString>& message) {
        // Visibility follows whether a message is set, not whether it has text: an empty string
        // that is set still shows its inset. Clearing the text when nothing is set keeps an old
        // message from lingering in the hidden label.
        text->setPlainText(message.value_or(QString()));
        text->parentWidget()->setVisible(message.has_value());
    };
    show(storeError_, store.lastError());
    show(preparationError_, model_->preparationError());
    // The notice names the folder: on one line whatever the name holds.
    const std::optional<QString>& notice = store.lastNotice();
    // The label gets the one-line form, while the accessible name set next keeps the notice as the
    // store gave it.
    show(storeNotice_, notice ? std::optional<QString>(PlainText::name(*notice)) : std::nullopt);
    storeNotice_->setAccessibleName(notice.value_or(QString()));
    preparing_->setVisible(model_->preparingCurrent());
    rebuildList();
}

// Empties the list and builds it again, so no card is ever updated in place. A card's enabled
// state, title and dashboard are therefore as current as the last rebuild.
void SavedComparisonsTab::rebuildList()
{
    // takeAt hands the layout item to the caller, and deleting the item does not delete its
    // widget, so both are dealt with here. The closing stretch has no widget and just loses its
    // item. Widgets are hidden at once and deleted later because one of them may still be handling
    // an event.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& points = state_.snapshots().snapshots();
    if (points.empty()) {
        // Chooses the advice: with a scan at hand the user can save right away, without one a scan
        // has to come first.
        const bool hasScan = state_.session().scan().has_value();
        Placeholder empty = Placeholder::make(
            QStringLiteral("clock.arrow.2.circlepath"), QStringLiteral("Save your first comparison point"),
            hasScan ? QStringLiteral("Save this scan now. After scanning the same folder again, compare its measured "
                                     "sizes against this baseline.")
                    : QStringLiteral("Scan a folder first. Then save its measured sizes here so you can compare a "
                                     "later scan."));
        // The placeholder takes the whole list area.
        listLayout_->addWidget(empty.widget, 1);
    } else {
        for (const ScanSnapshot& point : points) {
            listLayout_->addWidget(card(point));
        }
        // Takes up the leftover height, so that a few cards sit at the top at their natural size
        // instead of being stretched over the page.
        listLayout_->addStretch();
    }
}

// Builds the card for one saved point. The button closures copy the point, because the reference
// leads into the store's own list, which can change while the card is still on screen.
QWidget* SavedComparisonsTab::card(const ScanSnapshot& point)
{
    namespace T = ComparisonText;
    auto* card = new QVCard(16, std::nullopt, list_);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);

    // The name on one line, cut in the middle when long; the size beside it
    // always whole.
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* name = new ElidingLabel(point.rootName, Fonts::qvHeadline(), &Theme::ink, Qt::ElideMiddle, card);
    name->setObjectName(QStringLiteral("comparisonName"));
    name->setToolTip(PlainText::nameToolTip(point.rootName));
    top->addWidget(name, 1);
    auto* size = new ThemedLabel(T::bytes(point.totalAllocated), Fonts::monospaced(13, QFont::DemiBold), &Theme::ink,
                                 card);
    size->setObjectName(QStringLiteral("comparisonSize"));
    size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(size);
    layout->addLayout(top);

    auto* path = new PathText(point.rootPath, Fonts::qvCaption(), &Theme::muted, card);
    path->setObjectName(QStringLiteral("comparisonPath"));
    layout->addWidget(path);
    auto* when = new QLabel(T::dateTime(point.createdAt) + QStringLiteral(" · ") + CountFormat::counted(point.filesWalked, QStringLiteral("file"), QStringLiteral("files")),
                            card);
    styleLabel(when, Fonts::qvCaption(), &Theme::faintText);
    layout->addWidget(when);

    // One button both opens and closes the comparison; the model supplies the matching title and
    // decides whether this point can be compared at all.
    auto* compare = new QVSecondaryButton(model_->compareTitle(point), false, card);
    compare->setToolTip(QStringLiteral("Comparison requires the same folder and a verified matching volume"));
    compare->setEnabled(model_->canCompare(point));
    connect(compare, &QPushButton::clicked, this, [this, point] { model_->compareOrHide(point); });
    layout->addWidget(compare, 0, Qt::AlignLeft);
    auto* remove = new QVSecondaryButton(QStringLiteral("Delete"), false, card);
    // The visible text is the same on every card, so the accessible name adds the folder and the
    // date to tell a screen reader's user which point would be deleted.
    remove->setAccessibleName(QStringLiteral("Delete comparison for ") + point.rootName + QStringLiteral(" from ") +
                              T::dateTime(point.createdAt));
    connect(remove, &QPushButton::clicked, this, [this, point] { askToDelete(point); });
    layout->addWidget(remove, 0, Qt::AlignLeft);

    // Explains a comparison that is unavailable because the current scan is of another folder, by
    // naming the folder to scan.
    if (model_->differentFolder(point)) {
        auto* hint = new WrapAnywhereText(QStringLiteral("Scan the same folder to compare: ") +
                                              PlainText::name(point.rootPath),
                                          Fonts::system(11), &Theme::muted, card);
        hint->setObjectName(QStringLiteral("comparisonFolderHint"));
        layout->addWidget(hint);
    }
    // A point without a volume identity still gets its card and totals; this text tells the user
    // why it cannot be compared.
    if (!point.volumeID) {
        auto* warning = wrapped(QStringLiteral("This older snapshot has no verified volume identity; its totals remain "
                                               "available, but it cannot be compared safely."),
                                card);
        styleLabel(warning, Fonts::system(11), &Theme::muted);
        layout->addWidget(warning);
    }
    // The three dereferences below are unchecked, so showsDashboard() may return true only while
    // the comparison, the chosen baseline and the current snapshot are all present. Keep that in
    // mind when changing its condition.
    if (model_->showsDashboard(point)) {
        SavedComparisons* model = model_.get();
        layout->addWidget(new ComparisonDashboard(*model_->comparison(), *state_.analyses().compareAgainst(),
                                                  *model_->currentSnapshot(), model_->selectedKind(),
                                                  [model](std::optional<FolderChangeKind> kind) {
                                                      // Stores the choice in the model and leaves the
                                                      // dashboard as it is; the filtered rows appear when
                                                      // the list is next rebuilt. Since the kind lives in
                                                      // the model, it outlasts the dashboard that sent it.
                                                      model->setSelectedKind(kind);
                                                  },
                                                  card));
    }
    return card;
}

// Asks first and deletes only on a yes. When confirmDeletion is set it answers in place of the
// dialog, so the rest of the path can run without one.
void SavedComparisonsTab::askToDelete(const ScanSnapshot& point)
{
    bool confirmed = false;
    if (confirmDeletion) {
        confirmed = confirmDeletion(point);
    } else {
        confirmed = DestructiveConfirmation::ask(
            {QStringLiteral("Delete saved comparison point?"), {},
             QStringLiteral("Delete the comparison for ") + FileNameCodec::displayable(point.rootName) +
                 QStringLiteral(" from ") +
                 ComparisonText::dateTime(point.createdAt) +
                 QStringLiteral("? This cannot be undone. Your files and other saved scans are unchanged."),
             QStringLiteral("Delete comparison point")},
            this);
    }
    if (confirmed) {
        // Goes through the model and not straight to the store, so the model can take the removal
        // into account if this point is the one being compared.
        model_->remove(point);
    }
}

// Fills the whole tab with the paper colour behind its child widgets. The theme is looked up on
// every paint, so a repaint is enough to pick up a different one.
void SavedComparisonsTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
