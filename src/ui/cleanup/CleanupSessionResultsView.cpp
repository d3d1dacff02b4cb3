/*
 * Shows the stored record of one cleanup session: a summary, separate measurements, a row for each
 * reviewed item and follow-up actions. The static functions turn record values into text;
 * refresh() fetches the record by id and build() replaces everything below the fixed header. Model
 * changes and a finished retry refresh it on a later turn of the event loop. The view is either
 * embedded in another sheet or alone in the results sheet, where dismissRequested closes the
 * dialog and its done() tells the model.
 */
#include "ui/cleanup/CleanupSessionResultsView.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/DestructiveConfirmation.hpp"
#include "ui/theme/SheetSizing.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace qv {

using Outcome = CleanupSession::Outcome;

namespace {

QFont headline() { return Fonts::system(13, QFont::DemiBold); }
QFont caption() { return Fonts::system(11); }

} // namespace

// ---------------------------------------------------------------------------
// Texts

QString CleanupSessionResultsView::startTime(const QDateTime& date)
{
    return DateFormat::abbreviated(date, true);
}

QString CleanupSessionResultsView::readingTime(const QDateTime& date)
{
    return DateFormat::timeOfDay(date);
}

// Moved, not moved and not attempted are listed even when zero; interrupted items only when there
// are some. Five items could read "Reviewed 5 items on …: 3 moved · 1 not moved · 1 not
// attempted". Moved includes items whose record is incomplete.
QString CleanupSessionResultsView::summaryLine(const CleanupSession& session)
{
    QStringList parts;
    parts << QString::number(session.count(Outcome::moved) + session.count(Outcome::movedRecordIncomplete))
            + QStringLiteral(" moved");
    parts << QString::number(session.count(Outcome::failed)) + QStringLiteral(" not moved");
    parts << QString::number(session.count(Outcome::notAttempted)) + QStringLiteral(" not attempted");
    const int unresolved = session.count(Outcome::unresolved);
    if (unresolved >= 1) {
        parts << QString::number(unresolved) + QStringLiteral(" interrupted");
    }
    const qsizetype n = qsizetype(session.items.size());
    QString line = QStringLiteral("Reviewed ") + CountFormat::counted(n, QStringLiteral("item"), QStringLiteral("items"))
        + QStringLiteral(" on ") + startTime(session.started) + QStringLiteral(": ") + parts.join(QStringLiteral(" · "));
    // A record still in the running state has no recorded end, so the line says so after the
    // counts.
    if (session.state == CleanupSession::State::running) {
        line += QStringLiteral(" · session interrupted");
    }
    return line;
}

// Writes the change in free space with its sign: a gain or zero gets "+", a loss gets the minus
// sign U+2212 before its magnitude, so -4096 is formatted as 4096 behind the sign. With no
// comparable figure it says "Unavailable", which differs from a change of zero.
QString CleanupSessionResultsView::changeText(const VolumeChangeObservation& observation)
{
    const std::optional<qint64> d = observation.signedFreeChange();
    if (!d) {
        return QStringLiteral("Unavailable");
    }
    if (*d >= 0) {
        return QStringLiteral("+") + ByteFormat::string(*d);
    }
    // The magnitude of the lowest value does not fit; one byte less reads the same.
    const qint64 magnitude = *d == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -*d;
    return QString(QChar(0x2212)) + ByteFormat::string(magnitude);
}

QString CleanupSessionResultsView::observationNote(const VolumeChangeObservation& observation)
{
    // Both are tested because the text needs the date of the second reading. The two cases below
    // tell a missing later reading from readings that exist but give no figure.
    if (observation.signedFreeChange() && observation.result) {
        return QStringLiteral("Free space ") + readingTime(observation.baseline.date) + QStringLiteral(" → ")
            + readingTime(observation.result->date)
            + QStringLiteral(". Other apps, snapshots, the Trash and blocks shared by reflinked files all affect this "
                             "figure.");
    }
    if (!observation.result) {
        return QStringLiteral("No comparable reading after the session; the volume may have been disconnected.");
    }
    return QStringLiteral("The before or after reading was unavailable, or the volume identity changed.");
}

