/*
 * Lists local snapshots as cards in a sheet, with warnings and an optional command above them. The
 * constructor builds the fixed text and starts the first read through reload(); startRead() has
 * the base class run the reader into report_, and showResults() draws from that report and a
 * summary derived from it. The cards carry text alone, and the footer button answers with a note,
 * so nothing here changes a snapshot.
 */
#include "ui/managed/SnapshotInventoryView.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/managed/EngineDetails.hpp"
#include "ui/managed/SheetParts.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

using SheetParts::selectable;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a new origin
// that lacks a title. Origin::other, and a value outside the enum, end at the general title below.
QString kindTitle(SnapshotInventory::Origin origin)
{
    switch (origin) {
    case SnapshotInventory::Origin::snapper:
        return QStringLiteral("Snapper snapshot");
    case SnapshotInventory::Origin::timeshift:
        return QStringLiteral("Timeshift snapshot");
    case SnapshotInventory::Origin::other:
        break;
    }
    return QStringLiteral("Btrfs snapshot");
}

} // namespace

// Without a reader of the caller's own, the inventory is run directly. The stop token goes both to
// the command runner and to the inventory, so a cancelled run can be noticed in either.
SnapshotInventoryView::SnapshotInventoryView(QWidget* parent, Reader reader)
    : ReportSheet(QStringLiteral("Local Snapshots"), QStringLiteral("Reading local snapshot information…"), 16, parent),
      reader_(reader ? std::move(reader) : Reader([](std::stop_token stop) {
          return SnapshotInventory::inventory(SnapshotInventory::commandRunner(stop), {}, stop);
      }))
{
    ThemeEnvironment::followPalette(this);
    // A child widget does not paint its own background unless this is set; the palette followed
    // above supplies the colour.
    setAutoFillBackground(true);
    // A permanent scroll bar keeps the width for the text the same whether the report is empty or
    // long, so lines do not wrap anew when cards arrive.
    scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QWidget* host = bodyHost();
    body()->addWidget(plainLabel(QStringLiteral("Snapshots can retain blocks after files change or move to Trash. They "
                                                "are separate from Quorvane's Saved Comparisons."),
                                 Fonts::qvBody(), &Theme::ink, host));
    body()->addWidget(plainLabel(QStringLiteral("Scope: every mounted btrfs volume, with the snapshots snapper and "
                                                "Timeshift keep there. Other file systems and backup destinations are "
                                                "not included."),
                                 Fonts::qvCaption(), &Theme::muted, host));
    results()->setSpacing(12);
    // This order puts the results above the action note and the closing advice, however many cards
    // are added later.
    body()->addWidget(resultsHost());
    body()->addWidget(actionNote());
    body()->addWidget(plainLabel(
        QStringLiteral("The tool that made a snapshot (snapper, Timeshift) manages it; review them there. Snapshots "
                       "taken before a system update may still be needed. Quorvane does not delete snapshots."),
        Fonts::qvCaption(), &Theme::muted, host));
    body()->addStretch(1);

    auto* open = new QPushButton(QStringLiteral("Open Snapshot Tool"), this);
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &SnapshotInventoryView::openSnapshotTool);
    footer()->addWidget(open);

    // The first read starts once the layouts exist and this class's overrides can be reached by
    // virtual calls.
    reload();
}

// Fills the same report_ that showResults() and report() read, using the reader chosen in the
// constructor.
void SnapshotInventoryView::startRead() { readInto<SnapshotInventory::Report>(reader_, report_); }

// Starts no program; the text appears in the action note under the results.
void SnapshotInventoryView::openSnapshotTool()
{
    // Snapper and Timeshift are opened by the user, with the rights they need.
    setActionNote(QStringLiteral("No snapshot tool can be opened from here. Review snapshots with snapper or "
                                 "Timeshift from your applications menu or a terminal."));
}

void SnapshotInventoryView::showResults(QVBoxLayout* results, QWidget* host)
{
    if (!report_) {
        return;
    }
    // The summary is worked out anew from the report at each drawing and is not stored, so the two
    // cannot disagree. Its warnings, command and empty line are tested separately, and several can
    // appear together.
    const SnapshotInventory::Summary summary = SnapshotInventory::summarize(*report_);
    for (const QString& warning : summary.warnings) {
        results->addLayout(
            SheetParts::symbolRow(QStringLiteral("exclamationmark.triangle"), warning, Fonts::qvBody(), &Theme::warn, host));
    }
    // The command is made selectable so it can be copied, and takes the caption's design size so
    // the monospaced text matches the introduction above it. The object name lets the label be
    // found from outside.
    if (summary.command) {
        results->addWidget(plainLabel(SnapshotInventory::commandIntro, Fonts::qvCaption(), &Theme::ink, host));
        const QFont mono = Fonts::monospaced(Fonts::designSize(Fonts::qvCaption()));
        auto* command = selectable(plainLabel(*summary.command, mono, &Theme::ink, host));
        command->setObjectName(QStringLiteral("snapshotCommand"));
        results->addWidget(command);
    }
    // Whether an empty list deserves this line is decided by summarize(). No early return is
    // needed, since the loop below adds nothing for an empty list.
    if (summary.emptyLine) {
        results->addWidget(plainLabel(*summary.emptyLine, Fonts::qvHeadline(), &Theme::ink, host));
    }
    for (const SnapshotInventory::Entry& entry : report_->entries) {
        auto* card = new QVCard(16, std::nullopt, host);
        QVBoxLayout* lines = card->contentLayout();
        lines->setSpacing(8);
        lines->addWidget(plainLabel(kindTitle(entry.origin()), Fonts::qvHeadline(), &Theme::ink, card));
        lines->addWidget(selectable(plainLabel(boundedText(entry.name), Fonts::qvCaption(), &Theme::ink, card)));
        lines->addWidget(selectable(plainLabel("Volume: " + boundedText(entry.scope), Fonts::qvCaption(), &Theme::ink, card)));
        // One optional decides both text and colour: a reported date is drawn in ink, a missing
        // one becomes a muted sentence in place of a gap.
        const auto date = entry.dateLabel();
        lines->addWidget(plainLabel(date ? "Date in snapshot listing: " + *date + " (local time)"
                                         : QStringLiteral("Creation date not reported"),
                                    Fonts::qvCaption(), date ? &Theme::ink : &Theme::muted, card));
        // There are three cases: true and false each get their own sentence, and an unset value
        // gets no line, because silence from the system is not the same as "not purgeable".
        if (entry.purgeable) {
            lines->addWidget(plainLabel(*entry.purgeable ? QStringLiteral("The system reports this snapshot as purgeable.")
                                                         : QStringLiteral("The system does not report this snapshot as purgeable."),
                                        Fonts::qvCaption(), &Theme::ink, card));
        }
        // Stands on each card whatever the purgeable value is, so that value is not read as a
        // promise of space.
        lines->addWidget(plainLabel(QStringLiteral("Recoverable space: unknown. Shared blocks prevent inferring savings "
                                                   "from snapshot count."),
                                    Fonts::qvCaption(), &Theme::muted, card));
        results->addWidget(card);
    }
}

} // namespace qv
