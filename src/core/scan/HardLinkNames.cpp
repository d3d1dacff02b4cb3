/*
 * Picks the one measured name of each multiply linked file while walks run, and afterwards takes
 * names that lost their place out of the finished tree. admit records the winner of each file and
 * chains the other names in the file's shard; once the walks have ended, forEachFile and displaced
 * read them back. withdrawNames then rebuilds the nodes on the way to each displaced name and
 * shares the rest. The names handed out are views into the shards' blocks, so the HardLinkNames
 * object must outlive their use.
 */
#include "core/scan/HardLinkNames.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/scan/BoundedChildren.hpp"
#include "core/scan/TreeInvariants.hpp"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace qv {

// MARK: names

HardLinkNames::HardLinkNames(int shardCount)
{
    // admit takes the inode modulo the number of shards, so there must be at least one. The list
    // does not change afterwards, which lets admit pick a shard before it locks.
    const int count = std::max(1, shardCount);
    shards_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        shards_.push_back(std::make_unique<Shard>());
    }
}

HardLinkNames::~HardLinkNames() = default;

bool HardLinkNames::comesBefore(bool aInTrash, std::string_view a, bool bInTrash, std::string_view b)
{
    // The Trash outweighs the path: /z outside it comes before /a inside it. Equal names give
    // false, so a repeated name never displaces itself.
    if (aInTrash != bInTrash) {
        return !aInTrash;
    }
    return a < b;
}

const char* HardLinkNames::Shard::keep(std::string_view text)
{
    // Blocks grow with the shard, so a few large scans' names take few blocks.
    if (blocks.empty() || blockUsed + text.size() > blockSize) {
        // Sizes run 4096, 8192 and so on up to 1 MiB, unless one text needs more and sets the size
        // itself. The rest of the previous block stays unused; its bytes stay put, so pointers
        // given out earlier remain valid.
        blockSize = std::max<size_t>(text.size(), std::min<size_t>(size_t(1) << 20, std::max<size_t>(4096, blockSize * 2)));
        blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        blockUsed = 0;
    }
    char* at = blocks.back().get() + blockUsed;
    std::copy(text.begin(), text.end(), at);
    blockUsed += text.size();
    return at;
}

HardLinkNames::Name HardLinkNames::nameOf(const File& file)
{
    const auto date = [](double d) { return std::isnan(d) ? std::nullopt : std::optional<double>(d); };
    return Name{std::string_view(file.path, file.pathSize), file.logical, file.allocated, file.estimated,
                date(file.modified), date(file.created)};
}

bool HardLinkNames::admit(quint64 volume, quint64 inode, const Name& name, bool inTrash)
{
    // All names of a file share its inode and so its shard, which makes one lock enough. Equal
    // inodes on two volumes share a shard too, but the volume in Identity keeps them apart.
    Shard& shard = *shards_[inode % shards_.size()];
    std::lock_guard lock(shard.mutex);
    auto [it, first] = shard.files.try_emplace(Identity{volume, inode});
    File& file = it->second;
    const auto measure = [&] {
        file.path = shard.keep(name.path);
        file.pathSize = quint32(name.path.size());
        file.logical = name.logical;
        file.allocated = name.allocated;
        file.estimated = name.estimated;
        file.modified = name.modified.value_or(std::nan(""));
        file.created = name.created.value_or(std::nan(""));
        file.inTrash = inTrash;
    };
    if (first) {
        measure();
        return true;
    }
    const bool better = comesBefore(inTrash, name.path, file.inTrash, std::string_view(file.path, file.pathSize));
    // Built before measure overwrites the file's path and sizes, which a displaced name takes
    // along. If /b, /a and /c arrive in that order, /a displaces /b, stored at index 0 with its
    // sizes, and /c is refused, stored at index 1 with zero sizes and next 0. The links are
    // indexes because the vector may move its elements as it grows.
    Other other = better ? Other{file.path, file.pathSize, file.firstOther, file.logical, file.allocated, true}
                         : Other{shard.keep(name.path), quint32(name.path.size()), file.firstOther, 0, 0, false};
    file.firstOther = quint32(shard.others.size());
    shard.others.push_back(other);
    if (better) {
        measure();
    }
    return better;
}