// Explains how far the measured total can be relied on: 0 gives the plain note, 2 gives "2
// reviewed items were not individually measured and count as zero."
QString CleanupSessionResultsView::reviewedNote(int unmeasured)
{
    if (unmeasured < 1) {
        return QStringLiteral("As measured by the scan at staging time.");
    }
    return CountFormat::counted(unmeasured, QStringLiteral("reviewed item was"), QStringLiteral("reviewed items were"))
        + QStringLiteral(" not individually measured and count as zero.");
}

// An item without any result reads the same as one recorded as not attempted. statusSymbol() makes
// the same choices, so a new outcome needs a case in both.
QString CleanupSessionResultsView::statusText(const std::optional<CleanupSession::ItemResult>& result)
{
    if (!result) {
        return QStringLiteral("Not attempted");
    }
    switch (result->outcome) {
    case Outcome::moved: return QStringLiteral("Moved to Trash");
    case Outcome::movedRecordIncomplete: return QStringLiteral("Moved — record incomplete");
    case Outcome::failed: return QStringLiteral("Not moved");
    case Outcome::notAttempted: return QStringLiteral("Not attempted");
    case Outcome::unresolved: return QStringLiteral("Interrupted — check File Manager");
    }
    // Reached only by a value outside the listed outcomes. With no default label the compiler can
    // warn when a new outcome is left out of the switch.
    return QStringLiteral("Not attempted");
}

QString CleanupSessionResultsView::statusSymbol(const std::optional<CleanupSession::ItemResult>& result)
{
    if (!result) {
        return QStringLiteral("minus.circle");
    }
    switch (result->outcome) {
    case Outcome::moved: return QStringLiteral("checkmark.circle");
    case Outcome::movedRecordIncomplete: return QStringLiteral("exclamationmark.circle");
    case Outcome::failed: return QStringLiteral("xmark.circle");
    case Outcome::notAttempted: return QStringLiteral("minus.circle");
    case Outcome::unresolved: return QStringLiteral("questionmark.circle");
    }
    return QStringLiteral("minus.circle");
}

// Zero and negative sizes count as not measured. The leading separator is part of the text because
// it is appended straight to the status.
QString CleanupSessionResultsView::sizePart(qint64 allocatedSize)
{
    if (allocatedSize < 1) {
        return QStringLiteral(" · size not measured");
    }
    return QStringLiteral(" · ") + ByteFormat::string(allocatedSize) + QStringLiteral(" measured");
}

// ---------------------------------------------------------------------------
// View

CleanupSessionResultsView::CleanupSessionResultsView(CleanupModel& model, QUuid sessionID, bool embedded,
                                                     QWidget* parent)
    : QWidget(parent), model_(model), sessionID_(sessionID), embedded_(embedded)
{
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(14);
    // An embedded view adds no margin, as the page around it brings its own, and no Done button,
    // as the host sheet has one.
    const int margin = embedded_ ? 0 : 24;
    layout_->setContentsMargins(margin, margin, margin, margin);
    auto* header = new QHBoxLayout;
    auto* title = plainLabel(tr("Cleanup Results"), Fonts::system(17, QFont::Bold), std::nullopt, this, false);
    header->addWidget(title);
    header->addStretch(1);
    if (!embedded_) {
        done_ = new QPushButton(tr("Done"), this);
        connect(done_, &QPushButton::clicked, this, &CleanupSessionResultsView::dismissRequested);
        header->addWidget(done_);
    }
    layout_->addLayout(header);
    connect(&model_, &CleanupModel::changed, this, &CleanupSessionResultsView::scheduleRefresh);
    refresh();
}

