/*
 * Draws the state of a HomeGrowth object as a card, replacing the whole card body whenever that
 * state or the scanning flag changes. The HomeGrowth object hangs off the application model and is
 * fed by the session's scanChanged signal, so the card can be destroyed and made again without
 * losing a comparison. Control runs in a loop: a button calls the model or the growth object, a
 * change signal queues a rebuild, and the rebuild reads everything afresh. The card itself
 * remembers nothing but its current body.
 */
#include "ui/comparison/HomeGrowthCard.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/comparison/ComparisonText.hpp"
#include "core/comparison/GrowthSummary.hpp"
#include "core/comparison/HomeGrowth.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

// Finds the object by its name among the model's direct children and makes it only when the search
// fails, so repeated calls return the same one.
HomeGrowth& HomeGrowthCard::growthOf(AppState& state)
{
    static const QString name = QStringLiteral("home.growth");
    if (auto* growth = state.findChild<HomeGrowth*>(name, Qt::FindDirectChildrenOnly)) {
        return *growth;
    }
    auto* growth = new HomeGrowth(state.snapshots(), &state);
    // The name is what the lookup above searches for. Without it the next call would make a second
    // HomeGrowth, and the state held by the first would no longer be reached.
    growth->setObjectName(name);
    AppState* app = &state;
    // Using growth as the context object ends this connection when growth is destroyed.
    QObject::connect(&app->session(), &ScanSession::scanChanged, growth, [app, growth] { growth->scanChanged(app->session().scan()); });
    // The signal reports later changes only, so the scan that is already there has to be handed
    // over once by hand.
    growth->scanChanged(state.session().scan());
    return *growth;
}

// Holds references to both objects, so they must outlive the card. The signals queue a rebuild
// instead of running it, because a change may be announced while one of the card's own buttons is
// still handling its click, and a rebuild discards those buttons. The first rebuild runs directly
// so that the card is never shown empty.
HomeGrowthCard::HomeGrowthCard(AppState& state, HomeGrowth& growth, QWidget* parent)
    : QWidget(parent), state_(state), growth_(growth)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&growth_, &HomeGrowth::changed, this, [this] { rebuildLater_.request(); });
    connect(&state_.session(), &ScanSession::isScanningChanged, this, [this] { rebuildLater_.request(); });
    rebuild();
}

