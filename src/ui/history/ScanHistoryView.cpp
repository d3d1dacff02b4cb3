/*
 * Shows the saved scans as cards with their index sizes and runs two operations on them: deleting
 * one scan and removing unused indexes. Both follow the same path: mark the view busy, let the
 * model or store work, show a notice in the callback, measure the sizes again, and only then clear
 * the busy state. rebuildCards() recreates the cards when the history or the sizes change, while
 * refresh() updates the existing widgets when the busy or scanning state changes. While busy, the
 * dialog refuses to close. Callbacks hold a guarded pointer, because the view may be destroyed
 * before they arrive.
 */
#include "ui/history/ScanHistoryView.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/DestructiveConfirmation.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Theme.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kHistoryWidth = 620;
constexpr int kHeight = 550;
constexpr int kHistoryInset = 20;

QString abbreviatedDateTime(const QDateTime& date)
{
    // Converted to local time first. Seconds are part of the pattern, so two scans finished within
    // the same minute still read differently.
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d, yyyy, h:mm:ss AP"));
}

} // namespace

ScanHistoryView::ScanHistoryView(AppState& state, QWidget* parent)
    : QDialog(parent), state_(state), store_(state.scanStore())
{
    setWindowTitle(QStringLiteral("Saved scan storage"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kHistoryWidth, kHeight);
    // Held in a member so that the question can be replaced; requestDeletion() goes ahead only
    // when it returns true.
    confirm_ = [](QWidget* host, const PersistedScan& scan) {
        return DestructiveConfirmation::ask(
            {QStringLiteral("Delete this saved scan?"), confirmationText(scan), {}, QStringLiteral("Delete saved scan")},
            host);
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kHistoryInset, kHistoryInset, kHistoryInset, kHistoryInset);
    column->setSpacing(14);
    const int textWidth = kHistoryWidth - 2 * kHistoryInset;

    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Saved scan storage"), Fonts::system(17, QFont::Bold),
                                      &Theme::ink, this));
    header->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("done"));
    done_->setAutoDefault(false);
    header->addWidget(done_);
    column->addLayout(header);

    auto* explanation = wrappingLabel(QStringLiteral("Delete an old scan record to make room for new scans. Your "
                                                     "original files and saved comparison points are not deleted."),
                                      Fonts::qvBody(), &Theme::muted, this);
    explanation->setFixedWidth(textWidth);
    column->addWidget(explanation);

    noticeLabel_ = wrappingLabel(QString(), Fonts::system(12), &Theme::ink, this);
    noticeLabel_->setObjectName(QStringLiteral("notice"));
    noticeLabel_->setFixedWidth(textWidth);
    noticeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(noticeLabel_);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    // An empty range shows a busy indicator, as the operations report no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(120);
    progressLabel_ = new ThemedLabel(QStringLiteral("Updating scan storage…"), Fonts::qvBody(), &Theme::ink, this);
    progressRow->addWidget(progress_);
    progressRow->addWidget(progressLabel_);
    progressRow->addStretch(1);
    column->addLayout(progressRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the cards keep their width when the list grows past the visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_ = new QWidget(scroll);
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(12);
    scroll->setWidget(list_);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* caption = wrappingLabel(QStringLiteral("Index sizes include scan databases and temporary journals; shared "
                                                 "history storage is separate. A scan still in use is kept until "
                                                 "released."),
                                  Fonts::system(10), &Theme::muted, this);
    caption->setFixedWidth(textWidth);
    column->addWidget(caption);

    auto* footer = new QHBoxLayout;
    removeUnused_ = new QPushButton(QStringLiteral("Remove unused scan indexes"), this);
    removeUnused_->setObjectName(QStringLiteral("removeUnused"));
    removeUnused_->setAutoDefault(false);
    footer->addWidget(removeUnused_);
    footer->addStretch(1);
    column->addLayout(footer);

    connect(done_, &QPushButton::clicked, this, &ScanHistoryView::reject);
    connect(removeUnused_, &QPushButton::clicked, this, &ScanHistoryView::removeUnused);
    // A changed history needs new cards; the two scanning signals below only change what is
    // enabled or visible, so refresh() is enough for them.
    connect(&store_, &ScanStore::historyChanged, this, &ScanHistoryView::rebuildCards);
    connect(&state_.session(), &ScanSession::isScanningChanged, this, &ScanHistoryView::refresh);
    connect(&state_.session(), &ScanSession::isCheckingScanStorageChanged, this, &ScanHistoryView::refresh);

    // The cards come first because refresh() works on existing ones. They start out as
    // "Measuring…", and measure() replaces them once the sizes arrive. The view is not marked busy
    // for this first measurement, so it can be closed meanwhile.
    rebuildCards();
    refresh();
    measure();
}

