#pragma once
// One scanned file, package or folder, or a synthetic roll-up or group node.
//
// Nodes are shared (std::shared_ptr) and immutable after construction apart
// from the `parent` link, which the construction of a node taking this one
// among its children sets. The link is weak where the parent owns the node
// and strong where it does not (a loaded copy hung below the original's
// parent), so a parent reachable from a node is never freed before it and
// no ownership cycle forms. Trees are built bottom-up. A node owns its
// children; `topChildren` holds the same objects (the ten largest by
// allocated size, stable). Equality and hashing use `id` alone.
//
// Thread safety: every field but `parent` is read without locks from any
// thread; `parent` is read and written under a small striped lock.
//
// Invariants of a tree a scan makes, and of every tree made from one
// (names withdrawn, moved items pruned, pages loaded):
//   1. A node that has children has their sizes summed: its logicalSize and
//      allocatedSize are its children's, roll-ups and the page placeholder
//      included. (Not its file count: a roll-up counts an empty folder it
//      took in as one.) A node without children may hold any sizes: its
//      contents were not kept (a package, a folder past the depth or the node
//      budget, an unreadable folder, a folder not loaded yet).
//   2. A node's children that are not synthetic are in the one order
//      (LargerFirst); a roll-up sits where its list put it, and the page
//      placeholder comes after every other child.
//   3. Each file with several names is measured under one name: the names
//      HardLinkNames did not choose have no node, and no share in the sizes
//      of the folders above them.
// TreeInvariants checks them; the scan, withdrawNames and GonePaths::prune
// assert them where the asserts are compiled in.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class DiskNode;
using DiskNodePtr = std::shared_ptr<DiskNode>;

// What a roll-up stands for: the children of one kind a bounded list let go
// (see BoundedChildren); its label follows from it (rollUpLabel).
enum class RollUpKind : quint8 { none, smallerFiles, smallerFolders, moreItems };

class DiskNode : public std::enable_shared_from_this<DiskNode> {
public:
    // What a node is made of, named so that a call reads without counting
    // arguments: `DiskNode::create({.id = id, .path = path, .name = name,
    // .isDirectory = true, .children = std::move(children)})`. Fields left
    // out are false, zero, absent or empty.
    struct Fields {
        QUuid id;
        QString path;
        QString name;
        bool isDirectory = false;
        bool isPackage = false;
        qint64 logicalSize = 0;
        qint64 allocatedSize = 0;
        // Raised anyway when a child's allocation is estimated.
        bool allocationIsEstimated = false;
        qint64 fileCount = 0;
        // Initialised here so that a designated initializer may leave them out.
        std::optional<QDateTime> modified = std::nullopt;
        std::optional<QDateTime> created = std::nullopt;
        std::vector<DiskNodePtr> children = {};
        bool isSynthetic = false;
        bool isUnreadable = false;
        // What a synthetic node is, set where it is made (never read back
        // from its path).
        bool isPagePlaceholder = false;
        RollUpKind rollUp = RollUpKind::none;
        quint32 rolledUpCount = 0;
    };

    // The one way to make a node; sets the children's parent link to it.
    static DiskNodePtr create(Fields fields);
    // This node's fields without its children, to make a changed copy.
    Fields fieldsWithoutChildren() const;

    const QUuid id;
    // Absolute path of the item (synthetic nodes carry a made-up last component).
    const QString path;
    const QString name;
    const bool isDirectory;
    const bool isPackage;
    const qint64 logicalSize;
    const qint64 allocatedSize;
    const bool allocationIsEstimated;
    const qint64 fileCount;
    const std::optional<QDateTime> modified;
    const std::optional<QDateTime> created;
    const std::vector<DiskNodePtr> children;
    const std::vector<DiskNodePtr> topChildren;
    const bool isSynthetic;
    // A folder the scan could not read: its sizes and file count hold
    // nothing of its contents (it is not empty, it is unknown).
    const bool isUnreadable;
    // The entry that ends a page of a folder's children and stands for the
    // rest (FolderPage); synthetic.
    const bool isPagePlaceholder;
    // A roll-up: what it stands for and how many of its folder's children
    // (none and 0 for any other node). Kept in the bytes the flags above
    // leave free, so a node grows by none of them.
    const RollUpKind rollUp;
    const quint32 rolledUpCount;

    // Empty for a root and once an owning parent is gone.
    DiskNodePtr parent() const;

    // Appends every item at or below this node that is not a plain folder.
    void collectFiles(std::vector<DiskNodePtr>& into) const;
    // Visits this node and every node below it, pre-order, through children.
    void walk(const std::function<void(const DiskNode&)>& visitor) const;

    bool operator==(const DiskNode& other) const { return id == other.id; }

    // Hangs this node below a parent that does not hold it among its
    // children (a loaded copy of a folder below the original's parent); the
    // node keeps that parent alive.
    void hangBelow(const DiskNodePtr& parent);

private:
    struct Token {};

public:
    DiskNode(Token, Fields fields, std::vector<DiskNodePtr> topChildren);

private:
    std::weak_ptr<DiskNode> parent_;
    DiskNodePtr heldParent_;
};

// The order of every list a chart draws, whatever copy of a folder it comes
// from: larger allocation first; among equal sizes by name, then by path,
// both compared as their bytes (the scan index's own order of a folder's
// rows), so two copies of one folder list their ties, and keep the same tied
// items at a cut, alike.
bool drawnBefore(const DiskNode& a, const DiskNode& b);
struct LargerFirst {
    bool operator()(const DiskNode& a, const DiskNode& b) const { return drawnBefore(a, b); }
    bool operator()(const DiskNode* a, const DiskNode* b) const { return drawnBefore(*a, *b); }
    bool operator()(const DiskNodePtr& a, const DiskNodePtr& b) const { return drawnBefore(*a, *b); }
};

struct DiskNodeIdHash {
    size_t operator()(const DiskNodePtr& node) const { return qHash(node->id); }
};

} // namespace qv
