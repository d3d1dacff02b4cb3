/*
 * Carries a scan from request to shown result. startScan queues a preflight, which clears unused
 * indexes, measures storage and then refuses, warns or calls beginScan; the scanner runs off the
 * main thread and its outcome returns to failScanRun or finishScanRun. Reopening a saved scan
 * loads it in the background instead and meets the fresh scan in apply. Two generation ids, one
 * for preflights and one shared by scan runs and reopens, are replaced when work starts or is
 * cancelled, so a late callback can tell that it is outdated.
 */
#include "core/state/AppState.hpp"

#include "core/foundation/ErrorText.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/platform/VolumeEnumerator.hpp"
#include "core/state/AppStateWork.hpp"
#include "core/state/FolderAccess.hpp"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <algorithm>

namespace qv {

// ---------------------------------------------------------------------------
// Storage warning and preflight

std::optional<QString> AppState::storageWarning(const ScanIndex::StorageHealth& health, const QString& root)
{
    // These are warnings the user may accept, unlike the refusals in preflightMeasure. The index
    // budget is judged first and for any root; free disk space matters just for the whole disk or
    // the home folder.
    const QString path = QDir::cleanPath(root);
    const bool broad = path == QLatin1String("/") || path == appstate::homePath();
    // The indexes may already exceed the budget, so the difference is held at zero rather than
    // shown as a negative size.
    const qint64 remaining = std::max<qint64>(health.indexBudgetBytes - health.indexBytes, 0);
    // With a budget of 1000 bytes and 900 used, 100 remain, which equals 1000 / 10, so the warning
    // appears; with 899 used, 101 remain and it does not.
    if (remaining <= health.indexBudgetBytes / 10) {
        return QStringLiteral("Only ") + ByteFormat::string(remaining) +
               QStringLiteral(" remains in Quorvane’s scan-index budget. A large scan may not finish. Manage scan "
                              "storage to remove unused indexes, or choose a smaller folder. Saved scans are kept.");
    }
    // The limit is 5 × 1024³ bytes, or 5 GiB. When the free space is unknown, no warning is given.
    if (broad && health.freeBytes && *health.freeBytes < 5'368'709'120LL) {
        return QStringLiteral("Your startup disk has ") + ByteFormat::string(*health.freeBytes) +
               QStringLiteral(" free. A Home or Full Computer scan creates an index and may run out of working space. "
                              "Choose a smaller folder first, or continue knowing the scan may stop safely. Your "
                              "files will not be changed.");
    }
    return std::nullopt;
}

// The second value tells whether FolderAccess knew the path. Callers pass it on as exactFolder, so
// that the preflight does not resolve an already resolved folder again.
std::pair<QString, bool> AppState::resolveFolderAccess(const QString& path, const QString& fallback) const
{
    if (const std::optional<QString> resolved = FolderAccess::resolve(path)) {
        return {*resolved, true};
    }
    return {fallback, false};
}

void AppState::startScan(const QString& path, ScanStart options)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // This must come before the new generation is set: cancelScan replaces preflightGeneration_
    // itself and would outdate the preflight being started.
    if (session_->isScanning()) {
        cancelScan();
    }
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    const QUuid generation = QUuid::createUuid();
    preflightGeneration_ = generation;
    session_->setIsCheckingScanStorage(true);
    session_->setScanStorageError(std::nullopt);
    session_->setScanError(std::nullopt);
    session_->setPendingScanPath(std::nullopt);
    session_->setScanPreflightMessage(std::nullopt);
    // Kept until the preflight passes, so that after a refusal or a warning startSummaryScan and
    // retryStorageScan still know which folder was meant.
    recoveryScanPath_ = path;
    auto task = std::make_shared<ModelTask>();
    preflightTask_ = task;
    // Queued, so the preflight begins after this call has returned to the event loop. A second
    // startScan before then cancels this task, and runPreflight drops out at its first check.
    QMetaObject::invokeMethod(
        this,
        [this, path, options, generation, task] { runPreflight(path, options, generation, task); },
        Qt::QueuedConnection);
}

