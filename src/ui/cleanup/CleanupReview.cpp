/*
 * Shows the staged cleanup items on one page and, after a run started here, that run's results on
 * a second page. Model changes are queued by scheduleRefresh(); refresh() then re-reads the queue,
 * rebuilds the list and picks the page. askToMove() copies the staged items into reviewedItems_,
 * and the confirmed press hands that copy to the model. While awaitingSession_ is set, the next
 * session id the queue reports becomes runSessionID_, and the results page needs that id and an
 * idle queue. Closing goes through done(), which tells the model once.
 */
#include "ui/cleanup/CleanupReview.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/state/CleanupModel.hpp"
#include "core/state/FileActions.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/DestructiveConfirmation.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/cleanup/StorageGoalCard.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/SheetSizing.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

// ---------------------------------------------------------------------------
// Texts

QString CleanupReview::moveButtonText(qsizetype count)
{
    // The count is written with plain digits: 1 gives "Move 1 Item to Trash…", 3 gives "Move 3
    // Items to Trash…".
    return QStringLiteral("Move ")
        + CountFormat::counted(count, QStringLiteral("Item"), QStringLiteral("Items"), CountFormat::Digits::plain)
        + QStringLiteral(" to Trash…");
}

QString CleanupReview::confirmationTitle(qsizetype count)
{
    return QStringLiteral("Move ")
        + CountFormat::counted(count, QStringLiteral("reviewed item"), QStringLiteral("reviewed items"),
                               CountFormat::Digits::plain)
        + QStringLiteral(" to Trash?");
}

QString CleanupReview::itemSizeText(qint64 allocatedSize)
{
    return allocatedSize <= 0 ? QStringLiteral("Size not measured") : ByteFormat::string(allocatedSize);
}

QString CleanupReview::captionText(const CleanupItem& item)
{
    // The top four bits of a POSIX mode hold the file type, and 0x4000 there means a directory:
    // 0x41ED masks to 0x4000, a regular file's 0x81A4 to 0x8000. Without an identity the type is
    // unknown and the item shows its reason instead.
    if (item.identity && (item.identity->mode & 0xF000) == 0x4000) {
        return QStringLiteral("Entire folder and ALL contents will move to Trash.");
    }
    // A reason may name a path ("Duplicate of …"): drawn on one line.
    return PlainText::name(item.reason);
}

// Turns a journal status into row text: "pending" gets a sentence of its own, anything else only a
// capital first letter, so "moved" reads "Moved".
QString CleanupReview::receiptStatusText(const QString& status)
{
    if (status == QLatin1String("pending")) {
        return QStringLiteral("Interrupted — check File Manager before trying again");
    }
    if (status.isEmpty()) {
        return status;
    }
    return status.left(1).toUpper() + status.mid(1);
}

// ---------------------------------------------------------------------------

