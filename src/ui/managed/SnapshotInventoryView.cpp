#include "ui/managed/SnapshotInventoryView.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/managed/EngineDetails.hpp"
#include "ui/managed/SheetParts.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

using SheetParts::divider;
using SheetParts::selectable;

namespace {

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

SnapshotInventoryView::SnapshotInventoryView(QWidget* parent, Reader reader)
    : QDialog(parent), reader_(reader ? std::move(reader) : Reader([](std::stop_token stop) {
                                   return SnapshotInventory::inventory(SnapshotInventory::commandRunner(stop), {}, stop);
                               }))
{
    setWindowTitle(QStringLiteral("Local Snapshots"));
    setFixedSize(640, 560);
    ThemeEnvironment::followPalette(this);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("Local Snapshots"), Fonts::qvTitle(), &Theme::ink, this, false));
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* host = new QWidget(scroll);
    auto* body = new QVBoxLayout(host);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(16);
    body->addWidget(plainLabel(QStringLiteral("Snapshots can retain blocks after files change or move to Trash. They "
                                              "are separate from Quorvane's Saved Comparisons."),
                               Fonts::qvBody(), &Theme::ink, host));
    body->addWidget(plainLabel(QStringLiteral("Scope: every mounted btrfs volume, with the snapshots snapper and "
                                              "Timeshift keep there. Other file systems and backup destinations are "
                                              "not included."),
                               Fonts::qvCaption(), &Theme::muted, host));
    auto* resultsHost = new QWidget(host);
    results_ = new QVBoxLayout(resultsHost);
    results_->setContentsMargins(0, 0, 0, 0);
    results_->setSpacing(12);
    body->addWidget(resultsHost);
    actionIssueLabel_ = plainLabel(QString(), Fonts::qvBody(), &Theme::warn, host);
    body->addWidget(actionIssueLabel_);
    body->addWidget(plainLabel(
        QStringLiteral("The tool that made a snapshot (snapper, Timeshift) manages it; review them there. Snapshots "
                       "taken before a system update may still be needed. Quorvane does not delete snapshots."),
        Fonts::qvCaption(), &Theme::muted, host));
    body->addStretch(1);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, &SnapshotInventoryView::reload);
    footer->addWidget(refresh_);
    footer->addStretch(1);
    auto* open = new QPushButton(QStringLiteral("Open Snapshot Tool"), this);
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &SnapshotInventoryView::openSnapshotTool);
    footer->addWidget(open);
    column->addLayout(footer);

    reload();
}

void SnapshotInventoryView::reload()
{
    loading_ = true;
    rebuild();
    run_.start<SnapshotInventory::Report>(this, reader_, [this](SnapshotInventory::Report result) {
        report_ = std::move(result);
        loading_ = false;
        rebuild();
        emit loaded();
    });
}

void SnapshotInventoryView::openSnapshotTool()
{
    // Snapper and Timeshift are opened by the user, with the rights they need.
    actionIssue_ = QStringLiteral("No snapshot tool can be opened from here. Review snapshots with snapper or "
                                  "Timeshift from your applications menu or a terminal.");
    rebuild();
}

void SnapshotInventoryView::rebuild()
{
    refresh_->setEnabled(!loading_);
    actionIssueLabel_->setVisible(actionIssue_.has_value());
    actionIssueLabel_->setText(actionIssue_.value_or(QString()));
    discardLayoutItems(results_);
    QWidget* host = results_->parentWidget();
    if (loading_) {
        results_->addLayout(SheetParts::progressRow(QStringLiteral("Reading local snapshot information…"), &Theme::ink, host));
        return;
    }
    if (!report_) {
        return;
    }
    const SnapshotInventory::Summary summary = SnapshotInventory::summarize(*report_);
    for (const QString& warning : summary.warnings) {
        results_->addLayout(
            SheetParts::symbolRow(QStringLiteral("exclamationmark.triangle"), warning, Fonts::qvBody(), &Theme::warn, host));
    }
    if (summary.command) {
        results_->addWidget(plainLabel(SnapshotInventory::commandIntro, Fonts::qvCaption(), &Theme::ink, host));
        const QFont mono = Fonts::monospaced(Fonts::designSize(Fonts::qvCaption()));
        auto* command = selectable(plainLabel(*summary.command, mono, &Theme::ink, host));
        command->setObjectName(QStringLiteral("snapshotCommand"));
        results_->addWidget(command);
    }
    if (summary.emptyLine) {
        results_->addWidget(plainLabel(*summary.emptyLine, Fonts::qvHeadline(), &Theme::ink, host));
    }
    for (const SnapshotInventory::Entry& entry : report_->entries) {
        auto* card = new QVCard(16, std::nullopt, host);
        QVBoxLayout* lines = card->contentLayout();
        lines->setSpacing(8);
        lines->addWidget(plainLabel(kindTitle(entry.origin()), Fonts::qvHeadline(), &Theme::ink, card));
        lines->addWidget(selectable(plainLabel(boundedText(entry.name), Fonts::qvCaption(), &Theme::ink, card)));
        lines->addWidget(selectable(plainLabel("Volume: " + entry.scope, Fonts::qvCaption(), &Theme::ink, card)));
        const auto date = entry.dateLabel();
        lines->addWidget(plainLabel(date ? "Date in snapshot listing: " + *date + " (local time)"
                                         : QStringLiteral("Creation date not reported"),
                                    Fonts::qvCaption(), date ? &Theme::ink : &Theme::muted, card));
        if (entry.purgeable) {
            lines->addWidget(plainLabel(*entry.purgeable ? QStringLiteral("The system reports this snapshot as purgeable.")
                                                         : QStringLiteral("The system does not report this snapshot as purgeable."),
                                        Fonts::qvCaption(), &Theme::ink, card));
        }
        lines->addWidget(plainLabel(QStringLiteral("Recoverable space: unknown. Shared blocks prevent inferring savings "
                                                   "from snapshot count."),
                                    Fonts::qvCaption(), &Theme::muted, card));
        results_->addWidget(card);
    }
}

} // namespace qv