void HardLinkNames::forEachFile(
    const std::function<void(const Name& measured, const std::vector<OtherName>& others)>& visit) const
{
    // Every shard stays locked until the last visit, as the collected pointers lead into the
    // shards. visit must therefore not call back into this object, and must copy the list of
    // others to keep it, since that vector is reused.
    std::vector<std::unique_lock<std::mutex>> locks;
    std::vector<std::pair<const Shard*, const File*>> files;
    for (const auto& shard : shards_) {
        locks.emplace_back(shard->mutex);
        for (const auto& entry : shard->files) {
            files.emplace_back(shard.get(), &entry.second);
        }
    }
    // In path order, so rows written in batches land next to each other.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.second->path, a.second->pathSize) < std::string_view(b.second->path, b.second->pathSize);
    });
    std::vector<OtherName> others;
    for (const auto& [shard, file] : files) {
        others.clear();
        for (quint32 at = file->firstOther; at != kNone; at = shard->others[at].next) {
            const Other& other = shard->others[at];
            others.push_back(OtherName{std::string_view(other.path, other.pathSize), other.logical, other.allocated, other.displaced});
        }
        // The chain starts at the newest entry, so reversing it gives the order of arrival.
        std::reverse(others.begin(), others.end());
        visit(nameOf(*file), others);
    }
}

