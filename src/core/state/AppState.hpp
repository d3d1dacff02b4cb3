#pragma once
// The application model: the thin owner of the model's parts and stores, and
// every operation that changes them (scans, navigation, paging, tabs and
// sheets, analyses, applications).
//
// Parts, each a QObject with a signal per published member:
//   ShellState        tab, sheets, theme, inspector flag, search focus requests
//   NavigationState   focus, selection, trail, histories, paging, chart choices
//   ScanSession       the shown scan, progress, storage check, reopen, errors, volumes
//   ScanAnalyses      age, file types, opportunities, duplicates, baseline
//   ApplicationsState installed applications, leftovers, the chosen application
//   CleanupModel      the Review Queue's runs, results sheet, free-space goal,
//                     deferred actions and the rescan after a run
// Callers read the parts' state on the parts themselves
// (`model.navigation().focus()`) and change it through the model's named
// operations; views connect to the specific signals of the parts they show; stores publish their own changes. The model has no
// catch-all signal.
//
// Services: the replaceable work (scanner, index readers, volume and capacity
// readers, folder picker, …) is one AppServices value passed at construction.
//
// Threading: an AppState lives on the GUI thread and every member is called
// there. Blocking work (scans, index reads, storage figures, analyses) runs on
// the model's own thread pool; its result comes back to the GUI thread and is
// applied only while the request that started it is still current (its task
// not cancelled and its generation unchanged). Superseded work is cancelled
// through its std::stop_token and its late results are dropped.
//
// Two-step start: construct, connect, then `bootstrap()` when the main window
// is first shown. Construction starts no scan, timer or volume enumeration.
//
//   qv::AppState model;
//   QObject::connect(&model.session(), &qv::ScanSession::progressChanged, view, &View::refresh);
//   model.bootstrap();
//   model.startScan(QDir::homePath());

#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/evidence/StorageGoal.hpp"
#include "core/history/RecentScansStore.hpp"
#include "core/history/ScanStore.hpp"
#include "core/layout/Visualization.hpp"
#include "core/monitor/SystemMonitor.hpp"
#include "core/opportunities/AgeAnalysis.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/opportunities/RecommendationVisibility.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/scan/FileTypeBreakdown.hpp"
#include "core/scan/GonePaths.hpp"
#include "core/scan/GroupedTree.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppServices.hpp"
#include "core/state/AppTab.hpp"
#include "core/state/ApplicationsState.hpp"
#include "core/state/CleanupModel.hpp"
#include "core/state/NavigationState.hpp"
#include "core/state/ScanAnalyses.hpp"
#include "core/state/ScanSession.hpp"
#include "core/state/ShellState.hpp"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

struct GuidedActionRun;
struct GuidedActionSpec;

// One cancellable piece of work the model started. The slot that holds it
// keeps it after it ended or was cancelled until a newer one replaces it.
class ModelTask {
public:
    void cancel() { source_.request_stop(); }
    bool isCancelled() const { return source_.stop_requested(); }
    std::stop_token token() const { return source_.get_token(); }

private:
    std::stop_source source_;
};
using ModelTaskPtr = std::shared_ptr<ModelTask>;

// How a scan starts (see AppState::startScan).
struct ScanStart {
    // Scan this very path; otherwise a folder the user chose before is
    // followed to where it now is (see FolderAccess).
    bool exactFolder = false;
    // The user already accepted the storage warning for this scan.
    bool acceptStorageWarning = false;
    // Keep no index, save nothing.
    bool summaryOnly = false;
};

class AppState : public QObject {
    Q_OBJECT

public:
    using FolderChildrenLoader = AppServices::FolderChildrenLoader;
    using StorageHealthLoader = AppServices::StorageHealthLoader;
    using ScanRunner = AppServices::ScanRunner;
    using HistoryLoader = AppServices::HistoryLoader;
    using AppInventoryLoader = AppServices::AppInventoryLoader;
    using OrphanSearch = AppServices::OrphanSearch;
    using DuplicateSearch = AppServices::DuplicateSearch;
    using VolumeProvider = AppServices::VolumeProvider;
    using CapacityReader = AppServices::CapacityReader;

