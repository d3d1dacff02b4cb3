/*
 * Joins the cleanup queue, its session records and the scan session into one observable model.
 * Their signals are relayed as changed, while the goal and the presented session are kept here and
 * announced only when they differ. Work that must wait for a sheet is stored in one of two slots,
 * one per sheet; runAfterModalDismissal fills a slot and closes the sheet, and the sheet's
 * dismissal empties it. Retries read the disk in a callback given to the queue and come back to
 * the model through a guarded pointer.
 */
#include "core/state/CleanupModel.hpp"

#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/state/ScanSession.hpp"

#include <QDir>
#include <QPointer>
#include <QThread>
#include <QUuid>

#include <sys/stat.h>

namespace qv {

namespace {

// Whether the path lies in folder or is folder. Linux paths are
// case-sensitive: a folder that differs in case is another folder.
bool inside(const QString& path, const QString& folder)
{
    // Both sides are cleaned, so a trailing slash or a ".." step does not affect the comparison.
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    // Appending a slash to "/" would give "//", which no cleaned path starts with, so the root is
    // handled apart.
    if (f == QLatin1String("/")) {
        return p.startsWith(QLatin1Char('/'));
    }
    // The added slash keeps /home/ann2 from counting as inside /home/ann.
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

// Present even when it is a link whose target is gone; the name is bytes.
bool stillInPlace(const QString& path)
{
    // lstat looks at the link itself. Any failure, an unreadable parent folder included, counts as
    // not in place.
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

} // namespace

CleanupModel::CleanupModel(CleanupQueue& queue, const ScanSession& session, QObject* parent)
    : QObject(parent), queue_(queue), session_(session)
{
    // The braced list needs one common pointer type, so a signal with other parameters has to be
    // connected separately.
    for (auto signal : {&CleanupQueue::itemsChanged, &CleanupQueue::lastErrorChanged, &CleanupQueue::isRunningChanged,
                        &CleanupQueue::failuresChanged, &CleanupQueue::receiptsChanged,
                        &CleanupQueue::showReviewChanged, &CleanupQueue::lastSessionIDChanged}) {
        connect(&queue_, signal, this, &CleanupModel::changed);
    }
    connect(&queue_.sessions(), &CleanupSessionStore::sessionsChanged, this, &CleanupModel::changed);
    connect(&queue_.sessions(), &CleanupSessionStore::lastErrorChanged, this, &CleanupModel::changed);
    for (auto signal : {&ScanSession::scanChanged, &ScanSession::isScanningChanged,
                        &ScanSession::isCheckingScanStorageChanged, &ScanSession::storageVolumeChanged}) {
        connect(&session_, signal, this, &CleanupModel::changed);
    }
    // A run that ended with items left behind says so in the queue's message
    // line; the volumes are read again after every run.
    connect(&queue_, &CleanupQueue::runFinished, this, [this](qint64, const QString& error) {
        // An empty error leaves the queue's present message alone.
        if (!error.isEmpty()) {
            queue_.setLastError(error);
        }
        refreshVolumes();
    });
}

bool CleanupModel::isScanning() const { return session_.isScanning(); }

bool CleanupModel::isCheckingScanStorage() const { return session_.isCheckingScanStorage(); }

std::optional<QString> CleanupModel::scanRoot() const
{
    const auto& scan = session_.scan();
    if (!scan || !scan->root) {
        return std::nullopt;
    }
    return scan->root->path;
}

const std::optional<VolumeInfo>& CleanupModel::storageVolume() const { return session_.storageVolume(); }

void CleanupModel::refreshVolumes() const
{
    if (hooks.refreshVolumes) {
        hooks.refreshVolumes();
    }
}

void CleanupModel::chooseStorageGoal(const StorageGoal& goal)
{
    setStorageGoal(goal);
}

void CleanupModel::endStorageGoal()
{
    setStorageGoal(std::nullopt);
}

void CleanupModel::presentSession(const CleanupSessionRef& session)
{
    setPresentedSession(session);
}

void CleanupModel::closeResultsSheet()
{
    setPresentedSession(std::nullopt);
}

void CleanupModel::setStorageGoal(const std::optional<StorageGoal>& goal)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // An equal goal emits nothing, so observers that set the same goal again cannot cause a loop.
    if (storageGoal_ == goal) {
        return;
    }
    storageGoal_ = goal;
    emit storageGoalChanged();
    emit changed();
}

void CleanupModel::setPresentedSession(const std::optional<CleanupSessionRef>& session)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (presentedSession_ == session) {
        return;
    }
    // Stored before either signal, so a slot that reads presentedSession sees the new value.
    presentedSession_ = session;
    emit presentedSessionChanged();
    emit changed();
}

void CleanupModel::presentLatestSession()
{
    std::optional<QUuid> id = queue_.lastSessionID();
    // Without a run's id the first record stands in; with no records either, the presented session
    // stays as it is.
    if (!id && !queue_.sessions().sessions().empty()) {
        id = queue_.sessions().sessions().front().id;
    }
    if (id) {
        setPresentedSession(CleanupSessionRef{*id});
    }
}

bool CleanupModel::moveToTrash(const std::vector<CleanupItem>& reviewedItems)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A run refused before it started never reports runFinished; its reason
    // is the message the user needs.
    const std::optional<QString> refused = queue_.trashAll(reviewedItems);
    if (!refused) {
        return true;
    }
    queue_.setLastError(*refused);
    // The runFinished handler, which otherwise does this, is not reached for a refused run.
    refreshVolumes();
    return false;
}

