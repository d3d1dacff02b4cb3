#include "core/state/AppState.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/layout/ExploreRules.hpp"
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

// A reader of index rows that leaves out what has left the disk.
std::function<LoadedSubtree::ChildrenReader(const QString&)>
withoutGone(std::function<LoadedSubtree::ChildrenReader(const QString&)> factory, const GonePaths& gone)
{
    if (!factory || gone.empty()) {
        return factory;
    }
    return [factory, gone](const QString& indexPath) -> LoadedSubtree::ChildrenReader {
        LoadedSubtree::ChildrenReader read = factory(indexPath);
        return [read, gone](const QString& folderPath, int limit, qint64 minBytes) {
            return gone.filter(read(folderPath, limit, minBytes));
        };
    };
}

// The opportunities without the items that left; one that lost all goes.
std::vector<QuickWin> withoutGone(std::vector<QuickWin> wins, const GonePaths& gone)
{
    if (gone.empty()) {
        return wins;
    }
    std::vector<QuickWin> kept;
    kept.reserve(wins.size());
    for (QuickWin& win : wins) {
        std::vector<QuickWinItem> items;
        for (const QuickWinItem& item : win.items) {
            if (!gone.covers(item.path)) {
                items.push_back(item);
            }
        }
        if (items.size() == win.items.size()) {
            kept.push_back(std::move(win));
        } else if (!items.empty()) {
            kept.push_back(win.restricted(items));
        }
    }
    return kept;
}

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
    search_ = std::make_unique<SpotlightSearch>(
        services_.nameSearch ? services_.nameSearch : SpotlightSearch::systemEngine(SpotlightSearch::defaultIndexFolder()));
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
    if (!services_.subtreeReader) {
        services_.subtreeReader = [](const QString& indexPath) -> LoadedSubtree::ChildrenReader {
            // Opened at the first folder read, once per walk.
            auto cursor = std::make_shared<std::unique_ptr<ScanIndexReaders::ChildrenCursor>>();
            return [indexPath, cursor](const QString& folderPath, int limit, qint64 minBytes) {
                if (!*cursor) {
                    *cursor = std::make_unique<ScanIndexReaders::ChildrenCursor>(indexPath);
                }
                return (*cursor)->children(folderPath, limit, minBytes);
            };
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

    cleanupModel_ = std::make_unique<CleanupModel>(*cleanup_, *session_);
    cleanupModel_->hooks.scan = [this](const std::optional<QString>& folder) {
        if (!folder) {
            chooseFolder();
            return;
        }
        const auto [target, resolved] = resolveFolderAccess(*folder, *folder);
        startScan(target, {.exactFolder = resolved});
    };
    cleanupModel_->hooks.refreshVolumes = [this] { refreshVolumes(services_.volumeProvider); };
    cleanupModel_->hooks.captureSnapshot = [this] { captureSnapshot(); };

    pool_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));

    RuntimePaths::preferenceMigration();
    {
        UserDefaults defaults;
        const QVariant stored = defaults.value("themeID");
        shell_->setThemeID(stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("paper"));
    }

    // What a cleanup run moved leaves the shown lists.
    connect(cleanup_.get(), &CleanupQueue::itemMoved, this, [this](const QString& path) { forgetPaths({path}); });
    // A chart that draws deeper or wider than what is loaded gets the rest.
    connect(navigation_.get(), &NavigationState::visualizationChanged, this, &AppState::ensureChartDetail);
    connect(navigation_.get(), &NavigationState::renderDepthChanged, this, &AppState::ensureChartDetail);
    // Queued, so the refresh reads the committed choices.
    connect(recommendations_.get(), &RecommendationVisibilityStore::preferencesChanged, this,
            &AppState::refreshRecommendationVisibility, Qt::QueuedConnection);
}

AppState::~AppState() { shutDown(); }

