#pragma once
// The one Review Queue of the application. Every screen stages into it;
// nothing leaves the disk at staging time. A run (trashAll) moves the
// reviewed items to the Trash one at a time through the Trash mover, with a
// session record saved before the first item and after the last, and volume
// readings taken before and after.
//
//   CleanupQueue queue;                       // journal "CleanupHistory" in the data directory
//   connect(&queue, &CleanupQueue::itemsChanged, view, &View::refresh);
//   queue.stage(item);                        // false + lastError on refusal
//   queue.trashAll(queue.items());             // the refusal, or runFinished later
//
// Threading: the queue lives on the GUI thread; every published field
// changes there. A run leaves it only at its waits: the baseline readings,
// the volume identities, each move (one worker thread, one item at a time),
// and the result readings; their results are applied back on the GUI thread,
// so "Stop After Current Item" (stopAfterCurrentItem) takes effect before the next
// item. Destroying the queue stops a run after its current item and waits
// for it; the record stays "running" on disk and is settled at the next start.
//
// Start-up reads the journal: the newest 200 receipts are kept for display,
// all of them settle interrupted session records, and receipts older than 90
// days beyond the newest 200 are deleted in the background — never a
// "pending" one. A "pending" receipt whose item is provably still in place
// (identity unchanged, so it was never renamed) is settled as "failed", and
// the Trash record its move wrote before the rename, if any, is removed.

#include "core/cleanup/CleanupExecutor.hpp"
#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupReceipt.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/cleanup/CleanupSessionStore.hpp"
#include "core/scan/DiskNode.hpp"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

// A run in which some items did not move.
class CleanupError : public std::exception {
public:
    static CleanupError partial(QStringList names);
    const QStringList& names() const { return names_; }
    // "Could not move to Trash: " and the names joined by ", ", each in its
    // displayable form.
    QString errorDescription() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    explicit CleanupError(QStringList names);
    QStringList names_;
    QByteArray text_;
};

class CleanupQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool showReview READ showReview NOTIFY showReviewChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY itemsChanged)

public:
    // Readings of the volumes of the given paths; callable from any thread.
    using CapacitySampler = std::function<std::vector<VolumeSample>(const QStringList& paths)>;
    // Path → volume UUID for the paths whose volume has one; any thread.
    using VolumeUUIDReader = std::function<QMap<QString, QString>(const QStringList& paths)>;
    using SessionClock = std::function<QDateTime()>;

    // What the queue works with; the defaults are the running system's.
    struct Dependencies {
        // Stage-time policy; throws CleanupPolicyError. Default: CleanupPolicy::validate
        // with the application's location and the data directory.
        std::function<void(const QString& path)> validatePolicy;
        CleanupExecutor::Environment executor = CleanupExecutor::Environment::standard();
        CapacitySampler capacitySampler;
        VolumeUUIDReader volumeUUIDs;
        SessionClock sessionClock;
        CleanupSessionStore::Writer sessionWriter;
        std::function<QDateTime()> now; // receipt ages at start-up
        // Test seam: run every wait inline on the calling thread.
        bool synchronous = false;
    };

    static constexpr int kDisplayedReceipts = 200;
    static constexpr qint64 kPruneAgeSeconds = 7'776'000; // 90 days
    static constexpr const char* kStoppedBefore = "Stopped before this item.";
    static constexpr const char* kUserStopReason = "You stopped the cleanup. Remaining items were not attempted.";
    static constexpr const char* kNeverMovedText =
        "Quorvane stopped before this item moved. It is still in its original location.";

    // journalPath absent: "CleanupHistory" in the data directory.
    explicit CleanupQueue(const std::optional<QString>& journalPath = std::nullopt, QObject* parent = nullptr);
    CleanupQueue(const std::optional<QString>& journalPath, Dependencies dependencies, QObject* parent = nullptr);
    ~CleanupQueue() override;

    const std::vector<CleanupItem>& items() const { return items_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& message);
    // The person read the message ("OK" on its alert).
    void dismissError() { setLastError(std::nullopt); }
    bool isRunning() const { return isRunning_; }
    const QHash<QUuid, QString>& failures() const { return failures_; }
    // Newest first.
    const std::vector<CleanupReceipt>& receipts() const { return receipts_; }
    // Whether the review sheet is asked for: opened by a review button or a
    // staging that wants it seen, closed when the sheet goes.
    bool showReview() const { return showReview_; }
    void openReview() { setShowReview(true); }
    void closeReview() { setShowReview(false); }
    const std::optional<QUuid>& lastSessionID() const { return lastSessionID_; }
    // The stop request ("Stop After Current Item"); read before each item.
    bool cancelled() const { return cancelled_; }
    void stopAfterCurrentItem() { cancelled_ = true; }
    CleanupSessionStore& sessions() { return *sessions_; }
    const QString& journalPath() const { return journalPath_; }

    void setCapacitySampler(CapacitySampler sampler) { capacitySampler_ = std::move(sampler); }
    void setSessionClock(SessionClock clock) { sessionClock_ = std::move(clock); }

    // True when added; false otherwise, with "<name>: <refusal>" in
    // lastError, or, when a staged item already holds it (the same item or a
    // folder above it), lastError as it was and alreadyStaged saying so. A
    // duplicate's kept copy must exist outside every Trash and pass the
    // policy (CleanupExecutor::checkKeptCopy). An item staged as a project
    // cache (ProjectCacheCheck::projectRoot) must pass the project-cache
    // check, which runs Git here and blocks until Git answers or times out:
    // every road that may stage such an item (an opportunity, a finding, an
    // agent's proposal, a retry of failed items) goes through stageAll, which
    // runs it on the staging pool, so the GUI thread never waits on Git.
    bool stage(const CleanupItem& item);
    // Builds items with measure on the queue's staging pool (it may read the
    // disk; one request at a time, so requests land in order) and runs the
    // project-cache check of each there, then stages
    // them one after another on the queue's thread while the queue lives and
    // the list was not cleared meanwhile. When items are refused, lastError
    // names every one of them, one per line; a staged item and no refusal
    // clear it; nothing staged and no refusal leave it as it was. Items a
    // staged one already holds are named, one per line, in one
    // alreadyStaged. done (optional) gets how many were staged.
    void stageAll(std::function<std::vector<CleanupItem>()> measure, std::function<void(int staged)> done = {});
    // Whether a staged item already holds path (the same item or a folder
    // above it), paths compared exactly as the disk names them: what
    // stage() answers with alreadyStaged instead of a refusal.
    bool covers(const QString& path) const;
    // That staged item; null when none holds path.
    const CleanupItem* coveringItem(const QString& path) const;
    // A synthetic node sets the synthetic text and stages nothing, and so
    // does a folder the scan could not read (the unreadable refusal).
    void stage(const DiskNode& node, const QString& reason);
    // Stages scanned nodes through stageAll (their identities read on the
    // staging pool), so lastError names every refusal; synthetic nodes stand
    // for no item and are passed over.
    void stageNodes(const std::vector<DiskNodePtr>& nodes, const QString& reason,
                    std::function<void(int staged)> done = {});
    // Exactly the same canonical path staged (compared with case).
    bool contains(const QString& path) const;
    void remove(const CleanupItem& item);
    void clear();
    // The measured bytes of the staged items, a file staged under several
    // of its names (hard links) counted once.
    qint64 totalBytes() const;

    // Starts a run over exactly the staged list: nothing, and runFinished
    // when it ends (bytes moved, and CleanupError::partial's text when items
    // failed); or the refusal (CleanupPolicyError busy/changed) and nothing
    // started.
    std::optional<QString> trashAll(const std::vector<CleanupItem>& reviewedItems);

    // Waits for the start-up deletion of old receipts (tests).
    void waitForJournalPruning();