    static constexpr int kPageSize = 500;
    // Children read for the inspector's selected folder.
    static constexpr int kInspectorChildren = 10;
    static constexpr int kBackHistoryLimit = 100;
    static constexpr int kViewportMemoryLimit = 200;
    static constexpr qint64 kReserveBytes = 268'435'456;        // 256 MiB
    static constexpr qint64 kIndexBudgetBytes = 8'589'934'592;  // 8 GiB
    static constexpr int kSummaryNodeBudget = 30'000;
    static constexpr qint64 kOrphanMinimumBytes = 2'097'152;   // 2 MiB
    static constexpr int kOrphanMinimumAgeDays = 60;
    static constexpr qint64 kDuplicateMinimumBytes = 65'536;   // 64 KiB

    // services: the replaceable work (an empty member gets the real one).
    // recommendations: the visibility store to use (the model takes it), or
    // null to create one on the data directory.
    explicit AppState(AppServices services, std::unique_ptr<RecommendationVisibilityStore> recommendations = nullptr,
                      QObject* parent = nullptr);
    explicit AppState(std::unique_ptr<RecommendationVisibilityStore> recommendations = nullptr,
                      QObject* parent = nullptr);
    // Shuts down first (below).
    ~AppState() override;

    // Cancels every piece of blocking work the model started, waits until
    // none of it runs, and starts no more: later requests do nothing and
    // results still queued are dropped. Safe to call twice. The application
    // calls it at quit and the destructor calls it, so no work of the model
    // outlives it (or what that work was handed, such as a scanner).
    void shutDown();

    // The services in use; tests replace one between steps.
    AppServices& services() { return services_; }
    const AppServices& services() const { return services_; }

    // ---- parts: the published state, each with its own signals ----
    // Read-only: the parts change only through the model's operations.
    const ShellState& shell() const { return *shell_; }
    const NavigationState& navigation() const { return *navigation_; }
    const ScanSession& session() const { return *session_; }
    const ScanAnalyses& analyses() const { return *analyses_; }
    const ApplicationsState& applications() const { return *applications_; }
    // The Review Queue as the cleanup screens use it: runs, the results
    // sheet, the free-space goal, deferred actions.
    CleanupModel& cleanupModel() const { return *cleanupModel_; }

    // ---- owned stores (created in this order, never replaced) ----
    CleanupQueue& cleanup() const { return *cleanup_; }
    SnapshotStore& snapshots() const { return *snapshots_; }
    SystemMonitor& monitor() const { return *monitor_; }
    RecentScansStore& recents() const { return *recents_; }
    ScanStore& scanStore() const { return *scanStore_; }
    SpotlightSearch& search() const { return *search_; }
    DiskScanner& scanner() const { return *scanner_; }
    RecommendationVisibilityStore& recommendations() const { return *recommendations_; }

    // ---- tabs, choices and sheets ----
    // Another value runs the tab-change handling; the same value does nothing.
    void setTab(AppTab tab);
    // Switches to the search screen and asks its field for keyboard focus.
    void showSearch();
    // The same, with text in the search field (the charts' way out of a
    // filter that matches nothing loaded).
    void showSearchFor(const QString& text);

    // "scan id|focus path|chart|grouping" naming the chart view shown now.
    QString viewportKey() const;
    // Stores a chart scroll position while key still names the view shown.
    void rememberViewport(const QString& key, QPointF point);

    // Every change is also stored under "themeID"; the window shell resolves
    // the id (an unknown id shows the paper theme).
    void setThemeID(const QString& id);

    void showSheet(ShellSheet sheet);
    // Every way a sheet ends lowers its flag.
    void closeSheet(ShellSheet sheet);
    void showInspector();
    void toggleInspector();
    // The full-disk-access sheet has been answered or closed.
    void dismissFullDiskAccess();

    // ---- chart choices ----
    void chooseChart(Visualization chart);
    void chooseGroupMode(GroupMode mode);
    void chooseRenderDepth(int depth);
    // Narrows the charts to names containing text ("" shows everything).
    void filterByName(const QString& text);

    // ---- navigation, selection and paging ----
    // Makes node the selection and the end of the path trail; a real folder
    // also gets its ten largest children read for the inspector.
    // Nodes are taken by value: a caller may pass an element of a list that
    // the change signals replace, and the call keeps its node alive.
    void select(DiskNodePtr node);
    // Opens a folder or package as the focus (a file or synthetic node is
    // only selected). Back/Forward pass recordHistory false.
    void navigate(DiskNodePtr node, bool recordHistory);
    void goBack();
    void goForward();
    // Appends the next page of the focused folder (the placeholder's action).
    void loadMoreChildren();
    // Navigates to the scan root, recording history; nothing without a scan.
    void resetFocus();
    // The tree the charts draw: the focus (or root), regrouped by groupMode.
    DiskNodePtr displayedRoot();
    // The shown scan's own tree (null without a scan): the loaded items the
    // name filter and the inspector's counts read, whatever copy a chart draws.
    DiskNodePtr scanTree() const { return session_->scan() ? session_->scan()->root : nullptr; }
    // The path the top bar shows, root first.
    std::vector<DiskNodePtr> breadcrumb() const;

