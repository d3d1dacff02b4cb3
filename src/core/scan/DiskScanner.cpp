/*
 * Runs one scan from start to finish on the calling thread, with helper threads for the walks and
 * the progress. The root is checked and listed first: its files and packages are measured on the
 * spot, and its folders are then walked in parallel into the same child list, skip log and index.
 * Once the walks have ended, files with several names are settled, the root node is summed from
 * the list, and its row closes the index. The walk context, counter and index are shared by all
 * these steps, so their order matters. A guard discards the index unless the very last step is
 * reached.
 */
#include "core/scan/DiskScanner.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/scan/BoundedChildren.hpp"
#include "core/scan/DirectoryReader.hpp"
#include "core/scan/NodeBuilders.hpp"
#include "core/scan/SubtreeWalker.hpp"
#include "core/scan/TreeInvariants.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace qv {

namespace {

// Publishes progress about every 0.2 s from a thread of its own.
class ProgressReporter {
public:
    // The index is borrowed and may be null, as in a summary scan; progress then carries no
    // preview. It must outlive this object, whose thread reads it until stop() has joined.
    ProgressReporter(QDateTime startedAt, std::shared_ptr<ScanCounter> counter, qint64 estimatedTotalBytes,
                     ScanIndex* index, DiskScanner::ProgressSink sink)
        : startedAt_(std::move(startedAt)), counter_(std::move(counter)), estimated_(estimatedTotalBytes),
          index_(index), sink_(std::move(sink))
    {
    }
    ~ProgressReporter() { stop(); }

    void start()
    {
        // Without a sink no thread is made, and stop() later finds nothing to join.
        if (!sink_) {
            return;
        }
        thread_ = std::thread([this] { run(); });
    }

    // May be called more than once: scan() calls it before the final progress, and the destructor
    // calls it again on every path. The second call finds the thread already joined.
    void stop()
    {
        {
            // The flag changes under the mutex, so the change cannot fall between the thread's
            // check of it and its going to sleep, which would cost a missed wake-up and a full
            // wait.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            // Joining also waits for a sink call that is under way, so once stop() returns this
            // thread publishes nothing more.
            thread_.join();
        }
    }

private:
    void run()
    {
        // The first publication comes at once, even for a scan that ends sooner.
        std::unique_lock lock(mutex_);
        for (bool first = true; first || !stopped_; first = false) {
            // The sink runs without the lock, so a slow callback does not hold up whoever sets the
            // stop flag. The lock is taken back before the wait, which needs it.
            lock.unlock();
            ScanProgress progress;
            if (index_) {
                progress.preview = index_->preview();
            }
            progress.filesWalked = counter_->files();
            progress.bytesSeen = counter_->bytes();
            progress.startedAt = startedAt_;
            progress.estimatedTotalBytes = estimated_;
            sink_(progress);
            lock.lock();
            // Sleeps for 200 ms, or less when stop() wakes it; the predicate keeps a spurious
            // wake-up from publishing early.
            wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopped_; });
        }
    }

    QDateTime startedAt_;
    std::shared_ptr<ScanCounter> counter_;
    qint64 estimated_;
    ScanIndex* index_;
    DiskScanner::ProgressSink sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    // Started by start() and not in the constructor, so that every member it uses exists by then.
    std::thread thread_;
};

