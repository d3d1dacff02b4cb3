#pragma once
// The one application-wide model: what the main window shows and every
// operation that changes it (scans, navigation, paging, tabs and sheets).
//
// Threading: an AppState lives on the GUI thread and every member is called
// there. Blocking work (scans, index reads, storage figures, analyses) runs on
// the model's own thread pool; its result comes back to the GUI thread and is
// applied only while the request that started it is still current (its task
// not cancelled and its generation unchanged). Superseded work is cancelled
// through its std::stop_token and its late results are dropped.
//
// Observation: every published member has a `<member>Changed()` signal, and
// `changed()` follows every published change, including the changes of the
// owned stores (all but the name search, which its screen observes itself).
//
// Two-step start: construct, connect, then `bootstrap()` when the main window
// is first shown. Construction starts no scan, timer or volume enumeration.
//
//   qv::AppState model;
//   QObject::connect(&model, &qv::AppState::progressChanged, view, &View::refresh);
//   model.bootstrap();
//   model.startScan(QDir::homePath(), false, false, false);

#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/CleanupSession.hpp"
#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"
#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/evidence/StorageGoal.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/history/RecentScansStore.hpp"
#include "core/history/ScanStore.hpp"
#include "core/monitor/SystemMonitor.hpp"
#include "core/opportunities/AgeAnalysis.hpp"
#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/scan/FileTypeBreakdown.hpp"
#include "core/scan/GroupedTree.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppTab.hpp"
#include "core/state/Visualization.hpp"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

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

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::AppTab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(int searchFocusRequest READ searchFocusRequest NOTIFY searchFocusRequestChanged)
    Q_PROPERTY(qv::Visualization visualization READ visualization WRITE setVisualization NOTIFY visualizationChanged)
    Q_PROPERTY(qv::GroupMode groupMode READ groupMode WRITE setGroupMode NOTIFY groupModeChanged)
    Q_PROPERTY(int renderDepth READ renderDepth WRITE setRenderDepth NOTIFY renderDepthChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool inspectorVisible READ inspectorVisible WRITE setInspectorVisible NOTIFY inspectorVisibleChanged)
    Q_PROPERTY(QString themeID READ themeID WRITE setThemeID NOTIFY themeIDChanged)
    Q_PROPERTY(bool isLoadingFolder READ isLoadingFolder NOTIFY isLoadingFolderChanged)
    Q_PROPERTY(int folderPage READ folderPage NOTIFY folderPageChanged)
    Q_PROPERTY(bool hasMoreChildren READ hasMoreChildren NOTIFY hasMoreChildrenChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isCheckingScanStorage READ isCheckingScanStorage NOTIFY isCheckingScanStorageChanged)
    Q_PROPERTY(bool isReopeningScan READ isReopeningScan WRITE setIsReopeningScan NOTIFY isReopeningScanChanged)
    Q_PROPERTY(bool isFindingDuplicates READ isFindingDuplicates NOTIFY isFindingDuplicatesChanged)
    Q_PROPERTY(bool isDiscoveringOpportunities READ isDiscoveringOpportunities NOTIFY isDiscoveringOpportunitiesChanged)
    Q_PROPERTY(bool isApplyingVisibility READ isApplyingVisibility NOTIFY isApplyingVisibilityChanged)
    Q_PROPERTY(bool needsFullDiskAccess READ needsFullDiskAccess WRITE setNeedsFullDiskAccess NOTIFY needsFullDiskAccessChanged)
    Q_PROPERTY(bool showSimulatorStorage READ showSimulatorStorage WRITE setShowSimulatorStorage NOTIFY showSimulatorStorageChanged)
    Q_PROPERTY(bool showSnapshotInventory READ showSnapshotInventory WRITE setShowSnapshotInventory NOTIFY showSnapshotInventoryChanged)
    Q_PROPERTY(bool showScanExport READ showScanExport WRITE setShowScanExport NOTIFY showScanExportChanged)
    Q_PROPERTY(bool showArchive READ showArchive WRITE setShowArchive NOTIFY showArchiveChanged)
    Q_PROPERTY(bool showRecommendationManager READ showRecommendationManager WRITE setShowRecommendationManager NOTIFY showRecommendationManagerChanged)
    Q_PROPERTY(bool showStorageExplanation READ showStorageExplanation WRITE setShowStorageExplanation NOTIFY showStorageExplanationChanged)
    Q_PROPERTY(bool canSafelyRestart READ canSafelyRestart NOTIFY changed)
    Q_PROPERTY(QString viewportKey READ viewportKey NOTIFY changed)

