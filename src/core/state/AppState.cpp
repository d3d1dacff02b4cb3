#include "core/state/AppState.hpp"

#include "core/platform/FileNameCodec.hpp"

#include "core/layout/VisualizationText.hpp"
#include "core/platform/ErrorText.hpp"
#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/opportunities/AgeAnalyzer.hpp"
#include "core/opportunities/DuplicateFinder.hpp"
#include "core/opportunities/QuickWinDetector.hpp"

#include "core/platform/Cancellation.hpp"
#include "core/platform/UserDefaults.hpp"
#include "core/scan/Formatters.hpp"
#include "core/scan/RuntimePaths.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/scan/VolumeEnumerator.hpp"
#include "core/state/FolderAccess.hpp"
#include "core/state/FullDiskAccess.hpp"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

namespace qv {

namespace {

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isFolderLike(const DiskNodePtr& node) { return node && (node->isDirectory || node->isPackage); }

// Root first, following parent links up from node.
std::vector<DiskNodePtr> chainTo(const DiskNodePtr& node)
{
    std::vector<DiskNodePtr> chain;
    for (DiskNodePtr current = node; current; current = current->parent()) {
        chain.insert(chain.begin(), current);
    }
    return chain;
}

// A new node with F's fields and the given children, hung below F's parent.
DiskNodePtr loadedCopy(const DiskNodePtr& folder, std::vector<DiskNodePtr> children)
{
    DiskNodePtr copy = DiskNode::create(folder->id, folder->url, folder->name, true, folder->isPackage,
                                        folder->logicalSize, folder->allocatedSize, folder->fileCount,
                                        folder->modified, folder->created, std::move(children), false,
                                        folder->allocationIsEstimated);
    copy->hangBelow(folder->parent());
    return copy;
}

QString homePath() { return QDir::cleanPath(QDir::homePath()); }

} // namespace

// ---------------------------------------------------------------------------
// Construction

AppState::AppState(std::unique_ptr<RecommendationVisibilityStore> recommendations, QObject* parent)
    : QObject(parent)
{
    const QString dataDirectory = RuntimePaths::persistedDataDirectory();

    cleanup_ = std::make_unique<CleanupQueue>(QDir(dataDirectory).filePath("CleanupHistory"));
    snapshots_ = std::make_unique<SnapshotStore>(dataDirectory);
    monitor_ = std::make_unique<SystemMonitor>();
    recents_ = std::make_unique<RecentScansStore>();
    scanStore_ = std::make_unique<ScanStore>(dataDirectory);
    search_ = std::make_unique<SpotlightSearch>();
    scanner_ = std::make_unique<DiskScanner>();
    recommendations_ = recommendations ? std::move(recommendations)
                                       : std::make_unique<RecommendationVisibilityStore>(dataDirectory);

    folderChildrenLoader = [](const QString& indexURL, const QString& folderURL, int offset) {
        return ScanIndexReaders::children(indexURL, folderURL, kPageSize + 1, offset);
    };
    folderCountReader = [](const QString& indexURL, const QString& folderURL) {
        return ScanIndexReaders::folderCount(indexURL, folderURL);
    };
    rankedChildrenReader_ = [](const QString& indexURL, const QString& folderURL) {
        return ScanIndexReaders::children(indexURL, folderURL, 10, 0);
    };
    storageHealthLoader = [] {
        return ScanIndex::storageHealth(std::nullopt, ScanIndex::StorageLimits{kReserveBytes, kIndexBudgetBytes});
    };
    DiskScanner* scanner = scanner_.get();
    scanRunner = [scanner](const QString& root, bool summaryOnly,
                           const std::function<void(const ScanProgress&)>& onProgress, std::stop_token token) {
        ScanConfiguration configuration = ScanConfiguration::defaults();
        configuration.summaryOnly = summaryOnly;
        if (summaryOnly) {
            configuration.retainedNodeBudget = kSummaryNodeBudget;
        }
        return scanner->scan(root, configuration,
                             summaryOnly ? DiskScanner::IndexFactory{} : DiskScanner::defaultIndexFactory(),
                             onProgress, token);
    };
    volumeProvider = [] { return VolumeEnumerator::mountedVolumes(); };
    capacityReader = [](const QString& path) { return VolumeCapacity::read(path); };
    fullDiskAccessProbe = [] { return FullDiskAccess::isGranted(); };
    historyLoader = [](ScanStore& store, const PersistedScan& scan, std::stop_token token) {
        return store.loadResult(scan, token);
    };
    identityReader = [](const QString& path) { return RecommendationItemIdentity::read(path); };
    appInventory = [](const QString& home) { return AppInventory::discover(home); };
    orphanSearch = [](const std::vector<InstalledApp>& installed, const QString& home, qint64 minSize,
                      int minAgeDays) { return OrphanFinder::scan(installed, home, minSize, minAgeDays); };
    duplicateSearch = [](const ScanResult& scan, qint64 minSize, std::stop_token token) {
        if (!scan.indexURL) {
            return DuplicateFinder::find(*scan.root, minSize, token);
        }
        return ScanIndexReaders::duplicateGroups(*scan.indexURL, minSize, token);
    };

    pool_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));

    RuntimePaths::preferenceMigration();
    {
        UserDefaults defaults;
        const QVariant stored = defaults.value("themeID");
        themeID_ = stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("paper");
    }

    // A change in any owned store is a change of the model. The name search
    // is observed by its own screen.
    for (auto signal : {&CleanupQueue::itemsChanged, &CleanupQueue::lastErrorChanged, &CleanupQueue::isRunningChanged,
                        &CleanupQueue::failuresChanged, &CleanupQueue::receiptsChanged,
                        &CleanupQueue::showReviewChanged, &CleanupQueue::lastSessionIDChanged}) {
        connect(cleanup_.get(), signal, this, &AppState::changed);
    }
    connect(&cleanup_->sessions(), &CleanupSessionStore::sessionsChanged, this, &AppState::changed);
    connect(snapshots_.get(), &SnapshotStore::changed, this, &AppState::changed);
    connect(monitor_.get(), &SystemMonitor::changed, this, &AppState::changed);
    connect(recents_.get(), &RecentScansStore::changed, this, &AppState::changed);
    connect(scanStore_.get(), &ScanStore::changed, this, &AppState::changed);
    connect(recommendations_.get(), &RecommendationVisibilityStore::changed, this, &AppState::changed);
    // Queued, so the refresh reads the committed choices.
    connect(recommendations_.get(), &RecommendationVisibilityStore::preferencesChanged, this,
            &AppState::refreshRecommendationVisibility, Qt::QueuedConnection);
}

AppState::~AppState()
{
    for (const ModelTaskPtr& task :
         {navigationTask_, inspectorTask_, preflightTask_, scanTask_, reopenTask_, duplicateTask_}) {
        if (task) {
            task->cancel();
        }
    }
    pool_.waitForDone();
}

template <class T>
void AppState::publish(T& field, T value, void (AppState::*signal)())
{
    field = std::move(value);
    emit(this->*signal)();
    emit changed();
}