// Small sizes are rounded up so that an index with content never reads as nothing: 0 or less gives
// "Zero KB", 1 to 999 gives "1 KB", and from 1000 on the shared formatter takes over.
QString ScanHistoryView::bytes(qint64 count)
{
    if (count <= 0) {
        return QStringLiteral("Zero KB");
    }
    if (count < 1000) {
        return QStringLiteral("1 KB");
    }
    return ByteFormat::string(count);
}

bool ScanHistoryView::isOpen(const PersistedScan& scan) const
{
    const std::optional<ScanResult>& shown = state_.session().scan();
    // Without an index path on both sides there is nothing to compare, so such a scan counts as
    // not open.
    if (!scan.indexPath || !shown || !shown->indexPath) {
        return false;
    }
    // Cleaning makes different spellings of a path equal: "/a/./b" and "/a//b" both match "/a/b".
    // It works on the text alone and does not resolve symbolic links.
    return QDir::cleanPath(*shown->indexPath) == QDir::cleanPath(*scan.indexPath);
}

QString ScanHistoryView::confirmationText(const PersistedScan& scan)
{
    return PlainText::name(scan.rootPath) + '\n' + abbreviatedDateTime(scan.finishedAt) +
           QStringLiteral("\n\nThis saved scan cannot be restored. If its results are open, they will close. "
                          "Quorvane will also remove unused scan indexes. Your original files and saved comparison "
                          "points remain unchanged.");
}

QString ScanHistoryView::deletionNotice(const PersistedScan& scan, const ScanIndexCleanup::CleanupResult& result)
{
    QString text = QStringLiteral("Deleted the saved scan of ") + PlainText::name(scan.rootName) + QStringLiteral(". Removed ") +
                   bytes(result.reclaimedBytes) +
                   QStringLiteral(" of unused index storage. Original files are unchanged.");
    // This and the next check are independent: with two failures and nothing reclaimed, both
    // sentences are added.
    if (result.failures > 0) {
        text += QStringLiteral(" Some indexes could not be removed; retry cleanup.");
    }
    if (result.reclaimedBytes == 0) {
        text += QStringLiteral(" An index may still be shared or in use; retry cleanup once it is released.");
    }
    return text;
}

QString ScanHistoryView::cleanupNotice(const ScanIndexCleanup::CleanupResult& result)
{
    // For 3 removed, 640 bytes, 2 skipped and no failures this reads "Removed 3 unused indexes (1
    // KB). 2 protected or recently used; 0 could not be removed."
    return QStringLiteral("Removed %1 unused indexes (%2). %3 protected or recently used; %4 could not be removed.")
        .arg(result.removedIndexes)
        .arg(bytes(result.reclaimedBytes))
        .arg(result.skippedIndexes)
        .arg(result.failures);
}

// Asks the store for the index sizes and replaces the whole table when they arrive. The optional
// follow-up runs after the cards show the new sizes, and does not run if the view is gone by then.
void ScanHistoryView::measure(std::function<void()> then)
{
    const QPointer<ScanHistoryView> self(this);
    store_.indexSizes([self, then = std::move(then)](ScanStore::IndexSizes sizes) {
        if (!self) {
            return;
        }
        self->sizes_ = std::move(sizes);
        self->measured_ = true;
        // Size labels are written only when a card is made, so new sizes need new cards.
        self->rebuildCards();
        if (then) {
            then();
        }
    });
}