    // ---- scans ----
    const std::optional<QString>& lastScanPath() const { return lastScanPath_; }
    const std::optional<QString>& recoveryScanPath() const { return recoveryScanPath_; }

    // A running verified copy or export; any one blocks quitting.
    void beginFileOperation(const QUuid& operation);
    void endFileOperation(const QUuid& operation);

    // ---- review opportunities ----
    // Opens the review guide of one opportunity; closeReviewGuide closes it.
    void reviewOpportunity(const QuickWin& win);
    void closeReviewGuide();
    // The comparison point to compare the next result against; nothing
    // clears it.
    void chooseBaseline(std::optional<ScanSnapshot> baseline);
    // Every opportunity of the shown scan; each assignment re-applies the
    // user's visibility choices.
    void setQuickWins(std::vector<QuickWin> wins);
    // Recomputes the two lists; at once when there is nothing to hide or
    // nothing to show, else in the background (the newest request wins).
    void refreshRecommendationVisibility();

    struct OpportunityLoad {
        std::vector<QuickWin> wins;
        std::optional<QString> message;
    };
    // The opportunities of a result: from its index when it has one (a
    // failed query gives none and a fixed message), else from its tree.
    // Worker thread; throws CancellationError once the token stops.
    static OpportunityLoad loadOpportunities(const ScanResult& result, std::stop_token token = {});

    // ---- applications, leftovers and duplicates ----
    // Lists the installed applications (keeping the selection by bundle
    // path, else the first), then looks for leftovers.
    void loadApps();
    // Looks for leftovers of removed applications; nothing while one runs.
    void findOrphans();
    // Stages every leftover of the group; the review sheet is not opened.
    void stageOrphans(const OrphanGroup& group);
    // Finds duplicate files of the shown scan; nothing while one runs,
    // during a scan or without a scan.
    void findDuplicates();
    // Stops a running duplicate search ("Cancel Search").
    void cancelDuplicateSearch();
    // The copy of a group to keep; "" when none can stay.
    QString duplicateKeeper(const DuplicateGroup& group) const;
    // Keeps copy of the group instead of its present keeper ("Keep Instead");
    // nothing for a copy that cannot stay.
    void keepDuplicate(const DuplicateGroup& group, const QString& copy);
    // Reads what each copy of the shown duplicate groups is again (gone, in
    // a Trash, protected, or able to stay), in the background, and shows the
    // result while the same groups are shown: the disk may have changed since
    // the search (a move, a file deleted elsewhere). Done after every move,
    // every refused "Stage extra", and when the Duplicates screen is shown.
    void inspectDuplicatesAgain();
    // The application chosen on the Applications screen; nothing clears it.
    void selectApp(std::optional<InstalledApp> app);
    // A copy a staged removal keeps wins, then the user's choice when it is
    // one of the group's files that can stay, else the first file that can stay (one that
    // is gone, in a Trash, tool-managed or protected cannot); "" when none can.
    static QString resolveDuplicateKeeper(const DuplicateGroup& group, const std::optional<QString>& choice,
                                          const std::vector<CleanupItem>& staged);
    // Stages one copy of a group for the Trash, keeping the group's keeper
    // ("Stage extra"); the queue measures the copy on its pool and refuses
    // it while the keeper is gone, in a Trash or protected (its lastError
    // names the keeper and says why). done (optional) gets 1 when staged, 0
    // otherwise, at once when copy is the keeper or no copy can stay (then
    // lastError says why).
    void stageDuplicate(const DuplicateGroup& group, const QString& copy, std::function<void(int staged)> done = {});

