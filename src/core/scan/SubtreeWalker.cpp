#include "core/scan/SubtreeWalker.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/scan/DirectoryReader.hpp"
#include "core/scan/ScanIndex.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qv::SubtreeWalker {

namespace {

void entryChecks(const WalkContext& context, const std::stop_token& stop)
{
    checkCancellation(stop);
    if (context.counter->memoryExceeded()) {
        throw ScanError::memoryLimit();
    }
    if (context.index && context.index->hasFailure()) {
        std::rethrow_exception(context.index->failure());
    }
}

void failureChecks(const WalkContext& context)
{
    if (context.counter->memoryExceeded()) {
        throw ScanError::memoryLimit();
    }
    if (context.index && context.index->hasFailure()) {
        std::rethrow_exception(context.index->failure());
    }
}

struct Sums {
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
    void add(const DiskNode& node)
    {
        logical += node.logicalSize;
        allocated += node.allocatedSize;
        files += node.fileCount;
    }
};

QString folderName(const FolderRef& folder)
{
    if (!folder.name.empty()) {
        return NodeBuilders::toQString(folder.name);
    }
    const size_t slash = folder.path.rfind('/');
    return NodeBuilders::toQString(slash == std::string::npos ? folder.path : folder.path.substr(slash + 1));
}

// A folder below the deepest level walked: its contents summed and recorded,
// none kept as a node.
DiskNodePtr summedFolder(const FolderRef& folder, const QString& path, const QString& name,
                         const WalkContext& context, IndexSink& sink, const std::stop_token& stop)
{
    const DeepSum sum = NodeBuilders::deepSum(folder.path, folder.where, context, folder.values, sink, stop);
    DiskNodePtr node = DiskNode::create({.id = newNodeId(), .path = path, .name = name, .isDirectory = true,
                                         .logicalSize = std::max<qint64>(0, sum.logical),
                                         .allocatedSize = std::max<qint64>(0, sum.allocated),
                                         .allocationIsEstimated = sum.estimated, .fileCount = sum.files,
                                         .modified = NodeBuilders::toDate(sum.newest),
                                         .created = NodeBuilders::toDate(folder.values.created),
                                         .isUnreadable = sum.unreadable});
    sink.add(*node);
    return node;
}

// The children a walked folder keeps as nodes, in the order charts draw:
// its folders and files within their caps, and no more than the scan's node
// budget grants (the rest rolled up).
std::vector<DiskNodePtr> keptChildren(BoundedChildren& folderList, PendingChildList& fileList,
                                      const ChildListShape& fileShape, const QString& path, NodeBudget& budget)
{
    std::vector<DiskNodePtr> children = folderList.finish(path);
    std::vector<DiskNodePtr> fileNodes = finishPendingChildren(fileList, path, fileShape.rollUp);
    children.reserve(children.size() + fileNodes.size());
    std::move(fileNodes.begin(), fileNodes.end(), std::back_inserter(children));
    std::stable_sort(children.begin(), children.end(), LargerFirst());
    const qint64 wanted = qint64(children.size());
    const qint64 granted = budget.take(wanted);
    if (granted < wanted) {
        BoundedChildren more(granted, RollUpKind::moreItems, granted);
        for (DiskNodePtr& child : children) {
            more.offer(std::move(child));
        }
        children = more.finish(path);
    }
    children.shrink_to_fit();
    return children;
}

} // namespace

void listFolder(int fd, const std::string& path, const std::string& rawPath, const WalkContext& context,
                const std::stop_token& stop, std::vector<std::string>& unreadable, const EntryHandler& onEntry)
{
    DirectoryReader reader(fd, false);
    const ScanFaults* faults = context.faults.get();
    const bool includeHidden = context.configuration.includeHidden;
    const int chunk = std::max(context.configuration.enumerationChunk, 256);
    std::string childPath = path;
    std::string childRaw = rawPath;
    if (childPath.size() > 1) {
        childPath.push_back('/');
    }
    if (childRaw.size() > 1) {
        childRaw.push_back('/');
    }
    const size_t pathBase = childPath.size();
    const size_t rawBase = childRaw.size();
    std::string_view rawName;
    unsigned char type = 0;
    int k = 0;
    bool stopped = false;
    std::optional<bool> folderInTrash;
    const auto afterChunk = [&](int entries) {
        if (context.reliefValve) {
            context.reliefValve->tick(entries);
        }
        context.counter->measureMemory();
    };
    while (!stopped) {
        if (stop.stop_requested()) {
            break;
        }
        if (k % 256 == 0 && context.shouldStop()) {
            break;
        }
        if (!reader.next(rawName, type)) {
            break;
        }
        ++k;
        if (!includeHidden && rawName.front() == '.') {
            continue; // hidden entries are not listed at all
        }
        childPath.resize(pathBase);
        NodeBuilders::appendDisplayName(childPath, rawName);
        childRaw.resize(rawBase);
        childRaw.append(rawName);
        const std::string_view name = std::string_view(childPath).substr(pathBase);

        EntryAttributes values;
        if (type == DT_LNK) {
            values.isSymbolicLink = true;
            values.isHidden = rawName.front() == '.';
        } else if (DirectoryReader::readAttributes(fd, rawName.data(), childPath, name, faults, values) != 0) {
            unreadable.push_back(childPath);
            continue;
        }
        const WalkContext::Kind kind = context.classify(childPath, name, values, &folderInTrash);
        onEntry(kind, childPath, childRaw, name, rawName, values);
        if (k >= chunk) {
            afterChunk(k);
            k = 0;
        }
    }
    if (reader.error() != 0) {
        unreadable.push_back(path);
    }
    afterChunk(k);
}

