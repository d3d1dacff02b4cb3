#pragma once
// The cleanup part of the application model: the one Review Queue as the
// cleanup screens use it, the free-space goal, the session whose results
// sheet is open, and the operations the tray, the review sheet, the results
// views and the goal card call (move the reviewed items to the Trash, stage
// failed items again, rescan after a run, actions deferred until a sheet has
// closed).
//
// The scan facts it reads (a scan is shown, a scan or its storage check
// runs, the storage volume) come from the ScanSession it is given. What lies
// outside it (starting a scan, reading the volumes again, saving a
// comparison point) goes through its hooks; AppState fills them, tests set
// their own.
//
//   CleanupModel cleanup(queue, session);
//   cleanup.hooks.scan = [&](const std::optional<QString>& folder) { … };
//   connect(&cleanup, &CleanupModel::changed, view, &View::scheduleRefresh);
//   cleanup.moveToTrash(queue.items());
//
// GUI thread only. The queue and the session are not owned and outlive the
// model.

#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/evidence/StorageGoal.hpp"
#include "core/platform/VolumeInfo.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class ScanSession;

class CleanupModel : public QObject {
    Q_OBJECT
public:
    // What the model asks of its host.
    struct Hooks {
        // Scans the folder (a folder the user chose before is followed to
        // where it now is); nothing: lets the user choose a folder.
        std::function<void(const std::optional<QString>& folder)> scan;
        // Reads the mounted volumes and the storage volume again.
        std::function<void()> refreshVolumes;
        // Saves the shown scan as a comparison point.
        std::function<void()> captureSnapshot;
    };

    CleanupModel(CleanupQueue& queue, const ScanSession& session, QObject* parent = nullptr);

    CleanupQueue& queue() const { return queue_; }
    Hooks hooks;

    // ---- scan facts, read from the session ----
    bool isScanning() const;
    bool isCheckingScanStorage() const;
    // The shown scan's root folder; nothing without a scan.
    std::optional<QString> scanRoot() const;
    const std::optional<VolumeInfo>& storageVolume() const;

    // ---- the free-space goal (memory only) ----
    const std::optional<StorageGoal>& storageGoal() const { return storageGoal_; }
    // Sets the goal the goal card follows; endStorageGoal drops it.
    void chooseStorageGoal(const StorageGoal& goal);
    void endStorageGoal();

    // ---- the results sheet ----
    // The cleanup session whose results sheet is shown, until the sheet
    // closes.
    const std::optional<CleanupSessionRef>& presentedSession() const { return presentedSession_; }
    void presentSession(const CleanupSessionRef& session);
    void closeResultsSheet();
    // Presents the latest run's session (this run's, else the newest record);
    // nothing when none is known.
    void presentLatestSession();

    // ---- runs ----
    // Starts moving exactly this frozen list to the Trash. False when the
    // run was refused before anything moved (its reason goes to the queue's
    // lastError); true once it started (a partial run's error goes to
    // lastError when it ends). The volumes are read again after either.
    bool moveToTrash(const std::vector<CleanupItem>& reviewedItems);

    // Stages again every failed item of the record that is still in place
    // and not staged, and asks for the review sheet once no sheet is in
    // front when any was accepted. Through the queue's stageAll: what is
    // still in place, and its identity, is read on its staging pool, where
    // a project cache among them gets its Git check, so this returns at once;
    // done (optional) gets how many staging accepted (0 while a run runs),
    // on this thread, once lastError names every refusal.
    void restageFailedItems(const CleanupSession& session, std::function<void(int staged)> done = {});
    static constexpr const char* kRetryReason = "Retry of an item that did not move in an earlier cleanup session.";

    // Scans the folder that covers the session's items once no sheet is in
    // front (see rescanFolder).
    void rescanAfterSession(const CleanupSession& session);
    // The folder such a scan covers: the shown scan's root when every item
    // lies in it (paths compare with case, as the file system does), else
    // the deepest folder shared by the items' parents; nothing when that
    // would be "/" (the user then chooses a folder).
    static std::optional<QString> rescanFolder(const CleanupSession& session, const std::optional<QString>& scanRoot);

    // ---- deferred actions ----
    // Runs the action now, or keeps it until the sheet in front (the
    // results sheet, else the review sheet) has closed, and closes that sheet.
    // A newer action replaces a kept one.
    void runAfterModalDismissal(std::function<void()> action);
    // Called by the review sheet when it has closed: runs its kept action once.
    void cleanupReviewDidDismiss();
    // The results sheet's kept action; its presenter runs it once the sheet has gone.
    std::function<void()> takeAfterSessionDismissal();
    bool hasAfterSessionDismissal() const { return bool(afterSessionDismissal_); }

signals:
    // After every change of the model, of its queue and session records, and
    // of the scan facts it reads.
    void changed();
    void storageGoalChanged();
    void presentedSessionChanged();

private:
    void setStorageGoal(const std::optional<StorageGoal>& goal);
    void setPresentedSession(const std::optional<CleanupSessionRef>& session);
    void refreshVolumes() const;

    CleanupQueue& queue_;
    const ScanSession& session_;
    std::optional<StorageGoal> storageGoal_;
    std::optional<CleanupSessionRef> presentedSession_;
    std::function<void()> afterSessionDismissal_;
    std::function<void()> afterReviewDismissal_;
};

} // namespace qv