public:
    // Reads one page of a folder's children from a finished index: (index
    // file, folder, offset) → at most 501 rows. Runs on a worker thread; may
    // throw. The 501st row only tells that another page exists.
    using FolderChildrenLoader =
        std::function<std::vector<DiskNodePtr>(const QString& indexURL, const QString& folderURL, int offset)>;
    // Reads the scan-index storage figures. Runs on a worker thread; may throw.
    using StorageHealthLoader = std::function<ScanIndex::StorageHealth()>;
    // Runs one scan to its end on a worker thread (summaryOnly: keep at most
    // 30,000 nodes and write no index). onProgress may be called from any
    // thread; the token stops the scan with CancellationError.
    using ScanRunner = std::function<ScanResult(const QString& root, bool summaryOnly,
                                                const std::function<void(const ScanProgress&)>& onProgress,
                                                std::stop_token token)>;
    // Reads a saved scan back into a result (nothing when it has no tree).
    // Runs on a worker thread; may throw; the token stops it with
    // CancellationError.
    using HistoryLoader =
        std::function<std::optional<ScanResult>(ScanStore& store, const PersistedScan& scan, std::stop_token token)>;
    // The installed applications for a home folder. Worker thread.
    using AppInventoryLoader = std::function<std::vector<InstalledApp>(const QString& home)>;
    // Leftover groups of removed applications. Worker thread.
    using OrphanSearch = std::function<std::vector<OrphanGroup>(const std::vector<InstalledApp>& installed,
                                                                const QString& home, qint64 minSize, int minAgeDays)>;
    // Duplicate groups of a shown scan. Worker thread; may throw; the token
    // stops it with CancellationError.
    using DuplicateSearch = std::function<std::vector<DuplicateGroup>(const ScanResult& scan, qint64 minSize,
                                                                      std::stop_token token)>;
    // Lists the mounted volumes.
    using VolumeProvider = std::function<std::vector<VolumeInfo>()>;
    // Reads the capacity of the volume holding a path. Runs on a worker thread.
    using CapacityReader = std::function<VolumeCapacity(const QString& path)>;

    static constexpr int kPageSize = 500;
    static constexpr int kBackHistoryLimit = 100;
    static constexpr int kViewportMemoryLimit = 200;
    static constexpr qint64 kReserveBytes = 268'435'456;        // 256 MiB
    static constexpr qint64 kIndexBudgetBytes = 8'589'934'592;  // 8 GiB
    static constexpr int kSummaryNodeBudget = 30'000;
    static constexpr qint64 kOrphanMinimumBytes = 2'097'152;   // 2 MiB
    static constexpr int kOrphanMinimumAgeDays = 60;
    static constexpr qint64 kDuplicateMinimumBytes = 65'536;   // 64 KiB

    // recommendations: the visibility store to use (the model takes it), or
    // null to create one on the data directory.
    explicit AppState(std::unique_ptr<RecommendationVisibilityStore> recommendations = nullptr,
                      QObject* parent = nullptr);
    ~AppState() override;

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
    AppTab tab() const { return tab_; }
    // Another value runs the tab-change handling; the same value does nothing.
    void setTab(AppTab tab);
    // Switches to the search screen and asks its field for keyboard focus.
    void showSearch();
    int searchFocusRequest() const { return searchFocusRequest_; }

    const QHash<QString, QPointF>& viewportPositions() const { return viewportPositions_; }
    // "scan id|focus path|chart|grouping" naming the chart view shown now.
    QString viewportKey() const;
    // Stores a chart scroll position while key still names the view shown.
    void rememberViewport(const QString& key, QPointF point);

    Visualization visualization() const { return visualization_; }
    void setVisualization(Visualization visualization);
    GroupMode groupMode() const { return groupMode_; }
    void setGroupMode(GroupMode mode);
    int renderDepth() const { return renderDepth_; }
    void setRenderDepth(int depth);
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);
    bool inspectorVisible() const { return inspectorVisible_; }
    void setInspectorVisible(bool visible);
    // The chosen theme's id; every change is stored under "themeID". The
    // window shell resolves it (an unknown id shows the paper theme).
    QString themeID() const { return themeID_; }
    void setThemeID(const QString& id);

    bool showSimulatorStorage() const { return showSimulatorStorage_; }
    void setShowSimulatorStorage(bool shown);
    bool showSnapshotInventory() const { return showSnapshotInventory_; }
    void setShowSnapshotInventory(bool shown);
    bool showScanExport() const { return showScanExport_; }
    void setShowScanExport(bool shown);
    bool showArchive() const { return showArchive_; }
    void setShowArchive(bool shown);
    bool showRecommendationManager() const { return showRecommendationManager_; }
    void setShowRecommendationManager(bool shown);
    bool showStorageExplanation() const { return showStorageExplanation_; }
    void setShowStorageExplanation(bool shown);
    bool needsFullDiskAccess() const { return needsFullDiskAccess_; }
    void setNeedsFullDiskAccess(bool needed);
    // The cleanup session whose results sheet is shown; the shell clears it
    // when the sheet closes.
    const std::optional<CleanupSessionRef>& presentedSession() const { return presentedSession_; }
    void setPresentedSession(std::optional<CleanupSessionRef> session);
    // Shows the results of the latest cleanup run, when one is known.
    void presentLatestSession();
    // Puts the items that failed to move in a run back into the Review Queue
    // and asks for the review sheet; returns how many were accepted.
    int restageFailedItems(const CleanupSession& session);

    // ---- navigation, selection and paging ----
    DiskNodePtr focus() const { return focus_; }
    DiskNodePtr selection() const { return selection_; }
    const std::vector<DiskNodePtr>& pathTrail() const { return pathTrail_; }
    const std::vector<DiskNodePtr>& backHistory() const { return backHistory_; }
    const std::vector<DiskNodePtr>& forwardHistory() const { return forwardHistory_; }
    bool isLoadingFolder() const { return isLoadingFolder_; }
    int folderPage() const { return folderPage_; }
    bool hasMoreChildren() const { return hasMoreChildren_; }
    // Folders anywhere below the focused folder, read from the index with its
    // first page (a page holds only the folder's own children); none while
    // unknown.
    std::optional<qint64> focusFolderCount() const { return focusFolderCount_; }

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
    // The path the top bar shows, root first.
    std::vector<DiskNodePtr> breadcrumb() const;

    FolderChildrenLoader folderChildrenLoader;
    // (index file, folder) → folders below it. Worker thread; may throw.
    std::function<qint64(const QString& indexURL, const QString& folderURL)> folderCountReader;

    // ---- scans ----
    const std::optional<ScanResult>& scan() const { return scan_; }
    void setScan(std::optional<ScanResult> scan);
    const std::optional<ScanProgress>& progress() const { return progress_; }
    const std::optional<ScanProgress>& cancelledProgress() const { return cancelledProgress_; }
    // The user dismisses the cancelled state by assigning nothing.
    void setCancelledProgress(std::optional<ScanProgress> progress);
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);
    bool isCheckingScanStorage() const { return isCheckingScanStorage_; }
    bool isReopeningScan() const { return isReopeningScan_; }
    void setIsReopeningScan(bool reopening);
    bool isFindingDuplicates() const { return isFindingDuplicates_; }
    const std::optional<QString>& scanError() const { return scanError_; }
    void setScanError(std::optional<QString> message);
    const std::optional<ScanIndex::StorageError>& scanStorageError() const { return scanStorageError_; }
    void setScanStorageError(std::optional<ScanIndex::StorageError> error);
    const std::optional<QString>& scanPreflightMessage() const { return scanPreflightMessage_; }
    void setScanPreflightMessage(std::optional<QString> message);
    const std::optional<QString>& lastScanURL() const { return lastScanURL_; }
    const std::optional<QString>& pendingScanURL() const { return pendingScanURL_; }
    // The scan-storage dialog clears the held-back folder when it closes.
    void setPendingScanURL(std::optional<QString> url);
    const std::optional<QString>& recoveryScanURL() const { return recoveryScanURL_; }
    const std::optional<qint64>& persistedScanID() const { return persistedScanID_; }
    void setPersistedScanID(std::optional<qint64> id);
    const std::optional<QDateTime>& viewingSavedScanFrom() const { return viewingSavedScanFrom_; }
    void setViewingSavedScanFrom(std::optional<QDateTime> date);

    // Running verified copies and exports; any entry blocks quitting.
    const QSet<QUuid>& activeFileOperations() const { return activeFileOperations_; }
    void setActiveFileOperations(QSet<QUuid> operations);

    const std::optional<AgeAnalysis>& age() const { return age_; }
    const std::optional<FileTypeBreakdown>& fileTypes() const { return fileTypes_; }
    bool isDiscoveringOpportunities() const { return isDiscoveringOpportunities_; }
    bool isApplyingVisibility() const { return isApplyingVisibility_; }
    const std::optional<QString>& opportunityError() const { return opportunityError_; }

    // ---- review opportunities ----
    // Every opportunity of the shown scan; each assignment re-applies the
    // user's visibility choices.
    const std::vector<QuickWin>& quickWins() const { return quickWins_; }
    void setQuickWins(std::vector<QuickWin> wins);
    // What is left after the user's choices (possibly narrowed), and the
    // hidden items with the choice hiding each.
    const std::vector<QuickWin>& visibleQuickWins() const { return visibleQuickWins_; }
    const std::vector<HiddenRecommendation>& hiddenRecommendations() const { return hiddenRecommendations_; }
    // Recomputes the two lists; at once when there is nothing to hide or
    // nothing to show, else in the background (the newest request wins).
    void refreshRecommendationVisibility();
    // Reads an item's identity for item choices; any thread.
    RecommendationVisibility::IdentityReader identityReader;

    struct OpportunityLoad {
        std::vector<QuickWin> wins;
        std::optional<QString> message;
    };
    // The opportunities of a result: from its index when it has one (a
    // failed query gives none and a fixed message), else from its tree.
    // Worker thread; throws CancellationError once the token stops.
    static OpportunityLoad loadOpportunities(const ScanResult& result, std::stop_token token = {});

    // The comparison point chosen as baseline; cleared when a result is shown.
    const std::optional<ScanSnapshot>& compareAgainst() const { return compareAgainst_; }
    void setCompareAgainst(std::optional<ScanSnapshot> snapshot);
    // The opportunity whose review guide is open.
    const std::optional<QuickWin>& reviewingOpportunity() const { return reviewingOpportunity_; }
    void setReviewingOpportunity(std::optional<QuickWin> opportunity);
    // Duplicate groups of the shown scan; emptied when a scan begins.
    const std::vector<DuplicateGroup>& duplicates() const { return duplicates_; }
    // The copy to keep per duplicate group, as the user chose it.
    const QHash<QString, QString>& duplicateKeepers() const { return duplicateKeepers_; }
    void setDuplicateKeepers(QHash<QString, QString> keepers);
    // The user's free-space goal; written and read by the goal's screens.
    const std::optional<StorageGoal>& storageGoal() const { return storageGoal_; }
    void setStorageGoal(std::optional<StorageGoal> goal);
    // The application chosen on the Applications screen.
    const std::optional<InstalledApp>& selectedApp() const { return selectedApp_; }
    void setSelectedApp(std::optional<InstalledApp> app);

    // ---- applications, leftovers and duplicates ----
    const std::vector<InstalledApp>& apps() const { return apps_; }
    bool isLoadingApps() const { return isLoadingApps_; }
    const std::vector<OrphanGroup>& orphans() const { return orphans_; }
    bool isFindingOrphans() const { return isFindingOrphans_; }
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
    // The copy of a group to keep.
    QString duplicateKeeper(const DuplicateGroup& group) const;
    // A copy a staged removal keeps wins, then the user's choice when it is
    // one of the group's files, else the first file.
    static QString resolveDuplicateKeeper(const DuplicateGroup& group, const std::optional<QString>& choice,
                                          const std::vector<CleanupItem>& staged);

    AppInventoryLoader appInventory;
    OrphanSearch orphanSearch;
    DuplicateSearch duplicateSearch;

    const std::vector<VolumeInfo>& volumes() const { return volumes_; }
    const std::optional<VolumeInfo>& storageVolume() const { return storageVolume_; }

    // The entry of every scan: cancels a running scan, checks scan-index
    // storage (refusing or warning) and then begins the scan. Returns at once.
    // securityScoped: the caller hands over access it started (kept for
    // symmetry; Linux needs none). summaryOnly: keep no index, save nothing.
    void startScan(const QString& url, bool securityScoped, bool acceptStorageWarning, bool summaryOnly);
    // Scans "/" when the probe finds full access, else raises the sheet.
    void scanFullMac();
    void rescan(const RecentScan& recent);
    // After a storage warning: scans the held-back folder as a summary.
    void startSummaryScan();
    // After a storage refusal or failed check: requests the folder again.
    void retryStorageScan();
    // After a cancelled scan: scans the same folder again.
    void retryCancelledScan();
    // After a cleanup run: once the sheets are closed, rescans the shown
    // scan's root (when every reviewed item lies in it) or the items' common
    // folder, else lets the user choose.
    void rescanAfterSession(const CleanupSession& session);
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
    HistoryLoader historyLoader;
    // Shows a result: resets navigation to its root, records it in the recent
    // scans and, with persist, saves it to the history.
    void apply(const ScanResult& result, bool persist);
    // Lists the mounted volumes and picks the storage volume.
    void bootstrap();
    void refreshVolumes(const VolumeProvider& provider);
    // Re-reads the storage volume's capacity in the background.
    void refreshStorageCapacity();

    // True only when no work is in progress (scan, storage check, reopen,
    // duplicate search, comparison-point save, file operation).
    bool canSafelyRestart() const;

    // The low-storage warning for a scan of root, or nothing.
    static std::optional<QString> storageWarning(const ScanIndex::StorageHealth& health, const QString& root);

    StorageHealthLoader storageHealthLoader;
    ScanRunner scanRunner;
    VolumeProvider volumeProvider;
    CapacityReader capacityReader;
    // Whether full access to the protected probe locations is granted.
    std::function<bool()> fullDiskAccessProbe;
    // Runs the folder picker; returns the chosen folder or nothing.
    std::function<std::optional<QString>()> chooseFolderPanel;

    // Lets the user pick a folder (through chooseFolderPanel), remembers it
    // and scans it.
    void chooseFolder();

    // ---- cleanup actions ----
    // Stages the explorer's selection with the reason "Staged from <chart>";
    // nothing during a scan or for a synthetic node.
    void stageSelection();
    // Starts the run over the reviewed items; a failure lands in the queue's
    // lastError. The volumes are refreshed afterwards either way.
    bool emptyCleanup(const std::vector<CleanupItem>& reviewedItems);
    // Stages an application bundle and its leftovers (not those associated
    // by name only) and opens the review sheet.
    void uninstall(const InstalledApp& app);
    // Switches to the Saved Comparisons tab and saves the shown scan as a
    // comparison point; the future finishes when the store has published the
    // outcome. Nothing (and no tab change) during a scan or without one; a
    // low-storage summary is refused in the store's lastError.
    std::optional<QFuture<void>> captureSnapshot();

    // ---- pasteboard ----
    // Where copied text goes (the window installs the clipboard); without a
    // writer copying does nothing.
    void setPasteboardWriter(std::function<void(const QString&)> writer);
    // Puts the node's path on the pasteboard; nothing for no node or a
    // synthetic one.
    void copyPath(const DiskNodePtr& node) const;

    // ---- deferred actions ----
    // Runs action now, or after the sheet in the way has closed.
    void runAfterModalDismissal(std::function<void()> action);
    // The results sheet's after-close action; the shell takes and runs it.
    std::function<void()> takeAfterSessionDismissal();
    bool hasAfterSessionDismissal() const { return bool(afterSessionDismissal_); }
    // Called by the shell when the review sheet has closed.
    void cleanupReviewDidDismiss();

