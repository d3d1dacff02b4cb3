/*
 * Builds the application model from its state parts, stores and replaceable services, and carries
 * out the operations on tabs, cleanup, volumes and items that left the disk. Moves go through
 * forgetMoves: recordMoves adds them to the running total in gonePaths_ and returns just the new
 * difference. The analysis lists are then filtered by the total, while the loaded trees, which
 * already lost the earlier moves, are pruned by the difference. Navigation is rebased last,
 * because it needs both the old and the new root. Volume and capacity reads share one counter of
 * running reads, and a request number decides whether a volume list may still be applied.
 */
#include "core/state/AppState.hpp"

#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/layout/VisualizationText.hpp"
#include "core/opportunities/DuplicateFinder.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"
#include "core/platform/FreedesktopTrash.hpp"
#include "core/platform/VolumeEnumerator.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/state/AppStateWork.hpp"
#include "core/state/FullDiskAccess.hpp"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace qv {

namespace appstate {

// Finds the type of a stored exception by throwing it again and seeing which handler takes it. The
// pointer must hold an exception, since rethrowing a null one is undefined.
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

// Cleaned, so it has no trailing or doubled separators when it is compared with other cleaned
// paths.
QString homePath() { return QDir::cleanPath(QDir::homePath()); }

// Drops what is gone from each win: with one of three items gone the win is narrowed to the other
// two through restricted(), and with all three gone it is left out. The order of the remaining
// wins is kept.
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
        // Equal counts mean nothing was removed, so the win moves over untouched. A win that had
        // no items to begin with also lands here and is kept, rather than being taken for one that
        // lost everything.
        if (items.size() == win.items.size()) {
            kept.push_back(std::move(win));
        } else if (!items.empty()) {
            kept.push_back(win.restricted(items));
        }
    }
    return kept;
}

} // namespace appstate

// ---------------------------------------------------------------------------
// Construction

AppState::AppState(std::unique_ptr<RecommendationVisibilityStore> recommendations, QObject* parent)
    : AppState(AppServices{}, std::move(recommendations), parent)
{
}

