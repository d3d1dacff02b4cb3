#pragma once
// The model's replaceable work, in one place: how it reads index pages and
// storage figures, runs a scan, lists volumes, reads capacities, loads saved
// scans, lists applications and finds leftovers and duplicates, probes for
// full access and asks for a folder. AppState fills every empty member with
// the real one; tests pass fakes at construction.
//
// Members marked "worker thread" are called on the model's pool, the others
// on the GUI thread.

#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"
#include "core/history/ScanStore.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/RecommendationVisibility.hpp"
#include "core/platform/VolumeCapacity.hpp"
#include "core/platform/VolumeInfo.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/search/NameSearch.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

struct AppServices {
    // Reads one page of a folder's children from a finished index: (index
    // file, folder, offset) → at most 501 rows. Runs on a worker thread; may
    // throw. The 501st row only tells that another page exists.
    using FolderChildrenLoader =
        std::function<std::vector<DiskNodePtr>(const QString& indexPath, const QString& folderPath, int offset)>;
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

    FolderChildrenLoader folderChildrenLoader;
    // (index file) → a reader of folders' largest children for one walk
    // below a shown folder. Worker thread; the reader may throw.
    std::function<LoadedSubtree::ChildrenReader(const QString& indexPath)> subtreeReader;
    // (index file, folder) → folders anywhere below it. Worker thread; may throw.
    std::function<qint64(const QString& indexPath, const QString& folderPath)> folderCountReader;
    StorageHealthLoader storageHealthLoader;
    ScanRunner scanRunner;
    VolumeProvider volumeProvider;
    CapacityReader capacityReader;
    HistoryLoader historyLoader;
    // Reads an item's identity for item choices; any thread.
    RecommendationVisibility::IdentityReader identityReader;
    AppInventoryLoader appInventory;
    OrphanSearch orphanSearch;
    DuplicateSearch duplicateSearch;
    // Whether full access to the protected probe locations is granted.
    std::function<bool()> fullDiskAccessProbe;
    // Runs the folder picker; returns the chosen folder or nothing.
    std::function<std::optional<QString>()> chooseFolderPanel;
    // The engine of the name search (read once, at construction).
    std::shared_ptr<NameSearch> nameSearch;
    // The kernel's process and system files the monitor reads ("/proc" when
    // empty; read once, at construction).
    QString procRoot;
    // The Review Queue's Git check of a project cache (ProjectCacheCheck::
    // validate when empty; read once, at construction): throws its refusal.
    // The queue's staging pool and its mover call it.
    std::function<void(const QString& cache, const QString& root, std::stop_token stop)> projectCacheCheck;
};

} // namespace qv