signals:
    // Follows every published change of the model and of its stores.
    void changed();

    void tabChanged();
    void searchFocusRequestChanged();
    void viewportPositionsChanged();
    void visualizationChanged();
    void groupModeChanged();
    void renderDepthChanged();
    void searchQueryChanged();
    void inspectorVisibleChanged();
    void themeIDChanged();
    void showSimulatorStorageChanged();
    void showSnapshotInventoryChanged();
    void showScanExportChanged();
    void showArchiveChanged();
    void showRecommendationManagerChanged();
    void showStorageExplanationChanged();
    void needsFullDiskAccessChanged();
    void presentedSessionChanged();

    void focusChanged();
    void selectionChanged();
    void pathTrailChanged();
    void backHistoryChanged();
    void forwardHistoryChanged();
    void isLoadingFolderChanged();
    void folderPageChanged();
    void hasMoreChildrenChanged();
    void focusFolderCountChanged();

    void scanChanged();
    void progressChanged();
    void cancelledProgressChanged();
    void isScanningChanged();
    void isCheckingScanStorageChanged();
    void isReopeningScanChanged();
    void isFindingDuplicatesChanged();
    void scanErrorChanged();
    void scanStorageErrorChanged();
    void scanPreflightMessageChanged();
    void persistedScanIDChanged();
    void viewingSavedScanFromChanged();
    void activeFileOperationsChanged();
    void ageChanged();
    void fileTypesChanged();
    void isDiscoveringOpportunitiesChanged();
    void isApplyingVisibilityChanged();
    void opportunityErrorChanged();
    void compareAgainstChanged();
    void volumesChanged();
    void storageVolumeChanged();
    void duplicatesChanged();
    void duplicateKeepersChanged();
    void reviewingOpportunityChanged();
    void selectedAppChanged();
    void pendingScanURLChanged();
    void quickWinsChanged();
    void visibleQuickWinsChanged();
    void hiddenRecommendationsChanged();
    void appsChanged();
    void isLoadingAppsChanged();
    void orphansChanged();
    void isFindingOrphansChanged();
    void storageGoalChanged();

