#pragma once
// The application-model side of the cleanup views: the one Review Queue,
// the free-space goal, the session whose results sheet is open, and the
// operations the tray, the review sheet, the results views and the goal
// card call (start a run, stage failed items again, actions deferred until
// a sheet has closed).
//
// The scan-related facts the views read (a scan is loaded, a scan or its
// storage check runs, the storage volume) are fed in by the host: follow()
// mirrors them from an AppState; tests set them directly. Rescanning and
// saving a comparison point are the host's operations, handed in as hooks.
//
//   CleanupModel model(queue);
//   model.follow(appState);            // or setIsScanning(…) in tests
//   CleanupReview sheet(model, window);
//
// GUI thread only. The queue is not owned and must outlive the model.

#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/evidence/StorageGoal.hpp"
#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class AppState;

class CleanupModel : public QObject {
    Q_OBJECT
public:
    explicit CleanupModel(CleanupQueue& queue, QObject* parent = nullptr);

    CleanupQueue& cleanup() const { return queue_; }

    // ---- facts from the host ----
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);
    bool isCheckingScanStorage() const { return isCheckingScanStorage_; }
    void setIsCheckingScanStorage(bool checking);
    // The current scan's root folder; nothing before the first scan.
    const std::optional<QString>& scanRoot() const { return scanRoot_; }
    void setScanRoot(const std::optional<QString>& root);
    const std::optional<VolumeInfo>& storageVolume() const { return storageVolume_; }
    void setStorageVolume(const std::optional<VolumeInfo>& volume);
    // Mirrors those facts from the application model, now and on change,
    // and rescans and refreshes volumes through it.
    void follow(AppState& state);

    // ---- the free-space goal (memory only) ----
    const std::optional<StorageGoal>& storageGoal() const { return storageGoal_; }
    void setStorageGoal(const std::optional<StorageGoal>& goal);

    // ---- the results sheet ----
    const std::optional<CleanupSessionRef>& presentedSession() const { return presentedSession_; }
    void setPresentedSession(const std::optional<CleanupSessionRef>& session);
    // Presents the newest session record; nothing when there is none.
    void presentLatestSession();

    // Starts a run over exactly this frozen list; true once started (the
    // run may still be refused: its reason goes to the queue's lastError,
    // as does the description of a partial run's error).
    bool emptyCleanup(const std::vector<CleanupItem>& reviewedItems);

    // Stages again every failed item of the record that still exists and is
    // not staged; returns how many staging accepted. 0 while a run runs.
    int restageFailedItems(const CleanupSession& session);
    static constexpr const char* kRetryReason = "Retry of an item that did not move in an earlier cleanup session.";

    // Runs the action now, or keeps it until the sheet in front (the
    // results sheet, else the review sheet) has closed and closes that sheet.
    void runAfterModalDismissal(std::function<void()> action);
    // Called by the host when the review sheet has closed.
    void cleanupReviewDidDismiss();
    // The results sheet's kept action; the host runs it once the sheet has gone.
    std::function<void()> takeAfterSessionDismissal();

    // Starts a scan covering the session's items once no sheet is in front.
    void rescanAfterSession(const CleanupSession& session);
    // The folder such a scan covers: the current scan's root when every item
    // lies in it, else the deepest folder shared by the items' parents;
    // nothing when that would be "/" (the host then asks for a folder).
    static std::optional<QString> rescanFolder(const CleanupSession& session, const std::optional<QString>& scanRoot);

    // ---- host hooks ----
    std::function<void(const std::optional<QString>& folder)> startScan; // nothing: ask for a folder
    std::function<void()> captureSnapshot;
    std::function<void()> refreshVolumes;
    std::function<void(const QString& path)> revealInFileManager;
    std::function<void(const QStringList& paths)> quickLook;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    void reveal(const QString& path) const;

signals:
    // Follows every change of the model and of its queue and session store.
    void changed();
    void storageGoalChanged();
    void presentedSessionChanged();

private:
    CleanupQueue& queue_;
    bool isScanning_ = false;
    bool isCheckingScanStorage_ = false;
    std::optional<QString> scanRoot_;
    std::optional<VolumeInfo> storageVolume_;
    std::optional<StorageGoal> storageGoal_;
    std::optional<CleanupSessionRef> presentedSession_;
    std::function<void()> afterSessionDismissal_;
    std::function<void()> afterReviewDismissal_;
};

} // namespace qv