QString standardisedRoot(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

// canonicalFilePath() gives an empty string for a path that does not resolve; the path then stands
// as it was given.
QString resolvedOrSame(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The root's own attributes, following a link given as the root itself.
// Throws when it cannot be read or is no folder.
EntryAttributes readRoot(const QString& rootPath, const std::string& rawRoot, const ScanFaults* faults)
{
    EntryAttributes values;
    // An injected error takes the place of the real call: statx runs only while error is 0, and
    // both sources then go through the same checks below.
    int error = faults && faults->readAttributes ? faults->readAttributes(rawRoot) : 0;
    struct statx stx {};
    if (error == 0
        && ::statx(AT_FDCWD, rawRoot.c_str(), AT_NO_AUTOMOUNT,
                   STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_BTIME, &stx)
            != 0) {
        error = errno;
    }
    if (error == ENOENT || error == ENOTDIR) {
        // Gone (moved, renamed or removed), not protected.
        throw ScanError::rootMissing(rootPath);
    }
    if (error != 0) {
        throw ScanError::rootUnreadable(rootPath);
    }
    values.isDirectory = (stx.stx_mode & S_IFMT) == S_IFDIR;
    // Set on every successful return, which walkContext relies on when it dereferences the volume.
    // The inode and the two times stay unset unless the file system reported them, so their users
    // have to test for that.
    values.volume = quint64(makedev(stx.stx_dev_major, stx.stx_dev_minor));
    if (stx.stx_mask & STATX_INO) {
        values.inode = quint64(stx.stx_ino);
    }
    if (stx.stx_mask & STATX_MTIME) {
        values.modified = referenceSeconds(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    }
    if (stx.stx_mask & STATX_BTIME) {
        values.created = referenceSeconds(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
    }
    const QString leaf = QFileInfo(rootPath).fileName();
    values.isPackage = values.isDirectory && ScanRules::isPackageName(leaf.toStdString());
    if (!values.isDirectory) {
        throw ScanError::notADirectory(rootPath);
    }
    return values;
}

// Owns the scan's index (none for a summary) and discards it on every failure
// from its making on: only a scan that completes keeps it.
class IndexGuard {
public:
    explicit IndexGuard(std::unique_ptr<ScanIndex> index) : index_(std::move(index)) {}
    // The body runs before the members are destroyed, so the index object is still alive when it
    // is told to discard.
    ~IndexGuard()
    {
        if (index_ && !kept_) {
            index_->discard();
        }
    }
    IndexGuard(const IndexGuard&) = delete;
    IndexGuard& operator=(const IndexGuard&) = delete;

    // Null in a summary scan. The guard keeps ownership, so the pointer is good only as long as
    // the guard lives.
    ScanIndex* get() const { return index_.get(); }
    // Raises the failure the index stored, if any.
    void raiseFailure() const
    {
        if (index_ && index_->hasFailure()) {
            std::rethrow_exception(index_->failure());
        }
    }
    // Called as the last act of a scan, since whatever throws before it must still lead to the
    // discard.
    void keep() { kept_ = true; }

private:
    std::unique_ptr<ScanIndex> index_;
    bool kept_ = false;
};

// What the root's own listing holds: its files and packages in the root's
// list, its folders still to walk, what it left out.
struct RootLevel {
    PendingChildList list{ChildListShapes::root.cap, ChildListShapes::root.slack};
    SkipLog log;
    std::vector<FolderRef> subfolders;
    // Shared with the location of each package and folder found here, so the descriptor object
    // lives as long as the last of them.
    std::shared_ptr<const FolderDescriptor> base; // the root's descriptor; null when unreadable
};

// Lists the root: files and packages are measured and recorded at once,
// folders are kept for the walks.
void listRoot(const QString& rootPath, const std::string& rawRoot, const WalkContext& context, IndexSink& sink,
              RootLevel& level, const std::stop_token& stop)
{
    const std::string& root = rawRoot;
    std::vector<std::string> unreadable;
    int openError = 0;
    const int rootFd = DirectoryReader::open(AT_FDCWD, rawRoot.c_str(), root, context.faults.get(), nullptr,
                                             std::nullopt, &openError, true);
    // A root that could be examined but not opened does not end the scan. The null base is what
    // later marks the root node as unreadable, and the path goes to the skip log.
    level.base = rootFd >= 0 ? std::make_shared<const FolderDescriptor>(rootFd, true) : nullptr;
    if (rootFd < 0) {
        unreadable.push_back(root);
    } else {
        // Tallied locally and handed to the shared counter once, after the listing. Only plain
        // files are included; packages are not part of these two sums.
        qint64 files = 0;
        qint64 bytes = 0;
        SubtreeWalker::listFolder(
            rootFd, root, rawRoot, context, stop, unreadable,
            [&](WalkContext::Kind kind, const std::string& childPath, const std::string& childRaw,
                std::string_view name, std::string_view rawName, const EntryAttributes& values) {
                switch (kind) {
                case WalkContext::Kind::skip:
                    level.log.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::otherExclusion);
                    break;
                case WalkContext::Kind::otherVolume:
                    level.log.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::mountedVolume);
                    break;
                case WalkContext::Kind::unreadableVolume:
                    level.log.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::unreadable);
                    break;
                case WalkContext::Kind::file: {
                    const NodeBuilders::LeafSizes leaf = NodeBuilders::leafSizes(values);
                    files += 1;
                    bytes += leaf.allocated;
                    // A deferred file is still counted and offered to the list here. Only its
                    // index row waits, because which of its names is to be measured is not known
                    // until the walks have ended and settleHardLinks writes the row.
                    if (!context.defersRow(values)) {
                        sink.add(childPath, name, false, false, leaf.logical, leaf.allocated, 1, values.modified,
                                 values.created, leaf.estimated);
                    }
                    level.list.offer(NodeBuilders::pendingLeaf(leaf, values, name));
                    break;
                }
                case WalkContext::Kind::package: {
                    DiskNodePtr node = NodeBuilders::packageNode(
                        childPath, FolderLocation{level.base, std::string(rawName)}, name, values, context, sink, stop);
                    // The row is taken from the node before the next line moves the node into the
                    // list; after that the pointer is empty.
                    sink.add(*node);
                    level.list.offer(NodeBuilders::pendingNode(std::move(node)));
                    break;
                }
                case WalkContext::Kind::directory:
                    // Only noted here. The reference shares the root's descriptor through its
                    // location and is consumed later by a walk in scan().
                    level.subfolders.push_back(FolderRef{childPath, childRaw, std::string(name), std::string(rawName),
                                                         values, FolderLocation{level.base, std::string(rawName)}});
                    break;
                }
            });
        context.counter->addFiles(files, bytes);
    }
    // Sends on the rows still held in the sink, so that they do not wait for the root's row, which
    // scan() adds to this same sink at the very end.
    sink.flush();
    for (const std::string& path : unreadable) {
        level.log.record(NodeBuilders::toQString(path), ScanCoverage::Reason::unreadable);
    }
}

// Top-level walks start in name order (code points after normalisation).
void putInWalkOrder(std::vector<FolderRef>& subfolders, bool reversed)
{
    // Each key carries the folder's position, so the sort moves small pairs and not whole
    // references. Code points are compared because UTF-16 units order differently: U+1F600 starts
    // with the unit D83D and would come before U+FF5E, although its code point is larger.
    // Normalising gives "é" one key whether it is stored as one code point or two.
    std::vector<std::pair<QList<uint>, size_t>> keys;
    keys.reserve(subfolders.size());
    for (size_t i = 0; i < subfolders.size(); ++i) {
        keys.push_back({NodeBuilders::toQString(subfolders[i].name).normalized(QString::NormalizationForm_C).toUcs4(), i});
    }
    // Stable, so names that become equal after normalising keep their listing order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (reversed) {
        std::reverse(keys.begin(), keys.end());
    }
    std::vector<FolderRef> sorted;
    sorted.reserve(subfolders.size());
    for (const auto& key : keys) {
        // Each position occurs once among the keys, so no reference is moved from twice.
        sorted.push_back(std::move(subfolders[key.second]));
    }
    subfolders = std::move(sorted);
}