void runWalkGroup(size_t count, int width, const std::stop_token& stop,
                  const std::function<WalkOutcome(size_t, const std::stop_token&)>& work,
                  const std::function<void(WalkOutcome&&)>& merge)
{
    if (count == 0) {
        return;
    }
    std::stop_source group;
    std::stop_callback forward(stop, [&group] { group.request_stop(); });
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<WalkOutcome> done;
    std::exception_ptr firstFailure;
    std::atomic<size_t> next{0};
    size_t running = 0;

    const size_t threads = std::min(count, size_t(std::max(1, width)));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    running = threads;
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            const std::stop_token token = group.get_token();
            for (;;) {
                if (token.stop_requested()) {
                    break;
                }
                const size_t i = next.fetch_add(1);
                if (i >= count) {
                    break;
                }
                try {
                    WalkOutcome outcome = work(i, token);
                    std::lock_guard lock(mutex);
                    done.push_back(std::move(outcome));
                    changed.notify_all();
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!firstFailure) {
                        firstFailure = std::current_exception();
                    }
                    group.request_stop();
                    changed.notify_all();
                    break;
                }
            }
            std::lock_guard lock(mutex);
            --running;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return !done.empty() || running == 0; });
        while (!done.empty() && !firstFailure) {
            WalkOutcome outcome = std::move(done.front());
            done.pop_front();
            lock.unlock();
            try {
                merge(std::move(outcome));
            } catch (...) {
                lock.lock();
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                }
                group.request_stop();
                lock.unlock();
            }
            lock.lock();
        }
        if (firstFailure) {
            done.clear(); // outcomes of a failed group are dropped
        }
        if (running == 0 && done.empty()) {
            break;
        }
    }
    lock.unlock();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
    // A stop requested from outside with every walk already ended is the
    // caller's to notice.
}