bool AppState::preflightIsCurrent(QUuid generation, const ModelTaskPtr& task) const
{
    // Checked again after every asynchronous step, because the user may have cancelled, started
    // another scan or reopened a saved one in the meantime.
    return !task->isCancelled() && preflightGeneration_ == generation;
}

void AppState::endPreflight(QUuid generation)
{
    // An outdated preflight must leave the flag alone, since it may now belong to the preflight
    // that replaced it.
    if (preflightGeneration_ == generation) {
        session_->setIsCheckingScanStorage(false);
    }
}

void AppState::runPreflight(const QString& path, ScanStart options, QUuid generation, ModelTaskPtr task)
{
    if (!preflightIsCurrent(generation, task)) {
        endPreflight(generation);
        return;
    }
    // A summary scan skips the cleanup and the storage checks, which makes it the way forward when
    // storage has refused a full scan. The path is used as given, so startSummaryScan resolves it
    // beforehand.
    if (options.summaryOnly) {
        recoveryScanPath_.reset();
        beginScan(path, true);
        endPreflight(generation);
        return;
    }
    // The earlier scan stays on screen until beginScan, so its index must survive this cleanup.
    const std::optional<QString> protecting = session_->scan() ? session_->scan()->indexPath : std::nullopt;
    // Cleaning comes before measuring so that the space it frees counts in the health figures. Its
    // two results are ignored: the preflight goes on to measure whatever the cleanup reports.
    scanStore_->removeUnusedIndexes(
        protecting, {},
        [this, path, options, generation, task](auto, auto) { preflightMeasure(path, options, generation, task); });
}

void AppState::preflightMeasure(const QString& path, ScanStart options, QUuid generation, ModelTaskPtr task)
{
    if (!preflightIsCurrent(generation, task)) {
        endPreflight(generation);
        return;
    }
    // Copied so that the worker thread calls its own loader and does not read services_.
    StorageHealthLoader loader = services_.storageHealthLoader;
    runDetached<ScanIndex::StorageHealth>(
        [loader](std::stop_token) { return loader(); }, task->token(),
        [this, path, options, generation, task](
            std::optional<ScanIndex::StorageHealth> health, std::exception_ptr error) {
            // Checked before the error, so a cancelled measurement ends quietly instead of being
            // shown as a storage failure.
            if (!preflightIsCurrent(generation, task)) {
                endPreflight(generation);
                return;
            }
            if (error) {
                session_->setScanError(QStringLiteral("Could not check scan storage. Your previous results are kept. ") +
                             errorText(error));
                endPreflight(generation);
                return;
            }
            // This refusal and the next hold even with acceptStorageWarning set. Unknown free
            // space cannot trigger this one.
            if (health->freeBytes && *health->freeBytes < health->reserveBytes) {
                session_->setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::reserve));
                endPreflight(generation);
                return;
            }
            // For a budget of 1000 bytes, 1000 used is refused here, while 900 to 999 used gets
            // the warning below.
            if (health->indexBytes >= health->indexBudgetBytes) {
                session_->setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::budget));
                endPreflight(generation);
                return;
            }
            if (!options.acceptStorageWarning) {
                if (std::optional<QString> warning = storageWarning(*health, path)) {
                    // The path waits here while the warning is shown; startSummaryScan prefers it
                    // to recoveryScanPath_.
                    session_->setPendingScanPath(path);
                    session_->setScanPreflightMessage(std::move(warning));
                    endPreflight(generation);
                    return;
                }
            }
            // Storage has let the scan through. From here retryStorageScan falls back to
            // lastScanPath_, which beginScan sets.
            recoveryScanPath_.reset();
            if (options.exactFolder) {
                beginScan(path, false);
            } else {
                // The lookup uses the cleaned path, but if nothing is found the scan gets the path
                // exactly as it was given.
                const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(path), path);
                beginScan(target, false);
            }
            // Lowered after beginScan has raised isScanning, so there is no moment between the two
            // when the model looks idle.
            endPreflight(generation);
        });
}

void AppState::scanFullComputer()
{
    // Without a probe, access counts as missing, and the need for Full Disk Access is shown
    // instead of starting a scan.
    if (services_.fullDiskAccessProbe && services_.fullDiskAccessProbe()) {
        shell_->setNeedsFullDiskAccess(false);
        startScan(QStringLiteral("/"));
    } else {
        shell_->setNeedsFullDiskAccess(true);
    }
}

