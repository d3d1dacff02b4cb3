/*
 * Shows mounted simulator images and the space their backing files take, in a sheet whose fixed
 * text surrounds a replaceable results area. The constructor lays out the text, keeps the reader
 * and then starts the first read with reload(). startRead() passes the reader and report_ to the
 * base class, and showResults() turns what report_ holds into widgets, so report_ is the one link
 * between reading and drawing. The optional scan folder never changes what is read; it adds
 * explanatory lines and a remark on images outside it.
 */
#include "ui/managed/SimulatorStorageView.hpp"

#include "core/foundation/Formatters.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/managed/EngineDetails.hpp"
#include "ui/managed/SheetParts.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

using SheetParts::selectable;
using SheetParts::symbolRow;

// An empty reader, which is the default argument, is replaced by discovery through hdiutil, so a
// caller can supply its own source of reports without changing the rest of the sheet. The scanRoot
// parameter is moved from here, so the body has to use scanRoot_.
SimulatorStorageView::SimulatorStorageView(std::optional<QString> scanRoot, QWidget* parent, Reader reader)
    : ReportSheet(QStringLiteral("Simulator Storage"), QStringLiteral("Finding mounted runtime images…"), 12, parent),
      scanRoot_(std::move(scanRoot)),
      reader_(reader ? std::move(reader)
                     : Reader([](std::stop_token stop) { return SimulatorStorage::discover(QStringLiteral("/usr/bin/hdiutil"), stop); }))
{
    QWidget* host = bodyHost();
    body()->addWidget(plainLabel(QStringLiteral("Disk images, counted once"), Fonts::qvHeadline(), &Theme::ink, host));
    body()->addWidget(plainLabel(
        QStringLiteral("A simulator can mount an image inside another image. Quorvane follows those references to the "
                       "outer backing file and measures its filesystem-reported allocation. Mounted filesystem usage is "
                       "not added to this number."),
        Fonts::qvBody(), &Theme::ink, host));
    // Without a scan folder there are no scan totals to confuse these figures with, so both lines
    // are left out.
    if (scanRoot_) {
        body()->addWidget(selectable(plainLabel("Current scan: " + PlainText::name(*scanRoot_), Fonts::qvBody(), &Theme::ink, host)));
        body()->addWidget(plainLabel(QStringLiteral("This panel looks beyond that folder. Its figures are separate from "
                                                    "scan totals; do not add the two together."),
                                     Fonts::qvBody(), &Theme::muted, host));
    }
    // The results area is placed once, between the fixed texts. showResults() adds to the layout
    // it is given and leaves the rest of the body alone.
    results()->setSpacing(10);
    body()->addWidget(resultsHost());
    body()->addWidget(plainLabel(
        QStringLiteral("Simulator runtimes come with Xcode, which does not run on this system, so normally nothing "
                       "is listed here. Only currently mounted runtime images would be discovered."),
        Fonts::qvBody(), &Theme::muted, host));
    body()->addWidget(actionNote());
    body()->addStretch(1);

    auto* xcode = new QPushButton(QStringLiteral("Open Xcode…"), this);
    // In a dialog a push button is auto-default unless told otherwise, and Return could then press
    // it.
    xcode->setAutoDefault(false);
    connect(xcode, &QPushButton::clicked, this, &SimulatorStorageView::openXcode);
    footer()->insertWidget(1, xcode);

    // Comes last, when the layouts are in place. It also could not be left to the base
    // constructor, where a virtual call would not yet reach this class's startRead().
    reload();
}

// The template argument ties the base class's general read to this report type; the reader
// supplies the value and report_ is where it ends up.
void SimulatorStorageView::startRead() { readInto<SimulatorStorage::Report>(reader_, report_); }

// Launches nothing: the click is answered with text in the action note that the constructor placed
// below the results.
void SimulatorStorageView::openXcode()
{
    // No Xcode on this system.
    setActionNote(QStringLiteral("Xcode is not available on this system. Manage simulator runtimes with Xcode on the "
                                 "computer that runs it."));
}