WalkOutcome walk(const FolderRef& folder, int depth, const WalkContext& context, const std::stop_token& stop,
                 IndexSink& sink)
{
    entryChecks(context, stop);
    WalkOutcome outcome;
    const ScanConfiguration& configuration = context.configuration;
    const QString path = NodeBuilders::toQString(folder.path);
    const QString name = folderName(folder);

    if (depth > configuration.maxDepth) {
        outcome.node = summedFolder(folder, path, name, context, sink, stop);
        return outcome;
    }

    const bool spent = context.nodeBudget->isSpent();
    const ChildListShape fileShape = ChildListShapes::files(depth, spent);
    const ChildListShape folderShape = ChildListShapes::folders(depth, spent);
    PendingChildList fileList(fileShape.cap, fileShape.slack);
    BoundedChildren folderList(folderShape.cap, folderShape.rollUp, folderShape.slack);
    Sums sums;
    std::vector<FolderRef> subfolders;
    std::vector<std::string> unreadable;

    int error = 0;
    const int fd = DirectoryReader::open(folder.where, folder.path, context.faults.get(),
                                         folder.values.inode ? &folder.values : nullptr, folder.values.owner, &error);
    auto own = fd >= 0 ? std::make_shared<const FolderDescriptor>(fd, true) : nullptr;
    if (fd < 0) {
        unreadable.push_back(folder.path);
    } else {
        qint64 files = 0;
        qint64 bytes = 0;
        listFolder(fd, folder.path, folder.rawPath, context, stop, unreadable,
                   [&](WalkContext::Kind kind, const std::string& childPath, const std::string& childRaw,
                       std::string_view childName, std::string_view rawName, const EntryAttributes& values) {
                       switch (kind) {
                       case WalkContext::Kind::skip:
                           outcome.skipped.record(NodeBuilders::toQString(childPath),
                                                  ScanCoverage::Reason::otherExclusion);
                           break;
                       case WalkContext::Kind::otherVolume:
                           outcome.skipped.record(NodeBuilders::toQString(childPath),
                                                  ScanCoverage::Reason::mountedVolume);
                           break;
                       case WalkContext::Kind::unreadableVolume:
                           outcome.skipped.record(NodeBuilders::toQString(childPath), ScanCoverage::Reason::unreadable);
                           break;
                       case WalkContext::Kind::file: {
                           const NodeBuilders::LeafSizes leaf = NodeBuilders::leafSizes(values);
                           files += 1;
                           bytes += leaf.allocated;
                           sums.logical += leaf.logical;
                           sums.allocated += leaf.allocated;
                           sums.files += 1;
                           if (!context.defersRow(values)) {
                               sink.add(childPath, childName, false, false, leaf.logical, leaf.allocated, 1,
                                        values.modified, values.created, leaf.estimated);
                           }
                           fileList.offer(NodeBuilders::pendingLeaf(leaf, values, childName));
                           break;
                       }
                       case WalkContext::Kind::package: {
                           DiskNodePtr node = NodeBuilders::packageNode(childPath, FolderLocation{own, std::string(rawName)},
                                                                        childName, values, context, sink, stop);
                           sink.add(*node);
                           sums.add(*node);
                           fileList.offer(NodeBuilders::pendingNode(std::move(node)));
                           break;
                       }
                       case WalkContext::Kind::directory:
                           subfolders.push_back(FolderRef{childPath, childRaw, std::string(childName),
                                                          std::string(rawName), values, {}});
                           break;
                       }
                       if (files >= 256) {
                           context.counter->addFiles(files, bytes);
                           files = 0;
                           bytes = 0;
                       }
                   });
        context.counter->addFiles(files, bytes);
    }
    for (const std::string& p : unreadable) {
        outcome.skipped.record(NodeBuilders::toQString(p), ScanCoverage::Reason::unreadable);
    }
    failureChecks(context);

    std::stable_sort(subfolders.begin(), subfolders.end(),
                     [](const FolderRef& a, const FolderRef& b) { return a.name < b.name; });
    if (context.faults && context.faults->reverseWalkOrder) {
        std::reverse(subfolders.begin(), subfolders.end());
    }

    // Deep folders let go of their descriptor before their subfolders are
    // walked; those open from the deepest folder that kept one.
    if (depth > kHeldDescriptorDepth) {
        own.reset();
    }
    for (FolderRef& subfolder : subfolders) {
        subfolder.where = folder.where.child(subfolder.rawName, own);
    }
    const auto merge = [&](WalkOutcome&& child) {
        sums.add(*child.node);
        folderList.offer(std::move(child.node));
        outcome.skipped.merge(child.skipped);
    };
    if (depth <= configuration.parallelDepth && subfolders.size() >= 2 && context.concurrency->tryAcquire()) {
        struct SlotGuard {
            ConcurrencyLimiter& limiter;
            ~SlotGuard() { limiter.release(); }
        } slot{*context.concurrency};
        sink.flush();
        runWalkGroup(
            subfolders.size(), configuration.workerWidth, stop,
            [&](size_t i, const std::stop_token& token) {
                IndexSink childSink(context.index);
                WalkOutcome child = walk(subfolders[i], depth + 1, context, token, childSink);
                childSink.flush();
                return child;
            },
            merge);
    } else {
        for (const FolderRef& subfolder : subfolders) {
            checkCancellation(stop);
            merge(walk(subfolder, depth + 1, context, stop, sink));
        }
    }
    subfolders.clear();
    subfolders.shrink_to_fit();

    std::vector<DiskNodePtr> children = keptChildren(folderList, fileList, fileShape, path, *context.nodeBudget);
    outcome.node = DiskNode::create({.id = newNodeId(), .path = path, .name = name, .isDirectory = true,
                                     .logicalSize = sums.logical, .allocatedSize = sums.allocated,
                                     .fileCount = sums.files, .modified = NodeBuilders::toDate(folder.values.modified),
                                     .created = NodeBuilders::toDate(folder.values.created),
                                     .children = std::move(children), .isUnreadable = fd < 0});
    sink.add(*outcome.node);
    return outcome;
}

} // namespace qv::SubtreeWalker