    // ---- the scan road ----
    // The entry of every scan: cancels a running scan, checks scan-index
    // storage (refusing or warning) and then begins the scan. Returns at once.
    void startScan(const QString& path, ScanStart options = {});
    // Scans "/" when the probe finds full access, else raises the sheet.
    void scanFullComputer();
    void rescan(const RecentScan& recent);
    // After a storage warning: scans the held-back folder as a summary.
    void startSummaryScan();
    // After a storage refusal or failed check: requests the folder again.
    void retryStorageScan();
    // After a cancelled scan: scans the same folder again.
    void retryCancelledScan();
    // Leaves the cancelled scan's last progress (its notice closes).
    void dismissCancelledScan();
    // The scan-failed message has been read.
    void dismissScanError();
    // The storage sheet closed: its refusal and warning are cleared (the
    // held-back folder stays for a retry).
    void dismissStorageMessages();
    // The user turned the storage check down: no error, warning or scan waits.
    void dismissStorageCheck();
    // Stops the storage check and the scan; keeps the last progress.
    void cancelScan();
    // Cancels a saved-scan reopen in flight.
    void cancelReopen();
    // Shows a saved scan in place of the shown one (once it has loaded) and
    // recomputes its analyses. Returns true; failures arrive in scanError.
    bool reopen(const PersistedScan& scan);
    // When the shown scan is the saved one, closes it and drops every task
    // that holds it, so its index file can be deleted.
    void closeSavedScanForDeletion(const PersistedScan& scan);
    // The one way to delete a saved scan (the saved scans sheet and the
    // recent folders' menu): closes it when it is shown, then deletes it and
    // frees the index files nothing needs any more, keeping the index of the
    // scan still shown. done (optional) gets the store's answer.
    void deleteSavedScan(const PersistedScan& scan, ScanStore::CleanupDone done = {});
    // Shows a result: resets navigation to its root, records it in the recent
    // scans and, with persist, saves it to the history.
    void apply(const ScanResult& result, bool persist);
    // Lists the mounted volumes and picks the storage volume.
    void bootstrap();
    // Reads the volumes through provider on a thread of its own (capacities
    // of every mount, network ones too: a hung mount holds neither the
    // window, nor a thread other work needs, nor the quit) and applies the
    // newest read asked for: the volume list, then the storage volume
    // (storageVolumeAmong). At most kVolumeReadsAtOnce volume and capacity
    // reads run; an ask beyond that is answered by one read when one ends.
    void refreshVolumes(const VolumeProvider& provider);
    // True from a refreshVolumes call until the newest read asked for is applied.
    bool isReadingVolumes() const { return volumesApplied_ != volumesAsked_; }
    // Reads of a hung mount never end; so many threads at most wait on them.
    static constexpr int kVolumeReadsAtOnce = 3;
    // The volume storage figures are shown for: the one shown until now
    // while it is still listed, else the first internal one, else the first.
    static std::optional<VolumeInfo> storageVolumeAmong(const std::vector<VolumeInfo>& volumes,
                                                        const std::optional<QString>& shownPath);
    // Re-reads the storage volume's capacity on a thread of its own, as the
    // volumes are read; nothing while kVolumeReadsAtOnce reads still run.
    void refreshStorageCapacity();

    // True only when no work is in progress (scan, storage check, reopen,
    // duplicate search, comparison-point save, file operation).
    bool canSafelyRestart() const;

    // The low-storage warning for a scan of root, or nothing.
    static std::optional<QString> storageWarning(const ScanIndex::StorageHealth& health, const QString& root);

    // Lets the user pick a folder (through chooseFolderPanel), remembers it
    // and scans it.
    void chooseFolder();

    // ---- what left the disk ----
    // Items that are no longer where the shown scan measured them (a cleanup
    // run's receipt says moved) leave every shown list: the scan tree and the
    // folders shown from it (sizes above them shrink), the selection and the
    // histories, the opportunities, the duplicates, the search results and
    // the age and file-type analyses, the applications and leftovers. Until
    // another result is shown, what is read from its index or found by a
    // search leaves them out too, and the folders above them read smaller. A
    // focus that left moves to the nearest folder still there.
    void forgetPaths(const QStringList& paths);
    // An item a cleanup run moved: where the scan measured it, and where it
    // lies now (empty when not known).
    struct MovedItem {
        QString path;
        QString destination;
    };
    // As forgetPaths; an item whose destination lies inside the scanned tree
    // (a Trash inside the scan) lies there in every view from now on, beside
    // the Trash's record of it and any Trash folder the move made, so each
    // folder reads what a fresh scan reads.
    void forgetMoves(const std::vector<MovedItem>& moves);
    const GonePaths& gonePaths() const { return gonePaths_; }