void AppState::chooseFolder()
{
    if (!services_.chooseFolderPanel) {
        return;
    }
    const std::optional<QString> folder = services_.chooseFolderPanel();
    if (!folder || folder->isEmpty()) {
        return;
    }
    // Remembered before the scan starts, because the preflight looks the folder up through
    // FolderAccess.
    FolderAccess::remember(*folder);
    startScan(*folder);
}

void AppState::rescan(const RecentScan& recent)
{
    const auto [target, resolved] = resolveFolderAccess(recent.path, recent.path);
    // If the folder did not resolve, exactFolder stays false and the preflight tries once more
    // with the cleaned path.
    startScan(target, {.exactFolder = resolved});
}

void AppState::startSummaryScan()
{
    // Taken as a copy, since startScan clears pendingScanPath and overwrites recoveryScanPath_.
    const std::optional<QString> path = session_->pendingScanPath() ? session_->pendingScanPath() : recoveryScanPath_;
    if (!path) {
        return;
    }
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(*path), *path);
    startScan(target, {.exactFolder = resolved, .summaryOnly = true});
}

void AppState::retryStorageScan()
{
    // A refusal in the preflight leaves recoveryScanPath_ set. A storage error during the run
    // comes after it was cleared, and then lastScanPath_ names the folder.
    const std::optional<QString> path = recoveryScanPath_ ? recoveryScanPath_ : lastScanPath_;
    if (!path) {
        return;
    }
    startScan(*path);
}

void AppState::retryCancelledScan()
{
    if (!lastScanPath_) {
        return;
    }
    const QString path = *lastScanPath_;
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(path), path);
    startScan(target, {.exactFolder = resolved});
}

void AppState::dismissCancelledScan()
{
    session_->setCancelledProgress(std::nullopt);
}

void AppState::dismissScanError()
{
    session_->setScanError(std::nullopt);
}

void AppState::dismissStorageMessages()
{
    // The pending and recovery paths are kept, so a summary scan or a retry can still follow once
    // the messages are gone.
    session_->setScanStorageError(std::nullopt);
    session_->setScanPreflightMessage(std::nullopt);
}

void AppState::dismissStorageCheck()
{
    session_->dismissStorageCheck();
}

// ---------------------------------------------------------------------------
// Scan runs

void AppState::cancelReopen()
{
    // Cancelling the task is enough to silence its callback, which checks the task before touching
    // any state.
    if (reopenTask_) {
        reopenTask_->cancel();
        reopenTask_.reset();
    }
    session_->setIsReopeningScan(false);
}

