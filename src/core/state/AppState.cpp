#include "core/state/AppState.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/layout/VisualizationText.hpp"
#include "core/foundation/ErrorText.hpp"
#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/foundation/ErrorText.hpp"
#include "core/layout/VisualizationText.hpp"
#include "core/opportunities/AgeAnalyzer.hpp"
#include "core/opportunities/DuplicateFinder.hpp"
#include "core/opportunities/QuickWinDetector.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/platform/VolumeEnumerator.hpp"
#include "core/scan/ScanIndexReaders.hpp"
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
    DiskNodePtr copy = DiskNode::create(folder->id, folder->path, folder->name, true, folder->isPackage,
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
    : AppState(AppServices{}, std::move(recommendations), parent)
{
}

AppState::AppState(AppServices services, std::unique_ptr<RecommendationVisibilityStore> recommendations,
                   QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      shell_(std::make_unique<ShellState>()),
      navigation_(std::make_unique<NavigationState>()),
      session_(std::make_unique<ScanSession>()),
      analyses_(std::make_unique<ScanAnalyses>()),
      applications_(std::make_unique<ApplicationsState>())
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

    rankedChildrenReader_ = [](const QString& indexPath, const QString& folderPath) {
        return ScanIndexReaders::children(indexPath, folderPath, 10, 0);
    };
    DiskScanner* scanner = scanner_.get();
    if (!services_.folderChildrenLoader) {
        services_.folderChildrenLoader = [](const QString& indexPath, const QString& folderPath, int offset) {
            return ScanIndexReaders::children(indexPath, folderPath, kPageSize + 1, offset);
        };
    }
    if (!services_.folderCountReader) {
        services_.folderCountReader = [](const QString& indexPath, const QString& folderPath) {
            return ScanIndexReaders::folderCount(indexPath, folderPath);
        };
    }
    if (!services_.storageHealthLoader) {
        services_.storageHealthLoader = [] {
            return ScanIndex::storageHealth(std::nullopt, ScanIndex::StorageLimits{kReserveBytes, kIndexBudgetBytes});
        };
    }
    if (!services_.scanRunner) {
        services_.scanRunner = [scanner](const QString& root, bool summaryOnly,
                                         const std::function<void(const ScanProgress&)>& onProgress,
                                         std::stop_token token) {
            ScanConfiguration configuration = ScanConfiguration::defaults();
            configuration.summaryOnly = summaryOnly;
            if (summaryOnly) {
                configuration.retainedNodeBudget = kSummaryNodeBudget;
            }
            return scanner->scan(root, configuration,
                                 summaryOnly ? DiskScanner::IndexFactory{} : DiskScanner::defaultIndexFactory(),
                                 onProgress, token);
        };
    }
    if (!services_.volumeProvider) {
        services_.volumeProvider = [] { return VolumeEnumerator::mountedVolumes(); };
    }
    if (!services_.capacityReader) {
        services_.capacityReader = [](const QString& path) { return VolumeCapacity::read(path); };
    }
    if (!services_.fullDiskAccessProbe) {
        services_.fullDiskAccessProbe = [] { return FullDiskAccess::isGranted(); };
    }
    if (!services_.historyLoader) {
        services_.historyLoader = [](ScanStore& store, const PersistedScan& scan, std::stop_token token) {
            return store.loadResult(scan, token);
        };
    }
    if (!services_.identityReader) {
        services_.identityReader = [](const QString& path) { return RecommendationItemIdentity::read(path); };
    }
    if (!services_.appInventory) {
        services_.appInventory = [](const QString& home) { return AppInventory::discover(home); };
    }
    if (!services_.orphanSearch) {
        services_.orphanSearch = [](const std::vector<InstalledApp>& installed, const QString& home,
                                    qint64 minSize, int minAgeDays) {
            return OrphanFinder::scan(installed, home, minSize, minAgeDays);
        };
    }
    if (!services_.duplicateSearch) {
        services_.duplicateSearch = [](const ScanResult& scan, qint64 minSize, std::stop_token token) {
            if (!scan.indexPath) {
                return DuplicateFinder::find(*scan.root, minSize, token);
            }
            return OpportunityReaders::duplicateGroups(*scan.indexPath, minSize, token);
        };
    }

    pool_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));

    RuntimePaths::preferenceMigration();
    {
        UserDefaults defaults;
        const QVariant stored = defaults.value("themeID");
        shell_->setThemeID(stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("paper"));
    }

    // A change of a part or of an owned store is a change of the model.
    connect(shell_.get(), &ShellState::changed, this, &AppState::changed);
    connect(navigation_.get(), &NavigationState::changed, this, &AppState::changed);
    connect(session_.get(), &ScanSession::changed, this, &AppState::changed);
    connect(analyses_.get(), &ScanAnalyses::changed, this, &AppState::changed);
    connect(applications_.get(), &ApplicationsState::changed, this, &AppState::changed);
    // The name search is observed by its own screen.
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
    if (tab == shell_->tab()) {
        return;
    }
    const AppTab old = shell_->tab();
    shell_->setTab(tab);
    onTabChanged(old, tab);
}