    // ---- cleanup actions ----
    // Stages the explorer's selection with the reason "Staged from <chart>";
    // nothing during a scan or for a synthetic node.
    void stageSelection();
    // Stages an application bundle and its leftovers (not those associated
    // by name only) and opens the review sheet.
    void uninstall(const InstalledApp& app);
    // Runs a guided action (its preview, or its real command with execute) on
    // the model's pool and hands the run to done on the GUI thread while
    // context lives. A closed sheet drops only the result and lets the tool
    // run to its end; quitting (shutDown) stops the tool.
    void runGuidedAction(const GuidedActionSpec& spec, bool execute, QObject* context,
                         std::function<void(GuidedActionRun)> done);
    // Switches to the Saved Comparisons tab and saves the shown scan as a
    // comparison point; true when a save started (the store is saving until it
    // has published the outcome). Nothing (and no tab change) during a scan or
    // without one; a low-storage summary is refused in the store's lastError.
    bool captureSnapshot();

    // ---- pasteboard ----
    // Where copied text goes (the window installs the clipboard); without a
    // writer copying does nothing.
    void setPasteboardWriter(std::function<void(const QString&)> writer);
    // Puts the node's path on the pasteboard; nothing for no node or a
    // synthetic one.
    void copyPath(const DiskNodePtr& node) const;

private:
    // Tests set a state up on the parts directly.
    friend struct ModelTestAccess;

    // Runs work on the model's pool and hands its outcome to onMain on the GUI
    // thread (dropped once the model is gone or shut down). Work whose token
    // is cancelled before it begins is not run: onMain gets a
    // CancellationError.
    template <class R>
    void runDetached(std::function<R(std::stop_token)> work, std::stop_token token,
                     std::function<void(std::optional<R>, std::exception_ptr)> onMain);
    // Runs a read that may never return (a volume's) on a thread of its own
    // that nothing waits for (runUnwaited) and hands its value, or nothing
    // when it threw, to onMain on the GUI thread while the model lives and
    // is not shut down. work must not touch the model.
    template <class R>
    void readUnwaited(std::function<R()> work, std::function<void(std::optional<R>)> onMain);
    void readVolumes();

    void onTabChanged(AppTab from, AppTab to);
    void loadFolder(DiskNodePtr node, int offset);
    // Shows a loaded copy of the focused folder as focus and selection.
    void showLoaded(const DiskNodePtr& copy, const SubtreeDetail& detail);
    // The contents the shown chart draws below the focus.
    SubtreeDetail wantedDetail() const;
    // Loads what the shown chart draws below the focus when the focus was
    // loaded for another chart or depth (after a scan is shown, a chart or
    // depth change); the result replaces the focus while it is still the same.
    void ensureChartDetail();
    // What the scan measured of an item about to be forgotten: from the
    // loaded trees, else one index row; nothing when neither holds it.
    GonePaths::Sizes measuredBeforeMove(const QString& path) const;
    // Where a moved item lies in the shown scan: its place, its form as the
    // trees show it now and the entries the move made (read from disk).
    // Nothing when its destination lies outside what the scan reached.
    struct Landing {
        QString path;
        DiskNodePtr shape;
        std::vector<DiskNodePtr> appeared;
    };
    std::optional<Landing> landingOf(const QString& path, const QString& destination) const;
    // The entry at path as the shown scan holds it now (tree, index or what
    // arrived), or null.
    DiskNodePtr shownEntry(const QString& path) const;
    // Computes the age and file-type analyses of the shown tree again in the
    // background (after items left or moved) and applies them while the tree
    // is still the one shown.
    void refreshTreeAnalyses();
    // Age, file types and opportunities of a shown result, computed together
    // in the background and applied while stillCurrent answers true.
    void runAnalyses(const ScanResult& result, ModelTaskPtr task,
                     std::function<bool(const ScanResult&)> stillCurrent);
    // Applications whose own files left, and leftovers that left, go from
    // the Applications lists (the selection moves to the first app left).
    void forgetGoneApplications(const GonePaths& gone);
    // The steps of forgetMoves. Records the moves not already known in
    // gonePaths_ and returns what they add (landedAt: where moved items lie now).
    GonePaths recordMoves(const std::vector<MovedItem>& moves, QStringList& landedAt);
    // The search, suggestions, duplicates and applications lose what is gone.
    void forgetInAnalyses(const GonePaths& gone);
    // The shown scan loses what was added; returns its new root.
    DiskNodePtr pruneScan(const GonePaths& added);
    // History, focus and selection move onto the pruned tree.
    void rebaseNavigation(const GonePaths& added, const DiskNodePtr& oldRoot, const DiskNodePtr& root,
                          const QStringList& landedAt);
    void finishReopen(const ScanResult& result, const PersistedScan& persisted, QUuid generation, ModelTaskPtr task);