void AppState::beginScan(const QString& path, bool summaryOnly)
{
    // Noted before the run so that finishScanRun can tell whether the user picked another chart
    // while it was going.
    const Visualization requestedChart = navigation_->visualization();
    cancelReopen();
    for (const ModelTaskPtr& task : {scanTask_, navigationTask_, detailTask_, inspectorTask_}) {
        if (task) {
            task->cancel();
        }
    }
    navigation_->setIsLoadingFolder(false);
    navigation_->setHasMoreChildren(false);
    navigation_->setFolderPage(0);
    navigation_->setBackHistory({});
    navigation_->setForwardHistory({});
    if (duplicateTask_) {
        duplicateTask_->cancel();
    }
    // From here, progress and outcomes of earlier runs and reopens no longer match and are
    // dropped.
    const QUuid generation = QUuid::createUuid();
    scanGeneration_ = generation;
    // The previous result is given up here, not at the preflight, so a refused or cancelled
    // preflight leaves it on screen.
    session_->setScan(std::nullopt);
    session_->setCancelledProgress(std::nullopt);
    lastScanPath_ = path;
    session_->setIsScanning(true);
    session_->setScanError(std::nullopt);
    ScanProgress fresh;
    fresh.startedAt = QDateTime::currentDateTimeUtc();
    session_->setProgress(fresh);
    navigation_->setSelection(nullptr);
    navigation_->setFocus(nullptr);
    navigation_->setPathTrail({});
    analyses_->setAge(std::nullopt);
    analyses_->setFileTypes(std::nullopt);
    setQuickWins({});
    analyses_->setReviewingOpportunity(std::nullopt);
    analyses_->setOpportunityError(std::nullopt);
    analyses_->setDuplicates({});
    session_->setPersistedScanID(std::nullopt);
    session_->setViewingSavedScanFrom(std::nullopt);
    setTab(AppTab::scan);

    auto task = std::make_shared<ModelTask>();
    scanTask_ = task;
    // Progress may be handed over from any thread; it is applied only while
    // this run is the current one and still scanning.
    const auto sink = [this, generation](const ScanProgress& progress) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, progress] {
                if (scanGeneration_ == generation && session_->isScanning()) {
                    session_->setProgress(progress);
                }
            },
            Qt::QueuedConnection);
    };
    ScanRunner runner = services_.scanRunner;
    runDetached<ScanResult>(
        [runner, path, summaryOnly, sink](std::stop_token token) {
            // Thrown inside the work, so a missing scanner reaches failScanRun and is shown like
            // any other scan error.
            if (!runner) {
                throw std::runtime_error("No scanner is available.");
            }
            return runner(path, summaryOnly, sink, token);
        },
        task->token(),
        [this, task, generation, requestedChart, path](std::optional<ScanResult> result, std::exception_ptr error) {
            // Errors go first, as result is empty when there is one. failScanRun compares
            // generations itself, so the error of a replaced run changes nothing.
            if (error) {
                failScanRun(error, generation);
                return;
            }
            if (task->isCancelled()) {
                return; // dropped; the retention token goes with the result
            }
            finishScanRun(*result, generation, task, requestedChart, path);
        });
}

void AppState::failScanRun(std::exception_ptr error, QUuid generation)
{
    if (scanGeneration_ != generation) {
        return;
    }
    // A cancellation leaves no message but still resets the scanning state below.
    if (!appstate::isCancellation(error)) {
        // Rethrown to sort it by type: storage errors have their own place in the session, apart
        // from the general scan error.
        try {
            std::rethrow_exception(error);
        } catch (const ScanIndex::StorageError& storage) {
            session_->setScanStorageError(storage);
        } catch (...) {
            session_->setScanError(errorText(error));
        }
    }
    session_->setIsScanning(false);
    session_->setProgress(std::nullopt);
}

void AppState::finishScanRun(const ScanResult& result, QUuid generation, ModelTaskPtr task,
                             Visualization requestedChart, const QString& path)
{
    analyses_->setIsDiscoveringOpportunities(true);
    analyses_->setOpportunityError(std::nullopt);
    // The analyses start before apply, while session_->scan() is still empty, so this check relies
    // on the task and generation alone. finishReopen, which applies first, can compare scan ids as
    // well.
    runAnalyses(result, task, [this, task, generation](const ScanResult&) {
        return !task->isCancelled() && scanGeneration_ == generation;
    });

    // A summary result is shown but not saved.
    apply(result, !result.summaryOnly);

    const QString cleaned = QDir::cleanPath(path);
    const bool broad = cleaned == QLatin1String("/") || cleaned == QLatin1String("/System/Volumes/Data") ||
                       cleaned == appstate::homePath();
    // Read after apply, which may just have replaced the storage volume. The capacity test
    // prevents a division by zero.
    if (broad && session_->storageVolume() && session_->storageVolume()->capacity >= 1) {
        const qint64 used = session_->storageVolume()->used();
        const double share = double(used) / double(session_->storageVolume()->capacity);
        // With 460 of 500 units used the share is 0.92, so a broad scan opens on the largest
        // items. A chart the user changed during the scan is left as chosen.
        if (share >= 0.9 && navigation_->visualization() == requestedChart) {
            navigation_->setVisualization(Visualization::topSizes);
        }
    }
}