template <class R>
void AppState::runDetached(std::function<R(std::stop_token)> work, std::stop_token token,
                           std::function<void(std::optional<R>, std::exception_ptr)> onMain)
{
    pool_.start([this, work = std::move(work), token, onMain = std::move(onMain)] {
        std::optional<R> value;
        std::exception_ptr error;
        try {
            value.emplace(work(token));
        } catch (...) {
            error = std::current_exception();
        }
        // Queued to this object: dropped with it if the model is gone first.
        QMetaObject::invokeMethod(
            this, [onMain, value = std::move(value), error]() mutable { onMain(std::move(value), error); },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------
// Tabs, choices and sheets

void AppState::setTab(AppTab tab)
{
    if (tab == tab_) {
        return;
    }
    const AppTab old = tab_;
    publish(tab_, tab, &AppState::tabChanged);
    onTabChanged(old, tab);
}

void AppState::onTabChanged(AppTab from, AppTab to)
{
    if (from == AppTab::monitor && to != AppTab::monitor) {
        monitor_->stop();
    } else if (to == AppTab::monitor && from != AppTab::monitor) {
        monitor_->setVolumeURL(storageVolume_ ? storageVolume_->url : QStringLiteral("/"));
        monitor_->start();
        return;
    }
    if (to == AppTab::apps && !didLoadApps_) {
        didLoadApps_ = true;
        loadApps();
    }
}

void AppState::showSearch()
{
    setTab(AppTab::search);
    publish(searchFocusRequest_, searchFocusRequest_ + 1, &AppState::searchFocusRequestChanged);
}

QString AppState::viewportKey() const
{
    const QString scanID = scan_ ? scan_->id.toString(QUuid::WithoutBraces) : QStringLiteral("none");
    const QString focusPath = focus_ ? focus_->url : QString();
    return scanID + "|" + focusPath + "|" + Visualizations::rawValue(visualization_) + "|" +
           GroupModes::rawValue(groupMode_);
}

void AppState::rememberViewport(const QString& key, QPointF point)
{
    if (key != viewportKey()) {
        return;
    }
    QHash<QString, QPointF> positions = viewportPositions_;
    if (positions.size() >= kViewportMemoryLimit && !positions.contains(key)) {
        positions.clear();
    }
    positions.insert(key, point);
    setViewportPositions(std::move(positions));
}

void AppState::setViewportPositions(QHash<QString, QPointF> positions)
{
    publish(viewportPositions_, std::move(positions), &AppState::viewportPositionsChanged);
}

void AppState::setVisualization(Visualization visualization)
{
    publish(visualization_, visualization, &AppState::visualizationChanged);
}

void AppState::setGroupMode(GroupMode mode) { publish(groupMode_, mode, &AppState::groupModeChanged); }

void AppState::setRenderDepth(int depth) { publish(renderDepth_, depth, &AppState::renderDepthChanged); }

void AppState::setSearchQuery(const QString& query) { publish(searchQuery_, query, &AppState::searchQueryChanged); }

void AppState::setInspectorVisible(bool visible)
{
    publish(inspectorVisible_, visible, &AppState::inspectorVisibleChanged);
}

void AppState::setThemeID(const QString& id)
{
    publish(themeID_, id, &AppState::themeIDChanged);
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    defaults.setValue("themeID", id);
    defaults.sync();
}

void AppState::setShowSimulatorStorage(bool shown)
{
    publish(showSimulatorStorage_, shown, &AppState::showSimulatorStorageChanged);
}
void AppState::setShowSnapshotInventory(bool shown)
{
    publish(showSnapshotInventory_, shown, &AppState::showSnapshotInventoryChanged);
}
void AppState::setShowScanExport(bool shown) { publish(showScanExport_, shown, &AppState::showScanExportChanged); }
void AppState::setShowArchive(bool shown) { publish(showArchive_, shown, &AppState::showArchiveChanged); }
void AppState::setShowRecommendationManager(bool shown)
{
    publish(showRecommendationManager_, shown, &AppState::showRecommendationManagerChanged);
}
void AppState::setShowStorageExplanation(bool shown)
{
    publish(showStorageExplanation_, shown, &AppState::showStorageExplanationChanged);
}
void AppState::setNeedsFullDiskAccess(bool needed)
{
    publish(needsFullDiskAccess_, needed, &AppState::needsFullDiskAccessChanged);
}

// ---------------------------------------------------------------------------
// Cleanup actions

void AppState::stageSelection()
{
    if (isScanning_ || !selection_ || selection_->isSynthetic) {
        return;
    }
    cleanup_->stage(*selection_, QStringLiteral("Staged from ") + VisualizationText::title(visualization_));
}

bool AppState::emptyCleanup(const std::vector<CleanupItem>& reviewedItems)
{
    QFuture<qint64> run = cleanup_->trashAll(reviewedItems);
    QPointer<AppState> self(this);
    run.then(this,
            [self](QFuture<qint64> finished) {
                if (!self) {
                    return;
                }
                try {
                    finished.waitForFinished();
                } catch (...) {
                    self->cleanup_->setLastError(errorText(std::current_exception()));
                }
                self->refreshVolumes(self->volumeProvider);
            });
    return true;
}

void AppState::uninstall(const InstalledApp& app)
{
    // A packaged app is removed by its package manager, never moved.
    if (app.userOwnsBundle(homePath())) {
        cleanup_->stage(CleanupItem::make(app.url, app.name, app.bundleSize, CleanupItem::Kind::application,
                                          QStringLiteral("Application bundle")));
    }
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        if (leftover.category.contains(QLatin1String("name match"))) {
            continue;
        }
        cleanup_->stage(CleanupItem::make(leftover.url, leftover.url.section('/', -1), leftover.size,
                                          CleanupItem::Kind::leftover, leftover.category));
    }
    cleanup_->setShowReview(true);
}

std::optional<QFuture<void>> AppState::captureSnapshot()
{
    if (isScanning_ || !scan_) {
        return std::nullopt;
    }
    setTab(AppTab::snapshots);
    if (scan_->summaryOnly) {
        snapshots_->setLastError(QStringLiteral(
            "Low-storage summaries cannot be saved as comparison points. Scan a smaller folder with an index to "
            "create a comparable baseline."));
        return std::nullopt;
    }
    return snapshots_->capture(*scan_);
}

// ---------------------------------------------------------------------------
// Pasteboard

void AppState::setPasteboardWriter(std::function<void(const QString&)> writer)
{
    pasteboardWriter_ = std::move(writer);
}

void AppState::copyPath(const DiskNodePtr& node) const
{
    if (!node || node->isSynthetic || !pasteboardWriter_) {
        return;
    }
    pasteboardWriter_(node->url);
}

// ---------------------------------------------------------------------------
// Deferred actions

void AppState::setPresentedSession(std::optional<CleanupSessionRef> session)
{
    publish(presentedSession_, std::move(session), &AppState::presentedSessionChanged);
}

void AppState::presentLatestSession()
{
    std::optional<QUuid> id = cleanup_->lastSessionID();
    if (!id && !cleanup_->sessions().sessions().empty()) {
        id = cleanup_->sessions().sessions().front().id;
    }
    if (!id) {
        return;
    }
    setPresentedSession(CleanupSessionRef{*id});
}

int AppState::restageFailedItems(const CleanupSession& session)
{
    if (cleanup_->isRunning()) {
        return 0;
    }
    int accepted = 0;
    for (const CleanupSession::ReviewedItem& reviewed : session.items) {
        const auto result = std::find_if(session.results.begin(), session.results.end(),
                                         [&](const auto& r) { return r.itemID == reviewed.id; });
        if (result == session.results.end() || result->outcome != CleanupSession::Outcome::failed) {
            continue;
        }
        const QString path = reviewed.path;
        struct stat st {};
        if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0 || cleanup_->contains(path)) {
            continue;
        }
        CleanupItem item;
        item.id = QUuid::createUuid();
        item.url = path;
        item.name = reviewed.name;
        item.allocatedSize = reviewed.allocatedSize;
        item.kind = CleanupItem::kindFromRawValue(reviewed.kind).value_or(CleanupItem::Kind::file);
        item.reason = QStringLiteral("Retry of an item that did not move in an earlier cleanup session.");
        try {
            item.identity = FileIdentity::read(path);
        } catch (...) {
            item.identity.reset(); // the queue refuses an item without one
        }
        if (cleanup_->stage(item)) {
            ++accepted;
        }
    }
    if (accepted > 0 && !cleanup_->showReview()) {
        QPointer<AppState> self(this);
        runAfterModalDismissal([self] {
            if (self) {
                self->cleanup_->setShowReview(true);
            }
        });
    }
    return accepted;
}

void AppState::runAfterModalDismissal(std::function<void()> action)
{
    if (presentedSession_) {
        afterSessionDismissal_ = std::move(action);
        setPresentedSession(std::nullopt);
        return;
    }
    if (cleanup_->showReview()) {
        afterReviewDismissal_ = std::move(action);
        cleanup_->setShowReview(false);
        return;
    }
    action();
}

std::function<void()> AppState::takeAfterSessionDismissal()
{
    std::function<void()> action = std::move(afterSessionDismissal_);
    afterSessionDismissal_ = nullptr;
    return action;
}

void AppState::cleanupReviewDidDismiss()
{
    if (!afterReviewDismissal_) {
        return;
    }
    // Cleared first: an action that defers again stays stored.
    std::function<void()> action = std::move(afterReviewDismissal_);
    afterReviewDismissal_ = nullptr;
    action();
}

// ---------------------------------------------------------------------------
// Navigation, selection and paging

void AppState::setFocus(DiskNodePtr node) { publish(focus_, std::move(node), &AppState::focusChanged); }
void AppState::setSelection(DiskNodePtr node) { publish(selection_, std::move(node), &AppState::selectionChanged); }
void AppState::setPathTrail(std::vector<DiskNodePtr> trail)
{
    publish(pathTrail_, std::move(trail), &AppState::pathTrailChanged);
}
void AppState::setBackHistory(std::vector<DiskNodePtr> history)
{
    publish(backHistory_, std::move(history), &AppState::backHistoryChanged);
}
void AppState::setForwardHistory(std::vector<DiskNodePtr> history)
{
    publish(forwardHistory_, std::move(history), &AppState::forwardHistoryChanged);
}
void AppState::setIsLoadingFolder(bool loading)
{
    publish(isLoadingFolder_, loading, &AppState::isLoadingFolderChanged);
}
void AppState::setFolderPage(int page) { publish(folderPage_, page, &AppState::folderPageChanged); }
void AppState::setHasMoreChildren(bool more) { publish(hasMoreChildren_, more, &AppState::hasMoreChildrenChanged); }

void AppState::select(DiskNodePtr node)
{
    if (inspectorTask_) {
        inspectorTask_->cancel();
    }
    setSelection(node);
    if (!node) {
        return;
    }
    setPathTrail(chainTo(node));
    if (!isFolderLike(node) || node->isSynthetic) {
        return;
    }
    if (!scan_ || !scan_->indexURL || !rankedChildrenReader_) {
        return;
    }
    const QUuid scanID = scan_->id;
    const QString indexURL = *scan_->indexURL;
    auto task = std::make_shared<ModelTask>();
    inspectorTask_ = task;
    RankedChildrenReader reader = rankedChildrenReader_;
    runDetached<std::vector<DiskNodePtr>>(
        [reader, indexURL, url = node->url](std::stop_token) { return reader(indexURL, url); },
        task->token(),
        [this, task, scanID, node](std::optional<std::vector<DiskNodePtr>> rows, std::exception_ptr error) {
            if (task->isCancelled() || !scan_ || scan_->id != scanID) {
                return;
            }
            if (error) {
                setScanError(QStringLiteral("Could not read ranked contents: ") + errorText(error));
                return;
            }
            if (!selection_ || selection_->id != node->id) {
                return;
            }
            setSelection(loadedCopy(node, std::move(*rows)));
        });
}

void AppState::navigate(DiskNodePtr node, bool recordHistory)
{
    if (!node) {
        return;
    }
    if (navigationTask_) {
        navigationTask_->cancel();
        navigationTask_.reset();
    }
    setIsLoadingFolder(false);
    setHasMoreChildren(false);
    if (node->isSynthetic || !isFolderLike(node)) {
        select(node);
        return;
    }
    if (recordHistory && focus_ && focus_->url != node->url) {
        std::vector<DiskNodePtr> back = backHistory_;
        back.push_back(focus_);
        if (back.size() > size_t(kBackHistoryLimit)) {
            back.erase(back.begin(), back.end() - kBackHistoryLimit);
        }
        setBackHistory(std::move(back));
        setForwardHistory({});
    }
    setFocus(node);
    publish(focusFolderCount_, std::optional<qint64>(), &AppState::focusFolderCountChanged);
    select(node);
    setFolderPage(0);
    loadFolder(node, 0);
}

void AppState::goBack()
{
    if (backHistory_.empty()) {
        return;
    }
    std::vector<DiskNodePtr> back = backHistory_;
    DiskNodePtr target = back.back();
    back.pop_back();
    setBackHistory(std::move(back));
    if (focus_) {
        std::vector<DiskNodePtr> forward = forwardHistory_;
        forward.push_back(focus_);
        setForwardHistory(std::move(forward));
    }
    navigate(target, false);
}

void AppState::goForward()
{
    if (forwardHistory_.empty()) {
        return;
    }
    std::vector<DiskNodePtr> forward = forwardHistory_;
    DiskNodePtr target = forward.back();
    forward.pop_back();
    setForwardHistory(std::move(forward));
    if (focus_) {
        std::vector<DiskNodePtr> back = backHistory_;
        back.push_back(focus_);
        setBackHistory(std::move(back));
    }
    navigate(target, false);
}

void AppState::loadFolder(DiskNodePtr node, int offset)
{
    if (!isFolderLike(node)) {
        return;
    }
    if (!scan_ || !scan_->indexURL) {
        return;
    }
    if (navigationTask_) {
        navigationTask_->cancel();
    }
    setIsLoadingFolder(true);
    const QUuid scanID = scan_->id;
    const QString indexURL = *scan_->indexURL;
    auto task = std::make_shared<ModelTask>();
    navigationTask_ = task;
    FolderChildrenLoader loader = folderChildrenLoader;
    auto counter = folderCountReader;
    struct Page {
        std::vector<DiskNodePtr> rows;
        std::optional<qint64> folders;
    };
    runDetached<Page>(
        [loader, counter, indexURL, url = node->url, offset](std::stop_token) {
            if (!loader) {
                throw std::runtime_error("No index reader is available.");
            }
            Page page{loader(indexURL, url, offset), std::nullopt};
            if (offset == 0 && counter) {
                // The count is an extra: a page shows without it.
                try {
                    page.folders = counter(indexURL, url);
                } catch (const std::exception&) {
                }
            }
            return page;
        },
        task->token(),
        [this, task, scanID, node, offset](std::optional<Page> page, std::exception_ptr error) {
            if (task->isCancelled() || !scan_ || scan_->id != scanID || !focus_ || focus_->url != node->url) {
                return;
            }
            if (error) {
                setScanError(QStringLiteral("Could not open indexed folder: ") + errorText(error));
                setIsLoadingFolder(false);
                return;
            }
            std::vector<DiskNodePtr>* rows = &page->rows;
            if (page->folders) {
                publish(focusFolderCount_, page->folders, &AppState::focusFolderCountChanged);
            }
            setFolderPage(offset / kPageSize);
            setHasMoreChildren(rows->size() > size_t(kPageSize));
            const auto firstPage = rows->begin() + std::min(rows->size(), size_t(kPageSize));
            std::vector<DiskNodePtr> shown;
            if (offset != 0) {
                for (const DiskNodePtr& child : node->children) {
                    if (!child->isSynthetic) {
                        shown.push_back(child);
                    }
                }
            }
            shown.insert(shown.end(), rows->begin(), firstPage);
            if (hasMoreChildren_) {
                qint64 logical = node->logicalSize;
                qint64 allocated = node->allocatedSize;
                qint64 files = node->fileCount;
                for (const DiskNodePtr& child : shown) {
                    logical -= child->logicalSize;
                    allocated -= child->allocatedSize;
                    files -= child->fileCount;
                }
                shown.push_back(DiskNode::create(QUuid::createUuid(), node->url + "/.tessmoor-unloaded",
                                                 QStringLiteral("More items — load next page"), false, false,
                                                 std::max<qint64>(logical, 0), std::max<qint64>(allocated, 0),
                                                 std::max<qint64>(files, 0), std::nullopt, std::nullopt, {}, true,
                                                 false));
            }
            DiskNodePtr copy = loadedCopy(node, std::move(shown));
            setFocus(copy);
            setSelection(copy);
            setPathTrail(chainTo(copy));
            groupedCache_.reset();
            setIsLoadingFolder(false);
        });
}

void AppState::loadMoreChildren()
{
    if (isLoadingFolder_ || !focus_) {
        return;
    }
    loadFolder(focus_, (folderPage_ + 1) * kPageSize);
}

void AppState::resetFocus()
{
    if (scan_) {
        navigate(scan_->root, true);
    }
}

DiskNodePtr AppState::displayedRoot()
{
    DiskNodePtr base = focus_ ? focus_ : (scan_ ? scan_->root : nullptr);
    if (!base || groupMode_ == GroupMode::byFolder) {
        return base;
    }
    const QString key = base->id.toString(QUuid::WithoutBraces) + "|" + GroupModes::rawValue(groupMode_);
    if (groupedCache_ && groupedCache_->first == key) {
        return groupedCache_->second;
    }
    DiskNodePtr tree = GroupedTree::regroup(base, groupMode_, QDateTime::currentDateTimeUtc());
    groupedCache_ = std::make_pair(key, tree);
    return tree;
}

std::vector<DiskNodePtr> AppState::breadcrumb() const
{
    if (!pathTrail_.empty()) {
        return pathTrail_;
    }
    if (scan_) {
        return {scan_->root};
    }
    return {};
}

// ---------------------------------------------------------------------------
// Scan state accessors

void AppState::setScan(std::optional<ScanResult> scan) { publish(scan_, std::move(scan), &AppState::scanChanged); }
void AppState::setProgress(std::optional<ScanProgress> progress)
{
    publish(progress_, std::move(progress), &AppState::progressChanged);
}
void AppState::setCancelledProgress(std::optional<ScanProgress> progress)
{
    publish(cancelledProgress_, std::move(progress), &AppState::cancelledProgressChanged);
}
void AppState::setIsScanning(bool scanning) { publish(isScanning_, scanning, &AppState::isScanningChanged); }
void AppState::setIsCheckingScanStorage(bool checking)
{
    publish(isCheckingScanStorage_, checking, &AppState::isCheckingScanStorageChanged);
}
void AppState::setIsReopeningScan(bool reopening)
{
    publish(isReopeningScan_, reopening, &AppState::isReopeningScanChanged);
}
void AppState::setScanError(std::optional<QString> message)
{
    publish(scanError_, std::move(message), &AppState::scanErrorChanged);
}
void AppState::setScanStorageError(std::optional<ScanIndex::StorageError> error)
{
    publish(scanStorageError_, std::move(error), &AppState::scanStorageErrorChanged);
}
void AppState::setScanPreflightMessage(std::optional<QString> message)
{
    publish(scanPreflightMessage_, std::move(message), &AppState::scanPreflightMessageChanged);
}
void AppState::setPersistedScanID(std::optional<qint64> id)
{
    publish(persistedScanID_, id, &AppState::persistedScanIDChanged);
}
void AppState::setViewingSavedScanFrom(std::optional<QDateTime> date)
{
    publish(viewingSavedScanFrom_, std::move(date), &AppState::viewingSavedScanFromChanged);
}
void AppState::setActiveFileOperations(QSet<QUuid> operations)
{
    publish(activeFileOperations_, std::move(operations), &AppState::activeFileOperationsChanged);
}
void AppState::setAge(std::optional<AgeAnalysis> age) { publish(age_, std::move(age), &AppState::ageChanged); }
void AppState::setFileTypes(std::optional<FileTypeBreakdown> breakdown)
{
    publish(fileTypes_, std::move(breakdown), &AppState::fileTypesChanged);
}
void AppState::setIsDiscoveringOpportunities(bool discovering)
{
    publish(isDiscoveringOpportunities_, discovering, &AppState::isDiscoveringOpportunitiesChanged);
}
void AppState::setOpportunityError(std::optional<QString> message)
{
    publish(opportunityError_, std::move(message), &AppState::opportunityErrorChanged);
}
void AppState::setCompareAgainst(std::optional<ScanSnapshot> snapshot)
{
    publish(compareAgainst_, std::move(snapshot), &AppState::compareAgainstChanged);
}
void AppState::setReviewingOpportunity(std::optional<QuickWin> opportunity)
{
    publish(reviewingOpportunity_, std::move(opportunity), &AppState::reviewingOpportunityChanged);
}
void AppState::setDuplicates(std::vector<DuplicateGroup> groups)
{
    publish(duplicates_, std::move(groups), &AppState::duplicatesChanged);
}
void AppState::setDuplicateKeepers(QHash<QString, QString> keepers)
{
    publish(duplicateKeepers_, std::move(keepers), &AppState::duplicateKeepersChanged);
}
void AppState::setSelectedApp(std::optional<InstalledApp> app)
{
    publish(selectedApp_, std::move(app), &AppState::selectedAppChanged);
}
void AppState::setPendingScanURL(std::optional<QString> url)
{
    publish(pendingScanURL_, std::move(url), &AppState::pendingScanURLChanged);
}
void AppState::setStorageGoal(std::optional<StorageGoal> goal)
{
    publish(storageGoal_, std::move(goal), &AppState::storageGoalChanged);
}
void AppState::setIsFindingDuplicates(bool finding)
{
    publish(isFindingDuplicates_, finding, &AppState::isFindingDuplicatesChanged);
}
void AppState::setIsApplyingVisibility(bool applying)
{
    publish(isApplyingVisibility_, applying, &AppState::isApplyingVisibilityChanged);
}
void AppState::setVisibleQuickWins(std::vector<QuickWin> wins)
{
    publish(visibleQuickWins_, std::move(wins), &AppState::visibleQuickWinsChanged);
}
void AppState::setHiddenRecommendations(std::vector<HiddenRecommendation> rows)
{
    publish(hiddenRecommendations_, std::move(rows), &AppState::hiddenRecommendationsChanged);
}
void AppState::setApps(std::vector<InstalledApp> apps) { publish(apps_, std::move(apps), &AppState::appsChanged); }
void AppState::setIsLoadingApps(bool loading) { publish(isLoadingApps_, loading, &AppState::isLoadingAppsChanged); }
void AppState::setOrphans(std::vector<OrphanGroup> groups)
{
    publish(orphans_, std::move(groups), &AppState::orphansChanged);
}
void AppState::setIsFindingOrphans(bool finding)
{
    publish(isFindingOrphans_, finding, &AppState::isFindingOrphansChanged);
}
void AppState::setVolumes(std::vector<VolumeInfo> volumes)
{
    publish(volumes_, std::move(volumes), &AppState::volumesChanged);
}
void AppState::setStorageVolume(std::optional<VolumeInfo> volume)
{
    publish(storageVolume_, std::move(volume), &AppState::storageVolumeChanged);
}

// ---------------------------------------------------------------------------
// Work in progress

bool AppState::canSafelyRestart() const
{
    if (isScanning_ || isCheckingScanStorage_ || isReopeningScan_ || isFindingDuplicates_) {
        return false;
    }
    if (cleanup_->isRunning() || !cleanup_->items().empty()) {
        return false;
    }
    if (snapshots_->isSaving()) {
        return false;
    }
    return activeFileOperations_.isEmpty();
}

// ---------------------------------------------------------------------------
// Storage warning and preflight

std::optional<QString> AppState::storageWarning(const ScanIndex::StorageHealth& health, const QString& root)
{
    const QString path = QDir::cleanPath(root);
    const bool broad = path == QLatin1String("/") || path == homePath();
    const qint64 remaining = std::max<qint64>(health.indexBudgetBytes - health.indexBytes, 0);
    if (remaining <= health.indexBudgetBytes / 10) {
        return QStringLiteral("Only ") + ByteFormat::string(remaining) +
               QStringLiteral(" remains in Quorvane’s scan-index budget. A large scan may not finish. Manage scan "
                              "storage to remove unused indexes, or choose a smaller folder. Saved scans are kept.");
    }
    if (broad && health.freeBytes && *health.freeBytes < 5'368'709'120LL) {
        return QStringLiteral("Your startup disk has ") + ByteFormat::string(*health.freeBytes) +
               QStringLiteral(" free. A Home or Full Computer scan creates an index and may run out of working space. "
                              "Choose a smaller folder first, or continue knowing the scan may stop safely. Your "
                              "files will not be changed.");
    }
    return std::nullopt;
}

std::pair<QString, bool> AppState::resolveFolderAccess(const QString& path, const QString& fallback) const
{
    if (const std::optional<QString> resolved = FolderAccess::resolve(path)) {
        return {*resolved, true};
    }
    return {fallback, false};
}

void AppState::startScan(const QString& url, bool securityScoped, bool acceptStorageWarning, bool summaryOnly)
{
    if (isScanning_) {
        cancelScan();
    }
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    const QUuid generation = QUuid::createUuid();
    preflightGeneration_ = generation;
    setIsCheckingScanStorage(true);
    setScanStorageError(std::nullopt);
    setScanError(std::nullopt);
    setPendingScanURL(std::nullopt);
    setScanPreflightMessage(std::nullopt);
    recoveryScanURL_ = url;
    auto task = std::make_shared<ModelTask>();
    preflightTask_ = task;
    QMetaObject::invokeMethod(
        this,
        [this, url, securityScoped, acceptStorageWarning, summaryOnly, generation, task] {
            runPreflight(url, securityScoped, acceptStorageWarning, summaryOnly, generation, task);
        },
        Qt::QueuedConnection);
}

void AppState::runPreflight(const QString& url, bool securityScoped, bool acceptStorageWarning, bool summaryOnly,
                            QUuid generation, ModelTaskPtr task)
{
    const auto current = [this, generation, task] {
        return !task->isCancelled() && preflightGeneration_ == generation;
    };
    const auto stop = [this, generation] {
        if (preflightGeneration_ == generation) {
            setIsCheckingScanStorage(false);
        }
    };
    if (!current()) {
        stop();
        return;
    }
    if (summaryOnly) {
        recoveryScanURL_.reset();
        beginScan(url, securityScoped, true);
        stop();
        return;
    }
    const std::optional<QString> protecting = scan_ ? scan_->indexURL : std::nullopt;
    scanStore_->removeUnusedIndexes(
        protecting, {},
        [this, url, securityScoped, acceptStorageWarning, generation, task](auto, auto) {
            preflightMeasure(url, securityScoped, acceptStorageWarning, generation, task);
        });
}

void AppState::preflightMeasure(const QString& url, bool securityScoped, bool acceptStorageWarning, QUuid generation,
                                ModelTaskPtr task)
{
    const auto current = [this, generation, task] {
        return !task->isCancelled() && preflightGeneration_ == generation;
    };
    const auto stop = [this, generation] {
        if (preflightGeneration_ == generation) {
            setIsCheckingScanStorage(false);
        }
    };
    if (!current()) {
        stop();
        return;
    }
    StorageHealthLoader loader = storageHealthLoader;
    runDetached<ScanIndex::StorageHealth>(
        [loader](std::stop_token) { return loader(); }, task->token(),
        [this, url, securityScoped, acceptStorageWarning, current, stop](
            std::optional<ScanIndex::StorageHealth> health, std::exception_ptr error) {
            if (!current()) {
                stop();
                return;
            }
            if (error) {
                setScanError(QStringLiteral("Could not check scan storage. Your previous results are kept. ") +
                             errorText(error));
                stop();
                return;
            }
            if (health->freeBytes && *health->freeBytes < health->reserveBytes) {
                setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::reserve));
                stop();
                return;
            }
            if (health->indexBytes >= health->indexBudgetBytes) {
                setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::budget));
                stop();
                return;
            }
            if (!acceptStorageWarning) {
                if (std::optional<QString> warning = storageWarning(*health, url)) {
                    setPendingScanURL(url);
                    setScanPreflightMessage(std::move(warning));
                    stop();
                    return;
                }
            }
            recoveryScanURL_.reset();
            if (securityScoped) {
                beginScan(url, true, false);
            } else {
                const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(url), url);
                beginScan(target, resolved, false);
            }
            stop();
        });
}

