/*
 * Turns what a scan walk finds on disk into nodes, light list records and index rows. Plain files
 * become a node or a PendingChild record that gets its node later, when finishPendingChildren
 * materialises the records the bounded list kept. A package goes through deepSum, which walks the
 * whole subtree with its own stack, passes file rows to the IndexSink as it goes and holds folder
 * rows back until the walk ends, when recordDeepFolders adds each folder's sums into its parent.
 * Progress, exclusions and totals go to the ScanCounter of the walk's context.
 */
#include "core/scan/NodeBuilders.hpp"

#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/scan/DirectoryReader.hpp"

#include <QByteArrayView>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unordered_map>
#include <unordered_set>

namespace qv {

void IndexSink::add(const DiskNode& node)
{
    // Synthetic nodes, such as roll-ups, stand for no entry of their own on disk, so they get no
    // row.
    if (!index_ || node.isSynthetic) {
        return;
    }
    batch_.add(node);
    if (batch_.size() >= kFlushRows) {
        flush();
    }
}

void IndexSink::flush()
{
    if (index_ && !batch_.empty()) {
        index_->record(std::move(batch_));
        // A moved-from batch has no guaranteed content, so a fresh one is assigned before more
        // rows are added.
        batch_ = ScanIndex::Batch();
    }
}

// A record that already carries a node returns that node and ignores parentPath. Otherwise each
// call builds a new node with a new id, so calling it twice for one record gives two distinct
// nodes.
DiskNodePtr PendingChild::materialize(const QString& parentPath) const
{
    if (node) {
        return node;
    }
    const QString qName = NodeBuilders::toQString(name);
    // A parent that already ends in a slash gets no second one: "/" and "usr" give "/usr", while
    // "/usr" and "lib" give "/usr/lib".
    const QString path = parentPath.endsWith('/') ? parentPath + qName : parentPath + '/' + qName;
    return DiskNode::create({.id = newNodeId(), .path = path, .name = qName, .logicalSize = logical,
                             .allocatedSize = allocated, .allocationIsEstimated = estimated, .fileCount = files,
                             .modified = NodeBuilders::toDate(modified), .created = NodeBuilders::toDate(created)});
}

std::vector<DiskNodePtr> finishPendingChildren(PendingChildList& list, const QString& parentPath,
                                               RollUpKind rollUp)
{
    std::vector<PendingChild> kept = list.takeSorted();
    std::vector<DiskNodePtr> nodes;
    // One slot more than the kept children leaves room for the roll-up, so inserting it needs no
    // reallocation.
    nodes.reserve(kept.size() + 1);
    for (const PendingChild& child : kept) {
        nodes.push_back(child.materialize(parentPath));
    }
    insertRollUp(nodes, makeRollUpNode(parentPath, rollUp, list.dropped()));
    return nodes;
}

namespace NodeBuilders {

QString toQString(std::string_view bytes) { return FileNameCodec::decode(bytes); }

std::optional<QDateTime> toDate(std::optional<double> referenceSeconds)
{
    // A missing time stays missing. A value of 0 is a real time and is converted like the others.
    if (!referenceSeconds) {
        return std::nullopt;
    }
    return fromReferenceSeconds(*referenceSeconds);
}

// Counts the file as a side effect, so call it once per file. pendingLeaf builds its record
// without touching the counter.
DiskNodePtr leafNode(std::string_view path, std::string_view name, const EntryAttributes& values,
                     ScanCounter& counter)
{
    const LeafSizes sizes = leafSizes(values);
    counter.addFiles(1, sizes.allocated);
    return DiskNode::create({.id = newNodeId(), .path = toQString(path), .name = toQString(name),
                             .isPackage = values.isPackage, .logicalSize = sizes.logical,
                             .allocatedSize = sizes.allocated, .allocationIsEstimated = sizes.estimated, .fileCount = 1,
                             .modified = toDate(values.modified), .created = toDate(values.created)});
}

DiskNodePtr packageNode(std::string_view path, const FolderLocation& where, std::string_view name,
                        const EntryAttributes& values, const WalkContext& context, IndexSink& sink,
                        const std::stop_token& stop)
{
    // The sum has already added the package's files to the counter and its contents to the sink,
    // so neither is done again here. If the sum was interrupted, the node carries the totals
    // reached by then.
    const DeepSum sum = deepSum(path, where, context, values, sink, stop);
    return DiskNode::create({.id = newNodeId(), .path = toQString(path), .name = toQString(name), .isPackage = true,
                             .logicalSize = std::max<qint64>(0, sum.logical),
                             .allocatedSize = std::max<qint64>(0, sum.allocated),
                             .allocationIsEstimated = sum.estimated, .fileCount = std::max<qint64>(1, sum.files),
                             .modified = toDate(sum.newest), .created = toDate(values.created)});
}

namespace {

// During the walk this holds the files lying directly in one folder; recordDeepFolders then adds
// the subfolders' sums to it.
struct Sums {
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
    bool estimated = false;
};

// Kept from the moment a folder is met until the walk ends, because its row needs the sums of its
// whole subtree. Folders that later fail to open are in the list too.
struct FolderMet {
    std::string path;
    std::string name;
    EntryAttributes values;
};

// A folder waiting to be opened. Level 0 is the folder deepSum was called for, and the level
// decides whether the descriptor is held for subfolders.
struct PendingFolder {
    std::string path;
    FolderLocation where;
    int level = 0;
    std::optional<quint32> owner;
};

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty view. The result
// points into the argument's bytes and must not outlive them.
std::string_view parentOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Why an entry below a deep folder is left out, if it is; reads its
// attributes into values otherwise.
std::optional<ScanCoverage::Reason> deepExclusion(int folderFd, std::string_view name, unsigned char type,
                                                  const std::string& childPath, const WalkContext& context,
                                                  EntryAttributes& values)
{
    // The directory entry already tells that this is a link, so its attributes are not read.
    if (type == DT_LNK) {
        values.isSymbolicLink = true;
    } else if (DirectoryReader::readAttributes(folderFd, name.data(), childPath, name, context.faults.get(), values)
               != 0) {
        return ScanCoverage::Reason::unreadable;
    }
    if (values.isSymbolicLink || ScanRules::isSkippedName(name)
        || (context.isFullDiskRoot && ScanRules::shouldSkipSystemPath(childPath))) {
        return ScanCoverage::Reason::otherExclusion;
    }
    // This keeps a rule deepSum relies on: an entry that passes has a volume, which is
    // dereferenced there when a directory is claimed.
    if (!values.volume) {
        return ScanCoverage::Reason::unreadable;
    }
    if (!context.acceptsVolume(values)) {
        return ScanCoverage::Reason::mountedVolume;
    }
    return std::nullopt;
}

// Writes the rows of the folders met below a deep folder, deepest first, so
// each folder row holds its whole subtree.
void recordDeepFolders(const std::vector<FolderMet>& folders, std::unordered_map<std::string, Sums>& sums,
                       const std::unordered_set<std::string>& unreadableFolders, IndexSink& sink)
{
    std::vector<size_t> order(folders.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // A path is always longer than those of the folders above it, so sorting by length puts each
    // folder after everything below it. Unrelated folders of equal length keep the order in which
    // they were met.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return folders[a].path.size() > folders[b].path.size(); });
    for (size_t i : order) {
        const FolderMet& folder = folders[i];
        const Sums own = sums[folder.path];
        // With 5 bytes in /r/a/b and 3 in /r/a, /r/a/b is written first as 5 and raises /r/a to 8,
        // which is then written as 8 and added to /r. If /r is the folder being summed, it
        // collects the sum but gets no row here, as it is not in the list.
        Sums& parent = sums[std::string(parentOf(folder.path))];
        parent.logical += own.logical;
        parent.allocated += own.allocated;
        parent.files += own.files;
        parent.estimated = parent.estimated || own.estimated;
        sink.add(folder.path, folder.name, true, folder.values.isPackage, own.logical, own.allocated, own.files,
                 folder.values.modified, folder.values.created, own.estimated,
                 !unreadableFolders.empty() && unreadableFolders.count(folder.path) > 0);
    }
}

} // namespace

// Appends the bytes unchanged; decoding happens in toQString.
void appendDisplayName(std::string& out, std::string_view name)
{
    out.append(name);
}

// Walks with an explicit stack instead of recursion, so deep nesting does not use up the thread's
// call stack. Each admitted file is added both to the total and to the sums of the folder directly
// holding it.
DeepSum deepSum(std::string_view path, const FolderLocation& where, const WalkContext& context,
                const EntryAttributes& top, IndexSink& sink, const std::stop_token& stop)
{
    DeepSum total;
    // The seed is the top folder's own date. Below it, admitted files can raise the value; the
    // dates of subfolders are not considered.
    total.newest = top.modified;
    ScanCounter& counter = *context.counter;
    const ScanFaults* faults = context.faults.get();
    const bool includeHidden = context.configuration.includeHidden;
    // A configured chunk below 256, zero included, is raised to 256.
    const qint64 chunk = std::max(context.configuration.enumerationChunk, 256);

    std::vector<FolderMet> folders;
    std::unordered_set<std::string> unreadableFolders;
    std::unordered_map<std::string, Sums> sums;
    std::vector<PendingFolder> stack;
    stack.push_back({std::string(path), where, 0, top.owner});

    bool interrupted = false; // memory, index failure or cancellation
    bool limitReached = false;
    qint64 inChunk = 0;
    qint64 entryIndex = 0;
    const auto afterChunk = [&] {
        if (context.reliefValve) {
            context.reliefValve->tick(inChunk);
        }
        counter.measureMemory();
        inChunk = 0;
    };

    std::string childPath;
    while (!stack.empty() && !interrupted && !limitReached) {
        // Moved out before the pop, because the loop below pushes subfolders onto the same stack
        // and could invalidate a reference into it.
        const PendingFolder folder = std::move(stack.back());
        stack.pop_back();
        int error = 0;
        const int fd = DirectoryReader::open(folder.where, folder.path, faults, nullptr, folder.owner, &error);
        if (fd < 0) {
            counter.addExcluded(toQString(folder.path), ScanCoverage::Reason::unreadable);
            // The top folder has no row here, so its failure is reported through the result. A
            // deeper folder is remembered by path, so that its row can be marked unreadable at the
            // end.
            if (folder.level == 0) {
                total.unreadable = true;
            } else {
                unreadableFolders.insert(folder.path);
            }
            continue;
        }
        // Shallow folders hold their descriptor for their subfolders (one
        // per level on the way down, as the stack is depth first); deeper
        // ones open from the deepest held folder.
        auto own = folder.level < kDeepSumHeldDescriptors ? std::make_shared<const FolderDescriptor>(fd, true)
                                                          : nullptr;
        DirectoryReader reader(fd, !own);
        Sums* folderSums = nullptr;
        std::optional<bool> folderInTrash;
        std::string_view name;
        unsigned char type = 0;
        while (reader.next(name, type)) {
            // The context is asked at entries 0, 256, 512 and so on, counted across all folders;
            // the stop token is checked at each entry.
            if (entryIndex % 256 == 0 && context.shouldStop()) {
                interrupted = true;
                break;
            }
            if (stop.stop_requested()) {
                interrupted = true;
                break;
            }
            ++entryIndex;
            ++inChunk;
            if (!includeHidden && name.front() == '.') {
                continue;
            }
            childPath.assign(folder.path);
            // When the folder is "/", its path already ends in the separator.
            if (childPath.size() > 1) {
                childPath.push_back('/');
            }
            appendDisplayName(childPath, name);

            EntryAttributes values;
            if (const std::optional<ScanCoverage::Reason> reason =
                    deepExclusion(reader.fd(), name, type, childPath, context, values)) {
                counter.addExcluded(toQString(childPath), *reason);
                continue;
            }
            if (values.isDirectory) {
                // A refused claim leaves the directory out together with everything below it. A
                // directory without an inode number is taken without a claim.
                if (values.inode && !context.directoryGuard->claim(*values.inode, *values.volume)) {
                    counter.addExcluded(toQString(childPath), ScanCoverage::Reason::otherExclusion);
                    continue;
                }
                std::string displayName;
                appendDisplayName(displayName, name);
                folders.push_back({childPath, std::move(displayName), values});
                stack.push_back({childPath, folder.where.child(name, own), folder.level + 1, values.owner});
                continue;
            }
            // Entries that are neither directories nor regular files, such as sockets and pipes,
            // are passed over without being reported as excluded.
            if (!values.isRegularFile) {
                continue;
            }
            if (!context.admitsName(childPath, values, &folderInTrash)) {
                counter.addExcluded(toQString(childPath), ScanCoverage::Reason::otherExclusion);
                continue;
            }
            const LeafSizes sizes = leafSizes(values);
            total.logical += sizes.logical;
            total.allocated += sizes.allocated;
            total.files += 1;
            total.estimated = total.estimated || sizes.estimated;
            if (values.modified && (!total.newest || *values.modified > *total.newest)) {
                total.newest = values.modified;
            }
            // Looked up at the folder's first admitted file and reused for the rest. References
            // into an unordered_map stay valid when other keys are added.
            if (!folderSums) {
                folderSums = &sums[folder.path];
            }
            folderSums->logical += sizes.logical;
            folderSums->allocated += sizes.allocated;
            folderSums->files += 1;
            folderSums->estimated = folderSums->estimated || sizes.estimated;
            // A deferred file gets no row here, but its sizes are already in the totals.
            if (sink.enabled() && !context.defersRow(values)) {
                const std::string_view leafName = std::string_view(childPath).substr(childPath.rfind('/') + 1);
                sink.add(childPath, leafName, false, false, sizes.logical, sizes.allocated, 1, values.modified,
                         values.created, sizes.estimated);
            }
            // Reached only after an admitted file, so a run of skipped entries can make a chunk
            // longer than its set size. The file limit is tested here too, so the total may pass
            // it before the walk stops.
            if (inChunk >= chunk) {
                afterChunk();
                if (stop.stop_requested() || context.shouldStop()) {
                    interrupted = true;
                    break;
                }
                if (total.files >= kDeepSumFileLimit) {
                    limitReached = true;
                    break;
                }
            }
        }
        if (reader.error() != 0) {
            counter.addExcluded(toQString(folder.path), ScanCoverage::Reason::unreadable);
        }
    }
    if (!interrupted) {
        // Reports the entries since the last full chunk, then checks once more for a stop before
        // anything is written or counted.
        afterChunk();
        interrupted = stop.stop_requested() || context.shouldStop();
    }
    // File rows already given to the sink stay there; folder rows, folder counts and file counts
    // are left out.
    if (interrupted) {
        return total;
    }
    if (total.files >= kDeepSumFileLimit) {
        counter.addExcluded(toQString(path) + " (scan safety limit)", ScanCoverage::Reason::safetyLimit);
    }

    recordDeepFolders(folders, sums, unreadableFolders, sink);
    // The top folder is not in this count, as only folders met below it are in the list.
    counter.addFolders(qint64(folders.size()));
    counter.addFiles(total.files, total.allocated);
    return total;
}

// The file count stays at its default of 1, and the name is kept as raw bytes until materialize
// decodes it.
PendingChild pendingLeaf(const LeafSizes& leaf, const EntryAttributes& values, std::string_view name)
{
    PendingChild child;
    child.logical = leaf.logical;
    child.allocated = leaf.allocated;
    child.estimated = leaf.estimated;
    child.modified = values.modified;
    child.created = values.created;
    child.name.assign(name);
    return child;
}

// The node must not be null. Its fields are read before it is moved into the record, and the dates
// stay unset because materialize returns the node itself.
PendingChild pendingNode(DiskNodePtr node)
{
    PendingChild child;
    child.logical = node->logicalSize;
    child.allocated = node->allocatedSize;
    child.files = node->fileCount;
    child.estimated = node->allocationIsEstimated;
    // Encoded back to bytes, so that built nodes and plain files of equal size are ordered by the
    // same comparison of names.
    child.name = FileNameCodec::encodeStd(node->name);
    child.node = std::move(node);
    return child;
}

} // namespace NodeBuilders

} // namespace qv