// Of each file with several names, one name is measured now that every
// name is known: its row goes to the index, behind every row the walks
// recorded; a name measured before a better one came up leaves the counts
// and the folders above it again; the index learns the names not measured.
// Returns the names to withdraw from the tree, in path order.
std::vector<HardLinkNames::Name> settleHardLinks(const HardLinkNames& linkNames, ScanIndex* index, SkipLog& log,
                                                 ScanCounter& counter)
{
    std::vector<HardLinkNames::Name> displaced;
    ScanIndex::Batch settled;
    qint64 displacedBytes = 0;
    // Example: a file of 4096 allocated bytes is measured as z, then again under the better name
    // a. The counter then holds 2 files and 8192 bytes. Here a gets the row, z is logged as
    // excluded and withdrawn, and the correction of -1 file and -4096 bytes leaves the file
    // counted once. A name that was not displaced only gets its entry as another name.
    linkNames.forEachFile([&](const HardLinkNames::Name& measured,
                              const std::vector<HardLinkNames::OtherName>& others) {
        if (index) {
            const std::string_view path(measured.path);
            // The name is the part behind the last slash, "a.bin" for "/data/x/a.bin". It is a
            // view into the measured path, not a copy.
            settled.add(path, path.substr(path.rfind('/') + 1), false, false, measured.logical, measured.allocated,
                        1, measured.modified, measured.created, measured.estimated);
        }
        for (const HardLinkNames::OtherName& other : others) {
            if (index) {
                settled.addOtherName(other.path, measured.path);
            }
            if (other.displaced) {
                log.record(NodeBuilders::toQString(other.path), ScanCoverage::Reason::otherExclusion);
                displacedBytes += other.allocated;
                displaced.push_back(HardLinkNames::Name{other.path, other.logical, other.allocated, false, {}, {}});
                if (index) {
                    settled.withdraw(other.path, other.logical, other.allocated);
                }
            }
        }
        // In batches, as the walks send theirs: one batch of every such
        // file would hold all their paths again at once.
        if (index && settled.size() >= 2048) {
            index->record(std::move(settled));
            // The batch was moved from, so it is cleared to a known empty state before it is
            // filled again.
            settled.clear();
        }
    });
    // The count is made signed before it is negated; negating the unsigned size would wrap to a
    // huge number.
    counter.addFiles(-qint64(displaced.size()), -displacedBytes);
    if (index) {
        // Sends the rest, which is whatever was added since the last full batch.
        index->record(std::move(settled));
    }
    std::sort(displaced.begin(), displaced.end(),
              [](const HardLinkNames::Name& a, const HardLinkNames::Name& b) { return a.path < b.path; });
    return displaced;
}