void AppState::scanFullMac()
{
    if (fullDiskAccessProbe && fullDiskAccessProbe()) {
        setNeedsFullDiskAccess(false);
        startScan(QStringLiteral("/"), false, false, false);
    } else {
        setNeedsFullDiskAccess(true);
    }
}

void AppState::chooseFolder()
{
    if (!chooseFolderPanel) {
        return;
    }
    const std::optional<QString> folder = chooseFolderPanel();
    if (!folder || folder->isEmpty()) {
        return;
    }
    FolderAccess::remember(*folder);
    startScan(*folder, false, false, false);
}

void AppState::rescan(const RecentScan& recent)
{
    const auto [target, resolved] = resolveFolderAccess(recent.path, recent.path);
    startScan(target, resolved, false, false);
}

void AppState::startSummaryScan()
{
    const std::optional<QString> url = pendingScanURL_ ? pendingScanURL_ : recoveryScanURL_;
    if (!url) {
        return;
    }
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(*url), *url);
    startScan(target, resolved, false, true);
}

void AppState::retryStorageScan()
{
    const std::optional<QString> url = recoveryScanURL_ ? recoveryScanURL_ : lastScanURL_;
    if (!url) {
        return;
    }
    startScan(*url, false, false, false);
}

void AppState::retryCancelledScan()
{
    if (!lastScanURL_) {
        return;
    }
    const QString url = *lastScanURL_;
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(url), url);
    startScan(target, resolved, false, false);
}