void AppState::apply(const ScanResult& result, bool persist)
{
    // scanTask_ is deliberately not in this list: finishScanRun has just handed it to the
    // analyses, and cancelling it would make their check fail.
    for (const ModelTaskPtr& task : {navigationTask_, detailTask_, inspectorTask_}) {
        if (task) {
            task->cancel();
        }
    }
    focusDetail_.reset();
    // A new result measured the disk again.
    gonePaths_ = GonePaths();
    search_->setGone(gonePaths_);
    navigation_->setBackHistory({});
    navigation_->setForwardHistory({});
    navigation_->setViewportPositions({});
    session_->setCancelledProgress(std::nullopt);
    analyses_->setCompareAgainst(std::nullopt);
    navigation_->setHasMoreChildren(false);
    navigation_->setIsLoadingFolder(false);
    navigation_->setFolderPage(0);
    session_->setScan(result);
    navigation_->setFocus(result.root);
    navigation_->setSelection(result.root);
    navigation_->setPathTrail({result.root});
    session_->setIsScanning(false);
    session_->setProgress(std::nullopt);
    // If no known volume matches the root, the previous storage volume stays.
    if (const std::optional<VolumeInfo> volume = VolumeEnumerator::volume(result.root->path, session_->volumes())) {
        session_->setStorageVolume(volume);
    }
    recents_->record(result.root->path, result.root->name);
    setTab(AppTab::scan);
    ensureChartDetail();
    // Search reads the newest index: the one this result may just have written.
    search_->refresh();
    if (persist) {
        // Saving finishes later, when another scan may be shown; the id keeps the row number from
        // being attached to the wrong one.
        const QUuid resultID = result.id;
        scanStore_->persist(result, [this, resultID](std::optional<qint64> rowID) {
            if (rowID && session_->scan() && session_->scan()->id == resultID) {
                session_->setPersistedScanID(rowID);
            }
        });
    }
}

void AppState::cancelScan()
{
    // Covers a preflight as well as a run. Cancelled during the preflight, the earlier scan is
    // still shown; once beginScan has run it is gone.
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    preflightGeneration_ = QUuid::createUuid();
    session_->setIsCheckingScanStorage(false);
    session_->setPendingScanPath(std::nullopt);
    session_->setScanPreflightMessage(std::nullopt);
    // Copied before the progress is cleared below, so the view can still show how far the scan
    // came. A stop time already set is kept.
    std::optional<ScanProgress> last = session_->progress();
    if (last && !last->stoppedAt) {
        last->stoppedAt = QDateTime::currentDateTimeUtc();
    }
    session_->setCancelledProgress(std::move(last));
    // Progress already queued and a result that was finished just before the cancel both fail the
    // generation check.
    scanGeneration_ = QUuid::createUuid();
    if (scanTask_) {
        scanTask_->cancel();
    }
    session_->setIsScanning(false);
    session_->setProgress(std::nullopt);
}

// ---------------------------------------------------------------------------
// Saved-scan reopen and release

bool AppState::reopen(const PersistedScan& persisted)
{
    // Loading runs in the background, so true means that it has started, not that the scan could
    // be opened. The scan on screen stays until the load succeeds, and a failure is reported as a
    // scan error.
    Q_ASSERT(QThread::currentThread() == thread());
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    preflightGeneration_ = QUuid::createUuid();
    session_->setIsCheckingScanStorage(false);
    session_->setScanStorageError(std::nullopt);
    session_->setPendingScanPath(std::nullopt);
    session_->setScanPreflightMessage(std::nullopt);
    // Must precede the raising of the reopening flag below, because cancelReopen lowers it.
    cancelReopen();
    for (const ModelTaskPtr& task : {scanTask_, duplicateTask_, navigationTask_, detailTask_}) {
        if (task) {
            task->cancel();
        }
    }
    const QUuid generation = QUuid::createUuid();
    scanGeneration_ = generation;
    session_->setIsScanning(false);
    session_->setCancelledProgress(std::nullopt);
    navigation_->setIsLoadingFolder(false);
    session_->setIsReopeningScan(true);
    session_->setScanError(std::nullopt);
    setTab(AppTab::scan);

    auto task = std::make_shared<ModelTask>();
    reopenTask_ = task;
    HistoryLoader loader = services_.historyLoader;
    ScanStore* store = scanStore_.get();
    runDetached<std::optional<ScanResult>>(
        [loader, store, persisted](std::stop_token token) {
            checkCancellation(token);
            return loader(*store, persisted, token);
        },
        task->token(),
        [this, task, generation, persisted](std::optional<std::optional<ScanResult>> loaded,
                                            std::exception_ptr error) {
            if (task->isCancelled() || scanGeneration_ != generation) {
                return; // the result, and the index lease it holds, go with it
            }
            // The outer optional is empty when the loader threw, the inner one when it found
            // nothing to show. Testing error first keeps the empty outer one from being
            // dereferenced.
            if (error || !*loaded) {
                if (error && appstate::isCancellation(error)) {
                    return;
                }
                session_->setIsReopeningScan(false);
                const QString reason =
                    error ? errorText(error)
                          : QStringLiteral("The saved scan “%1” could not be read because it has no measured items.")
                                .arg(persisted.rootName);
                session_->setScanError(QStringLiteral("Could not open saved scan: ") + reason);
                return;
            }
            finishReopen(**loaded, persisted, generation, task);
        });
    return true;
}