// Works in three steps: pick the failed items here, build fresh queue items from them in the first
// callback, then open the review and report the count in the second.
void CleanupModel::restageFailedItems(const CleanupSession& session, std::function<void(int staged)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (queue_.isRunning()) {
        if (done) {
            // Here done runs before this function returns, unlike on the normal path.
            done(0);
        }
        return;
    }
    std::vector<CleanupSession::ReviewedItem> failed;
    for (const CleanupSession::ReviewedItem& reviewed : session.items) {
        const auto result = session.outcome(reviewed);
        // An item without a recorded outcome is left out, as is one already queued.
        if (result && result->outcome == CleanupSession::Outcome::failed && !queue_.contains(reviewed.path)) {
            failed.push_back(reviewed);
        }
    }
    QPointer<CleanupModel> self(this);
    queue_.stageAll(
        [failed] {
            // Works only on the copied list and touches no model member, because it runs on the
            // staging pool.
            std::vector<CleanupItem> items;
            for (const CleanupSession::ReviewedItem& reviewed : failed) {
                if (!stillInPlace(reviewed.path)) {
                    continue;
                }
                CleanupItem item;
                item.id = QUuid::createUuid();
                item.path = reviewed.path;
                item.name = reviewed.name;
                item.allocatedSize = reviewed.allocatedSize;
                // A recorded kind that is no longer recognised is staged as a file.
                item.kind = CleanupItem::kindFromRawValue(reviewed.kind).value_or(CleanupItem::Kind::file);
                item.reason = QString::fromUtf8(kRetryReason);
                item.identity = readIdentityIfPossible(reviewed.path); // the queue refuses an item without one
                items.push_back(item);
            }
            return items;
        },
        [self, done = std::move(done)](int staged) {
            // With the review already showing, runAfterModalDismissal could close it just to open
            // it again, so that case is skipped.
            if (self && staged > 0 && !self->queue_.showReview()) {
                self->runAfterModalDismissal([self] {
                    // Checked again because a kept action may run later, when the model could be
                    // gone.
                    if (self) {
                        self->queue_.openReview();
                    }
                });
            }
            // Reported even if the model has been destroyed meanwhile.
            if (done) {
                done(staged);
            }
        });
}

std::optional<QString> CleanupModel::rescanFolder(const CleanupSession& session, const std::optional<QString>& scanRoot)
{
    if (scanRoot) {
        // A session without items leaves this true, so a given scan root is returned for it.
        bool all = true;
        for (const auto& item : session.items) {
            all = all && inside(item.path, *scanRoot);
        }
        if (all) {
            return QDir::cleanPath(*scanRoot);
        }
    }
    if (session.items.empty()) {
        return std::nullopt;
    }
    QStringList shared;
    bool first = true;
    for (const auto& item : session.items) {
        QStringList parts = QDir::cleanPath(item.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Dropping the last part leaves the item's parent; "/" has no parts, and removeLast needs
        // a non-empty list.
        if (!parts.isEmpty()) {
            parts.removeLast();
        }
        if (first) {
            shared = parts;
            first = false;
            continue;
        }
        // Keeps the leading parts both lists share. For /home/ann/a/x and /home/ann/b/y the
        // parents are home, ann, a and home, ann, b; n stops at 2 and the result is /home/ann.
        qsizetype n = 0;
        while (n < shared.size() && n < parts.size() && shared[n] == parts[n]) {
            ++n;
        }
        shared = shared.mid(0, n);
    }
    if (shared.isEmpty()) {
        return std::nullopt;
    }
    // The split dropped the leading slash, so it is put back.
    return QLatin1Char('/') + shared.join(QLatin1Char('/'));
}

void CleanupModel::rescanAfterSession(const CleanupSession& session)
{
    // Worked out now and captured by value, since the session reference may not outlive a deferred
    // action.
    const std::optional<QString> folder = rescanFolder(session, scanRoot());
    QPointer<CleanupModel> self(this);
    runAfterModalDismissal([self, folder] {
        if (self && self->hooks.scan) {
            self->hooks.scan(folder);
        }
    });
}

// The action must not be empty, because calling an empty std::function throws. If both sheets are
// showing, only the results sheet is closed and waited for.
void CleanupModel::runAfterModalDismissal(std::function<void()> action)
{
    if (presentedSession_) {
        // Kept before the sheet is told to close, so that a dismissal handled during the signal
        // already finds it.
        afterSessionDismissal_ = std::move(action);
        setPresentedSession(std::nullopt);
        return;
    }
    if (queue_.showReview()) {
        afterReviewDismissal_ = std::move(action);
        queue_.closeReview();
        return;
    }
    action();
}

void CleanupModel::cleanupReviewDidDismiss()
{
    if (!afterReviewDismissal_) {
        return;
    }
    // Cleared first: an action that defers again stays stored.
    std::function<void()> action = std::move(afterReviewDismissal_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    afterReviewDismissal_ = nullptr;
    action();
}

// Hands the action over and empties the slot; a second call returns an empty function, which the
// caller has to test before calling.
std::function<void()> CleanupModel::takeAfterSessionDismissal()
{
    std::function<void()> action = std::move(afterSessionDismissal_);
    afterSessionDismissal_ = nullptr;
    return action;
}

} // namespace qv