void AppState::rescanAfterSession(const CleanupSession& session)
{
    QPointer<AppState> self(this);
    runAfterModalDismissal([self, session] {
        if (self) {
            self->startRescan(session);
        }
    });
}

void AppState::startRescan(const CleanupSession& session)
{
    QStringList paths;
    for (const CleanupSession::ReviewedItem& item : session.items) {
        paths << item.path;
    }
    if (scan_) {
        const QString rootURL = scan_->root->url;
        const QString root = QDir::cleanPath(rootURL);
        // Linux paths are case-sensitive: a folder that differs in case is
        // another folder.
        const bool allInside = std::all_of(paths.begin(), paths.end(), [&](const QString& path) {
            if (root == QLatin1String("/")) {
                return path.startsWith('/');
            }
            return path == root || path.startsWith(root + '/');
        });
        if (allInside) {
            const auto [target, resolved] = resolveFolderAccess(root, rootURL);
            startScan(target, resolved, false, false);
            return;
        }
    }
    if (paths.isEmpty()) {
        chooseFolder();
        return;
    }
    QStringList common;
    bool first = true;
    for (const QString& path : paths) {
        QStringList parent = QDir::cleanPath(path).split('/');
        parent.removeLast();
        if (first) {
            common = parent;
            first = false;
            continue;
        }
        int shared = 0;
        while (shared < common.size() && shared < parent.size() && common[shared] == parent[shared]) {
            ++shared;
        }
        common = common.mid(0, shared);
    }
    // Components of an absolute path start with the empty one before "/".
    if (common.size() < 2 || (common.size() == 2 && common[1].isEmpty())) {
        chooseFolder();
        return;
    }
    const QString folder = common.join('/');
    const auto [target, resolved] = resolveFolderAccess(folder, folder);
    startScan(target, resolved, false, false);
}