void AppState::shutDown()
{
    shutDown_ = true;
    for (const ModelTaskPtr& task :
         {navigationTask_, detailTask_, groupTask_, inspectorTask_, preflightTask_, scanTask_, reopenTask_,
          duplicateTask_}) {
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
    if (shutDown_) {
        return;
    }
    pool_.start([this, work = std::move(work), token, onMain = std::move(onMain)] {
        std::optional<R> value;
        std::exception_ptr error;
        try {
            // Work cancelled while it waited for a thread never begins: what
            // it was handed may be gone by now.
            if (token.stop_requested() || shutDown_) {
                throw CancellationError();
            }
            value.emplace(work(token));
        } catch (...) {
            error = std::current_exception();
        }
        // Queued to this object: dropped with it if the model is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, onMain, value = std::move(value), error]() mutable {
                if (!shutDown_) {
                    onMain(std::move(value), error);
                }
            },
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
        monitor_->setVolumePath(session_->storageVolume() ? session_->storageVolume()->path : QStringLiteral("/"));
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
    shell_->setSearchFocusRequest(shell_->searchFocusRequest() + 1);
}

QString AppState::viewportKey() const
{
    const QString scanID = session_->scan() ? session_->scan()->id.toString(QUuid::WithoutBraces) : QStringLiteral("none");
    const QString focusPath = navigation_->focus() ? navigation_->focus()->path : QString();
    return scanID + "|" + focusPath + "|" + Visualizations::rawValue(navigation_->visualization()) + "|" +
           GroupModes::rawValue(navigation_->groupMode());
}

void AppState::rememberViewport(const QString& key, QPointF point)
{
    if (key != viewportKey()) {
        return;
    }
    QHash<QString, QPointF> positions = navigation_->viewportPositions();
    if (positions.size() >= kViewportMemoryLimit && !positions.contains(key)) {
        positions.clear();
    }
    positions.insert(key, point);
    navigation_->setViewportPositions(std::move(positions));
}







void AppState::setThemeID(const QString& id)
{
    shell_->setThemeID(id);
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    defaults.setValue("themeID", id);
    defaults.sync();
}


// ---------------------------------------------------------------------------
// Cleanup actions

void AppState::stageSelection()
{
    if (session_->isScanning() || !navigation_->selection() || navigation_->selection()->isSynthetic) {
        return;
    }
    cleanup_->stage(*navigation_->selection(), QStringLiteral("Staged from ") + VisualizationText::title(navigation_->visualization()));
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
    if (session_->isScanning() || !session_->scan()) {
        return std::nullopt;
    }
    setTab(AppTab::snapshots);
    if (session_->scan()->summaryOnly) {
        snapshots_->setLastError(QStringLiteral(
            "Low-storage summaries cannot be saved as comparison points. Scan a smaller folder with an index to "
            "create a comparable baseline."));
        return std::nullopt;
    }
    return snapshots_->capture(*session_->scan());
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
// Navigation, selection and paging


void AppState::select(DiskNodePtr node)
{
    if (inspectorTask_) {
        inspectorTask_->cancel();
    }
    navigation_->setSelection(node);
    if (!node) {
        return;
    }
    navigation_->setPathTrail(chainTo(node));
    if (!isFolderLike(node) || node->isSynthetic) {
        return;
    }
    if (!session_->scan() || !session_->scan()->indexPath || !rankedChildrenReader_) {
        return;
    }
    const QUuid scanID = session_->scan()->id;
    const QString indexPath = *session_->scan()->indexPath;
    auto task = std::make_shared<ModelTask>();
    inspectorTask_ = task;
    RankedChildrenReader reader = rankedChildrenReader_;
    runDetached<std::vector<DiskNodePtr>>(
        [reader, indexPath, path = node->path, gone = gonePaths_](std::stop_token) {
            return gone.filter(reader(indexPath, path));
        },
        task->token(),
        [this, task, scanID, node](std::optional<std::vector<DiskNodePtr>> rows, std::exception_ptr error) {
            if (task->isCancelled() || !session_->scan() || session_->scan()->id != scanID) {
                return;
            }
            if (error) {
                session_->setScanError(QStringLiteral("Could not read ranked contents: ") + errorText(error));
                return;
            }
            const DiskNodePtr current = navigation_->selection();
            if (!current || current->id != node->id) {
                return;
            }
            if (current == navigation_->focus() && !current->children.empty()) {
                // The focus's loaded page (with the contents below it)
                // already lists the largest children; ten bare rows would
                // hide the rest.
                return;
            }
            navigation_->setSelection(loadedCopy(node, std::move(*rows)));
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
    navigation_->setIsLoadingFolder(false);
    navigation_->setHasMoreChildren(false);
    if (node->isSynthetic || !isFolderLike(node)) {
        select(node);
        // A page read just given up leaves the focus's contents to load.
        ensureChartDetail();
        return;
    }
    if (detailTask_) {
        detailTask_->cancel();
        detailTask_.reset();
    }
    if (recordHistory && navigation_->focus() && navigation_->focus()->path != node->path) {
        std::vector<DiskNodePtr> back = navigation_->backHistory();
        back.push_back(navigation_->focus());
        if (back.size() > size_t(kBackHistoryLimit)) {
            back.erase(back.begin(), back.end() - kBackHistoryLimit);
        }
        navigation_->setBackHistory(std::move(back));
        navigation_->setForwardHistory({});
    }
    navigation_->setFocus(node);
    focusDetail_.reset();
    navigation_->setFocusFolderCount(std::nullopt);
    select(node);
    navigation_->setFolderPage(0);
    loadFolder(node, 0);
}

void AppState::goBack()
{
    if (navigation_->backHistory().empty()) {
        return;
    }
    std::vector<DiskNodePtr> back = navigation_->backHistory();
    DiskNodePtr target = back.back();
    back.pop_back();
    navigation_->setBackHistory(std::move(back));
    if (navigation_->focus()) {
        std::vector<DiskNodePtr> forward = navigation_->forwardHistory();
        forward.push_back(navigation_->focus());
        navigation_->setForwardHistory(std::move(forward));
    }
    navigate(target, false);
}

void AppState::goForward()
{
    if (navigation_->forwardHistory().empty()) {
        return;
    }
    std::vector<DiskNodePtr> forward = navigation_->forwardHistory();
    DiskNodePtr target = forward.back();
    forward.pop_back();
    navigation_->setForwardHistory(std::move(forward));
    if (navigation_->focus()) {
        std::vector<DiskNodePtr> back = navigation_->backHistory();
        back.push_back(navigation_->focus());
        navigation_->setBackHistory(std::move(back));
    }
    navigate(target, false);
}

void AppState::loadFolder(DiskNodePtr node, int offset)
{
    if (!isFolderLike(node)) {
        return;
    }
    if (!session_->scan() || !session_->scan()->indexPath) {
        return;
    }
    for (const ModelTaskPtr& task : {navigationTask_, detailTask_}) {
        if (task) {
            task->cancel();
        }
    }
    navigation_->setIsLoadingFolder(true);
    const QUuid scanID = session_->scan()->id;
    const QString indexPath = *session_->scan()->indexPath;
    auto task = std::make_shared<ModelTask>();
    navigationTask_ = task;
    FolderChildrenLoader loader = services_.folderChildrenLoader;
    auto counter = services_.folderCountReader;
    const SubtreeDetail detail = wantedDetail();
    auto reader = withoutGone(services_.subtreeReader, gonePaths_);
    struct Page {
        DiskNodePtr copy;
        bool more = false;
    };
    runDetached<Page>(
        [loader, reader, indexPath, node, offset, detail, tree = session_->scan()->root,
         gone = gonePaths_](std::stop_token token) {
            if (!loader) {
                throw std::runtime_error("No index reader is available.");
            }
            std::vector<DiskNodePtr> rows = loader(indexPath, node->path, offset);
            Page page;
            page.more = rows.size() > size_t(kPageSize);
            rows.resize(std::min(rows.size(), size_t(kPageSize)));
            rows = gone.filter(std::move(rows));
            std::vector<DiskNodePtr> shown;
            if (offset != 0) {
                for (const DiskNodePtr& child : node->children) {
                    if (!child->isSynthetic) {
                        shown.push_back(child);
                    }
                }
            }
            shown.insert(shown.end(), rows.begin(), rows.end());
            if (page.more) {
                const LoadedSubtree::Remainder rest = LoadedSubtree::remainder(*node, shown);
                shown.push_back(DiskNode::create(QUuid::createUuid(), node->path + "/.tessmoor-unloaded",
                                                 QStringLiteral("More items — load next page"), false, false,
                                                 std::max<qint64>(rest.logical, 0), std::max<qint64>(rest.allocated, 0),
                                                 std::max<qint64>(rest.files, 0), std::nullopt, std::nullopt, {}, true,
                                                 false));
            }
            // The rows carry no contents: the charts' levels below them come
            // from the scan tree or the index. A folder already shown keeps
            // what it had loaded.
            page.copy = LoadedSubtree::complete(node, std::move(shown), detail, {node, tree},
                                                reader ? reader(indexPath) : LoadedSubtree::ChildrenReader{}, token);
            return page;
        },
        task->token(),
        [this, task, scanID, node, offset, detail, counter, indexPath](std::optional<Page> page,
                                                                       std::exception_ptr error) {
            if (task->isCancelled() || !session_->scan() || session_->scan()->id != scanID ||
                !navigation_->focus() || navigation_->focus()->path != node->path) {
                return;
            }
            if (error) {
                session_->setScanError(QStringLiteral("Could not open indexed folder: ") + errorText(error));
                navigation_->setIsLoadingFolder(false);
                return;
            }
            navigation_->setFolderPage(offset / kPageSize);
            navigation_->setHasMoreChildren(page->more);
            showLoaded(page->copy, detail);
            navigation_->setIsLoadingFolder(false);
            if (offset == 0 && counter) {
                // The count is an extra, read after the page is shown: over a
                // large folder it takes longer than the page.
                runDetached<qint64>(
                    [counter, indexPath, path = node->path](std::stop_token) { return counter(indexPath, path); },
                    task->token(), [this, task, path = node->path](std::optional<qint64> folders, std::exception_ptr) {
                        if (!task->isCancelled() && folders && navigation_->focus() &&
                            navigation_->focus()->path == path) {
                            navigation_->setFocusFolderCount(folders);
                        }
                    });
            }
            ensureChartDetail();
        });
}

void AppState::showLoaded(const DiskNodePtr& copy, const SubtreeDetail& detail)
{
    navigation_->setFocus(copy);
    navigation_->setSelection(copy);
    navigation_->setPathTrail(chainTo(copy));
    focusDetail_ = detail;
    groupedCache_.reset();
    if (groupTask_) {
        // The grouping is made again for the new copy when it is asked for.
        groupTask_->cancel();
        groupTask_.reset();
        navigation_->setIsGrouping(false);
    }
}

SubtreeDetail AppState::wantedDetail() const
{
    return ExploreRules::chartDetail(navigation_->visualization(), navigation_->renderDepth());
}

void AppState::ensureChartDetail()
{
    const auto& scan = session_->scan();
    const DiskNodePtr focus = navigation_->focus();
    if (!scan || !scan->indexPath || !focus || navigation_->isLoadingFolder() || !isFolderLike(focus)) {
        return;
    }
    const SubtreeDetail detail = wantedDetail();
    if (focusDetail_ && focusDetail_->covers(detail)) {
        return;
    }
    if (detailTask_) {
        detailTask_->cancel();
    }
    auto task = std::make_shared<ModelTask>();
    detailTask_ = task;
    const QUuid scanID = scan->id;
    const QString indexPath = *scan->indexPath;
    auto reader = withoutGone(services_.subtreeReader, gonePaths_);
    runDetached<DiskNodePtr>(
        [reader, indexPath, focus, detail, tree = scan->root](std::stop_token token) {
            return LoadedSubtree::complete(focus, focus->children, detail, {tree},
                                           reader ? reader(indexPath) : LoadedSubtree::ChildrenReader{}, token);
        },
        task->token(), [this, task, scanID, focus, detail](std::optional<DiskNodePtr> copy, std::exception_ptr) {
            if (task->isCancelled() || !copy || !session_->scan() || session_->scan()->id != scanID ||
                navigation_->focus() != focus) {
                return;
            }
            const bool selected = navigation_->selection() && navigation_->selection()->id == focus->id;
            const auto selection = navigation_->selection();
            showLoaded(*copy, detail);
            if (!selected && selection) {
                // The user chose something else meanwhile: keep it.
                navigation_->setSelection(selection);
                navigation_->setPathTrail(chainTo(selection));
            }
            ensureChartDetail();
        });
}

void AppState::loadMoreChildren()
{
    if (navigation_->isLoadingFolder() || !navigation_->focus()) {
        return;
    }
    loadFolder(navigation_->focus(), (navigation_->folderPage() + 1) * kPageSize);
}

void AppState::resetFocus()
{
    if (session_->scan()) {
        navigate(session_->scan()->root, true);
    }
}

DiskNodePtr AppState::displayedRoot()
{
    DiskNodePtr base = navigation_->focus() ? navigation_->focus()
                                            : (session_->scan() ? session_->scan()->root : nullptr);
    const GroupMode mode = navigation_->groupMode();
    if (!base || mode == GroupMode::byFolder) {
        return base;
    }
    const QString key = base->id.toString(QUuid::WithoutBraces) + "|" + GroupModes::rawValue(mode);
    if (groupedCache_ && groupedCache_->first == key) {
        return groupedCache_->second;
    }
    if (groupTask_) {
        groupTask_->cancel();
        groupTask_.reset();
    }
    const auto& scan = session_->scan();
    if (!scan || !scan->indexPath || GroupedTree::holdsWholeSubtree(*base)) {
        // The loaded tree holds everything below (or nothing more exists).
        DiskNodePtr tree = GroupedTree::regroup(base, mode, QDateTime::currentDateTimeUtc());
        groupedCache_ = std::make_pair(key, tree);
        navigation_->setIsGrouping(false);
        return tree;
    }
    // The groups add up to the whole subtree: read it from the index in the
    // background. Meanwhile the folder shows no groups and says why.
    DiskNodePtr waiting = DiskNode::create(base->id, base->path, base->name, true, false, base->logicalSize,
                                           base->allocatedSize, base->fileCount, base->modified, base->created, {},
                                           true, false);
    waiting->hangBelow(base->parent());
    groupedCache_ = std::make_pair(key, waiting);
    navigation_->setIsGrouping(true);
    auto task = std::make_shared<ModelTask>();
    groupTask_ = task;
    runDetached<DiskNodePtr>(
        [indexPath = *scan->indexPath, base, mode, gone = gonePaths_](std::stop_token token) -> DiskNodePtr {
            ScanIndexReaders::OpenIndex index(indexPath);
            const QString path = ScanIndexReaders::resolvedPath(base->path);
            GroupedTree::MemberSource source;
            source.members = [&](const std::function<void(const DiskNodePtr&)>& visit) {
                ScanIndexReaders::filesBelow(
                    index, path,
                    [&](const DiskNodePtr& member) {
                        if (!gone.covers(member->path)) {
                            visit(member);
                        }
                    },
                    token);
            };
            source.folder = [&](const QString& folder) { return ScanIndexReaders::entry(index, folder); };
            return GroupedTree::regroup(base, mode, QDateTime::currentDateTimeUtc(), source, token);
        },
        task->token(), [this, task, key](std::optional<DiskNodePtr> tree, std::exception_ptr error) {
            if (task->isCancelled() || !groupedCache_ || groupedCache_->first != key) {
                return;
            }
            if (tree && *tree) {
                groupedCache_->second = *tree;
            } else if (error) {
                session_->setScanError(QStringLiteral("Could not open indexed folder: ") + errorText(error));
            }
            navigation_->setIsGrouping(false);
            emit navigation_->groupedTreeChanged();
        });
    return waiting;
}

std::vector<DiskNodePtr> AppState::breadcrumb() const
{
    if (!navigation_->pathTrail().empty()) {
        return navigation_->pathTrail();
    }
    if (session_->scan()) {
        return {session_->scan()->root};
    }
    return {};
}

// ---------------------------------------------------------------------------
// What left the disk

void AppState::forgetPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        gonePaths_.add(path);
    }
    if (gonePaths_.empty()) {
        return;
    }
    const GonePaths gone = gonePaths_;
    search_->forget([&gone](const QString& path) { return gone.covers(path); });

    setQuickWins(analyses_->quickWins());
    if (const auto& reviewing = analyses_->reviewingOpportunity()) {
        std::vector<QuickWin> left = withoutGone({*reviewing}, gone);
        analyses_->setReviewingOpportunity(left.empty() ? std::nullopt : std::optional<QuickWin>(left.front()));
    }
    std::vector<DuplicateGroup> groups;
    for (DuplicateGroup group : analyses_->duplicates()) {
        QStringList files;
        for (const QString& file : group.files) {
            if (!gone.covers(file)) {
                files.push_back(file);
            }
        }
        group.files = files;
        if (group.files.size() >= 2) {
            groups.push_back(std::move(group));
        }
    }
    analyses_->setDuplicates(std::move(groups));

    if (!session_->scan() || !session_->scan()->root) {
        return;
    }
    const DiskNodePtr oldRoot = session_->scan()->root;
    const DiskNodePtr root = gone.prune(oldRoot);
    if (root != oldRoot) {
        ScanResult result = *session_->scan();
        result.root = root;
        session_->setScan(result);
    }
    // A node of the scan tree becomes its pruned self; a loaded copy is
    // pruned on its own and hung below the new form of its parent.
    auto rebase = [&](const DiskNodePtr& node) -> DiskNodePtr {
        if (!node || (gone.covers(node->path) && node != oldRoot)) {
            return nullptr;
        }
        if (LoadedSubtree::find(oldRoot, node->path) == node) {
            return LoadedSubtree::find(root, node->path);
        }
        DiskNodePtr pruned = gone.prune(node);
        if (const DiskNodePtr parent = node->parent()) {
            const DiskNodePtr newParent = LoadedSubtree::find(root, parent->path);
            if (newParent && newParent != parent) {
                pruned->hangBelow(newParent);
            }
        }
        return pruned;
    };
    auto rebaseAll = [&](const std::vector<DiskNodePtr>& nodes) {
        std::vector<DiskNodePtr> kept;
        for (const DiskNodePtr& node : nodes) {
            if (DiskNodePtr rebased = rebase(node)) {
                kept.push_back(std::move(rebased));
            }
        }
        return kept;
    };
    navigation_->setBackHistory(rebaseAll(navigation_->backHistory()));
    navigation_->setForwardHistory(rebaseAll(navigation_->forwardHistory()));
    groupedCache_.reset();
    if (groupTask_) {
        groupTask_->cancel();
        groupTask_.reset();
        navigation_->setIsGrouping(false);
    }

    const DiskNodePtr focus = navigation_->focus();
    if (!focus) {
        return;
    }
    if (gone.covers(focus->path) && focus != oldRoot) {
        DiskNodePtr still = focus->parent();
        while (still && gone.covers(still->path)) {
            still = still->parent();
        }
        navigate(rebase(still ? still : oldRoot), false);
        return;
    }
    const DiskNodePtr newFocus = rebase(focus);
    const DiskNodePtr selection = navigation_->selection();
    DiskNodePtr newSelection = newFocus;
    if (selection && selection != focus && !gone.covers(selection->path)) {
        newSelection = LoadedSubtree::find(newFocus, selection->path);
        if (!newSelection) {
            newSelection = rebase(selection);
        }
    }
    if (navigation_->isLoadingFolder()) {
        // The page under way was read before the items left.
        navigate(newFocus, false);
        return;
    }
    navigation_->setFocus(newFocus);
    select(newSelection ? newSelection : newFocus);
    emit navigation_->groupedTreeChanged();
    ensureChartDetail();
}

// ---------------------------------------------------------------------------
// Scan state accessors

void AppState::beginFileOperation(const QUuid& operation)
{
    QSet<QUuid> operations = session_->activeFileOperations();
    operations.insert(operation);
    session_->setActiveFileOperations(std::move(operations));
}
void AppState::endFileOperation(const QUuid& operation)
{
    QSet<QUuid> operations = session_->activeFileOperations();
    operations.remove(operation);
    session_->setActiveFileOperations(std::move(operations));
}

// ---------------------------------------------------------------------------
// Work in progress

bool AppState::canSafelyRestart() const
{
    if (session_->isScanning() || session_->isCheckingScanStorage() || session_->isReopeningScan() || analyses_->isFindingDuplicates()) {
        return false;
    }
    if (cleanup_->isRunning() || !cleanup_->items().empty()) {
        return false;
    }
    if (snapshots_->isSaving()) {
        return false;
    }
    return session_->activeFileOperations().isEmpty();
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

void AppState::startScan(const QString& path, ScanStart options)
{
    const auto [exactFolder, acceptStorageWarning, summaryOnly] = options;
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
            session_->setIsCheckingScanStorage(false);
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
    const std::optional<QString> protecting = session_->scan() ? session_->scan()->indexPath : std::nullopt;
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
            session_->setIsCheckingScanStorage(false);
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
                session_->setScanError(QStringLiteral("Could not check scan storage. Your previous results are kept. ") +
                             errorText(error));
                stop();
                return;
            }
            if (health->freeBytes && *health->freeBytes < health->reserveBytes) {
                session_->setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::reserve));
                stop();
                return;
            }
            if (health->indexBytes >= health->indexBudgetBytes) {
                session_->setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::budget));
                stop();
                return;
            }
            if (!acceptStorageWarning) {
                if (std::optional<QString> warning = storageWarning(*health, path)) {
                    session_->setPendingScanPath(path);
                    session_->setScanPreflightMessage(std::move(warning));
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

void AppState::scanFullComputer()
{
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
    FolderAccess::remember(*folder);
    startScan(*folder);
}

void AppState::rescan(const RecentScan& recent)
{
    const auto [target, resolved] = resolveFolderAccess(recent.path, recent.path);
    startScan(target, {.exactFolder = resolved});
}

void AppState::startSummaryScan()
{
    const std::optional<QString> path = session_->pendingScanPath() ? session_->pendingScanPath() : recoveryScanPath_;
    if (!path) {
        return;
    }
    const auto [target, resolved] = resolveFolderAccess(QDir::cleanPath(*path), *path);
    startScan(target, {.exactFolder = resolved, .summaryOnly = true});
}

void AppState::retryStorageScan()
{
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

// ---------------------------------------------------------------------------
// Scan runs

void AppState::cancelReopen()
{
    if (reopenTask_) {
        reopenTask_->cancel();
        reopenTask_.reset();
    }
    session_->setIsReopeningScan(false);
}

void AppState::beginScan(const QString& path, bool summaryOnly)
{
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
    const QUuid generation = QUuid::createUuid();
    scanGeneration_ = generation;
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
    runAnalyses(result, task, [this, task, generation](const ScanResult&) {
        return !task->isCancelled() && scanGeneration_ == generation;
    });

    apply(result, !result.summaryOnly);

    const QString cleaned = QDir::cleanPath(path);
    const bool broad = cleaned == QLatin1String("/") || cleaned == QLatin1String("/System/Volumes/Data") ||
                       cleaned == homePath();
    if (broad && session_->storageVolume() && session_->storageVolume()->capacity >= 1) {
        const qint64 used = session_->storageVolume()->used();
        const double share = double(used) / double(session_->storageVolume()->capacity);
        if (share >= 0.9 && navigation_->visualization() == requestedChart) {
            navigation_->setVisualization(Visualization::topSizes);
        }
    }
}

void AppState::apply(const ScanResult& result, bool persist)
{
    for (const ModelTaskPtr& task : {navigationTask_, detailTask_, inspectorTask_}) {
        if (task) {
            task->cancel();
        }
    }
    focusDetail_.reset();
    // A new result measured the disk again.
    gonePaths_ = GonePaths();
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
    if (const std::optional<VolumeInfo> volume = VolumeEnumerator::volume(result.root->path, session_->volumes())) {
        session_->setStorageVolume(volume);
    }
    recents_->record(result.root->path, result.root->name);
    setTab(AppTab::scan);
    ensureChartDetail();
    // Search reads the newest index: the one this result may just have written.
    search_->refresh();
    if (persist) {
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
    if (preflightTask_) {
        preflightTask_->cancel();
    }
    preflightGeneration_ = QUuid::createUuid();
    session_->setIsCheckingScanStorage(false);
    session_->setPendingScanPath(std::nullopt);
    session_->setScanPreflightMessage(std::nullopt);
    std::optional<ScanProgress> last = session_->progress();
    if (last && !last->stoppedAt) {
        last->stoppedAt = QDateTime::currentDateTimeUtc();
    }
    session_->setCancelledProgress(std::move(last));
    scanGeneration_ = QUuid::createUuid();
    if (scanTask_) {
        scanTask_->cancel();
    }
    session_->setIsScanning(false);
    session_->setProgress(std::nullopt);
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
            analyses_->setAge(analyses->age);
            analyses_->setFileTypes(analyses->fileTypes);
            setQuickWins(std::move(analyses->opportunities.wins));
            analyses_->setOpportunityError(analyses->opportunities.message);
            analyses_->setIsDiscoveringOpportunities(false);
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
    analyses_->setQuickWins(withoutGone(std::move(wins), gonePaths_));
    refreshRecommendationVisibility();
}

void AppState::refreshRecommendationVisibility()
{
    const QUuid generation = QUuid::createUuid();
    visibilityGeneration_ = generation;
    const std::vector<QuickWin> wins = analyses_->quickWins();
    const QList<RecommendationPreference> preferences = recommendations_->activePreferences();
    const QDateTime now = recommendations_->now();
    if (wins.empty() || preferences.isEmpty()) {
        analyses_->setVisibleQuickWins(wins);
        analyses_->setHiddenRecommendations({});
        analyses_->setIsApplyingVisibility(false);
        return;
    }
    analyses_->setIsApplyingVisibility(true);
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
            analyses_->setVisibleQuickWins(std::move(split->visible));
            analyses_->setHiddenRecommendations(std::move(split->hidden));
            analyses_->setIsApplyingVisibility(false);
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
    session_->setIsCheckingScanStorage(false);
    session_->setScanStorageError(std::nullopt);
    session_->setPendingScanPath(std::nullopt);
    session_->setScanPreflightMessage(std::nullopt);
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
            if (error || !*loaded) {
                if (error && isCancellation(error)) {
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
    if (session_->isScanning() || !persisted.indexPath || !session_->scan() || !session_->scan()->indexPath) {
        return;
    }
    if (QDir::cleanPath(*session_->scan()->indexPath) != QDir::cleanPath(*persisted.indexPath)) {
        return;
    }
    cancelReopen();
    for (ModelTaskPtr* task : {&scanTask_, &navigationTask_, &detailTask_, &inspectorTask_, &duplicateTask_}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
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

// ---------------------------------------------------------------------------
// Applications, leftovers and duplicates

void AppState::loadApps()
{
    if (applications_->isLoadingApps()) {
        return; // one inventory at a time: a second would race the first's result
    }
    applications_->setIsLoadingApps(true);
    const std::optional<QString> remembered = applications_->selectedApp() ? std::optional(applications_->selectedApp()->path) : std::nullopt;
    AppInventoryLoader loader = services_.appInventory;
    const QString home = homePath();
    runDetached<std::vector<InstalledApp>>(
        [loader, home](std::stop_token) { return loader ? loader(home) : std::vector<InstalledApp>{}; },
        std::stop_token(),
        [this, remembered](std::optional<std::vector<InstalledApp>> found, std::exception_ptr) {
            applications_->setApps(found ? std::move(*found) : std::vector<InstalledApp>{});
            std::optional<InstalledApp> chosen;
            if (remembered) {
                for (const InstalledApp& app : applications_->apps()) {
                    if (app.path == *remembered) {
                        chosen = app;
                        break;
                    }
                }
            }
            if (!chosen && !applications_->apps().empty()) {
                chosen = applications_->apps().front();
            }
            applications_->setSelectedApp(chosen);
            applications_->setIsLoadingApps(false);
            findOrphans();
        });
}

void AppState::findOrphans()
{
    if (applications_->isFindingOrphans()) {
        return;
    }
    applications_->setIsFindingOrphans(true);
    OrphanSearch search = services_.orphanSearch;
    const std::vector<InstalledApp> installed = applications_->apps();
    const QString home = homePath();
    runDetached<std::vector<OrphanGroup>>(
        [search, installed, home](std::stop_token) {
            return search ? search(installed, home, kOrphanMinimumBytes, kOrphanMinimumAgeDays)
                          : std::vector<OrphanGroup>{};
        },
        std::stop_token(),
        [this](std::optional<std::vector<OrphanGroup>> groups, std::exception_ptr) {
            applications_->setOrphans(groups ? std::move(*groups) : std::vector<OrphanGroup>{});
            applications_->setIsFindingOrphans(false);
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
    if (analyses_->isFindingDuplicates() || session_->isScanning() || !session_->scan()) {
        return;
    }
    const ScanResult shown = *session_->scan();
    analyses_->setIsFindingDuplicates(true);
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
                    session_->setScanError(QStringLiteral("Duplicate search failed: ") + errorText(error));
                }
            } else if (session_->scan() && session_->scan()->id == scanID) {
                analyses_->setDuplicates(std::move(*groups));
            }
            if (duplicateTask_ == task) {
                duplicateTask_.reset();
            }
            analyses_->setIsFindingDuplicates(false);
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
    const auto choice = analyses_->duplicateKeepers().constFind(group.hash);
    return resolveDuplicateKeeper(group,
                                  choice == analyses_->duplicateKeepers().cend() ? std::nullopt : std::optional(*choice),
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
    for (const VolumeInfo& volume : session_->volumes()) {
        if (volume.isInternal) {
            chosen = volume;
            break;
        }
    }
    if (!chosen && !session_->volumes().empty()) {
        chosen = session_->volumes().front();
    }
    session_->setStorageVolume(chosen);
}

void AppState::refreshVolumes(const VolumeProvider& provider)
{
    const std::optional<QString> remembered = session_->storageVolume() ? std::optional(session_->storageVolume()->path) : std::nullopt;
    session_->setVolumes(provider ? provider() : std::vector<VolumeInfo>{});
    std::optional<VolumeInfo> chosen;
    if (remembered) {
        for (const VolumeInfo& volume : session_->volumes()) {
            if (volume.path == *remembered) {
                chosen = volume;
                break;
            }
        }
    }
    if (!chosen) {
        for (const VolumeInfo& volume : session_->volumes()) {
            if (volume.isInternal) {
                chosen = volume;
                break;
            }
        }
    }
    if (!chosen && !session_->volumes().empty()) {
        chosen = session_->volumes().front();
    }
    session_->setStorageVolume(chosen);
    monitor_->setVolumePath(chosen ? chosen->path : QStringLiteral("/"));
}

void AppState::refreshStorageCapacity()
{
    if (!session_->storageVolume()) {
        return;
    }
    const VolumeInfo copy = *session_->storageVolume();
    CapacityReader reader = services_.capacityReader;
    runDetached<VolumeCapacity>(
        [reader, path = copy.path](std::stop_token) { return reader(path); }, std::stop_token(),
        [this, copy](std::optional<VolumeCapacity> reading, std::exception_ptr) {
            if (!reading || !session_->storageVolume() || session_->storageVolume()->path != copy.path) {
                return;
            }
            VolumeInfo updated = copy;
            updated.capacity = reading->total.value_or(0);
            updated.free = reading->free.value_or(0);
            updated.availableForImportantUsage = reading->availableForImportantUsage;
            updated.measurementAvailable = reading->isAvailable();
            session_->setStorageVolume(updated);
        });
}

} // namespace qv