signals:
    void itemsChanged();
    void lastErrorChanged();
    void isRunningChanged();
    void failuresChanged();
    void receiptsChanged();
    void showReviewChanged();
    void lastSessionIDChanged();
    // Staging added nothing because a staged item already holds it:
    // "<name>: Already in the Review Queue…", one line per item.
    void alreadyStaged(const QString& message);
    // After each run that started: bytes moved, and the error text ("" when every item moved).
    void runFinished(qint64 movedBytes, const QString& error);
    // An item's receipt says moved: the path is no longer where it was, and
    // lies at destination now (empty when the receipt does not say).
    void itemMoved(const QString& path, const QString& destination);

private:
    struct Run;
    using Work = std::function<std::function<void()>()>;

    void startUp();
    void dispatch(QThreadPool* pool, Work work);
    void afterBaselines(std::vector<VolumeSample> samples);
    void afterVolumeIDs(QMap<QString, QString> ids);
    void nextItem();
    void afterMove(const CleanupItem& item, std::optional<CleanupReceipt> receipt, std::exception_ptr error);
    void afterResultSamples(std::vector<VolumeSample> samples);
    void setRunning(bool running);
    void setShowReview(bool show);
    // What staging one item came to; refusal reads "<name>: <why>" (for a
    // covered item, the alreadyStaged text).
    struct Staging {
        enum Outcome { staged, covered, refused } outcome;
        QString refusal;
    };
    // stage() without touching lastError: stage() and stageAll() report.
    // projectCacheCheck gives the project-cache refusal, if any; asked only
    // once the cheaper checks passed.
    Staging tryStage(const CleanupItem& item, const std::function<std::optional<QString>()>& projectCacheCheck);
    // ProjectCacheCheck::check with the mover's validator: the refusal's text.
    std::optional<QString> projectCacheRefusal(const CleanupItem& item, std::stop_token stop) const;
    static QString alreadyStagedText(const CleanupItem& item, const CleanupItem& covering);

    QString journalPath_;
    Dependencies deps_;
    std::vector<CleanupItem> items_;
    std::optional<QString> lastError_;
    bool isRunning_ = false;
    quint64 listGeneration_ = 0; // bumped by clear(): measuring started before it stages nothing
    QHash<QUuid, QString> failures_;
    std::vector<CleanupReceipt> receipts_;
    bool showReview_ = false;
    std::optional<QUuid> lastSessionID_;
    bool cancelled_ = false;
    std::shared_ptr<const CleanupExecutor> executor_;
    std::unique_ptr<CleanupSessionStore> sessions_;
    CapacitySampler capacitySampler_;
    SessionClock sessionClock_;
    std::unique_ptr<Run> run_;
    std::stop_source stop_;
    // Declared last: destroyed (and waited for) first.
    QThreadPool stagingPool_;
    QThreadPool pruningPool_;
    QThreadPool readingPool_;
    QThreadPool moverPool_;
};

} // namespace qv