// The parts are made in the initialiser list; the stores follow in the body because they need the
// data directory or a service. After that come the default services, then CleanupModel, which
// takes references to the queue and the session, and the signal connections last, once both ends
// exist.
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

    CleanupQueue::Dependencies queueWork;
    // Handed over only when set, so an empty service does not overwrite what the queue's own
    // Dependencies start with.
    if (services_.projectCacheCheck) {
        queueWork.executor.projectCacheCheck = services_.projectCacheCheck;
    }
    cleanup_ = std::make_unique<CleanupQueue>(QDir(dataDirectory).filePath("CleanupHistory"), std::move(queueWork));
    snapshots_ = std::make_unique<SnapshotStore>(dataDirectory);
    // An empty procRoot selects the monitor's default environment; any other value makes it read
    // from that root instead.
    monitor_ = services_.procRoot.isEmpty()
                   ? std::make_unique<SystemMonitor>()
                   : std::make_unique<SystemMonitor>(MonitorReader::Environment{services_.procRoot});
    recents_ = std::make_unique<RecentScansStore>();
    scanStore_ = std::make_unique<ScanStore>(dataDirectory);
    search_ = std::make_unique<SpotlightSearch>(
        services_.nameSearch ? services_.nameSearch : SpotlightSearch::systemEngine(SpotlightSearch::defaultIndexFolder()));
    scanner_ = std::make_unique<DiskScanner>();
    recommendations_ = recommendations ? std::move(recommendations)
                                       : std::make_unique<RecommendationVisibilityStore>(dataDirectory);

    rankedChildrenReader_ = [](const QString& indexPath, const QString& folderPath) {
        return ScanIndexReaders::children(indexPath, folderPath, kInspectorChildren, 0);
    };
    // The scan runner below captures this plain pointer. It stays valid because the model keeps
    // this one scanner for life and shutDown waits for the pool before the scanner is destroyed.
    DiskScanner* scanner = scanner_.get();
    if (!services_.folderChildrenLoader) {
        services_.folderChildrenLoader = [](const QString& indexPath, const QString& folderPath, int offset) {
            // Asks for one row more than a page: 501 rows for a page of 500. The surplus row lets
            // a reader of the result tell that more children follow without a separate count.
            return ScanIndexReaders::children(indexPath, folderPath, kPageSize + 1, offset);
        };
    }
    if (!services_.subtreeReader) {
        // Each call makes a reader for one walk. Its two functions share a single cursor, held
        // through a shared_ptr because std::function needs copyable lambdas and a directly
        // captured unique_ptr would not be.
        services_.subtreeReader = [](const QString& indexPath) -> LoadedSubtree::ChildrenReader {
            // Opened at the first folder read, once per walk.
            auto cursor = std::make_shared<std::unique_ptr<ScanIndexReaders::ChildrenCursor>>();
            auto open = [indexPath, cursor]() -> ScanIndexReaders::ChildrenCursor& {
                // Opening is put off until a folder is read, so any failure to open the index
                // surfaces in that read, on the thread doing the walk, and not where the reader
                // was made.
                if (!*cursor) {
                    *cursor = std::make_unique<ScanIndexReaders::ChildrenCursor>(indexPath);
                }
                return **cursor;
            };
            return {[open](const QString& folderPath, int limit, qint64 minBytes) {
                        return open().children(folderPath, limit, minBytes);
                    },
                    [open](const QString& folderPath) { return open().childCount(folderPath); }};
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
            // A summary scan differs in two ways: the retained nodes are capped at
            // kSummaryNodeBudget, and the index factory is empty. A full scan keeps the default
            // budget and gets the default index factory.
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
            // Without an index the loaded tree is searched, so root must be set in that case. With
            // one, the index at indexPath answers and the tree is not read.
            if (!scan.indexPath) {
                return DuplicateFinder::find(*scan.root, minSize, token);
            }
            return OpportunityReaders::duplicateGroups(*scan.indexPath, minSize, token);
        };
    }

    cleanupModel_ = std::make_unique<CleanupModel>(*cleanup_, *session_);
    // The hooks let the cleanup model start work that belongs to this class without knowing it.
    // They capture this, which holds because the cleanup model is owned here.
    cleanupModel_->hooks.scan = [this](const std::optional<QString>& folder) {
        if (!folder) {
            chooseFolder();
            return;
        }
        const auto [target, resolved] = resolveFolderAccess(*folder, *folder);
        // When access was resolved, the target is already the folder's present place, so
        // exactFolder stops startScan from following it a second time.
        startScan(target, {.exactFolder = resolved});
    };
    cleanupModel_->hooks.refreshVolumes = [this] { refreshVolumes(services_.volumeProvider); };
    cleanupModel_->hooks.captureSnapshot = [this] { captureSnapshot(); };

    // At least four threads even on a small machine: two cores still give 4, sixteen give 16. Long
    // blocking jobs such as a scan would otherwise hold up the short index reads that share this
    // pool.
    pool_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));

    // Has to run before the preferences are read below; setThemeID keeps the same order before it
    // writes.
    RuntimePaths::preferenceMigration();
    {
        UserDefaults defaults;
        const QVariant stored = defaults.value("themeID");
        // A missing value, or one stored with a type other than string, gives "paper". A string is
        // passed on as it is, even when no theme has that id.
        shell_->setThemeID(stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("paper"));
    }

    // What a cleanup run moved leaves the shown lists.
    connect(cleanup_.get(), &CleanupQueue::itemMoved, this,
            [this](const QString& path, const QString& destination) { forgetMoves({{path, destination}}); });
    // A chart that draws deeper or wider than what is loaded gets the rest.
    connect(navigation_.get(), &NavigationState::visualizationChanged, this, &AppState::ensureChartDetail);
    connect(navigation_.get(), &NavigationState::renderDepthChanged, this, &AppState::ensureChartDetail);
    // Queued, so the refresh reads the committed choices.
    connect(recommendations_.get(), &RecommendationVisibilityStore::preferencesChanged, this,
            &AppState::refreshRecommendationVisibility, Qt::QueuedConnection);
}