CleanupReview::CleanupReview(CleanupModel& model, QWidget* parent) : QDialog(parent), model_(model)
{
    setWindowTitle(tr("Review Cleanup"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 480);
    SheetSizing::resizeWithin(this, {760, 620});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The review must be added first and the results second: showResults() counts on page 1 being
    // the results, for the index and for the parent of the results view.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    // Review layout.
    auto* review = new QWidget(pages_);
    auto* column = new QVBoxLayout(review);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(tr("Review Cleanup"), Fonts::system(17, QFont::Bold), std::nullopt, review));
    header->addStretch(1);
    done_ = new QPushButton(tr("Done"), review);
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done_);
    column->addLayout(header);
    // No file here is a cloud placeholder, so the warning about synced files
    // vanishing from other devices is left out.
    column->addWidget(plainLabel(tr("Only the items below will move to Trash. Moving to Trash does not immediately "
                                    "free space. You can inspect the Trash in File Manager afterward."),
                                 Fonts::qvBody(), &Theme::muted, review));
    goalHost_ = new QWidget(review);
    auto* goalLayout = new QVBoxLayout(goalHost_);
    goalLayout->setContentsMargins(0, 0, 0, 0);
    goal_ = new StorageGoalCard(model_, goalHost_);
    goalLayout->addWidget(goal_);
    column->addWidget(goalHost_);
    error_ = plainLabel(QString(), Fonts::qvBody(), errorColor, review);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error_);

    auto* scroll = new QScrollArea(review);
    scroll->setWidgetResizable(true);
    // Rows fit the sheet's width (long names are cut, paths wrap): the list
    // scrolls only down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    clear_ = new QPushButton(tr("Clear Staged Items"), review);
    connect(clear_, &QPushButton::clicked, this, [this] { model_.queue().clear(); });
    bottom->addWidget(clear_);
    bottom->addStretch(1);
    spinner_ = new QProgressBar(review);
    // An empty range (0 to 0) makes the bar a busy indicator, since no progress figure is read
    // here.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(60);
    spinner_->setAccessibleName(tr("Cleanup in progress"));
    bottom->addWidget(spinner_);
    stop_ = new QPushButton(tr("Stop After Current Item"), review);
    connect(stop_, &QPushButton::clicked, this, [this] { model_.queue().stopAfterCurrentItem(); });
    bottom->addWidget(stop_);
    move_ = new QPushButton(review);
    // Push buttons in a QDialog are auto-default, so Enter may press one that was not chosen on
    // purpose; both flags are off to keep the key from picking this one.
    move_->setDefault(false);
    move_->setAutoDefault(false);
    connect(move_, &QPushButton::clicked, this, &CleanupReview::askToMove);
    bottom->addWidget(move_);
    column->addLayout(bottom);
    pages_->addWidget(review);

    // Results layout.
    auto* resultsPage = new QWidget(pages_);
    resultsLayout_ = new QVBoxLayout(resultsPage);
    resultsLayout_->setContentsMargins(24, 24, 24, 24);
    resultsLayout_->setSpacing(12);
    auto* resultsRow = new QHBoxLayout;
    back_ = new QPushButton(tr("Back to Review Queue"), resultsPage);
    connect(back_, &QPushButton::clicked, this, [this] {
        // Forgetting the session makes showsResults() false, so refresh() returns to the review
        // page. The view stays in results_, hidden with its page, until a run with another id
        // replaces it.
        runSessionID_.reset();
        refresh();
    });
    resultsRow->addWidget(back_);
    resultsRow->addStretch(1);
    resultsDone_ = new QPushButton(tr("Done"), resultsPage);
    connect(resultsDone_, &QPushButton::clicked, this, &QDialog::reject);
    resultsRow->addWidget(resultsDone_);
    resultsLayout_->addLayout(resultsRow);
    pages_->addWidget(resultsPage);

    CleanupQueue& queue = model_.queue();
    // The run this sheet started reports its session; a run started before
    // the sheet opened is not followed.
    connect(&queue, &CleanupQueue::lastSessionIDChanged, this, [this] {
        const auto& id = model_.queue().lastSessionID();
        // Only an awaited id is taken, and the flag drops with it, so ids of later runs started
        // elsewhere do not replace the one shown. The id may come while the run is still going.
        if (id && awaitingSession_) {
            runSessionID_ = *id;
            awaitingSession_ = false;
        }
    });
    // If the run ends and the queue holds no session id, the wait is dropped; otherwise the id of
    // some later run would be taken for this one.
    connect(&queue, &CleanupQueue::isRunningChanged, this, [this] {
        if (!model_.queue().isRunning() && awaitingSession_ && !model_.queue().lastSessionID()) {
            awaitingSession_ = false;
        }
    });
    // The visibility test keeps the sheet from being rejected twice: done() hides the dialog
    // before it calls closeReview().
    connect(&queue, &CleanupQueue::showReviewChanged, this, [this] {
        if (!model_.queue().showReview() && isVisible()) {
            reject();
        }
    });
    connect(&model_, &CleanupModel::changed, this, &CleanupReview::scheduleRefresh);
    // Every widget that refresh() touches must exist by now, as it uses them without null checks.
    refresh();
}

CleanupSessionResultsView* CleanupReview::resultsView() const { return results_.data(); }

// Both conditions matter: with the id alone the page would switch during the run and take the Stop
// button out of sight.
bool CleanupReview::showsResults() const
{
    return runSessionID_.has_value() && !model_.queue().isRunning();
}

// Queued because the change may come from a press on Remove, whose row rebuildList() discards; the
// click handler has to return first.
void CleanupReview::scheduleRefresh()
{
    refreshLater_.request();
}

void CleanupReview::refresh()
{
    const CleanupQueue& queue = model_.queue();
    const bool running = queue.isRunning();
    const qsizetype count = qsizetype(queue.items().size());

    goalHost_->setVisible(model_.storageGoal().has_value());
    error_->setVisible(queue.lastError().has_value());
    error_->setText(queue.lastError().value_or(QString()));
    clear_->setEnabled(!running);
    spinner_->setVisible(running);
    stop_->setVisible(running);
    // Move and Stop trade places: one is shown while the queue is idle, the other while it runs.
    // Move is also disabled when nothing is staged or a scan is going on.
    move_->setVisible(!running);
    move_->setText(moveButtonText(count));
    move_->setEnabled(count > 0 && !model_.isScanning());
    // The queue can change under an open confirmation, so the title follows the current count; the
    // frozen reviewedItems_ is left as it is.
    if (confirm_) {
        confirm_->setText(confirmationTitle(count));
    }
    rebuildList();
    showResults(showsResults());
}

