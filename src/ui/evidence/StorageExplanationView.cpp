/*
 * Lays a volume reading and a scan's totals side by side as cards of figures with captions. The
 * constructor stacks three pages (no scan, reading, explanation) and starts the loader; a scan
 * change starts it again. When the loader reports a change, refresh() picks the page and calls
 * build() if the explanation differs from the one last built. build() replaces the whole card
 * column, so no card is updated in place. The pages must exist before the loader is connected,
 * because refresh() uses them at once.
 */
#include "ui/evidence/StorageExplanationView.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/SheetSizing.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// The colour is named by a pointer to a Theme member, so no colour value is fixed here; captions
// pass their smaller font in place of the body default.
ThemedLabel* secondary(const QString& text, QWidget* parent, const QFont& font = Fonts::qvBody())
{
    return wrappingLabel(text, font, &Theme::muted, parent);
}

// One figure: title at the left, value at the right, the caption under them.
QWidget* row(const QString& title, const QString& value, const QString& caption, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    // The stretch of 1 gives the title the spare width, which pushes the value to the right edge.
    line->addWidget(new ThemedLabel(title, Fonts::qvHeadline(), &Theme::ink, box), 1);
    QFont digits = Fonts::qvHeadline();
    line->addWidget(new ThemedLabel(value, digits, &Theme::ink, box));
    column->addLayout(line);
    column->addWidget(secondary(caption, box, Fonts::qvCaption()));
    // Title, value and caption are separate labels, so the box joins them into one accessible
    // name, in the form "Free, <size>. Immediately free space."
    box->setAccessibleName(title + QStringLiteral(", ") + value + QStringLiteral(". ") + caption);
    return box;
}

// The fixed wording and the name taken from data (volume name or scan root) go to sectionLabel()
// as separate arguments; a card without such a name leaves the second empty. The caller adds its
// rows to the card's contentLayout() below the heading.
QVCard* section(const QString& header, QWidget* parent, const QString& name = QString())
{
    auto* card = new QVCard(14, std::nullopt, parent);
    card->contentLayout()->setSpacing(10);
    QLabel* label = sectionLabel(header, name, card);
    label->setObjectName(QStringLiteral("sectionHeader"));
    label->setWordWrap(true);
    card->contentLayout()->addWidget(label);
    return card;
}

} // namespace