private:
    template <class T>
    void publish(T& field, T value, void (AppState::*signal)());

    // Runs work on the model's pool and hands its outcome to onMain on the GUI
    // thread (dropped once the model is gone).
    template <class R>
    void runDetached(std::function<R(std::stop_token)> work, std::stop_token token,
                     std::function<void(std::optional<R>, std::exception_ptr)> onMain);

    void onTabChanged(AppTab from, AppTab to);
    void loadFolder(DiskNodePtr node, int offset);
    void setFocus(DiskNodePtr node);
    void setSelection(DiskNodePtr node);
    void setPathTrail(std::vector<DiskNodePtr> trail);
    void setBackHistory(std::vector<DiskNodePtr> history);
    void setForwardHistory(std::vector<DiskNodePtr> history);
    void setIsLoadingFolder(bool loading);
    void setFolderPage(int page);
    void setHasMoreChildren(bool more);
    void setProgress(std::optional<ScanProgress> progress);
    void setIsCheckingScanStorage(bool checking);
    void setAge(std::optional<AgeAnalysis> age);
    void setFileTypes(std::optional<FileTypeBreakdown> breakdown);
    void setIsDiscoveringOpportunities(bool discovering);
    void setOpportunityError(std::optional<QString> message);
    void setVolumes(std::vector<VolumeInfo> volumes);
    void setStorageVolume(std::optional<VolumeInfo> volume);
    void setViewportPositions(QHash<QString, QPointF> positions);
    void setDuplicates(std::vector<DuplicateGroup> groups);
    void setIsFindingDuplicates(bool finding);
    void setIsApplyingVisibility(bool applying);
    void setVisibleQuickWins(std::vector<QuickWin> wins);
    void setHiddenRecommendations(std::vector<HiddenRecommendation> rows);
    void setApps(std::vector<InstalledApp> apps);
    void setIsLoadingApps(bool loading);
    void setOrphans(std::vector<OrphanGroup> groups);
    void setIsFindingOrphans(bool finding);
    // Age, file types and opportunities of a shown result, computed together
    // in the background and applied while stillCurrent answers true.
    void runAnalyses(const ScanResult& result, ModelTaskPtr task,
                     std::function<bool(const ScanResult&)> stillCurrent);
    void finishReopen(const ScanResult& result, const PersistedScan& persisted, QUuid generation, ModelTaskPtr task);

    void beginScan(const QString& url, bool securityScoped, bool summaryOnly);
    void runPreflight(const QString& url, bool securityScoped, bool acceptStorageWarning, bool summaryOnly,
                      QUuid generation, ModelTaskPtr task);
    void preflightMeasure(const QString& url, bool securityScoped, bool acceptStorageWarning, QUuid generation,
                          ModelTaskPtr task);
    void finishScanRun(const ScanResult& result, QUuid generation, ModelTaskPtr task, Visualization requestedChart,
                       const QString& url);
    void failScanRun(std::exception_ptr error, QUuid generation);
    // Finds the folder's bookmark and returns the folder to scan and whether
    // access came from it.
    std::pair<QString, bool> resolveFolderAccess(const QString& path, const QString& fallback) const;
    void startRescan(const CleanupSession& session);

    // The ten largest children of a folder, for the inspector. Worker thread.
    // May throw.
    using RankedChildrenReader = std::function<std::vector<DiskNodePtr>(const QString& indexURL, const QString& folderURL)>;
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

    AppTab tab_ = AppTab::home;
    int searchFocusRequest_ = 0;
    QHash<QString, QPointF> viewportPositions_;
    QHash<QString, QString> duplicateKeepers_;
    Visualization visualization_ = Visualization::topSizes;
    bool isLoadingFolder_ = false;
    int folderPage_ = 0;
    bool hasMoreChildren_ = false;
    std::optional<qint64> focusFolderCount_;
    std::vector<DiskNodePtr> backHistory_;
    std::vector<DiskNodePtr> forwardHistory_;
    ModelTaskPtr navigationTask_;
    ModelTaskPtr inspectorTask_;
    QUuid scanGeneration_ = QUuid::createUuid();
    std::optional<ScanResult> scan_;
    DiskNodePtr focus_;
    DiskNodePtr selection_;
    std::optional<ScanProgress> progress_;
    std::optional<ScanProgress> cancelledProgress_;
    std::optional<QString> lastScanURL_;
    QSet<QUuid> activeFileOperations_;
    bool isScanning_ = false;
    std::optional<QString> scanError_;
    std::optional<ScanIndex::StorageError> scanStorageError_;
    std::optional<QString> scanPreflightMessage_;
    bool isCheckingScanStorage_ = false;
    ModelTaskPtr preflightTask_;
    QUuid preflightGeneration_ = QUuid::createUuid();
    std::optional<QString> pendingScanURL_;
    std::optional<QString> recoveryScanURL_;
    std::vector<VolumeInfo> volumes_;
    std::optional<VolumeInfo> storageVolume_;
    std::optional<InstalledApp> selectedApp_;
    std::optional<StorageGoal> storageGoal_;
    std::vector<QuickWin> quickWins_;
    std::vector<QuickWin> visibleQuickWins_;
    std::vector<HiddenRecommendation> hiddenRecommendations_;
    std::vector<InstalledApp> apps_;
    bool isLoadingApps_ = false;
    std::vector<OrphanGroup> orphans_;
    bool isFindingOrphans_ = false;
    std::function<void(const QString&)> pasteboardWriter_;
    std::vector<DuplicateGroup> duplicates_;
    bool isFindingDuplicates_ = false;
    ModelTaskPtr duplicateTask_;
    std::optional<AgeAnalysis> age_;
    std::optional<FileTypeBreakdown> fileTypes_;
    bool isApplyingVisibility_ = false;
    QUuid visibilityGeneration_ = QUuid::createUuid();
    bool isDiscoveringOpportunities_ = false;
    std::optional<QString> opportunityError_;
    std::optional<QuickWin> reviewingOpportunity_;
    std::optional<ScanSnapshot> compareAgainst_;
    bool showSimulatorStorage_ = false;
    bool showSnapshotInventory_ = false;
    bool showScanExport_ = false;
    bool showArchive_ = false;
    bool showRecommendationManager_ = false;
    bool showStorageExplanation_ = false;
    std::optional<CleanupSessionRef> presentedSession_;
    std::function<void()> afterSessionDismissal_;
    std::function<void()> afterReviewDismissal_;
    bool needsFullDiskAccess_ = false;
    std::vector<DiskNodePtr> pathTrail_;
    GroupMode groupMode_ = GroupMode::byFolder;
    int renderDepth_ = 7;
    QString searchQuery_;
    bool inspectorVisible_ = true;
    QString themeID_;
    ModelTaskPtr scanTask_;
    std::optional<std::pair<QString, DiskNodePtr>> groupedCache_;
    bool didLoadApps_ = false;
    std::optional<qint64> persistedScanID_;
    std::optional<QDateTime> viewingSavedScanFrom_;
    bool isReopeningScan_ = false;
    ModelTaskPtr reopenTask_;

    // Last: waited for on destruction, before the fields its jobs touch go.
    QThreadPool pool_;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::AppTab)
Q_DECLARE_METATYPE(qv::Visualization)
Q_DECLARE_METATYPE(qv::GroupMode)