// ---------------------------------------------------------------------------
// Scan runs

void AppState::cancelReopen()
{
    if (reopenTask_) {
        reopenTask_->cancel();
        reopenTask_.reset();
    }
    setIsReopeningScan(false);
}

void AppState::beginScan(const QString& url, bool securityScoped, bool summaryOnly)
{
    Q_UNUSED(securityScoped); // Linux grants no scoped access to end.
    const Visualization requestedChart = visualization_;
    cancelReopen();
    for (const ModelTaskPtr& task : {scanTask_, navigationTask_, inspectorTask_}) {
        if (task) {
            task->cancel();
        }
    }
    setIsLoadingFolder(false);
    setHasMoreChildren(false);
    setFolderPage(0);
    setBackHistory({});
    setForwardHistory({});
    if (duplicateTask_) {
        duplicateTask_->cancel();
    }
    const QUuid generation = QUuid::createUuid();
    scanGeneration_ = generation;
    setScan(std::nullopt);
    setCancelledProgress(std::nullopt);
    lastScanURL_ = url;
    setIsScanning(true);
    setScanError(std::nullopt);
    ScanProgress fresh;
    fresh.startedAt = QDateTime::currentDateTimeUtc();
    setProgress(fresh);
    setSelection(nullptr);
    setFocus(nullptr);
    setPathTrail({});
    setAge(std::nullopt);
    setFileTypes(std::nullopt);
    setQuickWins({});
    setReviewingOpportunity(std::nullopt);
    setOpportunityError(std::nullopt);
    setDuplicates({});
    setPersistedScanID(std::nullopt);
    setViewingSavedScanFrom(std::nullopt);
    setTab(AppTab::scan);

    auto task = std::make_shared<ModelTask>();
    scanTask_ = task;
    // Progress may be handed over from any thread; it is applied only while
    // this run is the current one and still scanning.
    const auto sink = [this, generation](const ScanProgress& progress) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, progress] {
                if (scanGeneration_ == generation && isScanning_) {
                    setProgress(progress);
                }
            },
            Qt::QueuedConnection);
    };
    ScanRunner runner = scanRunner;
    runDetached<ScanResult>(
        [runner, url, summaryOnly, sink](std::stop_token token) {
            if (!runner) {
                throw std::runtime_error("No scanner is available.");
            }
            return runner(url, summaryOnly, sink, token);
        },
        task->token(),
        [this, task, generation, requestedChart, url](std::optional<ScanResult> result, std::exception_ptr error) {
            if (error) {
                failScanRun(error, generation);
                return;
            }
            if (task->isCancelled()) {
                return; // dropped; the retention token goes with the result
            }
            finishScanRun(*result, generation, task, requestedChart, url);
        });
}

