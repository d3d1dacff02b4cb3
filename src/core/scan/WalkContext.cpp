#include "core/scan/WalkContext.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/ProcFileSystem.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace qv {

LeafSizes leafSizes(const EntryAttributes& values)
{
    LeafSizes sizes;
    sizes.logical = values.fileSize && *values.fileSize > 0 ? *values.fileSize : 0;
    if (values.allocatedSize) {
        sizes.allocated = std::max<qint64>(0, *values.allocatedSize);
    } else {
        sizes.allocated = sizes.logical;
        sizes.estimated = true;
    }
    return sizes;
}

// MARK: rules

namespace ScanRules {

bool isSkippedName(std::string_view name)
{
    static constexpr std::string_view names[] = {
        ".DocumentRevisions-V100", ".Spotlight-V100", ".fseventsd", ".TemporaryItems", ".Trashes",
        ".MobileBackups", ".PKInstallSandboxManager", "Backups.backupdb", ".DS_Store"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isPackageName(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    static constexpr std::string_view extensions[] = {"app", "bundle", "framework", "plugin", "appex", "xpc", "kext"};
    for (std::string_view candidate : extensions) {
        if (candidate.size() == extension.size()
            && std::equal(candidate.begin(), candidate.end(), extension.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            return true;
        }
    }
    return false;
}

bool shouldSkipSystemPath(std::string_view path)
{
    static constexpr std::string_view trees[] = {"/proc", "/sys", "/dev", "/run", "/media", "/mnt"};
    for (std::string_view tree : trees) {
        if (path.substr(0, tree.size()) == tree && (path.size() == tree.size() || path[tree.size()] == '/')) {
            return true;
        }
    }
    return false;
}

} // namespace ScanRules

// MARK: guards and limits

InodeGuard::InodeGuard(int shardCount)
{
    const int count = std::max(1, shardCount);
    shards_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        shards_.push_back(std::make_unique<Shard>());
    }
}

bool InodeGuard::claim(quint64 inode, quint64 volume)
{
    Shard& shard = *shards_[inode % shards_.size()];
    std::lock_guard lock(shard.mutex);
    return shard.identities.insert(Identity{volume, inode}).second;
}

qint64 NodeBudget::take(qint64 wanted)
{
    std::lock_guard lock(mutex_);
    const qint64 granted = std::min(wanted, std::max<qint64>(0, limit_ - used_));
    used_ += granted;
    return granted;
}

bool NodeBudget::isSpent() const
{
    std::lock_guard lock(mutex_);
    return used_ >= limit_;
}

bool ConcurrencyLimiter::tryAcquire()
{
    std::lock_guard lock(mutex_);
    if (inUse_ < limit_) {
        ++inUse_;
        return true;
    }
    return false;
}

void ConcurrencyLimiter::release()
{
    std::lock_guard lock(mutex_);
    inUse_ = std::max(0, inUse_ - 1);
}

int ConcurrencyLimiter::inUse() const
{
    std::lock_guard lock(mutex_);
    return inUse_;
}

void ReliefValve::tick(qint64 entries)
{
    bool relieve = false;
    {
        std::lock_guard lock(mutex_);
        counter_ += entries;
        if (counter_ >= interval_) {
            counter_ = 0;
            relieve = true;
        }
    }
    if (relieve) {
        ::malloc_trim(0);
    }
}

// MARK: counter

ScanCounter::ScanCounter(std::optional<quint64> memoryCeiling, FootprintReader footprint)
    : ceiling_(memoryCeiling), footprint_(footprint ? std::move(footprint) : FootprintReader(&residentBytes))
{
}

void ScanCounter::addFiles(qint64 files, qint64 bytes)
{
    files_.fetch_add(files, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
}

void ScanCounter::addFolders(qint64 folders) { folders_.fetch_add(folders, std::memory_order_relaxed); }

void ScanCounter::addExcluded(const QString& path, ScanCoverage::Reason reason)
{
    std::lock_guard lock(mutex_);
    ++excluded_;
    coverage_.record(path, reason);
    if (excludedSample_.size() < 40) {
        excludedSample_.append(path);
    }
}

void ScanCounter::measureMemory()
{
    if (!ceiling_) {
        return;
    }
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double uptime = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    {
        std::lock_guard lock(mutex_);
        if (lastMemorySample_ != 0 && uptime - lastMemorySample_ < 0.25) {
            return;
        }
        lastMemorySample_ = uptime;
    }
    const std::optional<quint64> footprint = footprint_();
    if (footprint && *footprint > *ceiling_) {
        memoryExceeded_.store(true, std::memory_order_relaxed);
    }
}

ScanCounter::State ScanCounter::state() const
{
    State state;
    state.files = files_.load();
    state.folders = folders_.load();
    state.bytes = bytes_.load();
    state.memoryExceeded = memoryExceeded_.load();
    std::lock_guard lock(mutex_);
    state.excluded = excluded_;
    state.excludedSample = excludedSample_;
    state.coverage = coverage_;
    return state;
}

std::optional<quint64> ScanCounter::residentBytes()
{
    const std::optional<std::uint64_t> bytes = ProcFileSystem::ownResidentBytes();
    return bytes ? std::optional<quint64>(quint64(*bytes)) : std::nullopt;
}

// MARK: skip log

void SkipLog::record(const QString& path, ScanCoverage::Reason reason)
{
    ++total;
    coverage.record(path, reason);
    if (sample.size() < sampleCap) {
        sample.append(path);
    }
}

void SkipLog::merge(const SkipLog& other)
{
    total += other.total;
    coverage.merge(other.coverage);
    for (const QString& path : other.sample) {
        if (sample.size() >= sampleCap) {
            break;
        }
        sample.append(path);
    }
}

// MARK: classification

bool WalkContext::acceptsVolume(const EntryAttributes& values) const
{
    if (!values.volume) {
        return false;
    }
    if (acceptedVolumeIDs && acceptedVolumeIDs->count(*values.volume)) {
        return true;
    }
    // Reached by walking without crossing a mount root: a subvolume of the
    // same file system (btrfs) that is not mounted on its own.
    return values.mountRootKnown && !values.isMountRoot;
}

WalkContext::Kind WalkContext::classify(std::string_view path, std::string_view name,
                                        const EntryAttributes& values, std::optional<bool>* folderInTrash) const
{
    if (values.isSymbolicLink) {
        return Kind::skip;
    }
    if (ScanRules::isSkippedName(name)) {
        return Kind::skip;
    }
    if (!configuration.includeHidden && values.isHidden) {
        return Kind::skip;
    }
    if (isFullDiskRoot && ScanRules::shouldSkipSystemPath(path)) {
        return Kind::skip;
    }
    if (!values.volume) {
        return Kind::unreadableVolume;
    }
    if (!acceptsVolume(values)) {
        return Kind::otherVolume;
    }
    const quint64 volume = *values.volume;
    if (values.isDirectory) {
        if (!values.inode || directoryGuard->claim(*values.inode, volume)) {
            counter->addFolders(1);
            return values.isPackage ? Kind::package : Kind::directory;
        }
        return Kind::skip;
    }
    if (values.isRegularFile) {
        return admitsName(path, values, folderInTrash) ? Kind::file : Kind::skip;
    }
    return Kind::skip;
}

bool WalkContext::admitsName(std::string_view path, const EntryAttributes& values,
                             std::optional<bool>* folderInTrash) const
{
    // A file with a single link can only be met again through a folder met
    // again, which the folder guard already refuses.
    if (!defersRow(values)) {
        return true;
    }
    std::optional<bool> unknown;
    std::optional<bool>& folder = folderInTrash ? *folderInTrash : unknown;
    if (!folder) {
        const size_t slash = path.rfind('/');
        const std::string_view parent = slash == std::string_view::npos ? path : path.substr(0, slash == 0 ? 1 : slash);
        folder = trash && trash->contains(FileNameCodec::decode(parent));
    }
    const bool inTrash = *folder;
    const LeafSizes sizes = leafSizes(values);
    return linkNames->admit(*values.volume, *values.inode,
                            HardLinkNames::Name{path, sizes.logical, sizes.allocated, sizes.estimated,
                                                values.modified, values.created},
                            inTrash);
}

bool WalkContext::shouldStop() const
{
    if (counter && counter->memoryExceeded()) {
        return true;
    }
    return index && index->hasFailure();
}

} // namespace qv