void CleanupSessionResultsView::keyPressEvent(QKeyEvent* event)
{
    // Standing alone, the view turns Escape into a request to close. Embedded, the key goes to the
    // base class, which leaves it to the dialog around the view.
    if (!embedded_ && event->key() == Qt::Key_Escape) {
        emit dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CleanupSessionResultsView::scheduleRefresh()
{
    // Rebuilt on the next turn of the event loop: the change may come from
    // a button of the content about to be replaced.
    refreshLater_.request();
}

void CleanupSessionResultsView::refresh()
{
    // The record is held by value for the length of build(), which gets a pointer to it and must
    // not keep that pointer; a null pointer means the id is no longer in the store.
    const std::optional<CleanupSession> session = model_.queue().sessions().session(sessionID_);
    build(session ? &*session : nullptr);
}

// Replaces the content widget and everything in it; the header outside it stays. Button pointers
// are set anew on each pass, while retrying_, retryMessage_ and confirmDelete_ belong to the view
// and outlast a rebuild.
void CleanupSessionResultsView::build(const CleanupSession* session)
{
    // Hidden at once, because deleteLater() keeps the old content alive until the event loop runs
    // and both would otherwise be seen together.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    auto* content = new QWidget(this);
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    layout_->addWidget(content, 1);
    // Shown once filled, in this turn (a layout shows a new child only on the
    // next one): a rebuild never leaves a moment with no content shown.
    const auto showFilled = qScopeGuard([content] { content->show(); });

    if (!session) {
        column->addWidget(
            plainLabel(tr("This session record is no longer available."), Fonts::qvBody(), &Theme::muted, content));
        column->addStretch(1);
        // The old buttons go with the old content, and retry() tests retry_ before using it, so
        // the pointers must not keep the former addresses.
        retry_ = rescan_ = save_ = delete_ = nullptr;
        return;
    }
    const CleanupSession& s = *session;

    column->addWidget(plainLabel(summaryLine(s), Fonts::qvBody(), &Theme::muted, content));
    if (s.stopReason) {
        column->addWidget(plainLabel(*s.stopReason, Fonts::qvBody(), &Theme::warn, content));
    }
    // This message belongs to the session store and not to this record; it is where a failed
    // deletion from askDelete() shows up.
    if (const auto& error = model_.queue().sessions().lastError()) {
        column->addWidget(plainLabel(*error, caption(), &Theme::warn, content));
    }

    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Rows fit the sheet's width (long names are cut in the middle, paths
    // and messages wrap anywhere): the list scrolls only down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(10);
    auto section = [&](const QString& title) {
        auto* label = plainLabel(title, Fonts::qvLabel(), &Theme::faintText, list, false);
        rows->addWidget(label);
    };
    // Adds one figure with its title and note. The three are also joined into the block's
    // accessible name, so the value is not read out without its explanation.
    auto measure = [&](const QString& title, const QString& value, const QString& note) {
        auto* block = new QWidget(list);
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->addWidget(plainLabel(title, headline(), std::nullopt, block, false));
        top->addStretch(1);
        QFont mono = headline();
        mono.setStyleHint(QFont::Monospace);
        top->addWidget(plainLabel(value, mono, std::nullopt, block, false));
        v->addLayout(top);
        v->addWidget(plainLabel(note, caption(), &Theme::muted, block));
        block->setAccessibleName(title + QStringLiteral(", ") + value + QStringLiteral(", ") + note);
        rows->addWidget(block);
    };

    section(tr("Measurements — reported separately, never added together"));
    measure(tr("Reviewed measured allocation"), ByteFormat::string(s.reviewedMeasuredAllocation()),
            reviewedNote(s.unmeasuredReviewedCount()));
    measure(tr("Allocation of items moved to Trash"), ByteFormat::string(s.movedMeasuredAllocation()),
            tr("Not recovered space. Items in the Trash still occupy the disk, and blocks shared with reflinked copies "
               "or btrfs snapshots can keep data allocated."));
    // One block for each observation, so volumes are not summed: two observed volumes give two
    // figures.
    for (const VolumeChangeObservation& observation : s.observations()) {
        measure(tr("Observed free-space change · ") + PlainText::name(observation.baseline.volumeName), changeText(observation),
                observationNote(observation));
    }
    // With no baseline reading there is nothing to compare, and the section says so instead of
    // leaving the figure out.
    if (s.baselines.empty()) {
        measure(tr("Observed free-space change"), tr("Unavailable"),
                tr("No volume reading could be taken before this session."));
    }

    section(tr("Items"));
    for (const CleanupSession::ReviewedItem& item : s.items) {
        const std::optional<CleanupSession::ItemResult> result = s.outcome(item);
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("item-") + item.id.toString(QUuid::WithoutBraces));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        // Muted covers no result and not attempted, accent is for a complete move, and every other
        // outcome warns, including a move whose record is incomplete.
        ThemeRole color = &Theme::muted;
        if (result && result->outcome == Outcome::moved) {
            color = &Theme::accent;
        } else if (result && result->outcome != Outcome::notAttempted) {
            color = &Theme::warn;
        }
        Symbols::showOn(icon, statusSymbol(result), color, 16);
        icon->setAccessibleName(statusSymbol(result));
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // One line, cut in the middle when long; the status, the figures and
        // "Reveal in Trash" always show.
        auto* name = new ElidingLabel(item.name, headline(), &Theme::ink, Qt::ElideMiddle, row);
        name->setObjectName(QStringLiteral("name"));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        name->setToolTip(PlainText::nameToolTip(item.name));
        texts->addWidget(name);
        texts->addWidget(plainLabel(statusText(result) + sizePart(item.allocatedSize), caption(), &Theme::muted, row));
        // Selectable and whole: a path without spaces wraps anywhere (a cap
        // on its lines would cut it with no mark of the cut).
        auto* path = new PathText(item.path, caption(), &Theme::ink, row);
        path->setObjectName(QStringLiteral("path"));
        texts->addWidget(path);
        // The message and the destination are optional in a result, so the explaining line and the
        // reveal button appear only where they exist.
        if (result && result->message) {
            auto* message = new WrapAnywhereText(FileNameCodec::displayable(*result->message), caption(),
                                                 &Theme::muted, row);
            message->setObjectName(QStringLiteral("message"));
            texts->addWidget(message);
        }
        h->addLayout(texts, 1);
        if (result && result->destinationPath) {
            auto* reveal = new QPushButton(tr("Reveal in Trash"), row);
            reveal->setFlat(true);
            // Copied for the handler: result is a local of this loop and is gone when the button
            // is pressed.
            const QString destination = *result->destinationPath;
            connect(reveal, &QPushButton::clicked, this, [destination] { DesktopActions::revealInFileManager(destination); });
            h->addWidget(reveal, 0, Qt::AlignTop);
        }
        row->setAccessibleName(item.name + QStringLiteral(", ") + statusText(result));
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Kept in the view by retry(), so the answer still shows after later rebuilds.
    if (retryMessage_) {
        column->addWidget(plainLabel(*retryMessage_, caption(), &Theme::muted, content));
    }

    auto* actions = new QHBoxLayout;
    retry_ = new QPushButton(tr("Retry Failed Items…"), content);
    retry_->setToolTip(tr("Stages still-present failed items for a new explicit review. Moved or interrupted items "
                          "are never retried automatically."));
    // Needs a failed item, an idle queue and no retry under way. Reading retrying_ here keeps the
    // button disabled if the content is rebuilt during the check.
    retry_->setEnabled(s.count(Outcome::failed) > 0 && !model_.queue().isRunning() && !retrying_);
    const QUuid id = s.id;
    connect(retry_, &QPushButton::clicked, this, [this, id] {
        // The handlers look the record up again by id, because it may have been deleted since this
        // content was built; then the press does nothing.
        if (auto record = model_.queue().sessions().session(id)) {
            retry(*record);
        }
    });
    rescan_ = new QPushButton(tr("Rescan"), content);
    rescan_->setEnabled(!model_.isScanning() && !model_.isCheckingScanStorage());
    connect(rescan_, &QPushButton::clicked, this, [this, id] {
        if (auto record = model_.queue().sessions().session(id)) {
            model_.rescanAfterSession(*record);
        }
    });
    save_ = new QPushButton(tr("Save Comparison Point"), content);
    save_->setToolTip(tr("Saves the current scan as a comparison baseline."));
    save_->setEnabled(model_.scanRoot().has_value() && !model_.isScanning());
    connect(save_, &QPushButton::clicked, this, [this] {
        CleanupModel* model = &model_;
        QPointer<CleanupModel> guard(model);
        // The snapshot is left to the model to run once the modal sheets have gone. The lambda may
        // outlive this view, so it holds a guarded pointer to the model and not this, and the hook
        // itself may be unset.
        model_.runAfterModalDismissal([guard] {
            if (guard && guard->hooks.captureSnapshot) {
                guard->hooks.captureSnapshot();
            }
        });
    });
    delete_ = new QPushButton(tr("Delete Record…"), content);
    connect(delete_, &QPushButton::clicked, this, &CleanupSessionResultsView::askDelete);
    actions->addWidget(retry_);
    actions->addWidget(rescan_);
    actions->addWidget(save_);
    actions->addStretch(1);
    actions->addWidget(delete_);
    column->addLayout(actions);

    column->addWidget(plainLabel(tr("To restore an item, select it in the Trash in your file manager and choose "
                                    "Restore. Quorvane never empties the Trash."),
                                 caption(), &Theme::muted, content));
}

void CleanupSessionResultsView::retry(const CleanupSession& session)
{
    // One retry at a time: a second press while the first is checked would
    // offer the same items again.
    retrying_ = true;
    if (retry_) {
        retry_->setEnabled(false);
    }
    // The answer may arrive after the view has been destroyed, so the callback goes through a
    // guarded pointer and gives up when it is null.
    QPointer<CleanupSessionResultsView> self(this);
    model_.restageFailedItems(session, [self](int n) {
        if (!self) {
            return;
        }
        // Cleared before the refresh is queued, so that the rebuilt button can be enabled again.
        // Both results leave a message: 2 items read "2 still-present items were added to the
        // Review Queue for a new review."
        self->retrying_ = false;
        if (n > 0) {
            self->retryMessage_ = CountFormat::counted(n, QStringLiteral("still-present item was"),
                                                       QStringLiteral("still-present items were"))
                + QStringLiteral(" added to the Review Queue for a new review.");
        } else {
            self->retryMessage_ = QStringLiteral("No failed items are still present to review.");
        }
        self->scheduleRefresh();
    });
}

void CleanupSessionResultsView::askDelete()
{
    // One confirmation at a time. The box deletes itself on closing, which has to leave
    // confirmDelete_ null before another can open.
    if (confirmDelete_) {
        return;
    }
    QPushButton* remove = nullptr;
    auto* box = DestructiveConfirmation::create(
        {tr("Delete this session record?"), tr("Delete this session record?"),
         tr("Only Quorvane's report is deleted. Your files, the Trash and the cleanup journal are not changed."),
         tr("Delete Record")},
        this, &remove);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        // Any button other than the deleting one leaves the record as it is.
        if (button != remove) {
            return;
        }
        // Not waited on: a failure stays in the store's message line.
        model_.queue().sessions().deleteSession(sessionID_);
        // A sheet of its own has nothing left to show and asks to close. An embedded view stays
        // inside its host and refreshes; if the record is gone by then, build() shows the "no
        // longer available" line.
        if (!embedded_) {
            emit dismissRequested();
        } else {
            refresh();
        }
    });
    confirmDelete_ = box;
    box->open();
}