void AppState::failScanRun(std::exception_ptr error, QUuid generation)
{
    if (scanGeneration_ != generation) {
        return;
    }
    if (!isCancellation(error)) {
        try {
            std::rethrow_exception(error);
        } catch (const ScanIndex::StorageError& storage) {
            setScanStorageError(storage);
        } catch (...) {
            setScanError(errorText(error));
        }
    }
    setIsScanning(false);
    setProgress(std::nullopt);
}

void AppState::finishScanRun(const ScanResult& result, QUuid generation, ModelTaskPtr task,
                             Visualization requestedChart, const QString& url)
{
    setIsDiscoveringOpportunities(true);
    setOpportunityError(std::nullopt);
    runAnalyses(result, task, [this, task, generation](const ScanResult&) {
        return !task->isCancelled() && scanGeneration_ == generation;
    });

    apply(result, !result.summaryOnly);

    const QString path = QDir::cleanPath(url);
    const bool broad =
        path == QLatin1String("/") || path == QLatin1String("/System/Volumes/Data") || path == homePath();
    if (broad && storageVolume_ && storageVolume_->capacity >= 1) {
        const qint64 used = std::max<qint64>(storageVolume_->capacity - storageVolume_->free, 0);
        const double share = double(used) / double(storageVolume_->capacity);
        if (share >= 0.9 && visualization_ == requestedChart) {
            setVisualization(Visualization::topSizes);
        }
    }
}

