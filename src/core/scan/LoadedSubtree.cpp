#include "core/scan/LoadedSubtree.hpp"

#include "core/scan/BoundedChildren.hpp"

#include <QHash>

#include <algorithm>
#include <functional>
#include <queue>

namespace qv {

namespace LoadedSubtree {

namespace {

bool opens(const DiskNode& node, qint64 minBytes)
{
    return node.isDirectory && !node.isPackage && !node.isSynthetic && node.allocatedSize > 0 &&
           node.allocatedSize >= minBytes;
}

bool inside(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) {
        return path.startsWith(u'/');
    }
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

// The roll-up of what a folder's shown children leave over, named as every
// chart names one; its id follows the folder's, so it stays the same from one
// load to the next.
DiskNodePtr rollUp(const DiskNode& folder, const Remainder& rest, qint64 items)
{
    DroppedTotals dropped;
    dropped.bytes = rest.allocated;
    dropped.logical = std::max<qint64>(rest.logical, 0);
    dropped.count = std::max<qint64>(rest.files, 0);
    dropped.items = std::max<qint64>(items, 1);
    dropped.estimate = folder.allocationIsEstimated;
    return makeRollUpNode(folder.path, RollUpKind::moreItems, dropped,
                          QUuid::createUuidV5(folder.id, QStringLiteral("smaller items")));
}

// How many of a folder's children a list of them stands for.
qint64 itemsIn(const std::vector<DiskNodePtr>& children)
{
    qint64 items = 0;
    for (const DiskNodePtr& child : children) {
        items += rolledUpItems(*child);
    }
    return items;
}

// One node of the result while it is built, with the node at its path in
// the scan tree (null when the tree has none).
struct Work {
    DiskNodePtr node;
    DiskNodePtr twin;
    int depth = 0;
    std::vector<size_t> children;
};

// The child at path of a scan-tree node, roll-ups aside: where the tree has
// a node at a folder's path, that is where it holds the folder's children.
DiskNodePtr childAt(const DiskNodePtr& twin, const QString& path)
{
    if (!twin) {
        return nullptr;
    }
    for (const DiskNodePtr& child : twin->children) {
        if (!child->isSynthetic && child->path == path) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

DiskNodePtr find(const DiskNodePtr& root, const QString& path)
{
    DiskNodePtr node = root;
    while (node) {
        if (node->path == path) {
            return node;
        }
        if (!inside(path, node->path)) {
            return nullptr;
        }
        DiskNodePtr next;
        for (const DiskNodePtr& child : node->children) {
            if (!child->isSynthetic && (child->path == path || inside(path, child->path))) {
                next = child;
                break;
            }
        }
        node = next;
    }
    return nullptr;
}

bool holdsContents(const DiskNode& node)
{
    if (!node.isDirectory || node.allocatedSize <= 0) {
        return true;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const DiskNodePtr& child) { return !child->isSynthetic; });
}

DiskNodePtr withChildren(const DiskNode& node, std::vector<DiskNodePtr> children)
{
    DiskNode::Fields fields = node.fieldsWithoutChildren();
    fields.children = std::move(children);
    return DiskNode::create(std::move(fields));
}

bool covers(const DiskNode& node, qint64 minBytes)
{
    if (!holdsContents(node)) {
        return false;
    }
    // A roll-up could hide a child big enough to be shown.
    return std::none_of(node.children.begin(), node.children.end(), [&](const DiskNodePtr& child) {
        return child->isSynthetic && child->allocatedSize > 0 && child->allocatedSize >= minBytes;
    });
}

DiskNodePtr complete(const DiskNodePtr& folder, std::vector<DiskNodePtr> children, const SubtreeDetail& detail,
                     const DiskNodePtr& tree, const ChildrenReader& read, const std::stop_token& stop)
{
    if (!folder) {
        return nullptr;
    }
    const qint64 minBytes = detail.minShare > 0 ? folder->allocatedSize / detail.minShare : 0;
    std::vector<Work> work{{folder, tree ? find(tree, folder->path) : nullptr, 0, {}}};
    // Opened in the order charts draw, so the order never depends on where
    // the rows came from.
    auto smaller = [&](size_t a, size_t b) { return drawnBefore(*work[b].node, *work[a].node); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(smaller)> pending(smaller);
    const auto add = [&](size_t parent, const DiskNodePtr& child, const DiskNodePtr& twin) {
        const int depth = work[parent].depth + 1;
        work[parent].children.push_back(work.size());
        work.push_back({child, twin, depth, {}});
        if (depth < detail.levels && opens(*child, minBytes)) {
            pending.push(work.size() - 1);
        }
    };
    for (const DiskNodePtr& child : children) {
        // A page row the scan tree holds keeps that node's identity (same
        // item, same size); its contents are looked up below like any other.
        const DiskNodePtr twin = child->isSynthetic ? nullptr : childAt(work[0].twin, child->path);
        add(0, twin && twin != child && twin->allocatedSize == child->allocatedSize ? twin : child, twin);
    }

    bool canRead = bool(read);
    int budget = detail.budget;
    while (!pending.empty() && budget > 0 && !stop.stop_requested()) {
        const size_t at = pending.top();
        pending.pop();
        const DiskNodePtr node = work[at].node;
        // Only the scan tree and the index are sources: a node's own
        // children may be an earlier copy made for another chart or folder.
        const DiskNodePtr twin = work[at].twin;
        std::vector<DiskNodePtr> source;
        bool found = false;
        bool fromTree = false;
        if (twin && covers(*twin, minBytes)) {
            source = twin->children;
            found = fromTree = true;
        }
        if (!found && canRead) {
            try {
                source = read(node->path, detail.perFolder, minBytes);
                found = true;
            } catch (...) {
                // The index is gone or unreadable: keep what is loaded.
                canRead = false;
            }
        }
        if (!found && twin && holdsContents(*twin)) {
            source = twin->children; // all there is to go by
            found = fromTree = true;
        }
        if (!found) {
            continue; // nothing known about its contents: it stays closed
        }
        std::stable_sort(source.begin(), source.end(), LargerFirst());
        const int room = std::max(std::min(detail.perFolder, budget), 1);
        std::vector<DiskNodePtr> eligible;
        qint64 eligibleBytes = 0;
        for (const DiskNodePtr& child : source) {
            if (!child->isSynthetic && child->allocatedSize > 0 && child->allocatedSize >= minBytes) {
                eligible.push_back(child);
                eligibleBytes += child->allocatedSize;
            }
        }
        // Where something is left over, one place goes to the roll-up.
        size_t keep = eligible.size();
        if (keep > size_t(room) || eligibleBytes < node->allocatedSize) {
            keep = std::min(keep, size_t(room - 1));
        }
        std::vector<DiskNodePtr> taken(eligible.begin(), eligible.begin() + qsizetype(keep));
        const Remainder rest = remainder(*node, taken);
        if (taken.empty() && rest.allocated <= 0) {
            continue;
        }
        for (const DiskNodePtr& child : taken) {
            add(at, child, fromTree ? child : childAt(twin, child->path));
        }
        if (rest.allocated > 0) {
            // How many children the folder has, which only a roll-up needs
            // (counting reads every child's row): the index's count where it
            // answers (the same whichever source gave the rows), else what
            // the source stands for.
            qint64 total = -1;
            if (canRead && read.count) {
                try {
                    total = read.count(node->path);
                } catch (...) {
                    canRead = false;
                }
            }
            if (total < 0) {
                total = itemsIn(source);
            }
            add(at, rollUp(*node, rest, total - qint64(taken.size())), nullptr);
        }
        budget -= int(work[at].children.size());
    }

    // Fresh nodes bottom-up: the scan tree's own nodes are never adopted.
    const std::function<DiskNodePtr(size_t)> build = [&](size_t at) {
        std::vector<DiskNodePtr> children;
        children.reserve(work[at].children.size());
        for (size_t child : work[at].children) {
            children.push_back(build(child));
        }
        return withChildren(*work[at].node, std::move(children));
    };
    DiskNodePtr copy = build(0);
    copy->hangBelow(folder->parent());
    return copy;
}

Remainder remainder(const DiskNode& folder, const std::vector<DiskNodePtr>& shown)
{
    Remainder rest{folder.logicalSize, folder.allocatedSize, folder.fileCount};
    for (const DiskNodePtr& child : shown) {
        rest.logical -= child->logicalSize;
        rest.allocated -= child->allocatedSize;
        rest.files -= child->fileCount;
    }
    return rest;
}

void visitLoaded(const DiskNode& shown, const DiskNode* held,
                 const std::function<bool(const DiskNodePtr& item)>& visit)
{
    // An item with its folder's two nodes: in the scan tree and in the copy.
    struct Pending {
        DiskNodePtr item;
        const DiskNode* tree;
        const DiskNode* copy;
    };
    std::vector<Pending> pending;
    const auto listedBytes = [](const DiskNode& node) {
        qint64 bytes = 0;
        for (const DiskNodePtr& child : node.children) {
            if (!child->isSynthetic) {
                bytes += std::max<qint64>(child->allocatedSize, 0);
            }
        }
        return bytes;
    };
    const auto expand = [&](const DiskNode* tree, const DiskNode* copy) {
        const DiskNode* listing = tree ? tree : copy;
        const DiskNode* other = nullptr;
        if (tree && copy && tree != copy) {
            listing = listedBytes(*copy) > listedBytes(*tree) ? copy : tree;
            other = listing == tree ? copy : tree;
        }
        if (!listing) {
            return;
        }
        QHash<QString, const DiskNode*> twins;
        if (other) {
            for (const DiskNodePtr& child : other->children) {
                if (!child->isSynthetic && !child->children.empty()) {
                    twins.insert(child->path, child.get());
                }
            }
        }
        const bool fromTree = listing == tree;
        for (auto it = listing->children.rbegin(); it != listing->children.rend(); ++it) {
            const DiskNodePtr& child = *it;
            const DiskNode* twin = child->isSynthetic ? nullptr : twins.value(child->path, nullptr);
            pending.push_back({child, fromTree ? child.get() : twin, fromTree ? twin : child.get()});
        }
    };
    expand(held == &shown ? nullptr : held, &shown);
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        if (!visit(next.item)) {
            return;
        }
        expand(next.tree, next.copy);
    }
}

int loadedDepth(const DiskNode& node)
{
    int deepest = 0;
    for (const DiskNodePtr& child : node.children) {
        deepest = std::max(deepest, 1 + loadedDepth(*child));
    }
    return deepest;
}

} // namespace LoadedSubtree

} // namespace qv