// Creates the results view on demand and switches the page. Passing true requires runSessionID_ to
// be set, as it is dereferenced unchecked; showsResults() ensures that.
void CleanupReview::showResults(bool on)
{
    if (on) {
        // A view belongs to one session, so it is reused across refreshes and replaced only for
        // another id. The old one is hidden at once because deleteLater() leaves it alive until
        // the event loop runs.
        if (!results_ || results_->sessionID() != *runSessionID_) {
            if (results_) {
                results_->hide();
                results_->deleteLater();
            }
            results_ = new CleanupSessionResultsView(model_, *runSessionID_, true, pages_->widget(1));
            // Taken once per view and not on each refresh, so that done() can tell this message
            // from a newer one.
            messageBesideResults_ = model_.queue().lastError();
            resultsLayout_->insertWidget(0, results_, 1);
        }
        back_->setVisible(!model_.queue().items().empty());
    }
    pages_->setCurrentIndex(on ? 1 : 0);
}

// Finds a row by the object name rebuildList() gave it. The search starts at list_, so the equally
// named rows of the results view are not met.
QWidget* CleanupReview::itemRow(const QUuid& id) const
{
    return list_->findChild<QWidget*>(QStringLiteral("item-") + id.toString(QUuid::WithoutBraces));
}

QStringList CleanupReview::receiptRowTexts() const
{
    QStringList texts;
    for (QWidget* row : list_->findChildren<QWidget*>(QStringLiteral("receipt"))) {
        if (!row->isHidden()) {
            texts << row->accessibleName();
        }
    }
    return texts;
}