void AppState::apply(const ScanResult& result, bool persist)
{
    for (const ModelTaskPtr& task : {navigationTask_, inspectorTask_}) {
        if (task) {
            task->cancel();
        }
    }
    setBackHistory({});
    setForwardHistory({});
    setViewportPositions({});
    setCancelledProgress(std::nullopt);
    setCompareAgainst(std::nullopt);
    setHasMoreChildren(false);
    setIsLoadingFolder(false);
    setFolderPage(0);
    setScan(result);
    setFocus(result.root);
    setSelection(result.root);
    setPathTrail({result.root});
    setIsScanning(false);
    setProgress(std::nullopt);
    if (const std::optional<VolumeInfo> volume = VolumeEnumerator::volume(result.root->url, volumes_)) {
        setStorageVolume(volume);
    }
    recents_->record(result.root->url, result.root->name);
    setTab(AppTab::scan);
    if (persist) {
        const QUuid resultID = result.id;
        scanStore_->persist(result, [this, resultID](std::optional<qint64> rowID) {
            if (rowID && scan_ && scan_->id == resultID) {
                setPersistedScanID(rowID);
            }
        });
    }
}

void AppState::cancelScan()
{
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    preflightGeneration_ = QUuid::createUuid();
    setIsCheckingScanStorage(false);
    setPendingScanURL(std::nullopt);
    setScanPreflightMessage(std::nullopt);
    std::optional<ScanProgress> last = progress_;
    if (last && !last->stoppedAt) {
        last->stoppedAt = QDateTime::currentDateTimeUtc();
    }
    setCancelledProgress(std::move(last));
    scanGeneration_ = QUuid::createUuid();
    if (scanTask_) {
        scanTask_->cancel();
    }
    setIsScanning(false);
    setProgress(std::nullopt);
}

// ---------------------------------------------------------------------------
// Analyses of a shown result

void AppState::runAnalyses(const ScanResult& result, ModelTaskPtr task,
                           std::function<bool(const ScanResult&)> stillCurrent)
{
    struct Analyses {
        std::optional<AgeAnalysis> age;
        std::optional<FileTypeBreakdown> fileTypes;
        OpportunityLoad opportunities;
    };
    runDetached<Analyses>(
        [result](std::stop_token token) {
            Analyses analyses;
            analyses.age = AgeAnalyzer::analyze(*result.root, QDateTime::currentDateTimeUtc());
            analyses.fileTypes = FileTypeAnalyzer::analyze(*result.root);
            analyses.opportunities = loadOpportunities(result, token);
            return analyses;
        },
        task->token(),
        [this, task, result, stillCurrent](std::optional<Analyses> analyses, std::exception_ptr) {
            if (task->isCancelled() || !analyses || !stillCurrent(result)) {
                return;
            }
            setAge(analyses->age);
            setFileTypes(analyses->fileTypes);
            setQuickWins(std::move(analyses->opportunities.wins));
            setOpportunityError(analyses->opportunities.message);
            setIsDiscoveringOpportunities(false);
        });
}

AppState::OpportunityLoad AppState::loadOpportunities(const ScanResult& result, std::stop_token token)
{
    checkCancellation(token);
    const bool extended = DeveloperInventoryFlags::extendedRulesEnabled();
    if (!result.indexURL) {
        return {QuickWinDetector::detect(*result.root, extended), std::nullopt};
    }
    try {
        return {ScanIndexReaders::quickWins(*result.indexURL, extended, QuickWinDetector::indexRules(), token),
                std::nullopt};
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        return {{},
                QStringLiteral("Review opportunities could not be loaded. Reopen this scan to retry. Your files are "
                               "unchanged.")};
    }
}

// ---------------------------------------------------------------------------
// Recommendation visibility

void AppState::setQuickWins(std::vector<QuickWin> wins)
{
    publish(quickWins_, std::move(wins), &AppState::quickWinsChanged);
    refreshRecommendationVisibility();
}

void AppState::refreshRecommendationVisibility()
{
    const QUuid generation = QUuid::createUuid();
    visibilityGeneration_ = generation;
    const std::vector<QuickWin> wins = quickWins_;
    const QList<RecommendationPreference> preferences = recommendations_->activePreferences();
    const QDateTime now = recommendations_->now();
    if (wins.empty() || preferences.isEmpty()) {
        setVisibleQuickWins(wins);
        setHiddenRecommendations({});
        setIsApplyingVisibility(false);
        return;
    }
    setIsApplyingVisibility(true);
    RecommendationVisibility::IdentityReader reader = identityReader;
    runDetached<RecommendationVisibility::Split>(
        [wins, preferences, now, reader](std::stop_token) {
            return RecommendationVisibility::apply(wins, preferences, now, reader);
        },
        std::stop_token(),
        [this, generation](std::optional<RecommendationVisibility::Split> split, std::exception_ptr) {
            if (visibilityGeneration_ != generation || !split) {
                return;
            }
            setVisibleQuickWins(std::move(split->visible));
            setHiddenRecommendations(std::move(split->hidden));
            setIsApplyingVisibility(false);
        });
}

// ---------------------------------------------------------------------------
// Saved-scan reopen and release

bool AppState::reopen(const PersistedScan& persisted)
{
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    preflightGeneration_ = QUuid::createUuid();
    setIsCheckingScanStorage(false);
    setScanStorageError(std::nullopt);
    setPendingScanURL(std::nullopt);
    setScanPreflightMessage(std::nullopt);
    cancelReopen();
    for (const ModelTaskPtr& task : {scanTask_, duplicateTask_, navigationTask_}) {
        if (task) {
            task->cancel();
        }
    }
    const QUuid generation = QUuid::createUuid();
    scanGeneration_ = generation;
    setIsScanning(false);
    setCancelledProgress(std::nullopt);
    setIsLoadingFolder(false);
    setIsReopeningScan(true);
    setScanError(std::nullopt);
    setTab(AppTab::scan);

    auto task = std::make_shared<ModelTask>();
    reopenTask_ = task;
    HistoryLoader loader = historyLoader;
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
            if (error || !*loaded) {
                if (error && isCancellation(error)) {
                    return;
                }
                setIsReopeningScan(false);
                const QString reason =
                    error ? errorText(error)
                          : QStringLiteral("The saved scan “%1” could not be read because it has no measured items.")
                                .arg(persisted.rootName);
                setScanError(QStringLiteral("Could not open saved scan: ") + reason);
                return;
            }
            finishReopen(**loaded, persisted, generation, task);
        });
    return true;
}

void AppState::finishReopen(const ScanResult& result, const PersistedScan& persisted, QUuid generation,
                            ModelTaskPtr task)
{
    apply(result, false);
    setIsReopeningScan(false);
    setPersistedScanID(persisted.id);
    setViewingSavedScanFrom(persisted.finishedAt);
    setAge(std::nullopt);
    setFileTypes(std::nullopt);
    setQuickWins({});
    setDuplicates({});
    setIsDiscoveringOpportunities(true);
    setOpportunityError(std::nullopt);
    runAnalyses(result, task, [this, generation](const ScanResult& loaded) {
        return scanGeneration_ == generation && scan_ && scan_->id == loaded.id;
    });
}

