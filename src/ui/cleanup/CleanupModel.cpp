/*
 * Gathers changes of the queue, its session store and the host's scan facts into one changed()
 * signal, so views need a single connection. Setters emit only when a value really differs, which
 * keeps mirrored updates from causing needless refreshes. Work that must wait for a sheet is
 * parked in one of two slots: closing the results sheet lets the host take its action, while
 * closing the review sheet runs the other through cleanupReviewDidDismiss().
 */
#include "ui/cleanup/CleanupModel.hpp"

#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/state/AppState.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace qv {

CleanupModel::CleanupModel(CleanupQueue& queue, QObject* parent) : QObject(parent), queue_(queue)
{
    // The braced list needs one common type, so a signal with a different signature cannot join it
    // and needs its own connect().
    for (auto signal : {&CleanupQueue::itemsChanged, &CleanupQueue::lastErrorChanged, &CleanupQueue::isRunningChanged,
                        &CleanupQueue::failuresChanged, &CleanupQueue::receiptsChanged,
                        &CleanupQueue::showReviewChanged, &CleanupQueue::lastSessionIDChanged}) {
        connect(&queue_, signal, this, &CleanupModel::changed);
    }
    connect(&queue_.sessions(), &CleanupSessionStore::sessionsChanged, this, &CleanupModel::changed);
    connect(&queue_.sessions(), &CleanupSessionStore::lastErrorChanged, this, &CleanupModel::changed);
    // A run that ended with some items left behind says so in the queue's
    // own message line; the volumes are read again after any run.
    connect(&queue_, &CleanupQueue::runFinished, this, [this](qint64, const QString& error) {
        if (!error.isEmpty()) {
            queue_.setLastError(error);
        }
        if (refreshVolumes) {
            refreshVolumes();
        }
    });
}