// Discards every row and builds the list anew: items, then receipts, then a stretch that keeps
// short lists at the top. Pointers to rows must therefore not be kept across a refresh.
void CleanupReview::rebuildList()
{
    discardLayoutItems(listLayout_);
    const CleanupQueue& queue = model_.queue();
    const bool running = queue.isRunning();
    if (queue.items().empty()) {
        // The sheet opens from the menu too, and stays open once cleared.
        auto* none = plainLabel(tr("Nothing is staged for cleanup."), Fonts::qvBody(), &Theme::muted, list_);
        none->setObjectName(QStringLiteral("nothingStaged"));
        listLayout_->addWidget(none);
    }
    for (const CleanupItem& item : queue.items()) {
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("item-") + item.id.toString(QUuid::WithoutBraces));
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 6, 0, 6);
        v->setSpacing(6);
        auto* top = new QHBoxLayout;
        // A long name is cut in the middle; its size and Remove always show.
        auto* name = new ElidingLabel(item.name, Fonts::system(13, QFont::DemiBold), &Theme::ink, Qt::ElideMiddle, row);
        name->setObjectName(QStringLiteral("name"));
        // With its width hint ignored, a long name cannot widen the row; it gets what the size and
        // Remove leave over.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        name->setToolTip(PlainText::nameToolTip(item.name));
        top->addWidget(name, 1);
        auto* size = plainLabel(itemSizeText(item.allocatedSize), Fonts::qvBody(), &Theme::muted, row);
        size->setObjectName(QStringLiteral("size"));
        size->setWordWrap(false);
        top->addWidget(size);
        auto* remove = new QPushButton(tr("Remove"), row);
        remove->setObjectName(QStringLiteral("remove"));
        Symbols::iconOn(remove, QStringLiteral("minus.circle"), &Theme::ink);
        remove->setEnabled(!running);
        // The handler owns a copy because item refers into the queue's storage, which may have
        // changed by the time of the click.
        const CleanupItem copy = item;
        connect(remove, &QPushButton::clicked, this, [this, copy] { model_.queue().remove(copy); });
        top->addWidget(remove);
        v->addLayout(top);
        // Selectable; a path without spaces wraps anywhere.
        auto* path = new PathText(item.path, Fonts::qvCaption(), &Theme::ink, row);
        path->setObjectName(QStringLiteral("path"));
        v->addWidget(path);
        v->addWidget(plainLabel(captionText(item), Fonts::qvCaption(), &Theme::muted, row));
        const auto failure = queue.failures().constFind(item.id);
        if (failure != queue.failures().cend()) {
            auto* why = plainLabel(PlainText::name(*failure), Fonts::qvCaption(), errorColor, row);
            why->setObjectName(QStringLiteral("failure"));
            v->addWidget(why);
        }
        auto* buttons = new QHBoxLayout;
        auto* reveal = new QPushButton(tr("Reveal in File Manager"), row);
        reveal->setFlat(true);
        const QString itemPath = item.path;
        connect(reveal, &QPushButton::clicked, this, [itemPath] { DesktopActions::revealInFileManager(itemPath); });
        auto* look = new QPushButton(tr("Quick Look"), row);
        look->setFlat(true);
        connect(look, &QPushButton::clicked, this, [itemPath] { FileActions::quickLook({itemPath}); });
        buttons->addWidget(reveal);
        buttons->addWidget(look);
        buttons->addStretch(1);
        v->addLayout(buttons);
        listLayout_->addWidget(row);
    }

    const auto& receipts = queue.receipts();
    if (!receipts.empty()) {
        listLayout_->addWidget(plainLabel(tr("Recent operations"), Fonts::qvLabel(), &Theme::faintText, list_));
        // Taken from the front in the queue's order: 35 receipts give 20 rows, 3 receipts give 3.
        const size_t shown = std::min<size_t>(receipts.size(), kShownReceipts);
        for (size_t i = 0; i < shown; ++i) {
            const CleanupReceipt& r = receipts[i];
            auto* row = new QWidget(list_);
            row->setObjectName(QStringLiteral("receipt"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto* v = new QVBoxLayout;
            v->setSpacing(2);
            const QString name = QFileInfo(r.source).fileName();
            auto* nameLabel = new ElidingLabel(name, Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, row);
            nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            v->addWidget(nameLabel);
            const QString status = receiptStatusText(r.status);
            v->addWidget(plainLabel(status, Fonts::qvCaption(), &Theme::muted, row));
            QString accessible = name + QStringLiteral(" · ") + status;
            if (r.message) {
                v->addWidget(plainLabel(PlainText::name(*r.message), Fonts::qvCaption(), &Theme::muted, row));
                accessible += QStringLiteral(" · ") + *r.message;
            }
            h->addLayout(v, 1);
            if (r.destination) {
                auto* reveal = new QPushButton(tr("Reveal in Trash"), row);
                const QString destination = *r.destination;
                connect(reveal, &QPushButton::clicked, this, [destination] { DesktopActions::revealInFileManager(destination); });
                h->addWidget(reveal, 0, Qt::AlignVCenter);
            }
            row->setAccessibleName(accessible);
            listLayout_->addWidget(row);
        }
    }
    listLayout_->addStretch(1);
}

void CleanupReview::askToMove()
{
    // The list is frozen before the test for an open box, so a second call renews the frozen list
    // but opens no second confirmation.
    reviewedItems_ = model_.queue().items();
    if (confirm_) {
        return;
    }
    const QString title = confirmationTitle(qsizetype(model_.queue().items().size()));
    QPushButton* move = nullptr;
    auto* box = DestructiveConfirmation::create(
        {title, title,
         tr("Whole folders include every file inside them. Quorvane never empties Trash or permanently deletes these "
            "files. Protected, changed or inaccessible items remain in the queue."),
         tr("Move to Trash")},
        this, &move);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block, so the answer arrives here. Any other button leaves the queue alone.
    // The frozen list is handed over, not the current one, and the model's answer decides whether
    // this sheet waits for a session id.
    connect(box, &QMessageBox::buttonClicked, this, [this, move](QAbstractButton* button) {
        if (button == move) {
            awaitingSession_ = model_.moveToTrash(reviewedItems_);
        }
    });
    // Both are QPointers: WA_DeleteOnClose destroys the box after it closes, they turn null, and
    // the next askToMove() can open a new one.
    confirm_ = box;
    confirmMove_ = move;
    box->open();
}

void CleanupReview::done(int result)
{
    // An unanswered confirmation is closed first, so that it cannot start a move once the sheet
    // has gone.
    if (confirm_) {
        confirm_->close();
    }
    QDialog::done(result);
    if (dismissed_) {
        return;
    }
    // Set before the calls into the model, so that if one of them leads back into done() the model
    // is not told again.
    dismissed_ = true;
    // A run's failures were read beside their reasons; the same message
    // again, in an alert without them, tells nothing more.
    if (showsResults() && messageBesideResults_ && model_.queue().lastError() == messageBesideResults_) {
        model_.queue().dismissError();
    }
    // The order counts: a repeated message is dismissed above before the review is reported
    // closed, because lastError gets an alert of its own while no review sheet is up.
    model_.queue().closeReview();
    model_.cleanupReviewDidDismiss();
}

} // namespace qv