// Runs before any member is destroyed, so pool jobs that use the scanner, the stores or the
// services have ended by then.
AppState::~AppState() { shutDown(); }

// Blocks the GUI thread until the running pool jobs return, so long jobs need to watch their stop
// token or quitting waits for them. Reads started through readUnwaited are not part of the pool
// and are not waited for. A second call repeats the stop requests without effect and finds the
// pool idle.
void AppState::shutDown()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Raised before the wait, so that jobs still queued are skipped instead of being run to their
    // end while waitForDone blocks.
    shutDown_ = true;
    guidedActionsStop_.request_stop();
    for (const ModelTaskPtr& task :
         {navigationTask_, detailTask_, groupTask_, inspectorTask_, preflightTask_, scanTask_, reopenTask_,
          duplicateTask_}) {
        // A slot is null until the first task of its kind has been started.
        if (task) {
            task->cancel();
        }
    }
    pool_.waitForDone();
}

// ---------------------------------------------------------------------------
// Tabs, choices and sheets

void AppState::setTab(AppTab tab)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (tab == shell_->tab()) {
        return;
    }
    // Read before the shell changes, since onTabChanged needs to know which tab was left.
    const AppTab old = shell_->tab();
    shell_->setTab(tab);
    onTabChanged(old, tab);
}

// Starts and stops the monitor and loads the applications on first need. Leaving the monitor does
// not return early, so going from the monitor straight to the applications both stops the sampling
// and starts the load.
void AppState::onTabChanged(AppTab from, AppTab to)
{
    if (from == AppTab::monitor && to != AppTab::monitor) {
        monitor_->stop();
    } else if (to == AppTab::monitor && from != AppTab::monitor) {
        // Set before start(), so sampling begins on the right volume; "/" stands in while no
        // storage volume has been chosen.
        monitor_->setVolumePath(session_->storageVolume() ? session_->storageVolume()->path : QStringLiteral("/"));
        monitor_->start();
        return;
    }
    if (to == AppTab::apps && !didLoadApps_) {
        // Set before the load begins, so leaving the tab and coming back does not start another
        // one, whether or not the first has finished.
        didLoadApps_ = true;
        loadApps();
    }
}

void AppState::showSearch()
{
    setTab(AppTab::search);
    // A counter and not a flag: when the search tab is already shown, setTab does nothing, yet the
    // step from 3 to 4 is still a change that a view can answer by taking focus again.
    shell_->setSearchFocusRequest(shell_->searchFocusRequest() + 1);
}

void AppState::showSearchFor(const QString& text)
{
    search_->setText(text);
    showSearch();
}

// Without a scan the first field is "none", and without a focus the second is empty, so the key
// always has four fields. A change of scan, folder, chart or grouping gives another key and with
// it a separate scroll position.
QString AppState::viewportKey() const
{
    const QString scanID = session_->scan() ? session_->scan()->id.toString(QUuid::WithoutBraces) : QStringLiteral("none");
    const QString focusPath = navigation_->focus() ? navigation_->focus()->path : QString();
    return scanID + "|" + focusPath + "|" + Visualizations::rawValue(navigation_->visualization()) + "|" +
           GroupModes::rawValue(navigation_->groupMode());
}

void AppState::rememberViewport(const QString& key, QPointF point)
{
    // A scroll event can arrive after the view has moved on; storing it would record a position
    // for a view that is no longer shown.
    if (key != viewportKey()) {
        return;
    }
    QHash<QString, QPointF> positions = navigation_->viewportPositions();
    // The memory is emptied as a whole at the limit: with 200 positions held, a new key leaves
    // just itself, while a key already held is updated in place and clears nothing.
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
    // Writes the choice out now instead of at some later time, so it is not lost if the program
    // ends abruptly.
    defaults.sync();
}

void AppState::showSheet(ShellSheet sheet)
{
    shell_->setShown(sheet, true);
}