void AppState::onTabChanged(AppTab from, AppTab to)
{
    if (from == AppTab::monitor && to != AppTab::monitor) {
        monitor_->stop();
    } else if (to == AppTab::monitor && from != AppTab::monitor) {
        monitor_->setVolumePath(storageVolume() ? storageVolume()->path : QStringLiteral("/"));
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
    shell_->setSearchFocusRequest(searchFocusRequest() + 1);
}

QString AppState::viewportKey() const
{
    const QString scanID = scan() ? scan()->id.toString(QUuid::WithoutBraces) : QStringLiteral("none");
    const QString focusPath = focus() ? focus()->path : QString();
    return scanID + "|" + focusPath + "|" + Visualizations::rawValue(visualization()) + "|" +
           GroupModes::rawValue(groupMode());
}

void AppState::rememberViewport(const QString& key, QPointF point)
{
    if (key != viewportKey()) {
        return;
    }
    QHash<QString, QPointF> positions = viewportPositions();
    if (positions.size() >= kViewportMemoryLimit && !positions.contains(key)) {
        positions.clear();
    }
    positions.insert(key, point);
    setViewportPositions(std::move(positions));
}

void AppState::setViewportPositions(QHash<QString, QPointF> positions)
{
    navigation_->setViewportPositions(std::move(positions));
}

void AppState::setVisualization(Visualization visualization)
{
    navigation_->setVisualization(visualization);
}

void AppState::setGroupMode(GroupMode mode) { navigation_->setGroupMode(mode); }

void AppState::setRenderDepth(int depth) { navigation_->setRenderDepth(depth); }

void AppState::setSearchQuery(const QString& query) { navigation_->setSearchQuery(query); }

void AppState::setInspectorVisible(bool visible)
{
    shell_->setInspectorVisible(visible);
}

void AppState::setThemeID(const QString& id)
{
    shell_->setThemeID(id);
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    defaults.setValue("themeID", id);
    defaults.sync();
}

void AppState::setShowSimulatorStorage(bool shown)
{
    shell_->setShowSimulatorStorage(shown);
}
void AppState::setShowSnapshotInventory(bool shown)
{
    shell_->setShowSnapshotInventory(shown);
}
void AppState::setShowScanExport(bool shown) { shell_->setShowScanExport(shown); }
void AppState::setShowArchive(bool shown) { shell_->setShowArchive(shown); }
void AppState::setShowRecommendationManager(bool shown)
{
    shell_->setShowRecommendationManager(shown);
}
void AppState::setShowStorageExplanation(bool shown)
{
    shell_->setShowStorageExplanation(shown);
}
void AppState::setNeedsFullDiskAccess(bool needed)
{
    shell_->setNeedsFullDiskAccess(needed);
}

// ---------------------------------------------------------------------------
// Cleanup actions

void AppState::stageSelection()
{
    if (isScanning() || !selection() || selection()->isSynthetic) {
        return;
    }
    cleanup_->stage(*selection(), QStringLiteral("Staged from ") + VisualizationText::title(visualization()));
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
                self->refreshVolumes(self->services_.volumeProvider);
            });
    return true;
}

