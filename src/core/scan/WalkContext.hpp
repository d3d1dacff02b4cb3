#pragma once
// What the walks of one scan share: the entry attributes the scanner reads,
// the classification of one folder entry, the identity guard that lets a
// folder reached twice count once and the names of hard-linked files (one
// name of each measured, the same whatever the walk order), the retained-node
// budget, the fan-out limiter, the allocator relief valve, the scan counter
// with its memory ceiling, the skip log and the outcome of one walk.
//
// Threading: a WalkContext is copied into every walk; the copies share the
// objects behind their pointers. Each shared object locks internally and
// holds its lock for a few field accesses, never nesting locks. SkipLog and
// WalkOutcome are plain values owned by one walk.

#include "core/platform/TrashLocations.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/HardLinkNames.hpp"
#include "core/scan/ScanConfiguration.hpp"
#include "core/scan/ScanModels.hpp"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qv {

class ScanIndex;

// The attributes read for one entry (statx, never following links).
struct EntryAttributes {
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isRegularFile = false;
    bool isPackage = false;   // a folder with a bundle extension, measured as one item
    bool isHidden = false;    // the name starts with "."
    bool isMountRoot = false; // the entry is the root of a mount
    bool mountRootKnown = false;
    std::optional<qint64> fileSize;
    std::optional<qint64> allocatedSize; // st_blocks * 512; absent when the file system gave none
    std::optional<double> modified;      // seconds since 2001
    std::optional<double> created;
    std::optional<quint64> volume; // st_dev: the volume identity within one scan
    std::optional<quint64> inode;
    std::optional<quint32> owner; // st_uid: whether a quiet open is granted
    quint32 linkCount = 1;
};

// The sizes a regular file is measured by: its logical size and its
// allocation, the logical size standing in (estimated) where the file
// system gave no allocation.
struct LeafSizes {
    qint64 logical = 0;
    qint64 allocated = 0;
    bool estimated = false;
};
LeafSizes leafSizes(const EntryAttributes& values);

namespace ScanRules {
// ".DS_Store" and the other names never descended into, wherever they occur.
bool isSkippedName(std::string_view name);
// Folders with these extensions are packages: measured and shown as one item.
bool isPackageName(std::string_view name);
// The kernel and mount trees a scan of "/" leaves out: /proc, /sys, /dev,
// /run, /media and /mnt with everything below them.
bool shouldSkipSystemPath(std::string_view path);
} // namespace ScanRules

// A test seam: returns an errno to pretend an operation on path failed, or 0.
struct ScanFaults {
    std::function<int(std::string_view path)> openDirectory;
    std::function<int(std::string_view path)> readAttributes;
    // Walks the subfolders of every folder in reverse name order, so a test
    // can meet the names of a file in either order.
    bool reverseWalkOrder = false;
};

class InodeGuard {
public:
    struct Identity {
        quint64 volume = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    explicit InodeGuard(int shardCount = 32);
    // True when (volume, inode) was not admitted before.
    bool claim(quint64 inode, quint64 volume);

private:
    struct IdentityHash {
        size_t operator()(const Identity& id) const noexcept
        {
            return std::hash<quint64>()(id.volume * 0x9E3779B97F4A7C15ULL ^ id.inode);
        }
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_set<Identity, IdentityHash> identities;
    };
    std::vector<std::unique_ptr<Shard>> shards_;
};

class NodeBudget {
public:
    explicit NodeBudget(qint64 limit) : limit_(limit) {}
    // Grants min(wanted, what is left).
    qint64 take(qint64 wanted);
    bool isSpent() const;
    qint64 limit() const { return limit_; }

private:
    mutable std::mutex mutex_;
    qint64 used_ = 0;
    const qint64 limit_;
};

class ConcurrencyLimiter {
public:
    explicit ConcurrencyLimiter(int limit) : limit_(limit) {}
    // Takes a slot when one is free; never waits.
    bool tryAcquire();
    void release();
    int inUse() const;

private:
    mutable std::mutex mutex_;
    int inUse_ = 0;
    const int limit_;
};

class ReliefValve {
public:
    explicit ReliefValve(qint64 interval) : interval_(interval) {}
    // After interval entries, asks the allocator to return free memory.
    void tick(qint64 entries);

private:
    std::mutex mutex_;
    qint64 counter_ = 0;
    const qint64 interval_;
};

class ScanCounter {
public:
    struct State {
        qint64 files = 0;
        qint64 folders = 0;
        qint64 bytes = 0;
        qint64 excluded = 0;
        QStringList excludedSample; // the first 40 excluded paths
        ScanCoverage coverage;
        bool memoryExceeded = false;
    };
    // Reads the process footprint in bytes; absent when it cannot.
    using FootprintReader = std::function<std::optional<quint64>()>;