// Stores the value before the caller emits, so listeners already read the new one; an equal value
// returns false and nothing is emitted.
template <typename T>
static bool assign(T& field, const T& value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

void CleanupModel::setIsScanning(bool scanning)
{
    if (assign(isScanning_, scanning)) {
        emit changed();
    }
}

void CleanupModel::setIsCheckingScanStorage(bool checking)
{
    if (assign(isCheckingScanStorage_, checking)) {
        emit changed();
    }
}

void CleanupModel::setScanRoot(const std::optional<QString>& root)
{
    if (assign(scanRoot_, root)) {
        emit changed();
    }
}

void CleanupModel::setStorageVolume(const std::optional<VolumeInfo>& volume)
{
    if (assign(storageVolume_, volume)) {
        emit changed();
    }
}

void CleanupModel::follow(AppState& state)
{
    // Runs once now and again on each session change. A scan without a root counts as no scan
    // root.
    auto mirror = [this, &state] {
        setIsScanning(state.session().isScanning());
        setIsCheckingScanStorage(state.session().isCheckingScanStorage());
        const auto& scan = state.session().scan();
        setScanRoot(scan && scan->root ? std::optional<QString>(scan->root->path) : std::nullopt);
        setStorageVolume(state.session().storageVolume());
    };
    mirror();
    connect(&state.session(), &ScanSession::changed, this, mirror);
    // The hooks keep a bare pointer, so the AppState must outlive every call made through them.
    AppState* model = &state;
    startScan = [model](const std::optional<QString>& folder) {
        if (folder) {
            model->startScan(*folder, false, false, false);
        } else {
            model->chooseFolder();
        }
    };
    refreshVolumes = [model] { model->refreshVolumes(model->services().volumeProvider); };
}

void CleanupModel::setStorageGoal(const std::optional<StorageGoal>& goal)
{
    if (assign(storageGoal_, goal)) {
        emit storageGoalChanged();
        emit changed();
    }
}

void CleanupModel::setPresentedSession(const std::optional<CleanupSessionRef>& session)
{
    if (assign(presentedSession_, session)) {
        emit presentedSessionChanged();
        emit changed();
    }
}

void CleanupModel::presentLatestSession()
{
    // Takes the front record as the newest, so it depends on the order the session store keeps.
    const auto& sessions = queue_.sessions().sessions();
    if (!sessions.empty()) {
        setPresentedSession(CleanupSessionRef{sessions.front().id});
    }
}

// Hands the list to the queue and looks at the future once, without blocking. A run still going
// reports its end through the runFinished connection made in the constructor.
bool CleanupModel::emptyCleanup(const std::vector<CleanupItem>& reviewedItems)
{
    QFuture<qint64> run = queue_.trashAll(reviewedItems);
    // A run refused before it started has already ended; its reason is the
    // message the user needs.
    if (run.isFinished()) {
        try {
            // The future has already finished, so this does not wait; it rethrows the exception
            // stored in it, which isFinished() alone would not reveal.
            run.waitForFinished();
        } catch (const CleanupPolicyError& error) {
            queue_.setLastError(error.errorDescription());
            if (refreshVolumes) {
                refreshVolumes();
            }
        } catch (const std::exception& error) {
            queue_.setLastError(QString::fromUtf8(error.what()));
        }
    }
    return true;
}

int CleanupModel::restageFailedItems(const CleanupSession& session)
{
    if (queue_.isRunning()) {
        return 0;
    }
    int staged = 0;
    for (const CleanupSession::ReviewedItem& reviewed : session.items) {
        // Items without a recorded result are passed over just like those that did not fail.
        const auto result = session.outcome(reviewed);
        if (!result || result->outcome != CleanupSession::Outcome::failed) {
            continue;
        }
        // A link counts as present even when its target is gone.
        const QFileInfo info(reviewed.path);
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        // Checked against the live queue, so a path listed twice in the record is not staged again
        // once its first entry is in.
        if (queue_.contains(reviewed.path)) {
            continue;
        }
        const CleanupItem::Kind kind = CleanupItem::kindFromRawValue(reviewed.kind).value_or(CleanupItem::Kind::file);
        CleanupItem item;
        // The retry is a new item: it gets a fresh id, and its identity is read from the disk now
        // instead of being carried over from the record.
        item.id = QUuid::createUuid();
        item.path = reviewed.path;
        item.name = reviewed.name;
        item.allocatedSize = reviewed.allocatedSize;
        item.kind = kind;
        item.reason = QString::fromUtf8(kRetryReason);
        item.identity = readIdentityIfPossible(reviewed.path);
        if (queue_.stage(item)) {
            ++staged;
        }
    }
    // With the results sheet open, the review opens only after that sheet has gone; with no sheet
    // open it opens at once.
    if (staged > 0 && !queue_.showReview()) {
        runAfterModalDismissal([this] { queue_.setShowReview(true); });
    }
    return staged;
}

void CleanupModel::runAfterModalDismissal(std::function<void()> action)
{
    if (presentedSession_) {
        // Kept before the sheet is told to close, because the signals sent by the next call can
        // close it and collect the action straight away.
        afterSessionDismissal_ = std::move(action);
        setPresentedSession(std::nullopt);
        return;
    }
    if (queue_.showReview()) {
        afterReviewDismissal_ = std::move(action);
        queue_.setShowReview(false);
        return;
    }
    action();
}

void CleanupModel::cleanupReviewDidDismiss()
{
    if (!afterReviewDismissal_) {
        return;
    }
    // The slot is emptied before the call, so the action may itself park a new one without losing
    // it. The explicit null is needed because a moved-from std::function has no guaranteed state.
    std::function<void()> action = std::move(afterReviewDismissal_);
    afterReviewDismissal_ = nullptr;
    action();
}

std::function<void()> CleanupModel::takeAfterSessionDismissal()
{
    std::function<void()> action = std::move(afterSessionDismissal_);
    afterSessionDismissal_ = nullptr;
    return action;
}

// Compares without regard to case. The added slash stops "/a/bc" from counting as inside "/a/b",
// and "/" is handled apart because adding a slash would give "//", which ordinary paths do not
// start with.
static bool inside(const QString& path, const QString& folder)
{
    const QString p = path.toLower();
    const QString f = folder.toLower();
    if (f == QLatin1String("/")) {
        return p.startsWith(QLatin1Char('/'));
    }
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

std::optional<QString> CleanupModel::rescanFolder(const CleanupSession& session, const std::optional<QString>& scanRoot)
{
    if (session.items.empty()) {
        return scanRoot;
    }
    if (scanRoot) {
        bool all = true;
        for (const auto& item : session.items) {
            all = all && inside(item.path, *scanRoot);
        }
        if (all) {
            return scanRoot;
        }
    }
    QStringList shared;
    bool first = true;
    for (const auto& item : session.items) {
        // Uses the parent's parts, so a folder that was itself an item is covered from above. An
        // item directly under "/" gives an empty list.
        const QStringList parts =
            QFileInfo(QDir::cleanPath(item.path)).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (first) {
            shared = parts;
            first = false;
            continue;
        }
        // Cuts the shared parts to the common beginning: parents "/a/b/c" and "/a/b/d" give n = 2
        // and so "/a/b", while "/a" and "/b" give n = 0 and no folder.
        qsizetype n = 0;
        while (n < shared.size() && n < parts.size() && shared[n] == parts[n]) {
            ++n;
        }
        shared = shared.mid(0, n);
    }
    if (shared.isEmpty()) {
        return std::nullopt;
    }
    return QLatin1Char('/') + shared.join(QLatin1Char('/'));
}

void CleanupModel::rescanAfterSession(const CleanupSession& session)
{
    // Worked out before any sheet closes and captured by value, so the delayed action depends on
    // neither the session reference nor a later scan root. The QPointer covers a model deleted in
    // the meantime.
    const std::optional<QString> folder = rescanFolder(session, scanRoot_);
    QPointer<CleanupModel> self(this);
    runAfterModalDismissal([self, folder] {
        if (self && self->startScan) {
            self->startScan(folder);
        }
    });
}

void CleanupModel::reveal(const QString& path) const
{
    if (revealInFileManager) {
        revealInFileManager(path);
        return;
    }
    // Without a hook the enclosing folder is opened, not the item itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace qv