    void beginScan(const QString& path, bool summaryOnly);
    void runPreflight(const QString& path, ScanStart options, QUuid generation, ModelTaskPtr task);
    void preflightMeasure(const QString& path, ScanStart options, QUuid generation, ModelTaskPtr task);
    // Whether a preflight is still the one asked for last and not cancelled.
    bool preflightIsCurrent(QUuid generation, const ModelTaskPtr& task) const;
    // A preflight's end: the storage check shows as over unless a newer one runs.
    void endPreflight(QUuid generation);
    void finishScanRun(const ScanResult& result, QUuid generation, ModelTaskPtr task, Visualization requestedChart,
                       const QString& path);
    void failScanRun(std::exception_ptr error, QUuid generation);
    // Finds the folder's bookmark and returns the folder to scan and whether
    // access came from it.
    std::pair<QString, bool> resolveFolderAccess(const QString& path, const QString& fallback) const;

    // The ten largest children of a folder, for the inspector. Worker thread.
    // May throw.
    using RankedChildrenReader = std::function<std::vector<DiskNodePtr>(const QString& indexPath, const QString& folderPath)>;
    RankedChildrenReader rankedChildrenReader_;

    // Owned stores, in the order they are created.
    std::unique_ptr<CleanupQueue> cleanup_;
    std::unique_ptr<SnapshotStore> snapshots_;
    std::unique_ptr<SystemMonitor> monitor_;
    std::unique_ptr<RecentScansStore> recents_;
    std::unique_ptr<ScanStore> scanStore_;
    std::unique_ptr<SpotlightSearch> search_;
    std::unique_ptr<DiskScanner> scanner_;
    std::unique_ptr<RecommendationVisibilityStore> recommendations_;

    AppServices services_;
    std::unique_ptr<ShellState> shell_;
    std::unique_ptr<NavigationState> navigation_;
    std::unique_ptr<ScanSession> session_;
    std::unique_ptr<ScanAnalyses> analyses_;
    std::unique_ptr<ApplicationsState> applications_;
    std::unique_ptr<CleanupModel> cleanupModel_;

    ModelTaskPtr navigationTask_;
    // The read of the contents below the focus for the shown chart.
    ModelTaskPtr detailTask_;
    // The grouping of the shown folder read from the index.
    ModelTaskPtr groupTask_;
    // What was loaded below the focus; none for a node shown as it came.
    std::optional<SubtreeDetail> focusDetail_;
    ModelTaskPtr inspectorTask_;
    QUuid scanGeneration_ = QUuid::createUuid();
    std::optional<QString> lastScanPath_;
    ModelTaskPtr preflightTask_;
    QUuid preflightGeneration_ = QUuid::createUuid();
    std::optional<QString> recoveryScanPath_;
    std::function<void(const QString&)> pasteboardWriter_;
    ModelTaskPtr duplicateTask_;
    ModelTaskPtr duplicateFilesTask_;
    QUuid visibilityGeneration_ = QUuid::createUuid();
    ModelTaskPtr scanTask_;
    std::optional<std::pair<QString, DiskNodePtr>> groupedCache_;
    // What left the disk since the shown result was measured.
    GonePaths gonePaths_;
    bool didLoadApps_ = false;
    ModelTaskPtr reopenTask_;
    ModelTaskPtr treeAnalysesTask_;
    // The newest volume read asked for and the newest applied.
    quint64 volumesAsked_ = 0;
    quint64 volumesApplied_ = 0;
    // The provider of the newest ask, the volume and capacity reads running,
    // and whether an ask waits for one of them to end.
    VolumeProvider volumeProviderAsked_;
    int volumeReadsRunning_ = 0;
    bool volumeReadWaiting_ = false;
    // Stopped by shutDown(): the running guided actions' tools end.
    std::stop_source guidedActionsStop_;

    // Set by shutDown(): queued work that has not begun is skipped.
    std::atomic<bool> shutDown_ = false;
    // Last: waited for on destruction, before the fields its jobs touch go.
    QThreadPool pool_;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::AppTab)
Q_DECLARE_METATYPE(qv::Visualization)
Q_DECLARE_METATYPE(qv::GroupMode)