void AppState::closeSavedScanForDeletion(const PersistedScan& persisted)
{
    if (isScanning_ || !persisted.indexPath || !scan_ || !scan_->indexURL) {
        return;
    }
    if (QDir::cleanPath(*scan_->indexURL) != QDir::cleanPath(*persisted.indexPath)) {
        return;
    }
    cancelReopen();
    for (ModelTaskPtr* task : {&scanTask_, &navigationTask_, &inspectorTask_, &duplicateTask_}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    scanGeneration_ = QUuid::createUuid();
    setScan(std::nullopt);
    setSelection(nullptr);
    setFocus(nullptr);
    groupedCache_.reset();
    setBackHistory({});
    setForwardHistory({});
    setPathTrail({});
    setQuickWins({});
    setDuplicates({});
    setAge(std::nullopt);
    setFileTypes(std::nullopt);
    setReviewingOpportunity(std::nullopt);
    setOpportunityError(std::nullopt);
    setIsDiscoveringOpportunities(false);
    setIsLoadingFolder(false);
    setHasMoreChildren(false);
    setPersistedScanID(std::nullopt);
    setViewingSavedScanFrom(std::nullopt);
}

// ---------------------------------------------------------------------------
// Applications, leftovers and duplicates

void AppState::loadApps()
{
    if (isLoadingApps_) {
        return; // one inventory at a time: a second would race the first's result
    }
    setIsLoadingApps(true);
    const std::optional<QString> remembered = selectedApp_ ? std::optional(selectedApp_->url) : std::nullopt;
    AppInventoryLoader loader = appInventory;
    const QString home = homePath();
    runDetached<std::vector<InstalledApp>>(
        [loader, home](std::stop_token) { return loader ? loader(home) : std::vector<InstalledApp>{}; },
        std::stop_token(),
        [this, remembered](std::optional<std::vector<InstalledApp>> found, std::exception_ptr) {
            setApps(found ? std::move(*found) : std::vector<InstalledApp>{});
            std::optional<InstalledApp> chosen;
            if (remembered) {
                for (const InstalledApp& app : apps_) {
                    if (app.url == *remembered) {
                        chosen = app;
                        break;
                    }
                }
            }
            if (!chosen && !apps_.empty()) {
                chosen = apps_.front();
            }
            setSelectedApp(chosen);
            setIsLoadingApps(false);
            findOrphans();
        });
}

void AppState::findOrphans()
{
    if (isFindingOrphans_) {
        return;
    }
    setIsFindingOrphans(true);
    OrphanSearch search = orphanSearch;
    const std::vector<InstalledApp> installed = apps_;
    const QString home = homePath();
    runDetached<std::vector<OrphanGroup>>(
        [search, installed, home](std::stop_token) {
            return search ? search(installed, home, kOrphanMinimumBytes, kOrphanMinimumAgeDays)
                          : std::vector<OrphanGroup>{};
        },
        std::stop_token(),
        [this](std::optional<std::vector<OrphanGroup>> groups, std::exception_ptr) {
            setOrphans(groups ? std::move(*groups) : std::vector<OrphanGroup>{});
            setIsFindingOrphans(false);
        });
}

void AppState::stageOrphans(const OrphanGroup& group)
{
    for (const OrphanLeftover& item : group.items) {
        cleanup_->stage(CleanupItem::make(item.url, item.url.section('/', -1), item.size, CleanupItem::Kind::leftover,
                                          QStringLiteral("Leftover from ") + group.title +
                                              QStringLiteral(" (not installed)")));
    }
}

void AppState::findDuplicates()
{
    if (isFindingDuplicates_ || isScanning_ || !scan_) {
        return;
    }
    const ScanResult shown = *scan_;
    setIsFindingDuplicates(true);
    auto task = std::make_shared<ModelTask>();
    duplicateTask_ = task;
    DuplicateSearch search = duplicateSearch;
    runDetached<std::vector<DuplicateGroup>>(
        [search, shown](std::stop_token token) {
            if (!search) {
                throw std::runtime_error("No duplicate search is available.");
            }
            return search(shown, kDuplicateMinimumBytes, token);
        },
        task->token(),
        [this, task, scanID = shown.id](std::optional<std::vector<DuplicateGroup>> groups, std::exception_ptr error) {
            if (error) {
                if (!isCancellation(error)) {
                    setScanError(QStringLiteral("Duplicate search failed: ") + errorText(error));
                }
            } else if (scan_ && scan_->id == scanID) {
                setDuplicates(std::move(*groups));
            }
            if (duplicateTask_ == task) {
                duplicateTask_.reset();
            }
            setIsFindingDuplicates(false);
        });
}

void AppState::cancelDuplicateSearch()
{
    if (duplicateTask_) {
        duplicateTask_->cancel();
    }
}

QString AppState::duplicateKeeper(const DuplicateGroup& group) const
{
    const auto choice = duplicateKeepers_.constFind(group.hash);
    return resolveDuplicateKeeper(group,
                                  choice == duplicateKeepers_.cend() ? std::nullopt : std::optional(*choice),
                                  cleanup_->items());
}

QString AppState::resolveDuplicateKeeper(const DuplicateGroup& group, const std::optional<QString>& choice,
                                         const std::vector<CleanupItem>& staged)
{
    for (const CleanupItem& item : staged) {
        if (item.retainedCopy && group.files.contains(*item.retainedCopy)) {
            return *item.retainedCopy;
        }
    }
    if (choice && group.files.contains(*choice)) {
        return *choice;
    }
    return group.files.isEmpty() ? QString() : group.files.front();
}

// ---------------------------------------------------------------------------
// Volumes

void AppState::bootstrap()
{
    refreshVolumes(volumeProvider);
    std::optional<VolumeInfo> chosen;
    for (const VolumeInfo& volume : volumes_) {
        if (volume.isInternal) {
            chosen = volume;
            break;
        }
    }
    if (!chosen && !volumes_.empty()) {
        chosen = volumes_.front();
    }
    setStorageVolume(chosen);
}

void AppState::refreshVolumes(const VolumeProvider& provider)
{
    const std::optional<QString> remembered = storageVolume_ ? std::optional(storageVolume_->url) : std::nullopt;
    setVolumes(provider ? provider() : std::vector<VolumeInfo>{});
    std::optional<VolumeInfo> chosen;
    if (remembered) {
        for (const VolumeInfo& volume : volumes_) {
            if (volume.url == *remembered) {
                chosen = volume;
                break;
            }
        }
    }
    if (!chosen) {
        for (const VolumeInfo& volume : volumes_) {
            if (volume.isInternal) {
                chosen = volume;
                break;
            }
        }
    }
    if (!chosen && !volumes_.empty()) {
        chosen = volumes_.front();
    }
    setStorageVolume(chosen);
    monitor_->setVolumeURL(chosen ? chosen->url : QStringLiteral("/"));
}

void AppState::refreshStorageCapacity()
{
    if (!storageVolume_) {
        return;
    }
    const VolumeInfo copy = *storageVolume_;
    CapacityReader reader = capacityReader;
    runDetached<VolumeCapacity>(
        [reader, url = copy.url](std::stop_token) { return reader(url); }, std::stop_token(),
        [this, copy](std::optional<VolumeCapacity> reading, std::exception_ptr) {
            if (!reading || !storageVolume_ || storageVolume_->url != copy.url) {
                return;
            }
            VolumeInfo updated = copy;
            updated.capacity = reading->total.value_or(0);
            updated.free = reading->free.value_or(0);
            updated.availableForImportantUsage = reading->availableForImportantUsage;
            updated.measurementAvailable = reading->isAvailable();
            setStorageVolume(updated);
        });
}

} // namespace qv