// What every walk of the scan shares: its limits, guards and the names of
// its hard-linked files; the index is set once it exists.
WalkContext walkContext(const DiskScanner::Environment& environment, const ScanConfiguration& configuration,
                        const QString& resolvedRoot, const EntryAttributes& rootValues, bool fullDisk,
                        bool wholeVolume, std::shared_ptr<ScanCounter> counter)
{
    WalkContext context;
    context.configuration = configuration;
    context.acceptedVolumeIDs = std::make_shared<std::unordered_set<quint64>>(
        ScanVolumes::acceptedVolumeIDs(resolvedRoot, *rootValues.volume, environment.volumes));
    context.isFullDiskRoot = fullDisk;
    context.directoryGuard = std::make_shared<InodeGuard>(32);
    // The root is claimed before any walk starts, so a walk that meets the same folder again by
    // another path finds it taken. Without a reported inode there is nothing to claim.
    if (rootValues.inode) {
        context.directoryGuard->claim(*rootValues.inode, *rootValues.volume);
    }
    context.linkNames = std::make_shared<HardLinkNames>(32);
    context.trash = environment.trash ? environment.trash
                                      : std::make_shared<const TrashLocations>(TrashLocations::current());
    // A budget in the configuration wins; otherwise it is 200,000 nodes for a whole volume and
    // 180,000 for a folder.
    const qint64 budget = configuration.retainedNodeBudget
                              ? qint64(*configuration.retainedNodeBudget)
                              : (wholeVolume ? DiskScanner::kVolumeNodeBudget : DiskScanner::kFolderNodeBudget);
    context.nodeBudget = std::make_shared<NodeBudget>(budget);
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of 1.
    // With 8 threads and a configured fan-out of 4 the limit is 4.
    context.concurrency = std::make_shared<ConcurrencyLimiter>(
        std::max(1, std::min(int(std::thread::hardware_concurrency()), configuration.maxConcurrentFanout)));
    // Without an interval the valve stays null. Small intervals are raised to the floor: 500
    // becomes 10,000.
    if (configuration.mallocReliefInterval) {
        context.reliefValve = std::make_shared<ReliefValve>(std::max(*configuration.mallocReliefInterval, 10'000));
    }
    context.counter = std::move(counter);
    context.faults = environment.faults;
    return context;
}

// The root's node: what its list kept, summed.
DiskNodePtr makeRootNode(PendingChildList& list, const QString& rootPath, const EntryAttributes& rootValues,
                         bool unreadable)
{
    // The root's totals are summed from the finished list and not read from the counter, so the
    // node agrees with the children it shows.
    std::vector<DiskNodePtr> children =
        finishPendingChildren(list, rootPath, ChildListShapes::root.rollUp);
    std::stable_sort(children.begin(), children.end(), LargerFirst());
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 fileCount = 0;
    for (const DiskNodePtr& child : children) {
        logical += child->logicalSize;
        allocated += child->allocatedSize;
        fileCount += child->fileCount;
    }
    QString rootName = QFileInfo(rootPath).fileName();
    // The path was cleaned of trailing slashes, so an empty name means the root is "/", which is
    // then shown by its path.
    if (rootName.isEmpty()) {
        rootName = rootPath;
    }
    return DiskNode::create({.id = newNodeId(), .path = rootPath, .name = rootName, .isDirectory = true,
                             .isPackage = rootValues.isPackage, .logicalSize = logical, .allocatedSize = allocated,
                             .fileCount = fileCount, .modified = NodeBuilders::toDate(rootValues.modified),
                             .created = NodeBuilders::toDate(rootValues.created), .children = std::move(children),
                             .isUnreadable = unreadable});
}

} // namespace

DiskScanner::IndexFactory DiskScanner::defaultIndexFactory()
{
    return [](const QString& root) { return std::make_unique<ScanIndex>(root); };
}

// Errors are thrown, and unwinding does the clean-up: the reporter joins its thread first, then
// the guard discards the index. Keep the declaration order of the two, or the thread could read an
// index that is gone.
ScanResult DiskScanner::scan(const QString& rootArgument, const ScanConfiguration& configuration,
                             IndexFactory makeIndex, ProgressSink onProgress, std::stop_token stop)
{
    std::lock_guard serial(scanMutex_);
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const QString rootPath = standardisedRoot(rootArgument);
    // The walk names items by their bytes, the root included.
    const std::string rawRoot = FileNameCodec::encode(rootPath).toStdString();
    // Comes before the index is made, so a missing or unreadable root, or one that is no folder,
    // leaves nothing to discard.
    const EntryAttributes rootValues = readRoot(rootPath, rawRoot, environment_.faults.get());

    const bool fullDisk = rootPath == "/";
    const QString resolvedRoot = resolvedOrSame(rootPath);
    const ScanVolumes::VolumeDetails volume = ScanVolumes::volumeInfo(resolvedRoot, environment_.volumes);
    // A folder that resolves to its volume's mount point counts as the whole volume. This selects
    // both the estimate below and the larger default node budget.
    const bool wholeVolume = fullDisk || resolvedRoot == volume.mountPath;
    // With a capacity of 500, 200 free and 20 reserved the estimate is 280. A negative difference
    // becomes 0, which is also the value for a plain folder, whose total is not known beforehand.
    const qint64 estimatedTotal = wholeVolume ? std::max<qint64>(0, volume.capacity - volume.free - volume.reserved) : 0;

    auto counter = std::make_shared<ScanCounter>(configuration.memoryCeilingBytes, environment_.footprint);
    WalkContext context =
        walkContext(environment_, configuration, resolvedRoot, rootValues, fullDisk, wholeVolume, counter);
    // A summary scan gets a null index, which the steps below test for. An empty factory argument
    // falls back to the default one.
    IndexGuard index(configuration.summaryOnly ? nullptr : (makeIndex ? makeIndex : defaultIndexFactory())(rootPath));
    context.index = index.get();
    ProgressReporter reporter(startedAt, counter, estimatedTotal, index.get(), onProgress);
    reporter.start();

    RootLevel level;
    IndexSink sink(index.get());
    listRoot(rootPath, rawRoot, context, sink, level, stop);
    // Asked before the cancellation check, so a stored index failure is what the caller sees when
    // both have happened.
    index.raiseFailure();
    checkCancellation(stop);
    putInWalkOrder(level.subfolders, environment_.faults && environment_.faults->reverseWalkOrder);

    try {
        SubtreeWalker::runWalkGroup(
            level.subfolders.size(), configuration.workerWidth, stop,
            [&](size_t i, const std::stop_token& token) {
                // Each walk has a sink of its own, so rows being gathered are not shared between
                // walk threads.
                IndexSink childSink(index.get());
                WalkOutcome outcome = SubtreeWalker::walk(level.subfolders[i], 1, context, token, childSink);
                // Flushed before the outcome is handed on, so the walks' rows are out before
                // settleHardLinks adds the ones that must come behind them.
                childSink.flush();
                return outcome;
            },
            [&](WalkOutcome&& outcome) {
                // Changes the list and the log without a lock, so the outcomes must be handed over
                // one at a time.
                level.list.offer(NodeBuilders::pendingNode(std::move(outcome.node)));
                level.log.merge(outcome.skipped);
            });
    } catch (...) {
        // The order decides which error the caller sees: the memory limit first, then a failure
        // stored by the index, and only then the exception that ended the walks.
        if (counter->memoryExceeded()) {
            throw ScanError::memoryLimit();
        }
        index.raiseFailure();
        throw;
    }
    checkCancellation(stop);
    // The same conditions are tested once more for walks that ended without throwing; a limit that
    // was passed still fails the scan.
    if (counter->memoryExceeded()) {
        throw ScanError::memoryLimit();
    }
    index.raiseFailure();

    // Must follow the walks, when the names are all known, and come before the counter's state is
    // read below, because it corrects the counts and adds to the skip log.
    const std::vector<HardLinkNames::Name> displaced =
        settleHardLinks(*context.linkNames, index.get(), level.log, *counter);
    const DiskNodePtr rootNode =
        withdrawNames(makeRootNode(level.list, rootPath, rootValues, level.base == nullptr), displaced);
    // In builds where Qt's assertions are off, the condition is not evaluated, so the check of the
    // whole tree costs nothing there.
    Q_ASSERT_X(TreeInvariants::broken(*rootNode, displaced) == 0, "DiskScanner::scan", TreeInvariants::kBroken);
    if (index.get()) {
        // The root's row comes last because its totals are known only now. It has to be flushed
        // before finish() closes the recording.
        sink.add(*rootNode);
        sink.flush();
        index.get()->finish();
        Q_ASSERT_X(TreeInvariants::brokenInIndex(index.get()->path()) == 0, "DiskScanner::scan", TreeInvariants::kBroken);
    }

    const QDateTime finishedAt = QDateTime::currentDateTimeUtc();
    const ScanCounter::State state = counter->state();
    // Stopped before the final progress, so no older figures can arrive after it and the sink is
    // not called from two threads at once.
    reporter.stop();
    if (onProgress) {
        ScanProgress final;
        final.filesWalked = state.files;
        // Taken from the finished tree, so the last figure published equals the size in the
        // result.
        final.bytesSeen = rootNode->allocatedSize;
        final.currentPath = rootPath;
        final.startedAt = startedAt;
        final.estimatedTotalBytes = estimatedTotal;
        onProgress(final);
    }
    // Also catches a stop requested from within the final callback; the index has not been kept
    // yet and is discarded.
    checkCancellation(stop);

    ScanResult result;
    if (index.get()) {
        result.indexRetention = ScanIndex::RetentionToken::make(index.get()->path());
        result.indexPath = index.get()->path();
    }
    result.id = QUuid::createUuid();
    result.root = rootNode;
    result.startedAt = startedAt;
    result.finishedAt = finishedAt;
    result.filesWalked = state.files;
    // The extra one is the root itself, which is listed here and not walked as a subfolder.
    result.foldersWalked = state.folders + 1;
    // Only the sample of paths is cut to 80; skippedCount below keeps the full number. Samples of
    // 60 and 30 paths give 80 paths, the first 60 from the log.
    result.skippedPaths = level.log.sample + state.excludedSample;
    if (result.skippedPaths.size() > kMaxSkippedPaths) {
        result.skippedPaths = result.skippedPaths.mid(0, kMaxSkippedPaths);
    }
    result.skippedCount = level.log.total + state.excluded;
    result.volumeName = volume.name;
    result.volumeCapacity = volume.capacity;
    result.volumeFree = volume.free;
    result.summaryOnly = configuration.summaryOnly;
    ScanCoverage coverage = level.log.coverage;
    coverage.merge(state.coverage);
    result.coverage = coverage;
    // Nothing that can fail may follow this line. The guard still destroys the index object on
    // return, but no longer discards the index.
    index.keep();
    return result;
}

// Splits the path into parent and name and reads the entry relative to the opened parent.
// "/etc/hosts/" is cleaned to "/etc/hosts" and read as "hosts" in "/etc".
DiskNodePtr DiskScanner::entryNode(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    // Rejects a bare name without a slash, an empty path, and "/" itself, which has no name within
    // a parent.
    if (slash < 0 || name.isEmpty()) {
        return nullptr;
    }
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    // O_PATH is enough for looking up an entry relative to the folder and does not need the right
    // to read the folder's listing.
    const int folder = ::open(FileNameCodec::encode(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return nullptr;
    }
    const QByteArray raw = FileNameCodec::encode(name);
    const std::string full = clean.toStdString();
    EntryAttributes values;
    const int error = DirectoryReader::readAttributes(folder, raw.constData(), full, raw.toStdString(), nullptr, values);
    ::close(folder);
    if (error != 0 || !(values.isDirectory || values.isRegularFile)) {
        return nullptr;
    }
    // Sizes and file count are left at their defaults for folders and packages alike, as nothing
    // inside is looked at.
    if (values.isDirectory) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = clean, .name = name, .isDirectory = true,
                                 .isPackage = values.isPackage,
                                 .modified = NodeBuilders::toDate(values.modified),
                                 .created = NodeBuilders::toDate(values.created)});
    }
    const NodeBuilders::LeafSizes sizes = NodeBuilders::leafSizes(values);
    return DiskNode::create({.id = QUuid::createUuid(), .path = clean, .name = name, .logicalSize = sizes.logical,
                             .allocatedSize = sizes.allocated, .allocationIsEstimated = sizes.estimated,
                             .fileCount = 1, .modified = NodeBuilders::toDate(values.modified),
                             .created = NodeBuilders::toDate(values.created)});
}

} // namespace qv
