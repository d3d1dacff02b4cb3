#include "ui/managed/SimulatorStorageView.hpp"

#include "core/foundation/Formatters.hpp"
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
using SheetParts::symbolRow;

SimulatorStorageView::SimulatorStorageView(std::optional<QString> scanRoot, QWidget* parent, Reader reader)
    : QDialog(parent), scanRoot_(std::move(scanRoot)),
      reader_(reader ? std::move(reader)
                     : Reader([](std::stop_token stop) { return SimulatorStorage::discover(QStringLiteral("/usr/bin/hdiutil"), stop); }))
{
    setWindowTitle(QStringLiteral("Simulator Storage"));
    setFixedSize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("Simulator Storage"), Fonts::qvTitle(), &Theme::ink, this, false));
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
    auto* host = new QWidget(scroll);
    auto* body = new QVBoxLayout(host);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(12);
    body->addWidget(plainLabel(QStringLiteral("Disk images, counted once"), Fonts::qvHeadline(), &Theme::ink, host));
    body->addWidget(plainLabel(
        QStringLiteral("A simulator can mount an image inside another image. Quorvane follows those references to the "
                       "outer backing file and measures its filesystem-reported allocation. Mounted filesystem usage is "
                       "not added to this number."),
        Fonts::qvBody(), &Theme::ink, host));
    if (scanRoot_) {
        body->addWidget(selectable(plainLabel("Current scan: " + *scanRoot_, Fonts::qvBody(), &Theme::ink, host)));
        body->addWidget(plainLabel(QStringLiteral("This panel looks beyond that folder. Its figures are separate from "
                                                  "scan totals; do not add the two together."),
                                   Fonts::qvBody(), &Theme::muted, host));
    }
    auto* stateHost = new QWidget(host);
    state_ = new QVBoxLayout(stateHost);
    state_->setContentsMargins(0, 0, 0, 0);
    state_->setSpacing(10);
    body->addWidget(stateHost);
    body->addWidget(plainLabel(
        QStringLiteral("Simulator runtimes come with Xcode, which does not run on this system, so normally nothing "
                       "is listed here. Only currently mounted runtime images would be discovered."),
        Fonts::qvBody(), &Theme::muted, host));
    actionLabel_ = plainLabel(QString(), Fonts::qvBody(), &Theme::warn, host);
    body->addWidget(actionLabel_);
    body->addStretch(1);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, &SimulatorStorageView::reload);
    footer->addWidget(refresh_);
    auto* xcode = new QPushButton(QStringLiteral("Open Xcode…"), this);
    xcode->setAutoDefault(false);
    connect(xcode, &QPushButton::clicked, this, &SimulatorStorageView::openXcode);
    footer->addWidget(xcode);
    footer->addStretch(1);
    column->addLayout(footer);

    reload();
}

void SimulatorStorageView::reload()
{
    loading_ = true;
    rebuild();
    run_.start<SimulatorStorage::Report>(this, reader_, [this](SimulatorStorage::Report result) {
        report_ = std::move(result);
        loading_ = false;
        rebuild();
        emit loaded();
    });
}

void SimulatorStorageView::openXcode()
{
    // No Xcode on this system.
    actionMessage_ =
        QStringLiteral("Xcode is not available on this system. Manage simulator runtimes with Xcode on the computer "
                       "that runs it.");
    rebuild();
}

void SimulatorStorageView::rebuild()
{
    refresh_->setEnabled(!loading_);
    actionLabel_->setVisible(actionMessage_.has_value());
    actionLabel_->setText(actionMessage_.value_or(QString()));
    discardLayoutItems(state_);
    QWidget* host = state_->parentWidget();
    if (loading_) {
        state_->addLayout(SheetParts::progressRow(QStringLiteral("Finding mounted runtime images…"), &Theme::ink, host));
        return;
    }
    if (!report_) {
        return;
    }
    if (report_->issue) {
        state_->addLayout(symbolRow(QStringLiteral("exclamationmark.triangle"), *report_->issue, Fonts::qvBody(),
                                    &Theme::warn, host));
    }
    if (report_->entries.isEmpty()) {
        state_->addWidget(plainLabel(QStringLiteral("No mounted simulator runtime images found."), Fonts::qvHeadline(),
                                     &Theme::ink, host));
        return;
    }
    QFont figure = Fonts::system(28, QFont::Bold);
    state_->addWidget(plainLabel(ByteFormat::string(report_->measuredAllocatedBytes()), figure, &Theme::ink, host, false));
    const qsizetype count = report_->entries.size();
    state_->addWidget(plainLabel(QString::fromUtf8("Measured backing-image allocation · ") +
                                     CountFormat::counted(count, QStringLiteral("image"), QStringLiteral("images")),
                                 Fonts::qvBody(), &Theme::ink, host));
    if (const int unreadable = report_->unreadableImageCount(); unreadable >= 1) {
        state_->addWidget(plainLabel(CountFormat::counted(unreadable, QStringLiteral("image size"),
                                                          QStringLiteral("image sizes")) +
                                         QStringLiteral(" could not be read. The measured total is incomplete."),
                                     Fonts::qvBody(), &Theme::warn, host));
    }
    state_->addWidget(plainLabel(QStringLiteral("This is not a recovery estimate. Shared (reflinked) blocks and snapshots "
                                                "can affect the space recovered."),
                                 Fonts::qvBody(), &Theme::muted, host));
    for (const SimulatorStorage::Entry& entry : report_->entries) {
        auto* card = new QVCard(16, std::nullopt, host);
        QVBoxLayout* lines = card->contentLayout();
        lines->setSpacing(6);
        auto* top = new QHBoxLayout;
        auto* name = plainLabel(boundedText(entry.backingPath.mid(entry.backingPath.lastIndexOf('/') + 1)),
                                Fonts::qvHeadline(), &Theme::ink, card);
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        top->addWidget(name, 1);
        QFont sizeFont = Fonts::qvBody();
        top->addWidget(plainLabel(entry.allocatedBytes ? ByteFormat::string(*entry.allocatedBytes)
                                                       : QStringLiteral("Size unavailable"),
                                  sizeFont, &Theme::ink, card, false),
                       0, Qt::AlignTop);
        lines->addLayout(top);
        lines->addWidget(selectable(plainLabel(boundedText(entry.backingPath), Fonts::qvCaption(), &Theme::ink, card)));
        if (scanRoot_ && !SimulatorStorage::isWithinScan(entry.backingPath, *scanRoot_)) {
            lines->addLayout(symbolRow(QStringLiteral("arrow.up.forward.square"),
                                       QStringLiteral("Backing image is outside the current scan folder"),
                                       Fonts::qvCaption(), &Theme::muted, card));
        }
        lines->addWidget(plainLabel(QStringLiteral("Mounted at:"), Fonts::system(11, QFont::Bold), &Theme::ink, card));
        for (const QString& mount : entry.mountPaths) {
            lines->addWidget(selectable(plainLabel(boundedText(mount), Fonts::qvCaption(), &Theme::ink, card)));
        }
        lines->addWidget(plainLabel(QStringLiteral("Manage this runtime in Xcode. Quorvane does not stage runtime images "
                                                   "for deletion."),
                                    Fonts::qvCaption(), &Theme::muted, card));
        state_->addWidget(card);
    }
}

} // namespace qv