// Collects the non-empty texts of labels, paths and wrapped messages below this view. Visibility
// is judged relative to the view, so it works while the view itself is not on screen, and content
// that build() has hidden but not yet deleted is left out.
QStringList CleanupSessionResultsView::visibleTexts() const
{
    QStringList texts;
    auto* self = const_cast<CleanupSessionResultsView*>(this);
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(self)) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* path = qobject_cast<PathText*>(widget)) {
            text = path->path();
        } else if (auto* wrapped = qobject_cast<WrapAnywhereText*>(widget)) {
            text = wrapped->text();
        }
        if (!text.isEmpty()) {
            texts << text;
        }
    }
    return texts;
}

// ---------------------------------------------------------------------------
// Sheet

CleanupSessionResultsSheet::CleanupSessionResultsSheet(CleanupModel& model, QUuid sessionID, QWidget* parent)
    : QDialog(parent), model_(model)
{
    setWindowTitle(tr("Cleanup Results"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 480);
    SheetSizing::resizeWithin(this, {760, 640});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Not embedded, so the view brings its own margins, Done button and Escape handling; both of
    // these emit dismissRequested, which is tied to reject() below.
    view_ = new CleanupSessionResultsView(model, sessionID, false, this);
    layout->addWidget(view_);
    connect(view_, &CleanupSessionResultsView::dismissRequested, this, &QDialog::reject);
}

// reject() ends here as well, so Done and Escape share this path. The dialog is closed first and
// the model told afterwards, so that whatever the model does next finds the sheet already hidden.
void CleanupSessionResultsSheet::done(int result)
{
    QDialog::done(result);
    model_.closeResultsSheet();
}

} // namespace qv