void ScanHistoryView::requestDeletion(const PersistedScan& scan)
{
    // Checks the same conditions that disable the delete buttons, so a call that does not come
    // from an enabled button is held back too.
    if (busy_ || state_.session().isScanning() || state_.session().isCheckingScanStorage()) {
        return;
    }
    // With no question set, nothing is deleted.
    if (confirm_ && confirm_(this, scan)) {
        deleteScan(scan);
    }
}

void ScanHistoryView::deleteScan(const PersistedScan& scan)
{
    // Set before the request goes out, so that no second operation can start and the dialog stays
    // open until the outcome is shown.
    setBusy(true);
    const QPointer<ScanHistoryView> self(this);
    // The scan is captured by value: the notice needs its name and id after its record may have
    // left the history.
    state_.deleteSavedScan(scan, [self, scan](auto result, std::optional<QString> error) {
        if (!self) {
            return;
        }
        if (result) {
            self->setNotice(deletionNotice(scan, *result));
        } else {
            const QString description = error.value_or(QStringLiteral("Unknown error"));
            // An error can come from either of two steps, and the history tells them apart. If the
            // scan is still listed, the deletion itself failed; if it is gone, only the index
            // cleanup was left unfinished.
            bool stillListed = false;
            for (const PersistedScan& listed : self->store_.history()) {
                stillListed = stillListed || listed.id == scan.id;
            }
            self->setNotice(stillListed ? QStringLiteral("Could not delete saved scan: ") + description
                                        : QStringLiteral("Saved scan deleted, but index cleanup could not finish: ") +
                                              description);
        }
        // Busy ends only after the new sizes are in. The cards rebuilt by measure() are therefore
        // created with disabled buttons, and the refresh inside setBusy(false) enables them.
        self->measure([self] {
            if (self) {
                self->setBusy(false);
            }
        });
    });
}

void ScanHistoryView::removeUnused()
{
    if (busy_ || state_.session().isScanning() || state_.session().isCheckingScanStorage()) {
        return;
    }
    setBusy(true);
    // Stays empty when no scan is shown or the shown one has no index; otherwise the index path of
    // the results on screen goes along with the request.
    std::optional<QString> protecting;
    if (const std::optional<ScanResult>& shown = state_.session().scan()) {
        protecting = shown->indexPath;
    }
    const QPointer<ScanHistoryView> self(this);
    store_.removeUnusedIndexes(protecting, {}, [self](auto result, std::optional<QString> error) {
        if (!self) {
            return;
        }
        // An empty result means the cleanup did not complete. Single indexes that could not be
        // removed are counted inside a result instead and appear in the normal notice.
        self->setNotice(result ? cleanupNotice(*result)
                               : QStringLiteral("Could not complete cleanup: ") +
                                     error.value_or(QStringLiteral("Unknown error")));
        self->measure([self] {
            if (self) {
                self->setBusy(false);
            }
        });
    });
}

void ScanHistoryView::setBusy(bool busy)
{
    // The flag must change before refresh(), which derives the buttons, the progress row and the
    // Done button from it.
    busy_ = busy;
    refresh();
}

void ScanHistoryView::setNotice(const QString& text)
{
    notice_ = text;
    refresh();
}