void HomeGrowthCard::rebuild()
{
    namespace T = ComparisonText;
    // There is no body on the first call. Later, deleteLater keeps the old one alive until control
    // is back in the event loop, so it is hidden at once; otherwise the old and new cards would
    // both take up space in the layout meanwhile.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    auto* card = new QVCard(16, std::nullopt, this);
    body_ = card;
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* symbol = new QLabel(card);
    Symbols::showOn(symbol, QStringLiteral("chart.line.uptrend.xyaxis"), &Theme::ink, 16);
    titleRow->addWidget(symbol);
    titleRow->addWidget(plainLabel(QStringLiteral("What grew?"), Fonts::qvHeadline(), &Theme::ink, card, false));
    titleRow->addStretch();
    column->addLayout(titleRow);

    const QFont callout = Fonts::system(12);
    AppState* app = &state_;
    // Each state fills the column with its own content; the title above and the message below the
    // switch are common to them.
    switch (growth_.content()) {
    case HomeGrowth::Content::noScan:
        column->addWidget(plainLabel(QStringLiteral("Scan a folder and save it as a comparison point. After a later scan of "
                                                    "the same folder, this shows which folders grew. Folder-size snapshots "
                                                    "cannot tell which individual files changed."),
                                     callout, &Theme::muted, card));
        break;
    case HomeGrowth::Content::noIndex:
        column->addWidget(plainLabel(QStringLiteral("This scan has no full index, so it cannot be compared reliably. Scan "
                                                    "the folder again with enough working space to create a baseline."),
                                     callout, &Theme::muted, card));
        break;
    case HomeGrowth::Content::checking:
        column->addWidget(new BusyIndicator(16, card));
        break;
    case HomeGrowth::Content::noBaseline: {
        // Both the scan and its root are checked before the name is read; if either is absent the
        // sentence is built with an empty name.
        const QString name = state_.session().scan() && state_.session().scan()->root ? state_.session().scan()->root->name : QString();
        // A folder name can be one long word: it wraps anywhere.
        column->addWidget(new WrapAnywhereText(QStringLiteral("No saved baseline for ") + FileNameCodec::displayable(name) +
                                                   QStringLiteral(" on this volume. Save this scan as a comparison "
                                                                  "point, then rescan later to see what grew."),
                                               callout, &Theme::muted, card));
        auto* save = new QPushButton(QStringLiteral("Save Comparison Point"), card);
        // Saving is blocked during a scan and during another save.
        save->setEnabled(!state_.session().isScanning() && !state_.snapshots().isSaving());
        connect(save, &QPushButton::clicked, this, [app] { app->captureSnapshot(); });
        column->addWidget(save, 0, Qt::AlignLeft);
        break;
    }
    case HomeGrowth::Content::baseline: {
        // This state relies on baseline() holding a value, as it is dereferenced unchecked. The
        // copy also goes into the button's closure below, so a click compares against the baseline
        // this card describes even if the growth object has moved on.
        const ScanSnapshot baseline = *growth_.baseline();
        column->addWidget(new WrapAnywhereText(HomeGrowth::baselineLine(baseline), callout, &Theme::muted, card));
        // The report may be null, in which case the card shows just the baseline line and the
        // buttons.
        if (const SnapshotComparison* report = growth_.shownReport()) {
            if (const QString header = T::growthHeader(*report); !header.isEmpty()) {
                column->addWidget(report->isPartial ? plainLabel(header, Fonts::qvCaption(), &Theme::muted, card)
                                                         : plainLabel(header, Fonts::system(13), &Theme::ink, card));
            }
            // A folder's total includes its subfolders, so 2 GB added in /a/b raises both /a/b and
            // /a. Taking non-overlapping rows keeps the same growth from being listed twice.
            const std::vector<FolderDelta> top = GrowthSummary::topNonOverlapping(report->rows, 5, true);
            if (top.empty()) {
                column->addWidget(plainLabel(QStringLiteral("No comparable folder grew."), Fonts::qvCaption(), &Theme::muted, card));
            } else {
                for (const FolderDelta& row : top) {
                    auto* line = new QHBoxLayout;
                    // Cut in the middle: the folder that grew is the path's end.
                    auto* path = new ElidingLabel(row.path, Fonts::qvCaption(), &Theme::ink, Qt::ElideMiddle, card);
                    path->setObjectName(QStringLiteral("grownPath"));
                    path->setToolTip(PlainText::nameToolTip(row.path));
                    line->addWidget(path, 1);
                    // The plus sign is added unconditionally, so this line depends on the rows
                    // above holding increases only; a negative delta would be shown with a plus in
                    // front.
                    line->addWidget(plainLabel(QStringLiteral("+") + T::bytes(row.delta), Fonts::qvCaption(), &Theme::ink, card, false));
                    column->addLayout(line);
                }
                column->addWidget(plainLabel(QStringLiteral("Largest non-overlapping folder increases. Amounts are not added "
                                                            "together."),
                                             Fonts::system(10), &Theme::muted, card));
            }
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        // A running comparison takes precedence over an existing report, so a refresh in progress
        // reads "Comparing…" and not "Refresh". The choice looks at report(), not at the
        // shownReport() used for the rows.
        const QString title = growth_.isComparing() ? QStringLiteral("Comparing…")
                              : growth_.report()    ? QStringLiteral("Refresh")
                                                    : QStringLiteral("Show What Grew");
        auto* primary = new QVPrimaryButton(title, false, card);
        // Disabled while comparing, so a second click cannot start another comparison on top of
        // the first, and while scanning, when the current side is about to change.
        primary->setEnabled(!growth_.isComparing() && !state_.session().isScanning());
        HomeGrowth* growth = &growth_;
        connect(primary, &QPushButton::clicked, this, [growth, baseline] { growth->compare(baseline); });
        buttons->addWidget(primary);
        auto* open = new QPushButton(QStringLiteral("Open Saved Comparisons"), card);
        connect(open, &QPushButton::clicked, this, [app] { app->setTab(AppTab::snapshots); });
        buttons->addWidget(open);
        buttons->addStretch();
        column->addLayout(buttons);
        break;
    }
    }
    // Placed after the switch so that a message appears under whichever state is showing.
    if (const auto& message = growth_.message()) {
        column->addWidget(plainLabel(*message, Fonts::qvCaption(), &Theme::warn, card));
    }
    layout_->addWidget(card);
}

} // namespace qv