void AppState::uninstall(const InstalledApp& app)
{
    // A packaged app is removed by its package manager, never moved.
    const bool owned = app.userOwnsBundle(homePath());
    if (owned) {
        cleanup_->stage(CleanupItem::make(app.path, app.name, app.bundleSize, CleanupItem::Kind::application,
                                          QStringLiteral("Application bundle")));
    }
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        if (leftover.category.contains(QLatin1String("name match"))) {
            continue;
        }
        cleanup_->stage(CleanupItem::make(leftover.path, leftover.path.section('/', -1), leftover.size,
                                          CleanupItem::Kind::leftover, leftover.category));
    }
    cleanup_->setShowReview(true);
    if (!owned) {
        // Said in the review, where a refusal is shown, so the missing app is
        // explained; set after the leftovers (staging one clears it) and after
        // the review opens (so it is not taken for a staging alert).
        const std::optional<QString> refusal = cleanup_->lastError();
        const QString reason = app.bundleNotStagedReason();
        cleanup_->setLastError(refusal ? reason + '\n' + *refusal : reason);
    }
}

std::optional<QFuture<void>> AppState::captureSnapshot()
{
    if (isScanning() || !scan()) {
        return std::nullopt;
    }
    setTab(AppTab::snapshots);
    if (scan()->summaryOnly) {
        snapshots_->setLastError(QStringLiteral(
            "Low-storage summaries cannot be saved as comparison points. Scan a smaller folder with an index to "
            "create a comparable baseline."));
        return std::nullopt;
    }
    return snapshots_->capture(*scan());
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
    pasteboardWriter_(node->path);
}

// ---------------------------------------------------------------------------
// Deferred actions

