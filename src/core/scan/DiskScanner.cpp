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
    ProgressReporter(QDateTime startedAt, std::shared_ptr<ScanCounter> counter, qint64 estimatedTotalBytes,
                     ScanIndex* index, DiskScanner::ProgressSink sink)
        : startedAt_(std::move(startedAt)), counter_(std::move(counter)), estimated_(estimatedTotalBytes),
          index_(index), sink_(std::move(sink))
    {
    }
    ~ProgressReporter() { stop(); }

    void start()
    {
        if (!sink_) {
            return;
        }
        thread_ = std::thread([this] { run(); });
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void run()
    {
        // The first publication comes at once, even for a scan that ends sooner.
        std::unique_lock lock(mutex_);
        for (bool first = true; first || !stopped_; first = false) {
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
    std::thread thread_;
};

QString standardisedRoot(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

QString resolvedOrSame(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

DiskScanner::IndexFactory DiskScanner::defaultIndexFactory()
{
    return [](const QString& root) { return std::make_unique<ScanIndex>(root); };
}

ScanResult DiskScanner::scan(const QString& rootArgument, const ScanConfiguration& configuration,
                             IndexFactory makeIndex, ProgressSink onProgress, std::stop_token stop)
{
    std::lock_guard serial(scanMutex_);
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const QString rootPath = standardisedRoot(rootArgument);
    // The walk names items by their bytes, the root included.
    const std::string rawRoot = FileNameCodec::encode(rootPath).toStdString();
    const std::string& root = rawRoot;

    // The root's own attributes, following a link given as the root itself.
    EntryAttributes rootValues;
    {
        const ScanFaults* faults = environment_.faults.get();
        int error = faults && faults->readAttributes ? faults->readAttributes(root) : 0;
        struct statx stx {};
        if (error == 0
            && ::statx(AT_FDCWD, rawRoot.c_str(), AT_NO_AUTOMOUNT,
                       STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_BTIME, &stx)
                != 0) {
            error = errno;
        }
        if (error != 0) {
            throw ScanError::rootUnreadable(rootPath);
        }
        rootValues.isDirectory = (stx.stx_mode & S_IFMT) == S_IFDIR;
        rootValues.volume = quint64(makedev(stx.stx_dev_major, stx.stx_dev_minor));
        if (stx.stx_mask & STATX_INO) {
            rootValues.inode = quint64(stx.stx_ino);
        }
        if (stx.stx_mask & STATX_MTIME) {
            rootValues.modified = referenceSeconds(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
        }
        if (stx.stx_mask & STATX_BTIME) {
            rootValues.created = referenceSeconds(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
        }
        const QString leaf = QFileInfo(rootPath).fileName();
        rootValues.isPackage = rootValues.isDirectory && ScanRules::isPackageName(leaf.toStdString());
    }
    if (!rootValues.isDirectory) {
        throw ScanError::notADirectory(rootPath);
    }

    const bool fullDisk = rootPath == "/";
    const QString resolvedRoot = resolvedOrSame(rootPath);
    auto accepted = std::make_shared<std::unordered_set<quint64>>(
        ScanVolumes::acceptedVolumeIDs(resolvedRoot, *rootValues.volume, environment_.volumes));
    const ScanVolumes::VolumeDetails volume = ScanVolumes::volumeInfo(resolvedRoot, environment_.volumes);
    const bool wholeVolume = fullDisk || resolvedRoot == volume.mountPath;
    const qint64 estimatedTotal = wholeVolume ? std::max<qint64>(0, volume.capacity - volume.free - volume.reserved) : 0;

    auto directoryGuard = std::make_shared<InodeGuard>(32);
    auto linkNames = std::make_shared<HardLinkNames>(32);
    if (rootValues.inode) {
        directoryGuard->claim(*rootValues.inode, *rootValues.volume);
    }
    const qint64 budget = configuration.retainedNodeBudget ? qint64(*configuration.retainedNodeBudget)
                                                           : (wholeVolume ? kVolumeNodeBudget : kFolderNodeBudget);

    std::unique_ptr<ScanIndex> index;
    if (!configuration.summaryOnly) {
        index = (makeIndex ? makeIndex : defaultIndexFactory())(rootPath);
    }
    // Discards the index on every failure from here on.
    struct IndexGuard {
        std::unique_ptr<ScanIndex>& index;
        bool keep = false;
        ~IndexGuard()
        {
            if (index && !keep) {
                index->discard();
            }
        }
    } indexGuard{index};

    auto counter = std::make_shared<ScanCounter>(configuration.memoryCeilingBytes, environment_.footprint);
    ProgressReporter reporter(startedAt, counter, estimatedTotal, index.get(), onProgress);
    reporter.start();

    WalkContext context;
    context.configuration = configuration;
    context.index = index.get();
    context.acceptedVolumeIDs = accepted;
    context.isFullDiskRoot = fullDisk;
    context.directoryGuard = directoryGuard;
    context.linkNames = linkNames;
    context.trash = environment_.trash ? environment_.trash
                                       : std::make_shared<const TrashLocations>(TrashLocations::current());
    context.nodeBudget = std::make_shared<NodeBudget>(budget);
    context.concurrency = std::make_shared<ConcurrencyLimiter>(
        std::max(1, std::min(int(std::thread::hardware_concurrency()), configuration.maxConcurrentFanout)));
    if (configuration.mallocReliefInterval) {
        context.reliefValve = std::make_shared<ReliefValve>(std::max(*configuration.mallocReliefInterval, 10'000));
    }
    context.counter = counter;
    context.faults = environment_.faults;

    PendingChildList rootList(ChildListShapes::root.cap, ChildListShapes::root.slack);
    SkipLog rootLog;
    std::vector<FolderRef> subfolders;
    std::vector<std::string> unreadable;
    IndexSink sink(index.get());

    int openError = 0;
    const int rootFd = DirectoryReader::open(AT_FDCWD, rawRoot.c_str(), root, environment_.faults.get(), nullptr,
                                             std::nullopt, &openError, true);
    const auto rootBase = rootFd >= 0 ? std::make_shared<const FolderDescriptor>(rootFd, true) : nullptr;
    if (rootFd < 0) {
        unreadable.push_back(root);
    } else {
        qint64 files = 0;
        qint64 bytes = 0;
        SubtreeWalker::listFolder(
            rootFd, root, rawRoot, context, stop, unreadable,
            [&](WalkContext::Kind kind, const std::string& childPath, const std::string& childRaw,
                std::string_view name, std::string_view rawName, const EntryAttributes& values) {
                switch (kind) {
                case WalkContext::Kind::skip:
                    rootLog.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::otherExclusion);
                    break;
                case WalkContext::Kind::otherVolume:
                    rootLog.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::mountedVolume);
                    break;
                case WalkContext::Kind::unreadableVolume:
                    rootLog.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::unreadable);
                    break;
                case WalkContext::Kind::file: {
                    const NodeBuilders::LeafSizes leaf = NodeBuilders::leafSizes(values);
                    files += 1;
                    bytes += leaf.allocated;
                    if (!context.defersRow(values)) {
                        sink.add(childPath, name, false, false, leaf.logical, leaf.allocated, 1, values.modified,
                                 values.created, leaf.estimated);
                    }
                    rootList.offer(NodeBuilders::pendingLeaf(leaf, values, name));
                    break;
                }
                case WalkContext::Kind::package: {
                    DiskNodePtr node = NodeBuilders::packageNode(childPath, FolderLocation{rootBase, std::string(rawName)},
                                                                 name, values, context, sink, stop);
                    sink.add(*node);
                    rootList.offer(NodeBuilders::pendingNode(std::move(node)));
                    break;
                }
                case WalkContext::Kind::directory:
                    subfolders.push_back(FolderRef{childPath, childRaw, std::string(name), std::string(rawName), values,
                                                   FolderLocation{rootBase, std::string(rawName)}});
                    break;
                }
            });
        counter->addFiles(files, bytes);
    }
    sink.flush();
    for (const std::string& path : unreadable) {
        rootLog.record(NodeBuilders::toQString(path), ScanCoverage::Reason::unreadable);
    }
    if (index && index->hasFailure()) {
        std::rethrow_exception(index->failure());
    }
    checkCancellation(stop);

    // Top-level walks start in name order (code points after normalisation).
    {
        std::vector<std::pair<QList<uint>, size_t>> keys;
        keys.reserve(subfolders.size());
        for (size_t i = 0; i < subfolders.size(); ++i) {
            keys.push_back({NodeBuilders::toQString(subfolders[i].name).normalized(QString::NormalizationForm_C).toUcs4(), i});
        }
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (environment_.faults && environment_.faults->reverseWalkOrder) {
            std::reverse(keys.begin(), keys.end());
        }
        std::vector<FolderRef> sorted;
        sorted.reserve(subfolders.size());
        for (const auto& key : keys) {
            sorted.push_back(std::move(subfolders[key.second]));
        }
        subfolders = std::move(sorted);
    }

    try {
        SubtreeWalker::runWalkGroup(
            subfolders.size(), configuration.workerWidth, stop,
            [&](size_t i, const std::stop_token& token) {
                IndexSink childSink(index.get());
                WalkOutcome outcome = SubtreeWalker::walk(subfolders[i], 1, context, token, childSink);
                childSink.flush();
                return outcome;
            },
            [&](WalkOutcome&& outcome) {
                rootList.offer(NodeBuilders::pendingNode(std::move(outcome.node)));
                rootLog.merge(outcome.skipped);
            });
    } catch (...) {
        if (counter->memoryExceeded()) {
            throw ScanError::memoryLimit();
        }
        if (index && index->hasFailure()) {
            std::rethrow_exception(index->failure());
        }
        throw;
    }

    checkCancellation(stop);
    if (counter->memoryExceeded()) {
        throw ScanError::memoryLimit();
    }
    if (index && index->hasFailure()) {
        std::rethrow_exception(index->failure());
    }

    // Of each file with several names, one name is measured now that every
    // name is known: its row goes to the index, behind every row the walks
    // recorded; a name measured before a better one came up leaves the counts
    // and the folders above it again; the index learns the names not measured.
    std::vector<HardLinkNames::Name> displaced;
    {
        ScanIndex::Batch settled;
        qint64 displacedBytes = 0;
        linkNames->forEachFile([&](const HardLinkNames::Name& measured,
                                   const std::vector<HardLinkNames::OtherName>& others) {
            if (index) {
                const std::string_view path(measured.path);
                settled.add(path, path.substr(path.rfind('/') + 1), false, false, measured.logical,
                            measured.allocated, 1, measured.modified, measured.created, measured.estimated);
            }
            for (const HardLinkNames::OtherName& other : others) {
                if (index) {
                    settled.addOtherName(other.path, measured.path);
                }
                if (other.displaced) {
                    rootLog.record(NodeBuilders::toQString(other.path), ScanCoverage::Reason::otherExclusion);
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
                settled.clear();
            }
        });
        counter->addFiles(-qint64(displaced.size()), -displacedBytes);
        if (index) {
            index->record(std::move(settled));
        }
        std::sort(displaced.begin(), displaced.end(),
                  [](const HardLinkNames::Name& a, const HardLinkNames::Name& b) { return a.path < b.path; });
    }

    std::vector<DiskNodePtr> children =
        finishPendingChildren(rootList, rootPath, ChildListShapes::root.rollUp);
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
    if (rootName.isEmpty()) {
        rootName = rootPath;
    }
    DiskNodePtr rootNode = DiskNode::create({.id = newNodeId(), .path = rootPath, .name = rootName, .isDirectory = true,
                                             .isPackage = rootValues.isPackage, .logicalSize = logical,
                                             .allocatedSize = allocated, .fileCount = fileCount,
                                             .modified = NodeBuilders::toDate(rootValues.modified),
                                             .created = NodeBuilders::toDate(rootValues.created),
                                             .children = std::move(children), .isUnreadable = rootFd < 0});
    rootNode = withdrawNames(rootNode, displaced);
    Q_ASSERT_X(TreeInvariants::broken(*rootNode, displaced) == 0, "DiskScanner::scan", TreeInvariants::kBroken);
    if (index) {
        sink.add(*rootNode);
        sink.flush();
        index->finish();
        Q_ASSERT_X(TreeInvariants::brokenInIndex(index->path()) == 0, "DiskScanner::scan", TreeInvariants::kBroken);
    }

    const QDateTime finishedAt = QDateTime::currentDateTimeUtc();
    const ScanCounter::State state = counter->state();
    reporter.stop();
    if (onProgress) {
        ScanProgress final;
        final.filesWalked = state.files;
        final.bytesSeen = rootNode->allocatedSize;
        final.currentPath = rootPath;
        final.startedAt = startedAt;
        final.estimatedTotalBytes = estimatedTotal;
        onProgress(final);
    }
    checkCancellation(stop);

    ScanResult result;
    if (index) {
        result.indexRetention = ScanIndex::RetentionToken::make(index->path());
        result.indexPath = index->path();
    }
    result.id = QUuid::createUuid();
    result.root = rootNode;
    result.startedAt = startedAt;
    result.finishedAt = finishedAt;
    result.filesWalked = state.files;
    result.foldersWalked = state.folders + 1;
    result.skippedPaths = rootLog.sample + state.excludedSample;
    if (result.skippedPaths.size() > kMaxSkippedPaths) {
        result.skippedPaths = result.skippedPaths.mid(0, kMaxSkippedPaths);
    }
    result.skippedCount = rootLog.total + state.excluded;
    result.volumeName = volume.name;
    result.volumeCapacity = volume.capacity;
    result.volumeFree = volume.free;
    result.summaryOnly = configuration.summaryOnly;
    ScanCoverage coverage = rootLog.coverage;
    coverage.merge(state.coverage);
    result.coverage = coverage;
    indexGuard.keep = true;
    return result;
}

DiskNodePtr DiskScanner::entryNode(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    if (slash < 0 || name.isEmpty()) {
        return nullptr;
    }
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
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