    explicit ScanCounter(std::optional<quint64> memoryCeiling, FootprintReader footprint = {});

    void addFiles(qint64 files, qint64 bytes);
    void addFolders(qint64 folders);
    // An exclusion met inside a deep sum.
    void addExcluded(const QString& path, ScanCoverage::Reason reason);
    // Samples the footprint at most every 0.25 s for the whole scan and sets
    // memoryExceeded (for good) when it is above the ceiling.
    void measureMemory();
    bool memoryExceeded() const { return memoryExceeded_.load(std::memory_order_relaxed); }
    qint64 files() const { return files_.load(std::memory_order_relaxed); }
    qint64 bytes() const { return bytes_.load(std::memory_order_relaxed); }
    State state() const;

    // The resident set of this process, read through ProcFileSystem.
    static std::optional<quint64> residentBytes();

private:
    std::optional<quint64> ceiling_;
    FootprintReader footprint_;
    std::atomic<qint64> files_{0};
    std::atomic<qint64> folders_{0};
    std::atomic<qint64> bytes_{0};
    std::atomic<bool> memoryExceeded_{false};
    mutable std::mutex mutex_;
    qint64 excluded_ = 0;
    QStringList excludedSample_;
    ScanCoverage coverage_;
    double lastMemorySample_ = 0;
};

struct SkipLog {
    QStringList sample;
    qint64 total = 0;
    int sampleCap = 200;
    ScanCoverage coverage;

    void record(const QString& path, ScanCoverage::Reason reason);
    void merge(const SkipLog& other);
};

struct WalkOutcome {
    DiskNodePtr node;
    SkipLog skipped;
};

struct WalkContext {
    enum class Kind { skip, otherVolume, unreadableVolume, file, package, directory };

    ScanConfiguration configuration;
    ScanIndex* index = nullptr; // non-owning; null for a summary scan
    std::shared_ptr<const std::unordered_set<quint64>> acceptedVolumeIDs;
    bool isFullDiskRoot = false;
    std::shared_ptr<InodeGuard> directoryGuard;
    std::shared_ptr<HardLinkNames> linkNames; // null: files are never folded
    std::shared_ptr<const TrashLocations> trash; // null: no name counts as in a Trash
    std::shared_ptr<NodeBudget> nodeBudget;
    std::shared_ptr<ConcurrencyLimiter> concurrency;
    std::shared_ptr<ScanCounter> counter;
    std::shared_ptr<ReliefValve> reliefValve; // null unless configured
    std::shared_ptr<const ScanFaults> faults; // null outside tests

    // Classifies one entry (path and its last component name). May claim an
    // identity in a guard or admit a file's name; counts every admitted
    // folder and package. folderInTrash: where a listing keeps whether its
    // folder lies in a Trash, worked out at the first name that needs it.
    Kind classify(std::string_view path, std::string_view name, const EntryAttributes& values,
                  std::optional<bool>* folderInTrash = nullptr) const;
    // Whether a regular file's name is (for now) the one of its file that is
    // measured; always true for a file with one link or no identity. A name
    // is in a Trash when its folder is a Trash folder or lies in one.
    bool admitsName(std::string_view path, const EntryAttributes& values,
                    std::optional<bool>* folderInTrash = nullptr) const;
    // Whether a file's index row waits for the end of the walks, when the
    // name measured of each file with several names is known (linkNames).
    bool defersRow(const EntryAttributes& values) const
    {
        return linkNames && values.inode && values.volume && values.linkCount > 1;
    }
    // Whether volume belongs to this scan (see classify).
    bool acceptsVolume(const EntryAttributes& values) const;
    // Memory ceiling passed, or the index stored a failure.
    bool shouldStop() const;
};

} // namespace qv