void AppState::setPresentedSession(std::optional<CleanupSessionRef> session)
{
    shell_->setPresentedSession(std::move(session));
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
        item.path = path;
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
    if (presentedSession()) {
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

void AppState::setFocus(DiskNodePtr node) { navigation_->setFocus(std::move(node)); }
void AppState::setSelection(DiskNodePtr node) { navigation_->setSelection(std::move(node)); }
void AppState::setPathTrail(std::vector<DiskNodePtr> trail)
{
    navigation_->setPathTrail(std::move(trail));
}
void AppState::setBackHistory(std::vector<DiskNodePtr> history)
{
    navigation_->setBackHistory(std::move(history));
}
void AppState::setForwardHistory(std::vector<DiskNodePtr> history)
{
    navigation_->setForwardHistory(std::move(history));
}
void AppState::setIsLoadingFolder(bool loading)
{
    navigation_->setIsLoadingFolder(loading);
}
void AppState::setFolderPage(int page) { navigation_->setFolderPage(page); }
void AppState::setHasMoreChildren(bool more) { navigation_->setHasMoreChildren(more); }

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
    if (!scan() || !scan()->indexPath || !rankedChildrenReader_) {
        return;
    }
    const QUuid scanID = scan()->id;
    const QString indexPath = *scan()->indexPath;
    auto task = std::make_shared<ModelTask>();
    inspectorTask_ = task;
    RankedChildrenReader reader = rankedChildrenReader_;
    runDetached<std::vector<DiskNodePtr>>(
        [reader, indexPath, path = node->path](std::stop_token) { return reader(indexPath, path); },
        task->token(),
        [this, task, scanID, node](std::optional<std::vector<DiskNodePtr>> rows, std::exception_ptr error) {
            if (task->isCancelled() || !scan() || scan()->id != scanID) {
                return;
            }
            if (error) {
                setScanError(QStringLiteral("Could not read ranked contents: ") + errorText(error));
                return;
            }
            if (!selection() || selection()->id != node->id) {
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
    if (recordHistory && focus() && focus()->path != node->path) {
        std::vector<DiskNodePtr> back = backHistory();
        back.push_back(focus());
        if (back.size() > size_t(kBackHistoryLimit)) {
            back.erase(back.begin(), back.end() - kBackHistoryLimit);
        }
        setBackHistory(std::move(back));
        setForwardHistory({});
    }
    setFocus(node);
    navigation_->setFocusFolderCount(std::nullopt);
    select(node);
    setFolderPage(0);
    loadFolder(node, 0);
}

void AppState::goBack()
{
    if (backHistory().empty()) {
        return;
    }
    std::vector<DiskNodePtr> back = backHistory();
    DiskNodePtr target = back.back();
    back.pop_back();
    setBackHistory(std::move(back));
    if (focus()) {
        std::vector<DiskNodePtr> forward = forwardHistory();
        forward.push_back(focus());
        setForwardHistory(std::move(forward));
    }
    navigate(target, false);
}

void AppState::goForward()
{
    if (forwardHistory().empty()) {
        return;
    }
    std::vector<DiskNodePtr> forward = forwardHistory();
    DiskNodePtr target = forward.back();
    forward.pop_back();
    setForwardHistory(std::move(forward));
    if (focus()) {
        std::vector<DiskNodePtr> back = backHistory();
        back.push_back(focus());
        setBackHistory(std::move(back));
    }
    navigate(target, false);
}

void AppState::loadFolder(DiskNodePtr node, int offset)
{
    if (!isFolderLike(node)) {
        return;
    }
    if (!scan() || !scan()->indexPath) {
        return;
    }
    if (navigationTask_) {
        navigationTask_->cancel();
    }
    setIsLoadingFolder(true);
    const QUuid scanID = scan()->id;
    const QString indexPath = *scan()->indexPath;
    auto task = std::make_shared<ModelTask>();
    navigationTask_ = task;
    FolderChildrenLoader loader = services_.folderChildrenLoader;
    auto counter = services_.folderCountReader;
    struct Page {
        std::vector<DiskNodePtr> rows;
        std::optional<qint64> folders;
    };
    runDetached<Page>(
        [loader, counter, indexPath, path = node->path, offset](std::stop_token) {
            if (!loader) {
                throw std::runtime_error("No index reader is available.");
            }
            Page page{loader(indexPath, path, offset), std::nullopt};
            if (offset == 0 && counter) {
                // The count is an extra: a page shows without it.
                try {
                    page.folders = counter(indexPath, path);
                } catch (const std::exception&) {
                }
            }
            return page;
        },
        task->token(),
        [this, task, scanID, node, offset](std::optional<Page> page, std::exception_ptr error) {
            if (task->isCancelled() || !scan() || scan()->id != scanID || !focus() || focus()->path != node->path) {
                return;
            }
            if (error) {
                setScanError(QStringLiteral("Could not open indexed folder: ") + errorText(error));
                setIsLoadingFolder(false);
                return;
            }
            std::vector<DiskNodePtr>* rows = &page->rows;
            if (page->folders) {
                navigation_->setFocusFolderCount(page->folders);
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
            if (hasMoreChildren()) {
                qint64 logical = node->logicalSize;
                qint64 allocated = node->allocatedSize;
                qint64 files = node->fileCount;
                for (const DiskNodePtr& child : shown) {
                    logical -= child->logicalSize;
                    allocated -= child->allocatedSize;
                    files -= child->fileCount;
                }
                shown.push_back(DiskNode::create(QUuid::createUuid(), node->path + "/.tessmoor-unloaded",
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
    if (isLoadingFolder() || !focus()) {
        return;
    }
    loadFolder(focus(), (folderPage() + 1) * kPageSize);
}

void AppState::resetFocus()
{
    if (scan()) {
        navigate(scan()->root, true);
    }
}

DiskNodePtr AppState::displayedRoot()
{
    DiskNodePtr base = focus() ? focus() : (scan() ? scan()->root : nullptr);
    if (!base || groupMode() == GroupMode::byFolder) {
        return base;
    }
    const QString key = base->id.toString(QUuid::WithoutBraces) + "|" + GroupModes::rawValue(groupMode());
    if (groupedCache_ && groupedCache_->first == key) {
        return groupedCache_->second;
    }
    DiskNodePtr tree = GroupedTree::regroup(base, groupMode(), QDateTime::currentDateTimeUtc());
    groupedCache_ = std::make_pair(key, tree);
    return tree;
}

std::vector<DiskNodePtr> AppState::breadcrumb() const
{
    if (!pathTrail().empty()) {
        return pathTrail();
    }
    if (scan()) {
        return {scan()->root};
    }
    return {};
}

// ---------------------------------------------------------------------------
// Scan state accessors

void AppState::setScan(std::optional<ScanResult> scan) { session_->setScan(std::move(scan)); }
void AppState::setProgress(std::optional<ScanProgress> progress)
{
    session_->setProgress(std::move(progress));
}
void AppState::setCancelledProgress(std::optional<ScanProgress> progress)
{
    session_->setCancelledProgress(std::move(progress));
}
void AppState::setIsScanning(bool scanning) { session_->setIsScanning(scanning); }
void AppState::setIsCheckingScanStorage(bool checking)
{
    session_->setIsCheckingScanStorage(checking);
}
void AppState::setIsReopeningScan(bool reopening)
{
    session_->setIsReopeningScan(reopening);
}
void AppState::setScanError(std::optional<QString> message)
{
    session_->setScanError(std::move(message));
}
void AppState::setScanStorageError(std::optional<ScanIndex::StorageError> error)
{
    session_->setScanStorageError(std::move(error));
}
void AppState::setScanPreflightMessage(std::optional<QString> message)
{
    session_->setScanPreflightMessage(std::move(message));
}
void AppState::setPersistedScanID(std::optional<qint64> id)
{
    session_->setPersistedScanID(id);
}
void AppState::setViewingSavedScanFrom(std::optional<QDateTime> date)
{
    session_->setViewingSavedScanFrom(std::move(date));
}
void AppState::setActiveFileOperations(QSet<QUuid> operations)
{
    session_->setActiveFileOperations(std::move(operations));
}
void AppState::beginFileOperation(const QUuid& operation)
{
    QSet<QUuid> operations = activeFileOperations();
    operations.insert(operation);
    setActiveFileOperations(std::move(operations));
}
void AppState::endFileOperation(const QUuid& operation)
{
    QSet<QUuid> operations = activeFileOperations();
    operations.remove(operation);
    setActiveFileOperations(std::move(operations));
}
void AppState::setAge(std::optional<AgeAnalysis> age) { analyses_->setAge(std::move(age)); }
void AppState::setFileTypes(std::optional<FileTypeBreakdown> breakdown)
{
    analyses_->setFileTypes(std::move(breakdown));
}
void AppState::setIsDiscoveringOpportunities(bool discovering)
{
    analyses_->setIsDiscoveringOpportunities(discovering);
}
void AppState::setOpportunityError(std::optional<QString> message)
{
    analyses_->setOpportunityError(std::move(message));
}
void AppState::setCompareAgainst(std::optional<ScanSnapshot> snapshot)
{
    analyses_->setCompareAgainst(std::move(snapshot));
}
void AppState::setReviewingOpportunity(std::optional<QuickWin> opportunity)
{
    analyses_->setReviewingOpportunity(std::move(opportunity));
}
void AppState::setDuplicates(std::vector<DuplicateGroup> groups)
{
    analyses_->setDuplicates(std::move(groups));
}
void AppState::setDuplicateKeepers(QHash<QString, QString> keepers)
{
    analyses_->setDuplicateKeepers(std::move(keepers));
}
void AppState::setSelectedApp(std::optional<InstalledApp> app)
{
    applications_->setSelectedApp(std::move(app));
}
void AppState::setPendingScanPath(std::optional<QString> path)
{
    session_->setPendingScanPath(std::move(path));
}
void AppState::setStorageGoal(std::optional<StorageGoal> goal)
{
    analyses_->setStorageGoal(std::move(goal));
}
void AppState::setIsFindingDuplicates(bool finding)
{
    analyses_->setIsFindingDuplicates(finding);
}
void AppState::setIsApplyingVisibility(bool applying)
{
    analyses_->setIsApplyingVisibility(applying);
}
void AppState::setVisibleQuickWins(std::vector<QuickWin> wins)
{
    analyses_->setVisibleQuickWins(std::move(wins));
}
void AppState::setHiddenRecommendations(std::vector<HiddenRecommendation> rows)
{
    analyses_->setHiddenRecommendations(std::move(rows));
}
void AppState::setApps(std::vector<InstalledApp> apps) { applications_->setApps(std::move(apps)); }
void AppState::setIsLoadingApps(bool loading) { applications_->setIsLoadingApps(loading); }
void AppState::setOrphans(std::vector<OrphanGroup> groups)
{
    applications_->setOrphans(std::move(groups));
}
void AppState::setIsFindingOrphans(bool finding)
{
    applications_->setIsFindingOrphans(finding);
}
void AppState::setVolumes(std::vector<VolumeInfo> volumes)
{
    session_->setVolumes(std::move(volumes));
}
void AppState::setStorageVolume(std::optional<VolumeInfo> volume)
{
    session_->setStorageVolume(std::move(volume));
}

// ---------------------------------------------------------------------------
// Work in progress

bool AppState::canSafelyRestart() const
{
    if (isScanning() || isCheckingScanStorage() || isReopeningScan() || isFindingDuplicates()) {
        return false;
    }
    if (cleanup_->isRunning() || !cleanup_->items().empty()) {
        return false;
    }
    if (snapshots_->isSaving()) {
        return false;
    }
    return activeFileOperations().isEmpty();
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

void AppState::startScan(const QString& path, bool exactFolder, bool acceptStorageWarning, bool summaryOnly)
{
    if (isScanning()) {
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
    setPendingScanPath(std::nullopt);
    setScanPreflightMessage(std::nullopt);
    recoveryScanPath_ = path;
    auto task = std::make_shared<ModelTask>();
    preflightTask_ = task;
    QMetaObject::invokeMethod(
        this,
        [this, path, exactFolder, acceptStorageWarning, summaryOnly, generation, task] {
            runPreflight(path, exactFolder, acceptStorageWarning, summaryOnly, generation, task);
        },
        Qt::QueuedConnection);
}

void AppState::runPreflight(const QString& path, bool exactFolder, bool acceptStorageWarning, bool summaryOnly,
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
        recoveryScanPath_.reset();
        beginScan(path, true);
        stop();
        return;
    }
    const std::optional<QString> protecting = scan() ? scan()->indexPath : std::nullopt;
    scanStore_->removeUnusedIndexes(
        protecting, {},
        [this, path, exactFolder, acceptStorageWarning, generation, task](auto, auto) {
            preflightMeasure(path, exactFolder, acceptStorageWarning, generation, task);
        });
}

void AppState::preflightMeasure(const QString& path, bool exactFolder, bool acceptStorageWarning, QUuid generation,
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
    StorageHealthLoader loader = services_.storageHealthLoader;
    runDetached<ScanIndex::StorageHealth>(
        [loader](std::stop_token) { return loader(); }, task->token(),
        [this, path, exactFolder, acceptStorageWarning, current, stop](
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
                if (std::optional<QString> warning = storageWarning(*health, path)) {
                    setPendingScanPath(path);
                    setScanPreflightMessage(std::move(warning));
                    stop();
                    return;
                }
            }
            recoveryScanPath_.reset();
            if (exactFolder) {
                beginScan(path, false);
            } else {
                const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(path), path);
                beginScan(target, false);
            }
            stop();
        });
}

void AppState::scanFullMac()
{
    if (services_.fullDiskAccessProbe && services_.fullDiskAccessProbe()) {
        setNeedsFullDiskAccess(false);
        startScan(QStringLiteral("/"), false, false, false);
    } else {
        setNeedsFullDiskAccess(true);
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
    const std::optional<QString> path = pendingScanPath() ? pendingScanPath() : recoveryScanPath_;
    if (!path) {
        return;
    }
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(*path), *path);
    startScan(target, resolved, false, true);
}

void AppState::retryStorageScan()
{
    const std::optional<QString> path = recoveryScanPath_ ? recoveryScanPath_ : lastScanPath_;
    if (!path) {
        return;
    }
    startScan(*path, false, false, false);
}

void AppState::retryCancelledScan()
{
    if (!lastScanPath_) {
        return;
    }
    const QString path = *lastScanPath_;
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(path), path);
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
    if (scan()) {
        const QString rootPath = scan()->root->path;
        const QString root = QDir::cleanPath(rootPath);
        // Linux paths are case-sensitive: a folder that differs in case is
        // another folder.
        const bool allInside = std::all_of(paths.begin(), paths.end(), [&](const QString& path) {
            if (root == QLatin1String("/")) {
                return path.startsWith('/');
            }
            return path == root || path.startsWith(root + '/');
        });
        if (allInside) {
            const auto [target, resolved] = resolveFolderAccess(root, rootPath);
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

void AppState::beginScan(const QString& path, bool summaryOnly)
{
    const Visualization requestedChart = visualization();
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
    lastScanPath_ = path;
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
                if (scanGeneration_ == generation && isScanning()) {
                    setProgress(progress);
                }
            },
            Qt::QueuedConnection);
    };
    ScanRunner runner = services_.scanRunner;
    runDetached<ScanResult>(
        [runner, path, summaryOnly, sink](std::stop_token token) {
            if (!runner) {
                throw std::runtime_error("No scanner is available.");
            }
            return runner(path, summaryOnly, sink, token);
        },
        task->token(),
        [this, task, generation, requestedChart, path](std::optional<ScanResult> result, std::exception_ptr error) {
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
                             Visualization requestedChart, const QString& path)
{
    setIsDiscoveringOpportunities(true);
    setOpportunityError(std::nullopt);
    runAnalyses(result, task, [this, task, generation](const ScanResult&) {
        return !task->isCancelled() && scanGeneration_ == generation;
    });

    apply(result, !result.summaryOnly);

    const QString cleaned = QDir::cleanPath(path);
    const bool broad = cleaned == QLatin1String("/") || cleaned == QLatin1String("/System/Volumes/Data") ||
                       cleaned == homePath();
    if (broad && storageVolume() && storageVolume()->capacity >= 1) {
        const qint64 used = std::max<qint64>(storageVolume()->capacity - storageVolume()->free, 0);
        const double share = double(used) / double(storageVolume()->capacity);
        if (share >= 0.9 && visualization() == requestedChart) {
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
    if (const std::optional<VolumeInfo> volume = VolumeEnumerator::volume(result.root->path, volumes())) {
        setStorageVolume(volume);
    }
    recents_->record(result.root->path, result.root->name);
    setTab(AppTab::scan);
    if (persist) {
        const QUuid resultID = result.id;
        scanStore_->persist(result, [this, resultID](std::optional<qint64> rowID) {
            if (rowID && scan() && scan()->id == resultID) {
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
    setPendingScanPath(std::nullopt);
    setScanPreflightMessage(std::nullopt);
    std::optional<ScanProgress> last = progress();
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
    if (!result.indexPath) {
        return {QuickWinDetector::detect(*result.root, extended), std::nullopt};
    }
    try {
        return {OpportunityReaders::quickWins(*result.indexPath, extended, QuickWinDetector::indexRules(), token),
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
    analyses_->setQuickWins(std::move(wins));
    refreshRecommendationVisibility();
}

void AppState::refreshRecommendationVisibility()
{
    const QUuid generation = QUuid::createUuid();
    visibilityGeneration_ = generation;
    const std::vector<QuickWin> wins = quickWins();
    const QList<RecommendationPreference> preferences = recommendations_->activePreferences();
    const QDateTime now = recommendations_->now();
    if (wins.empty() || preferences.isEmpty()) {
        setVisibleQuickWins(wins);
        setHiddenRecommendations({});
        setIsApplyingVisibility(false);
        return;
    }
    setIsApplyingVisibility(true);
    RecommendationVisibility::IdentityReader reader = services_.identityReader;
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
    setPendingScanPath(std::nullopt);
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
        return scanGeneration_ == generation && scan() && scan()->id == loaded.id;
    });
}

void AppState::closeSavedScanForDeletion(const PersistedScan& persisted)
{
    if (isScanning() || !persisted.indexPath || !scan() || !scan()->indexPath) {
        return;
    }
    if (QDir::cleanPath(*scan()->indexPath) != QDir::cleanPath(*persisted.indexPath)) {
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
    if (isLoadingApps()) {
        return; // one inventory at a time: a second would race the first's result
    }
    setIsLoadingApps(true);
    const std::optional<QString> remembered = selectedApp() ? std::optional(selectedApp()->path) : std::nullopt;
    AppInventoryLoader loader = services_.appInventory;
    const QString home = homePath();
    runDetached<std::vector<InstalledApp>>(
        [loader, home](std::stop_token) { return loader ? loader(home) : std::vector<InstalledApp>{}; },
        std::stop_token(),
        [this, remembered](std::optional<std::vector<InstalledApp>> found, std::exception_ptr) {
            setApps(found ? std::move(*found) : std::vector<InstalledApp>{});
            std::optional<InstalledApp> chosen;
            if (remembered) {
                for (const InstalledApp& app : apps()) {
                    if (app.path == *remembered) {
                        chosen = app;
                        break;
                    }
                }
            }
            if (!chosen && !apps().empty()) {
                chosen = apps().front();
            }
            setSelectedApp(chosen);
            setIsLoadingApps(false);
            findOrphans();
        });
}

void AppState::findOrphans()
{
    if (isFindingOrphans()) {
        return;
    }
    setIsFindingOrphans(true);
    OrphanSearch search = services_.orphanSearch;
    const std::vector<InstalledApp> installed = apps();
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
        cleanup_->stage(CleanupItem::make(item.path, item.path.section('/', -1), item.size, CleanupItem::Kind::leftover,
                                          QStringLiteral("Leftover from ") + group.title +
                                              QStringLiteral(" (not installed)")));
    }
}

void AppState::findDuplicates()
{
    if (isFindingDuplicates() || isScanning() || !scan()) {
        return;
    }
    const ScanResult shown = *scan();
    setIsFindingDuplicates(true);
    auto task = std::make_shared<ModelTask>();
    duplicateTask_ = task;
    DuplicateSearch search = services_.duplicateSearch;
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
            } else if (scan() && scan()->id == scanID) {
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
    const auto choice = duplicateKeepers().constFind(group.hash);
    return resolveDuplicateKeeper(group,
                                  choice == duplicateKeepers().cend() ? std::nullopt : std::optional(*choice),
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
    refreshVolumes(services_.volumeProvider);
    std::optional<VolumeInfo> chosen;
    for (const VolumeInfo& volume : volumes()) {
        if (volume.isInternal) {
            chosen = volume;
            break;
        }
    }
    if (!chosen && !volumes().empty()) {
        chosen = volumes().front();
    }
    setStorageVolume(chosen);
}

void AppState::refreshVolumes(const VolumeProvider& provider)
{
    const std::optional<QString> remembered = storageVolume() ? std::optional(storageVolume()->path) : std::nullopt;
    setVolumes(provider ? provider() : std::vector<VolumeInfo>{});
    std::optional<VolumeInfo> chosen;
    if (remembered) {
        for (const VolumeInfo& volume : volumes()) {
            if (volume.path == *remembered) {
                chosen = volume;
                break;
            }
        }
    }
    if (!chosen) {
        for (const VolumeInfo& volume : volumes()) {
            if (volume.isInternal) {
                chosen = volume;
                break;
            }
        }
    }
    if (!chosen && !volumes().empty()) {
        chosen = volumes().front();
    }
    setStorageVolume(chosen);
    monitor_->setVolumePath(chosen ? chosen->path : QStringLiteral("/"));
}

void AppState::refreshStorageCapacity()
{
    if (!storageVolume()) {
        return;
    }
    const VolumeInfo copy = *storageVolume();
    CapacityReader reader = services_.capacityReader;
    runDetached<VolumeCapacity>(
        [reader, path = copy.path](std::stop_token) { return reader(path); }, std::stop_token(),
        [this, copy](std::optional<VolumeCapacity> reading, std::exception_ptr) {
            if (!reading || !storageVolume() || storageVolume()->path != copy.path) {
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