StorageExplanationView::StorageExplanationView(AppState& state, StorageExplanationLoader::VolumeReader reader,
                                               QWidget* parent)
    : QDialog(parent), state_(state), loader_(std::move(reader))
{
    setWindowTitle(QStringLiteral("Understanding Storage"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 480);
    SheetSizing::resizeWithin(this, {700, 620});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->addWidget(new ThemedLabel(QStringLiteral("Understanding Storage"), Fonts::system(17, QFont::Bold),
                                    &Theme::ink, this),
                    1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    // Push buttons inside a QDialog are auto-default unless told otherwise, which would let Return
    // press Done.
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);  // Escape closes it too
    head->addWidget(done);
    outer->addLayout(head);

    pages_ = new QStackedWidget(this);
    noScan_ = new QWidget(pages_);
    auto* noScanLayout = new QVBoxLayout(noScan_);
    noScanLayout->setContentsMargins(0, 0, 0, 0);
    noScanLayout->addWidget(
        secondary(QStringLiteral("Scan a folder or your Computer first. Volume capacity is shown in the sidebar."),
                  noScan_));
    noScanLayout->addStretch(1);
    pages_->addWidget(noScan_);
    reading_ = new QWidget(pages_);
    auto* readingLayout = new QHBoxLayout(reading_);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->addWidget(new BusyIndicator(16, reading_), 0, Qt::AlignTop);
    readingLayout->addWidget(
        new ThemedLabel(QStringLiteral("Reading volume capacity…"), Fonts::qvBody(), &Theme::ink, reading_), 1,
        Qt::AlignTop);
    pages_->addWidget(reading_);
    auto* scroll = new QScrollArea(pages_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 4, 0);
    // QScrollArea needs the list's layout to be in place before this call. It then owns the list,
    // which is why list_ was made without a parent.
    scroll->setWidget(list_);
    scroll->viewport()->setAutoFillBackground(false);
    // This is the third page added, so its index is 2, the number refresh() switches to. A page
    // inserted before it would break that.
    pages_->addWidget(scroll);
    outer->addWidget(pages_, 1);

    // Connected only now because refresh() dereferences pages_, noScan_ and reading_, which have
    // no value before the code above has run.
    connect(&loader_, &StorageExplanationLoader::changed, this, &StorageExplanationView::refresh);
    connect(&state_.session(), &ScanSession::scanChanged, this, [this] { loader_.load(state_.session().scan()); });
    // A scan may already be present when the sheet opens, and scanChanged would not report that
    // one. The direct refresh() below then picks the first page without waiting for the loader's
    // signal.
    loader_.load(state_.session().scan());
    refresh();
}

// The state is read back from the page stack instead of being stored, so it cannot disagree with
// what is displayed. Whatever is neither of the two named pages counts as explained.
StorageExplanationView::Shown StorageExplanationView::shown() const
{
    if (pages_->currentWidget() == noScan_) {
        return Shown::noScan;
    }
    return pages_->currentWidget() == reading_ ? Shown::reading : Shown::explained;
}

void StorageExplanationView::refresh()
{
    const auto& explanation = loader_.explanation();
    // Without an explanation, the presence of a scan decides between "reading" and "no scan".
    // built_ and the old cards stay behind the other page, so if an equal explanation arrives
    // later it is shown again without a rebuild.
    if (!explanation) {
        pages_->setCurrentWidget(state_.session().scan() ? reading_ : noScan_);
        return;
    }
    // An equal explanation keeps the existing widgets, so a repeated signal does not recreate the
    // cards. built_ is empty until the first build, hence the test before the dereference.
    if (!built_ || !(*built_ == *explanation)) {
        build(*explanation);
    }
    pages_->setCurrentIndex(2);
}

void StorageExplanationView::build(const StorageExplanation& e)
{
    // Keeps a copy, since refresh() compares the next explanation with this one after the loader
    // may have replaced its own.
    built_ = e;
    // deleteLater() leaves the old column alive until the event loop runs, so it is hidden at
    // once; otherwise it would take up room in the list together with the new one.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(list_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The volume now.
    QVCard* now = section(QStringLiteral("Volume now — "), content_,
                          e.volume ? PlainText::name(e.volume->volumeName) : QStringLiteral("unavailable"));
    // This test guards the unchecked dereferences in the other branch: e.volume, v.total, v.free
    // and e.used() are read there without a further test. A row for a figure that may be missing
    // needs its own check, as the last two rows have.
    if (!e.hasComparableVolume()) {
        now->contentLayout()->addWidget(
            secondary(QStringLiteral("Capacity for this volume is unavailable; it may be disconnected."), now));
    } else {
        const VolumeSample& v = *e.volume;
        now->contentLayout()->addWidget(row(QStringLiteral("Capacity"), ByteFormat::string(*v.total),
                                            QStringLiteral("Reported by the file system for this volume."), now));
        now->contentLayout()->addWidget(row(QStringLiteral("Used"), ByteFormat::string(*e.used()),
                                            QStringLiteral("Capacity minus every free block. Subvolumes of one "
                                                           "file system share its space."),
                                            now));
        now->contentLayout()->addWidget(
            row(QStringLiteral("Free"), ByteFormat::string(*v.free), QStringLiteral("Immediately free space."), now));
        // A missing reading becomes 0 here, so an unknown reserve and a reserve of zero both leave
        // the row out.
        if (v.reserved.value_or(0) > 0) {
            now->contentLayout()->addWidget(
                row(QStringLiteral("Reserved for the system"), ByteFormat::string(*v.reserved),
                    QStringLiteral("Free blocks the file system keeps for the administrator. Neither used nor "
                                   "free to you."),
                    now));
        }
        // This row stays even without a reading and says "Unavailable", so a missing value is not
        // mistaken for zero bytes.
        now->contentLayout()->addWidget(
            row(QStringLiteral("Available for important use"),
                v.availableForImportantUsage ? ByteFormat::string(*v.availableForImportantUsage)
                                             : QStringLiteral("Unavailable"),
                QStringLiteral("The space available to this user; Linux keeps no purgeable space, so it is not a "
                               "reclaimable estimate."),
                now));
        // Gives the time of the volume reading, which differs from the scan time in the next card;
        // the two sets of figures are not from one moment.
        now->contentLayout()->addWidget(new ThemedLabel(
            QStringLiteral("Read ") + DateFormat::timeOfDay(v.date) + QStringLiteral("."),
            Fonts::qvCaption(), &Theme::muted, now));
    }
    column->addWidget(now);

    // This scan.
    QVCard* scan = section(QStringLiteral("This scan — "), content_, e.scanRoot);
    // The suffix belongs to the value, so an estimated total reads "<size> (partly estimated)" in
    // the accessible name as well.
    scan->contentLayout()->addWidget(
        row(QStringLiteral("Measured allocation"),
            ByteFormat::string(e.scannedAllocated) + (e.estimated ? QStringLiteral(" (partly estimated)") : QString()),
            QStringLiteral("Blocks allocated to scanned files. Clones and hard links can share blocks, so this is not "
                           "unique storage."),
            scan));
    scan->contentLayout()->addWidget(row(QStringLiteral("Logical size"), ByteFormat::string(e.scannedLogical),
                                         QStringLiteral("File lengths, including sparse regions. Not a "
                                                        "compression-savings figure."),
                                         scan));
    scan->contentLayout()->addWidget(row(QStringLiteral("Scanned"),
                                         DateFormat::abbreviated(e.scanFinished, true),
                                         QStringLiteral("Files may have changed since then; rescan for current "
                                                        "figures."),
                                         scan));
    if (e.summaryOnly) {
        scan->contentLayout()->addWidget(wrappingLabel(QStringLiteral("Low-storage summary: only a limited tree was "
                                                                      "kept."),
                                                       Fonts::qvCaption(), &Theme::warn, scan));
    }
    // The note is optional, and without one the card ends here with no blank line in its place.
    if (const auto coverage = e.coverageNote()) {
        scan->contentLayout()->addWidget(secondary(*coverage, scan, Fonts::qvCaption()));
    }
    column->addWidget(scan);

    // What the scan does not explain.
    QVCard* rest = section(QStringLiteral("What the scan does not explain"), content_);
    // The difference arrives as finished text, sign included. If there is none, the reason from
    // comparisonText() takes its place, and if that is missing too, the card goes straight on to
    // the note about shared blocks.
    if (const auto difference = e.usedMinusMeasured()) {
        rest->contentLayout()->addWidget(
            row(QStringLiteral("Used minus measured"), *difference,
                QStringLiteral("This is an arithmetic difference between readings taken at different times. It is "
                               "not removable junk. It can include unreadable or excluded locations, other file "
                               "systems, filesystem metadata and changes since the scan. Shared blocks can also make "
                               "it negative."),
                rest));
    } else if (const auto text = e.comparisonText()) {
        rest->contentLayout()->addWidget(secondary(*text, rest));
    }
    rest->contentLayout()->addWidget(secondary(QStringLiteral("Blocks shared between reflinked files and space held by "
                                                              "file-system snapshots are not measured. They are shown "
                                                              "as unavailable rather than zero."),
                                               rest, Fonts::qvCaption()));
    auto* buttons = new QHBoxLayout;
    auto* snapshots = new QPushButton(QStringLiteral("View Local Snapshots…"), rest);
    // The sheet is window modal, so it closes itself before asking for the next one; in the other
    // order both would be wanted over the same window at once.
    connect(snapshots, &QPushButton::clicked, this, [this] {
        reject();
        state_.showSheet(ShellSheet::snapshotInventory);
    });
    buttons->addWidget(snapshots);
    auto* inspect = new QPushButton(QStringLiteral("Inspect Items"), rest);
    inspect->setToolTip(QStringLiteral("The inspector shows allocation evidence for a selected item, including private "
                                       "allocation where the file system reports its extents."));
    // Closes first for the same reason, then switches to the scan tab before asking for the
    // inspector.
    connect(inspect, &QPushButton::clicked, this, [this] {
        reject();
        state_.setTab(AppTab::scan);
        state_.showInspector();
    });
    buttons->addWidget(inspect);
    buttons->addStretch(1);
    rest->contentLayout()->addLayout(buttons);
    rest->contentLayout()->addWidget(secondary(QStringLiteral("For a system-wide view, use your desktop's disk usage "
                                                              "settings. Quorvane does not delete snapshots or free "
                                                              "space by itself."),
                                               rest, Fonts::qvCaption()));
    column->addWidget(rest);
    // Takes up the spare height, so that cards shorter than the viewport stay together at the top.
    column->addStretch(1);
    listLayout_->addWidget(content_);
}

// Empty on the other two pages, even if cards from an earlier explanation still exist behind them.
// The search covers content_ alone, so a replaced column awaiting deletion adds nothing.
QStringList StorageExplanationView::shownTexts() const
{
    QStringList texts;
    if (!content_ || shown() != Shown::explained) {
        return texts;
    }
    for (QLabel* label : content_->findChildren<QLabel*>()) {
        // isHidden() is tested and not isVisible(), because labels inside a sheet that is not on
        // screen are not visible yet still count here.
        if (!label->isHidden() && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

} // namespace qv