void AppState::finishReopen(const ScanResult& result, const PersistedScan& persisted, QUuid generation,
                            ModelTaskPtr task)
{
    // Not persisted, because the result came from the saved scans. The saved id and date are set
    // afterwards, since apply does not set them for a result it does not save.
    apply(result, false);
    session_->setIsReopeningScan(false);
    session_->setPersistedScanID(persisted.id);
    session_->setViewingSavedScanFrom(persisted.finishedAt);
    analyses_->setAge(std::nullopt);
    analyses_->setFileTypes(std::nullopt);
    setQuickWins({});
    analyses_->setDuplicates({});
    analyses_->setIsDiscoveringOpportunities(true);
    analyses_->setOpportunityError(std::nullopt);
    runAnalyses(result, task, [this, generation](const ScanResult& loaded) {
        return scanGeneration_ == generation && session_->scan() && session_->scan()->id == loaded.id;
    });
}

void AppState::closeSavedScanForDeletion(const PersistedScan& persisted)
{
    // Acts just when the scan on screen reads the index about to be deleted. During a run there is
    // nothing to close, as beginScan has already emptied the scan.
    if (session_->isScanning() || !persisted.indexPath || !session_->scan() || !session_->scan()->indexPath) {
        return;
    }
    // Cleaned so that two spellings of one file, such as a//b and a/b, compare equal.
    if (QDir::cleanPath(*session_->scan()->indexPath) != QDir::cleanPath(*persisted.indexPath)) {
        return;
    }
    cancelReopen();
    // Pointers to the members, so that reset empties the members themselves and not copies.
    for (ModelTaskPtr* task : {&scanTask_, &navigationTask_, &detailTask_, &inspectorTask_, &duplicateTask_}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    // Outdates callbacks still on their way, which could otherwise bring back state from the
    // closed scan.
    scanGeneration_ = QUuid::createUuid();
    session_->setScan(std::nullopt);
    navigation_->setSelection(nullptr);
    navigation_->setFocus(nullptr);
    groupedCache_.reset();
    navigation_->setBackHistory({});
    navigation_->setForwardHistory({});
    navigation_->setPathTrail({});
    setQuickWins({});
    analyses_->setDuplicates({});
    analyses_->setAge(std::nullopt);
    analyses_->setFileTypes(std::nullopt);
    analyses_->setReviewingOpportunity(std::nullopt);
    analyses_->setOpportunityError(std::nullopt);
    analyses_->setIsDiscoveringOpportunities(false);
    navigation_->setIsLoadingFolder(false);
    navigation_->setHasMoreChildren(false);
    session_->setPersistedScanID(std::nullopt);
    session_->setViewingSavedScanFrom(std::nullopt);
}

void AppState::deleteSavedScan(const PersistedScan& persisted, ScanStore::CleanupDone done)
{
    // Closing comes first, so the index being deleted is no longer the one to protect. If a
    // different scan is shown, it stays open and its index is protected.
    closeSavedScanForDeletion(persisted);
    std::optional<QString> protecting;
    if (session_->scan()) {
        protecting = session_->scan()->indexPath;
    }
    scanStore().deleteAndMaintain(persisted, protecting,
                                  [done = std::move(done)](std::optional<ScanIndexCleanup::CleanupResult> result,
                                                           std::optional<QString> error) {
                                      if (done) {
                                          done(std::move(result), std::move(error));
                                      }
                                  });
}

} // namespace qv