void AppState::closeSheet(ShellSheet sheet)
{
    shell_->setShown(sheet, false);
}

void AppState::showInspector()
{
    shell_->setInspectorVisible(true);
}

void AppState::toggleInspector()
{
    shell_->setInspectorVisible(!shell_->inspectorVisible());
}

void AppState::dismissFullDiskAccess()
{
    shell_->setNeedsFullDiskAccess(false);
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

bool AppState::captureSnapshot()
{
    if (session_->isScanning() || !session_->scan()) {
        return false;
    }
    // The tab changes before the summary check, so a refused low-storage summary also brings the
    // user to the comparisons, where the store's error belongs.
    setTab(AppTab::snapshots);
    if (session_->scan()->summaryOnly) {
        snapshots_->setLastError(QStringLiteral(
            "Low-storage summaries cannot be saved as comparison points. Scan a smaller folder with an index to "
            "create a comparable baseline."));
        return false;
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
// What left the disk

GonePaths::Sizes AppState::measuredBeforeMove(const QString& path) const
{
    if (!session_->scan()) {
        return {};
    }
    GonePaths::Sizes sizes;
    bool found = false;
    // The loaded trees already lost what went before from below this path.
    for (const DiskNodePtr& tree : {session_->scan()->root, navigation_->focus()}) {
        if (const DiskNodePtr node = tree ? LoadedSubtree::find(tree, path) : nullptr) {
            sizes = GonePaths::sizesOf(*node);
            // change() is a signed difference, so subtracting it puts back what was lost. A folder
            // scanned at 100 that lost 30 shows 70 with a change of -30, and 70 - (-30) gives 100
            // again.
            sizes -= gonePaths_.change(path);
            // Replaces the folder count after the subtraction: the item counts itself as 1 when it
            // is a plain folder, and as 0 when it is a file or a package. Folders below it are
            // added further down.
            sizes.folders = node->isDirectory && !node->isPackage ? 1 : 0;
            found = true;
            break;
        }
    }
    const auto& indexPath = session_->scan()->indexPath;
    if (!indexPath) {
        return sizes;
    }
    // Else one row of the index, as the scan measured it.
    if (!found) {
        try {
            ScanIndexReaders::OpenIndex index(*indexPath);
            if (const DiskNodePtr row = ScanIndexReaders::entry(index, path)) {
                // No correction is needed here, because the index row still holds the figures from
                // the scan and not those of the pruned trees.
                sizes = GonePaths::sizesOf(*row);
                sizes.folders = row->isDirectory && !row->isPackage ? 1 : 0;
            }
        } catch (...) {
            // Without the index only the loaded trees lose it.
        }
    }
    // The folders below a folder, counted as an opened folder's are.
    if (sizes.folders > 0 && services_.folderCountReader) {
        // A failed count keeps the 1 for the folder itself, so the move is still recorded, with a
        // lower folder count.
        try {
            sizes.folders += services_.folderCountReader(*indexPath, path);
        } catch (...) {
        }
    }
    return sizes;
}

// Asks the loaded trees first, since they already reflect the earlier moves. What they do not hold
// is answered by gonePaths_, which gets the index as a fallback reader and can apply the moves to
// what that returns.
DiskNodePtr AppState::shownEntry(const QString& path) const
{
    const auto& scan = session_->scan();
    if (!scan || !scan->root) {
        return nullptr;
    }
    for (const DiskNodePtr& tree : {scan->root, navigation_->focus()}) {
        if (const DiskNodePtr node = tree ? LoadedSubtree::find(tree, path) : nullptr) {
            return node;
        }
    }
    // Stays empty for a scan without an index.
    std::function<DiskNodePtr(const QString&)> read;
    std::shared_ptr<ScanIndexReaders::OpenIndex> index;
    if (scan->indexPath) {
        read = [&](const QString& at) -> DiskNodePtr {
            try {
                // Opened at the first row wanted and reused for the rest of this call. If opening
                // throws, the entry reads as null and a later read tries again.
                if (!index) {
                    index = std::make_shared<ScanIndexReaders::OpenIndex>(*scan->indexPath);
                }
                return ScanIndexReaders::entry(*index, at);
            } catch (...) {
                return nullptr;
            }
        };
    }
    return gonePaths_.entry(path, read);
}

// Works out whether a moved item is still inside the scanned tree. Every "nothing" returned here
// makes recordMoves treat the item as simply gone, so giving up is the fallback and not an error.
std::optional<AppState::Landing> AppState::landingOf(const QString& path, const QString& destination) const
{
    const auto& scan = session_->scan();
    if (destination.isEmpty() || !scan || !scan->root) {
        return std::nullopt;
    }
    // The scan's paths have their links resolved; so must the Trash's.
    const QString files = resolvingSymlinks(QFileInfo(destination).path());
    // For a destination /home/u/.local/share/Trash/files/a.txt, files is the folder ending in
    // Trash/files, trash is the one ending in Trash, and above is /home/u/.local/share.
    const QString trash = QFileInfo(files).path();
    const QString root = QDir::cleanPath(scan->root->path);
    const QString above = QFileInfo(trash).path();
    // The separator is added so that /home/ab does not count as inside /home/a. A root of "/" is
    // used as it is, because "//" would match no path.
    const bool inside = above == root || above.startsWith(root == "/" ? root : root + "/");
    // The scan must have reached the folder that holds the Trash (a hidden
    // or excluded one it never measured stays unmeasured).
    if (!inside || !shownEntry(above)) {
        return std::nullopt;
    }
    Landing landing;
    // Only the folder part had its links resolved; the item's own name is taken unchanged, so a
    // trashed link is recorded as itself and not as its target.
    landing.path = files + "/" + QFileInfo(destination).fileName();
    // As the trees (or a row of the index) show it now.
    landing.shape = shownEntry(path);
    if (!landing.shape) {
        return std::nullopt;
    }
    // The Trash folders the move made, and its record of the item.
    for (const QString& folder : {trash, files, trash + "/info"}) {
        // Folders the scan already shows are skipped, as adding them again would count them twice.
        // One that is neither shown nor found on disk ends the landing altogether.
        if (!shownEntry(folder)) {
            const DiskNodePtr made = DiskScanner::entryNode(folder);
            if (!made) {
                return std::nullopt;
            }
            landing.appeared.push_back(made);
        }
    }
    // The record is optional: when it cannot be read, the item still lands, just without that
    // extra entry.
    if (const DiskNodePtr record = DiskScanner::entryNode(FreedesktopTrash::infoPathFor(landing.path))) {
        landing.appeared.push_back(record);
    }
    return landing;
}

void AppState::forgetPaths(const QStringList& paths)
{
    std::vector<MovedItem> moves;
    for (const QString& path : paths) {
        // An empty destination makes landingOf return nothing, so the path is recorded as gone
        // with no new place.
        moves.push_back({path, QString()});
    }
    forgetMoves(moves);
}

// The order of the steps matters: record first, then filter the lists, then prune the scan, then
// move navigation onto the new tree. The lists are filtered even when no scan is shown.
void AppState::forgetMoves(const std::vector<MovedItem>& moves)
{
    Q_ASSERT(QThread::currentThread() == thread());
    QStringList landedAt;
    const GonePaths added = recordMoves(moves, landedAt);
    if (added.empty()) {
        return;
    }
    const GonePaths gone = gonePaths_;
    forgetInAnalyses(gone);
    if (!session_->scan() || !session_->scan()->root) {
        return;
    }
    // Held before pruneScan replaces the session's scan, because rebaseNavigation recognises nodes
    // of the old tree by comparing them with this one.
    const DiskNodePtr oldRoot = session_->scan()->root;
    const DiskNodePtr root = pruneScan(added);
    rebaseNavigation(added, oldRoot, root, landedAt);
}

GonePaths AppState::recordMoves(const std::vector<MovedItem>& moves, QStringList& landedAt)
{
    // The trees shown so far already lost what went before: they lose only
    // what is new, and of a path above earlier ones only what is left.
    GonePaths added;
    for (const MovedItem& move : moves) {
        const QString& path = move.path;
        // Also skips repeats within one batch, as gonePaths_ grows during the loop: once /a has
        // been recorded, a second /a or a later /a/b adds nothing.
        if (path.isEmpty() || gonePaths_.covers(path)) {
            continue;
        }
        // Two figures are kept per move. If /a was scanned at 100 and /a/b with 30 left earlier,
        // measured is 100 for the running total, while left is 100 + (-30) = 70, the part the
        // shown trees still have to lose.
        const GonePaths::Sizes measured = measuredBeforeMove(path);
        GonePaths::Sizes left = measured;
        left += gonePaths_.change(path);
        if (const std::optional<Landing> landing = landingOf(path, move.destination)) {
            gonePaths_.move(path, landing->path, measured, landing->shape);
            added.move(path, landing->path, left, landing->shape);
            landedAt << landing->path;
            for (const DiskNodePtr& entry : landing->appeared) {
                gonePaths_.appear(entry);
                added.appear(entry);
            }
        } else {
            gonePaths_.add(path, measured);
            added.add(path, left);
        }
    }
    return added;
}

void AppState::forgetInAnalyses(const GonePaths& gone)
{
    search_->setGone(gone);

    // Hands the same list back so that setQuickWins processes it again, now that gonePaths_ has
    // grown.
    setQuickWins(analyses_->quickWins());
    if (const auto& reviewing = analyses_->reviewingOpportunity()) {
        // The open review goes through the same filter as a list of one; when nothing of it
        // remains, it is cleared.
        std::vector<QuickWin> left = appstate::withoutGone({*reviewing}, gone);
        analyses_->setReviewingOpportunity(left.empty() ? std::nullopt : std::optional<QuickWin>(left.front()));
    }
    std::vector<DuplicateGroup> groups;
    for (const DuplicateGroup& group : analyses_->duplicates()) {
        DuplicateGroup kept = group.keeping([&](const QString& file) { return !gone.covers(file); });
        // A file is a duplicate only beside another copy, so a group of three that lost two is
        // dropped.
        if (kept.files.size() >= 2) {
            groups.push_back(std::move(kept));
        }
    }
    analyses_->setDuplicates(std::move(groups));
    inspectDuplicatesAgain();
    forgetGoneApplications(gone);
}

// Replaces the shown scan as a whole: a copy of the result gets the new root and counts and is
// then set on the session. When prune returns the same node, nothing is published and the tree
// analyses are not run again.
DiskNodePtr AppState::pruneScan(const GonePaths& added)
{
    const DiskNodePtr oldRoot = session_->scan()->root;
    const DiskNodePtr root = added.prune(oldRoot);
    if (root != oldRoot) {
        ScanResult result = *session_->scan();
        result.root = root;
        const GonePaths::Sizes change = added.change(oldRoot->path);
        // The change at the root's path covers the whole tree. It is signed and the sum is held at
        // zero, so 5 folders walked with a change of -7 give 0 and not -2.
        result.foldersWalked = std::max<qint64>(result.foldersWalked + change.folders, 0);
        result.filesWalked = std::max<qint64>(result.filesWalked + change.files, 0);
        session_->setScan(result);
        refreshTreeAnalyses();
    }
    return root;
}

// Moves the histories, focus and selection from the old tree to the new one. It ends in one of
// three ways: the focus left and the nearest remaining folder is opened, the focus has to be read
// again, or the nodes are swapped in place.
void AppState::rebaseNavigation(const GonePaths& added, const DiskNodePtr& oldRoot, const DiskNodePtr& root,
                                const QStringList& landedAt)
{
    // A node of the scan tree becomes its pruned self; a loaded copy is
    // pruned on its own and hung below the new form of its parent.
    auto rebase = [&](const DiskNodePtr& node) -> DiskNodePtr {
        // The scan root is exempt, so there is still a node to fall back to when the root itself
        // is covered by what left.
        if (!node || (added.covers(node->path) && node != oldRoot)) {
            return nullptr;
        }
        // Compares the node itself and not just its path, because a folder loaded separately for a
        // chart can share its path with a node of the scan tree and may hold different contents.
        if (LoadedSubtree::find(oldRoot, node->path) == node) {
            return LoadedSubtree::find(root, node->path);
        }
        DiskNodePtr pruned = added.prune(node);
        if (const DiskNodePtr parent = node->parent()) {
            const DiskNodePtr newParent = LoadedSubtree::find(root, parent->path);
            if (newParent && newParent != parent) {
                // Without this the loaded copy would keep pointing at its parent in the old tree,
                // and walking upwards from it would show the sizes from before the move.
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
    // The cached grouping, and one still being read, describe the folder before the items left, so
    // both are dropped and the busy flag is lowered with them.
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
    // Climbs until a parent is not covered: with /a/b gone and /a/b/c in focus, /a is opened. If
    // no parent is left, the root is used. No history entry is recorded, since the user did not
    // navigate.
    if (added.covers(focus->path) && focus != oldRoot) {
        DiskNodePtr still = focus->parent();
        while (still && added.covers(still->path)) {
            still = still->parent();
        }
        navigate(rebase(still ? still : oldRoot), false);
        return;
    }
    const DiskNodePtr newFocus = rebase(focus);
    const DiskNodePtr selection = navigation_->selection();
    // Falls back to the focus when the selection was the focus or has left. Otherwise it is looked
    // up below the new focus first, so that both belong to the same tree, and rebased separately
    // only when it is not loaded there.
    DiskNodePtr newSelection = newFocus;
    if (selection && selection != focus && !added.covers(selection->path)) {
        newSelection = LoadedSubtree::find(newFocus, selection->path);
        if (!newSelection) {
            newSelection = rebase(selection);
        }
    }
    // A folder that moved items arrived below is read again, so its chart
    // shows them as any fresh reading of it does.
    const bool arrivedBelow = std::any_of(landedAt.begin(), landedAt.end(), [&](const QString& at) {
        // The separator keeps /a/bc from counting as below /a/b, and "/" is handled apart because
        // every landing lies below it. With nothing landed the test is false, so a plain removal
        // needs no reading.
        return newFocus->path == QLatin1String("/") || at.startsWith(newFocus->path + QLatin1Char('/'));
    });
    if (navigation_->isLoadingFolder() || arrivedBelow) {
        // The page under way was read before the items left.
        navigate(newFocus, false);
        return;
    }
    if (const std::optional<qint64> folders = navigation_->focusFolderCount()) {
        // The header's count of folders below the focus follows too.
        navigation_->setFocusFolderCount(std::max<qint64>(*folders + added.change(focus->path).folders, 0));
    }
    // The focus goes first and the selection follows from it. The grouped tree is announced
    // separately because its cache was dropped above, and the chart then loads whatever detail it
    // still lacks.
    navigation_->setFocus(newFocus);
    select(newSelection ? newSelection : newFocus);
    emit navigation_->groupedTreeChanged();
    ensureChartDetail();
}

// ---------------------------------------------------------------------------
// Scan state accessors

void AppState::beginFileOperation(const QUuid& operation)
{
    // The operations form a set of ids: beginning the same id twice counts once, and ending an
    // unknown id changes nothing. Each end must pass the id its begin used, or canSafelyRestart
    // keeps answering false.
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
    // Items that are merely staged also count as work, since the queue must be both idle and
    // empty.
    if (cleanup_->isRunning() || !cleanup_->items().empty()) {
        return false;
    }
    if (snapshots_->isSaving()) {
        return false;
    }
    return session_->activeFileOperations().isEmpty();
}

// ---------------------------------------------------------------------------
// Volumes

void AppState::bootstrap()
{
    refreshVolumes(services_.volumeProvider);
}

std::optional<VolumeInfo> AppState::storageVolumeAmong(const std::vector<VolumeInfo>& volumes,
                                                       const std::optional<QString>& shownPath)
{
    if (shownPath) {
        for (const VolumeInfo& volume : volumes) {
            if (volume.path == *shownPath) {
                return volume;
            }
        }
    }
    for (const VolumeInfo& volume : volumes) {
        if (volume.isInternal) {
            return volume;
        }
    }
    return volumes.empty() ? std::nullopt : std::optional<VolumeInfo>(volumes.front());
}

void AppState::refreshVolumes(const VolumeProvider& provider)
{
    Q_ASSERT(QThread::currentThread() == thread());
    ++volumesAsked_;
    volumeProviderAsked_ = provider;
    // Three reads may run at once. A fourth and fifth ask meanwhile only raise the number and
    // replace the provider, so a single read with the newest provider answers both when a slot is
    // free.
    volumeReadWaiting_ = volumeReadsRunning_ >= kVolumeReadsAtOnce;
    if (!volumeReadWaiting_) {
        readVolumes();
    }
}

void AppState::readVolumes()
{
    ++volumeReadsRunning_;
    volumeReadWaiting_ = false;
    // The number is fixed when the read starts; comparing it with volumesAsked_ at the end shows
    // whether another ask came in between.
    const quint64 asked = volumesAsked_;
    // The provider is captured by value because the work must not touch the model from its own
    // thread. An empty provider gives an empty list, not a failure.
    readUnwaited<std::vector<VolumeInfo>>(
        [provider = volumeProviderAsked_] { return provider ? provider() : std::vector<VolumeInfo>{}; },
        [this, asked](std::optional<std::vector<VolumeInfo>> volumes) {
            // The slot is freed and a waiting read started before the result is judged, so an
            // outdated or failed read also lets the next one run.
            --volumeReadsRunning_;
            if (volumeReadWaiting_) {
                readVolumes();
            }
            if (asked != volumesAsked_) {
                return; // a newer read was asked for: its result is the current one
            }
            // Set before the failure check, so isReadingVolumes turns false even when the newest
            // read threw.
            volumesApplied_ = asked;
            if (!volumes) {
                return; // a failed read keeps what is shown
            }
            const std::optional<QString> shown =
                session_->storageVolume() ? std::optional(session_->storageVolume()->path) : std::nullopt;
            // Chosen before the list is moved into the session on the next line, and handed to the
            // monitor before it is itself moved away.
            std::optional<VolumeInfo> chosen = storageVolumeAmong(*volumes, shown);
            session_->setVolumes(std::move(*volumes));
            monitor_->setVolumePath(chosen ? chosen->path : QStringLiteral("/"));
            session_->setStorageVolume(std::move(chosen));
        });
}

void AppState::refreshStorageCapacity()
{
    // Uses the same limit as the volume reads, but a request over it is dropped and not queued,
    // unlike in refreshVolumes.
    if (!session_->storageVolume() || volumeReadsRunning_ >= kVolumeReadsAtOnce) {
        return;
    }
    ++volumeReadsRunning_;
    const VolumeInfo copy = *session_->storageVolume();
    readUnwaited<VolumeCapacity>(
        [reader = services_.capacityReader, path = copy.path] { return reader(path); },
        [this, copy](std::optional<VolumeCapacity> reading) {
            --volumeReadsRunning_;
            if (volumeReadWaiting_) {
                readVolumes();
            }
            // The storage volume may have changed during the read; figures for another path are
            // discarded.
            if (!reading || !session_->storageVolume() || session_->storageVolume()->path != copy.path) {
                return;
            }
            VolumeInfo updated = copy;
            // Total and free turn into 0 when the reading lacks them, so measurementAvailable is
            // what tells an unknown size from a real zero.
            updated.capacity = reading->total.value_or(0);
            updated.free = reading->free.value_or(0);
            updated.availableForImportantUsage = reading->availableForImportantUsage;
            updated.measurementAvailable = reading->isAvailable();
            session_->setStorageVolume(updated);
        });
}

} // namespace qv