void ScanHistoryView::rebuildCards()
{
    // Everything goes, the trailing stretch included, so each rebuild starts from an empty layout
    // and cards do not pile up.
    discardLayoutItems(listLayout_);
    const std::vector<PersistedScan>& history = store_.history();
    if (history.empty()) {
        auto* empty = wrappingLabel(QStringLiteral("No saved scans. Unused scan records can still be cleaned up "
                                                   "below."),
                                    Fonts::qvBody(), &Theme::muted, list_);
        empty->setObjectName(QStringLiteral("emptyHistory"));
        listLayout_->addWidget(empty);
    }
    // New buttons must start in the right state, because a rebuild is not always followed by
    // refresh(), for example when the history changes.
    const bool actionsEnabled = !busy_ && !state_.session().isScanning() && !state_.session().isCheckingScanStorage();
    for (const PersistedScan& scan : history) {
        auto* card = new QVCard(12, 10, list_);
        // The id in the name links the card to its scan; refresh() reads it back from there.
        card->setObjectName(QStringLiteral("scan.%1").arg(scan.id));
        QVBoxLayout* lines = card->contentLayout();
        lines->setSpacing(6);

        auto* top = new QHBoxLayout;
        auto* name = new ElidingLabel(scan.rootName, Fonts::qvHeadline(), &Theme::ink, Qt::ElideMiddle, card);
        top->addWidget(name, 1);
        // A plain lookup that adds no entry; a scan without a measured size shows "Measuring…".
        const auto size = sizes_.constFind(scan.id);
        auto* sizeLabel = new ThemedLabel(size == sizes_.constEnd() ? QStringLiteral("Measuring…")
                                                                    : bytes(*size) + QStringLiteral(" index"),
                                          Fonts::qvBody(), &Theme::ink, card);
        sizeLabel->setObjectName(QStringLiteral("size"));
        top->addWidget(sizeLabel);
        lines->addLayout(top);

        auto* path = new ElidingLabel(scan.rootPath, Fonts::system(10), &Theme::muted, Qt::ElideMiddle, card);
        copiesPathExactly(path, scan.rootPath);
        lines->addWidget(path);
        lines->addWidget(new ThemedLabel(abbreviatedDateTime(scan.finishedAt), Fonts::system(10), &Theme::ink, card));

        auto* bottom = new QHBoxLayout;
        auto* open = new ThemedLabel(QStringLiteral("Currently open. Deleting this record will close its results."),
                                     Fonts::system(10), &Theme::muted, card);
        open->setObjectName(QStringLiteral("currentlyOpen"));
        open->setVisible(isOpen(scan));
        bottom->addWidget(open);
        bottom->addStretch(1);
        auto* remove = new QPushButton(QStringLiteral("Delete saved scan…"), card);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setAutoDefault(false);
        remove->setEnabled(actionsEnabled);
        remove->setAccessibleName(QStringLiteral("Delete saved scan of ") + scan.rootName + QStringLiteral(" from ") +
                                  DateFormat::abbreviated(scan.finishedAt, true));
        setTextColor(remove, ThemeColor(errorColor));
        // The handler keeps its own copy of the scan, since the loop variable refers to an element
        // of the store's list, which can change before the click.
        connect(remove, &QPushButton::clicked, this, [this, scan] { requestDeletion(scan); });
        bottom->addWidget(remove);
        lines->addLayout(bottom);
        listLayout_->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    listLayout_->addStretch(1);
}

void ScanHistoryView::refresh()
{
    const bool actionsEnabled = !busy_ && !state_.session().isScanning() && !state_.session().isCheckingScanStorage();
    done_->setEnabled(!busy_);
    removeUnused_->setEnabled(actionsEnabled);
    noticeLabel_->setVisible(notice_.has_value());
    noticeLabel_->setText(notice_.value_or(QString()));
    progress_->setVisible(busy_);
    progressLabel_->setVisible(busy_);
    // The delete buttons of all cards share one object name, so a single search through the list
    // finds them.
    for (QPushButton* remove : list_->findChildren<QPushButton*>(QStringLiteral("delete"))) {
        remove->setEnabled(actionsEnabled);
    }
    for (QVCard* card : list_->findChildren<QVCard*>()) {
        bool ok = false;
        // Skips the five characters of "scan.", so "scan.42" gives 42. A name without a number
        // after that clears ok, and the card is passed over.
        const qint64 id = card->objectName().mid(5).toLongLong(&ok);
        QLabel* open = card->findChild<QLabel*>(QStringLiteral("currentlyOpen"));
        if (!ok || !open) {
            continue;
        }
        // The note is checked again here because the open scan can change while the cards stay. A
        // card whose scan is no longer listed keeps its note as it was.
        for (const PersistedScan& scan : store_.history()) {
            if (scan.id == id) {
                open->setVisible(isOpen(scan));
            }
        }
    }
}

void ScanHistoryView::reject()
{
    // Done and Escape both arrive here. Staying open keeps the view alive to show the notice of
    // the running operation.
    if (busy_) {
        return;
    }
    QDialog::reject();
}

void ScanHistoryView::closeEvent(QCloseEvent* event)
{
    // Refuses the window's own close request under the same condition as reject(); the event must
    // be ignored explicitly, or the window would close.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace qv