std::vector<HardLinkNames::Name> HardLinkNames::displaced() const
{
    std::vector<Name> out;
    for (const auto& shard : shards_) {
        std::lock_guard lock(shard->mutex);
        for (const Other& other : shard->others) {
            if (other.displaced) {
                // Only path and sizes are carried over, which is what Loss::add and withdrawNames
                // use.
                out.push_back(Name{std::string_view(other.path, other.pathSize), other.logical, other.allocated, false, {}, {}});
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const Name& a, const Name& b) { return a.path < b.path; });
    return out;
}

// MARK: the tree without some names

namespace {

struct Loss {
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
    void add(const HardLinkNames::Name& name)
    {
        logical += name.logical;
        allocated += name.allocated;
        files += 1;
    }
};

DiskNodePtr lessened(const DiskNode& node, const Loss& loss, std::vector<DiskNodePtr> children)
{
    DiskNode::Fields fields = node.fieldsWithoutChildren();
    fields.logicalSize = std::max<qint64>(0, node.logicalSize - loss.logical);
    fields.allocatedSize = std::max<qint64>(0, node.allocatedSize - loss.allocated);
    // A package counts as one file however few it holds.
    fields.fileCount = std::max<qint64>(node.isPackage ? 1 : 0, node.fileCount - loss.files);
    fields.children = std::move(children);
    return DiskNode::create(std::move(fields));
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// names: the names below node (its spelling nodePath), sorted by path.
DiskNodePtr withdrawBelow(const DiskNodePtr& node, const std::string& nodePath,
                          const std::vector<const HardLinkNames::Name*>& names)
{
    Loss total;
    for (const HardLinkNames::Name* name : names) {
        total.add(*name);
    }
    // With no children listed there is nothing to search, so only the node's own totals shrink.
    if (node->children.empty()) {
        return lessened(*node, total, {});
    }

    // The names by the entry of node they are or lie in.
    const size_t base = nodePath == "/" ? 1 : nodePath.size() + 1;
    std::map<std::string, std::vector<const HardLinkNames::Name*>, std::less<>> byEntry;
    for (const HardLinkNames::Name* name : names) {
        // For node /a, base is 3: /a/b/f leaves b/f and goes under entry b, while /a/f goes under
        // f.
        const std::string_view rest = std::string_view(name->path).substr(base);
        byEntry[std::string(rest.substr(0, rest.find('/')))].push_back(name);
    }

    std::vector<DiskNodePtr> children;
    children.reserve(node->children.size());
    std::vector<size_t> rollUps; // positions in children
    for (const DiskNodePtr& child : node->children) {
        if (child->isSynthetic) {
            rollUps.push_back(children.size());
            children.push_back(child);
            continue;
        }
        // The node's name is encoded back to bytes, since the entries are cut from paths as
        // spelled on disk.
        const auto found = byEntry.find(FileNameCodec::encodeStd(child->name));
        if (found == byEntry.end()) {
            children.push_back(child);
            continue;
        }
        const std::string childPath = joined(nodePath, found->first);
        std::vector<const HardLinkNames::Name*> below;
        for (const HardLinkNames::Name* name : found->second) {
            // A name as long as childPath is the child itself; a longer one lies inside it.
            if (name->path.size() > childPath.size()) {
                below.push_back(name);
            }
        }
        // What remains in byEntry after the loop is exactly what has no node here, which the
        // roll-ups have to account for.
        byEntry.erase(found);
        if (!child->isDirectory && !child->isPackage) {
            continue; // the name's own node leaves its folder
        }
        children.push_back(below.empty() ? child : withdrawBelow(child, childPath, below));
    }

    // What has no node of its own here went into a roll-up: a file into the
    // files' one, a folder with everything in it into the folders' one, or
    // either into the one that took in everything past the node budget.
    Loss rolledFiles;
    Loss rolledFolders;
    for (const auto& [entry, rest] : byEntry) {
        // In /a, the name /a/f has length 3 + 1 and is a file of this folder; /a/b/f is longer
        // than 3 + 1, so it lies in a rolled-up folder b.
        for (const HardLinkNames::Name* name : rest) {
            (name->path.size() == base + entry.size() ? rolledFiles : rolledFolders).add(*name);
        }
    }
    const auto rollUpFor = [&](RollUpKind kind) -> std::optional<size_t> {
        for (const RollUpKind wanted : {kind, RollUpKind::moreItems}) {
            for (size_t at : rollUps) {
                if (children[at] && children[at]->rollUp == wanted) { // null: emptied by the files' shrink
                    return at;
                }
            }
        }
        // Neither the wanted kind nor moreItems is present, so the first roll-up bears the loss.
        return rollUps.empty() ? std::nullopt : std::optional<size_t>(rollUps.front());
    };
    const auto shrink = [&](std::optional<size_t> at, const Loss& loss, qint64 itemsGone) {
        if (!at || loss.files == 0 || !children[*at]) {
            return;
        }
        const DiskNode& rollUp = *children[*at];
        DroppedTotals left;
        left.items = std::max<qint64>(0, rolledUpItems(rollUp) - itemsGone);
        left.bytes = std::max<qint64>(0, rollUp.allocatedSize - loss.allocated);
        left.logical = std::max<qint64>(0, rollUp.logicalSize - loss.logical);
        left.count = std::max<qint64>(0, rollUp.fileCount - loss.files);
        left.estimate = rollUp.allocationIsEstimated;
        // The slot is emptied and not erased, so the positions in rollUps stay right.
        children[*at] = makeRollUpNode(node->path, rollUp.rollUp, left); // null once empty
    };
    shrink(rollUpFor(RollUpKind::smallerFiles), rolledFiles, rolledFiles.files);
    // No items go, because a folder that loses a file is still an item of the roll-up. The lookup
    // runs after the files' shrink, so when both losses fall on one roll-up, the second starts
    // from the reduced node.
    shrink(rollUpFor(RollUpKind::smallerFolders), rolledFolders, 0);
    // The order every list is drawn in, roll-ups placed as a folder's own
    // list places them.
    std::vector<DiskNodePtr> ordered;
    std::vector<DiskNodePtr> shrunk;
    ordered.reserve(children.size());
    for (DiskNodePtr& child : children) {
        if (child) {
            (child->isSynthetic ? shrunk : ordered).push_back(std::move(child));
        }
    }
    // A child that lost bytes may now belong behind its siblings. Roll-ups, changed or not, wait
    // in shrunk until this sort is done.
    std::stable_sort(ordered.begin(), ordered.end(), LargerFirst());
    for (DiskNodePtr& rollUp : shrunk) {
        insertRollUp(ordered, std::move(rollUp));
    }
    return lessened(*node, total, std::move(ordered));
}

} // namespace

DiskNodePtr withdrawNames(const DiskNodePtr& root, const std::vector<HardLinkNames::Name>& names)
{
    if (!root || names.empty()) {
        return root;
    }
    const std::string rootPath = FileNameCodec::encodeStd(root->path);
    std::vector<const HardLinkNames::Name*> below;
    for (const HardLinkNames::Name& name : names) {
        // The slash test keeps /ab/f out of root /a, and the length test keeps out root itself.
        const bool inside = rootPath == "/"
            ? name.path.size() > 1 && name.path.front() == '/'
            : name.path.size() > rootPath.size() && name.path.compare(0, rootPath.size(), rootPath) == 0
                && name.path[rootPath.size()] == '/';
        if (inside) {
            below.push_back(&name);
        }
    }
    if (below.empty()) {
        return root;
    }
    std::sort(below.begin(), below.end(),
              [](const HardLinkNames::Name* a, const HardLinkNames::Name* b) { return a->path < b->path; });
    DiskNodePtr withdrawn = withdrawBelow(root, rootPath, below);
    // Checked only in builds with Qt's asserts enabled; elsewhere the expression is not evaluated.
    Q_ASSERT_X(TreeInvariants::broken(*withdrawn, names) == 0, "withdrawNames", TreeInvariants::kBroken);
    return withdrawn;
}

} // namespace qv