void SimulatorStorageView::showResults(QVBoxLayout* results, QWidget* host)
{
    // Until a read has delivered a report there is nothing to draw, and the code below
    // dereferences report_ freely.
    if (!report_) {
        return;
    }
    // An issue does not end the method. Entries that were found are still listed under it, and
    // with none the sheet shows both the warning and the empty line.
    if (report_->issue) {
        results->addLayout(symbolRow(QStringLiteral("exclamationmark.triangle"), *report_->issue, Fonts::qvBody(),
                                     &Theme::warn, host));
    }
    // Returning here keeps a total of zero from being shown as if it had been measured.
    if (report_->entries.isEmpty()) {
        results->addWidget(plainLabel(QStringLiteral("No mounted simulator runtime images found."),
                                      Fonts::qvHeadline(), &Theme::ink, host));
        return;
    }
    QFont figure = Fonts::system(28, QFont::Bold);
    results->addWidget(
        plainLabel(ByteFormat::string(report_->measuredAllocatedBytes()), figure, &Theme::ink, host, false));
    const qsizetype count = report_->entries.size();
    results->addWidget(plainLabel(QString::fromUtf8("Measured backing-image allocation · ") +
                                      CountFormat::counted(count, QStringLiteral("image"), QStringLiteral("images")),
                                  Fonts::qvBody(), &Theme::ink, host));
    // The image count above includes images without a size. With three images and one unreadable,
    // the heading still counts three and this line reports the one that the total lacks.
    if (const int unreadable = report_->unreadableImageCount(); unreadable >= 1) {
        results->addWidget(plainLabel(CountFormat::counted(unreadable, QStringLiteral("image size"),
                                                           QStringLiteral("image sizes")) +
                                          QStringLiteral(" could not be read. The measured total is incomplete."),
                                      Fonts::qvBody(), &Theme::warn, host));
    }
    results->addWidget(plainLabel(QStringLiteral("This is not a recovery estimate. Shared (reflinked) blocks and "
                                                 "snapshots can affect the space recovered."),
                                  Fonts::qvBody(), &Theme::muted, host));
    for (const SimulatorStorage::Entry& entry : report_->entries) {
        auto* card = new QVCard(16, std::nullopt, host);
        QVBoxLayout* lines = card->contentLayout();
        lines->setSpacing(6);
        auto* top = new QHBoxLayout;
        // The file name is what follows the last slash: "/a/b/disk.dmg" gives "disk.dmg". With no
        // slash lastIndexOf() returns -1, so mid(0) keeps the whole text.
        auto* name = plainLabel(boundedText(entry.backingPath.mid(entry.backingPath.lastIndexOf('/') + 1)),
                                Fonts::qvHeadline(), &Theme::ink, card);
        // Room for two lines: a line spacing of 20 gives a limit of 42. A longer name is cut
        // there, and the path below still identifies the image.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        top->addWidget(name, 1);
        QFont sizeFont = Fonts::qvBody();
        // A missing size is told apart from a size of zero, which is formatted like other sizes.
        // Top alignment keeps the figure level with the first line of a wrapped name.
        top->addWidget(plainLabel(entry.allocatedBytes ? ByteFormat::string(*entry.allocatedBytes)
                                                       : QStringLiteral("Size unavailable"),
                                  sizeFont, &Theme::ink, card, false),
                       0, Qt::AlignTop);
        lines->addLayout(top);
        lines->addWidget(selectable(plainLabel(boundedText(entry.backingPath), Fonts::qvCaption(), &Theme::ink, card)));
        // The test of scanRoot_ must come first, since the second operand dereferences it.
        if (scanRoot_ && !SimulatorStorage::isWithinScan(entry.backingPath, *scanRoot_)) {
            lines->addLayout(symbolRow(QStringLiteral("arrow.up.forward.square"),
                                       QStringLiteral("Backing image is outside the current scan folder"),
                                       Fonts::qvCaption(), &Theme::muted, card));
        }
        lines->addWidget(plainLabel(QStringLiteral("Mounted at:"), Fonts::system(11, QFont::Bold), &Theme::ink, card));
        // One image can have several mount points. They are listed inside its single card, so its
        // size appears once.
        for (const QString& mount : entry.mountPaths) {
            lines->addWidget(selectable(plainLabel(boundedText(mount), Fonts::qvCaption(), &Theme::ink, card)));
        }
        lines->addWidget(plainLabel(QStringLiteral("Manage this runtime in Xcode. Quorvane does not stage runtime images "
                                                   "for deletion."),
                                    Fonts::qvCaption(), &Theme::muted, card));
        results->addWidget(card);
    }
}

} // namespace qv
