/*
 * Builds nodes from the bottom up and links each child back to its parent. create() settles the
 * fields, picks the largest children and only then sets the parent links, since these need a
 * finished shared node. Those links are the one part that changes later, so they are read and
 * written under a lock chosen by the node's address.
 */
#include "core/scan/DiskNode.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace qv {

namespace {
// Spreads nodes over 64 locks by address: 0x1040 >> 6 is 65, which gives lock 1. Different nodes
// can share a lock, so holding two at once could deadlock; the code here takes one at a time.
std::mutex& parentLock(const void* node)
{
    static std::array<std::mutex, 64> stripes;
    return stripes[(reinterpret_cast<std::uintptr_t>(node) >> 6) % stripes.size()];
}
} // namespace

DiskNode::DiskNode(Token, Fields fields, std::vector<DiskNodePtr> topChildren_)
    : id(fields.id), path(std::move(fields.path)), name(std::move(fields.name)), isDirectory(fields.isDirectory),
      isPackage(fields.isPackage), logicalSize(fields.logicalSize), allocatedSize(fields.allocatedSize),
      allocationIsEstimated(fields.allocationIsEstimated), fileCount(fields.fileCount),
      modified(std::move(fields.modified)), created(std::move(fields.created)), children(std::move(fields.children)),
      topChildren(std::move(topChildren_)), isSynthetic(fields.isSynthetic), isUnreadable(fields.isUnreadable),
      isPagePlaceholder(fields.isPagePlaceholder), rollUp(fields.rollUp), rolledUpCount(fields.rolledUpCount)
{
}

DiskNodePtr DiskNode::create(Fields fields)
{
    for (const DiskNodePtr& child : fields.children) {
        fields.allocationIsEstimated = fields.allocationIsEstimated || child->allocationIsEstimated;
    }
    // A copy of the pointers is sorted, so children keeps the order it was given.
    std::vector<DiskNodePtr> top = fields.children;
    std::stable_sort(top.begin(), top.end(), LargerFirst());
    if (top.size() > 10) {
        top.resize(10);
    }
    auto node = std::make_shared<DiskNode>(Token{}, std::move(fields), std::move(top));
    for (const DiskNodePtr& child : node->children) {
        std::lock_guard lock(parentLock(child.get()));
        child->parent_ = node;
        // A strong link left by hangBelow() is dropped, as a child holding its owner would form a
        // cycle that is never freed.
        child->heldParent_.reset();
    }
    return node;
}

bool drawnBefore(const DiskNode& a, const DiskNode& b)
{
    if (a.allocatedSize != b.allocatedSize) {
        return a.allocatedSize > b.allocatedSize;
    }
    if (const int byName = FileNameCodec::compareAsBytes(a.name, b.name)) {
        return byName < 0;
    }
    return FileNameCodec::compareAsBytes(a.path, b.path) < 0;
}

DiskNode::Fields DiskNode::fieldsWithoutChildren() const
{
    // allocationIsEstimated is carried over and create() can only raise it, so new children with
    // exact sizes do not clear it.
    return {.id = id,
            .path = path,
            .name = name,
            .isDirectory = isDirectory,
            .isPackage = isPackage,
            .logicalSize = logicalSize,
            .allocatedSize = allocatedSize,
            .allocationIsEstimated = allocationIsEstimated,
            .fileCount = fileCount,
            .modified = modified,
            .created = created,
            .isSynthetic = isSynthetic,
            .isUnreadable = isUnreadable,
            .isPagePlaceholder = isPagePlaceholder,
            .rollUp = rollUp,
            .rolledUpCount = rolledUpCount};
}

DiskNodePtr DiskNode::parent() const
{
    std::lock_guard lock(parentLock(this));
    return parent_.lock();
}

void DiskNode::hangBelow(const DiskNodePtr& parent)
{
    std::lock_guard lock(parentLock(this));
    parent_ = parent;
    heldParent_ = parent;
}

void DiskNode::collectFiles(std::vector<DiskNodePtr>& into) const
{
    // A package is added whole and not entered; a plain folder without children adds nothing, and
    // a synthetic node not marked as a directory is added like a file.
    if (isDirectory && !isPackage) {
        for (const DiskNodePtr& child : children) {
            child->collectFiles(into);
        }
    } else {
        into.push_back(std::const_pointer_cast<DiskNode>(shared_from_this()));
    }
}

void DiskNode::walk(const std::function<void(const DiskNode&)>& visitor) const
{
    visitor(*this);
    for (const DiskNodePtr& child : children) {
        child->walk(visitor);
    }
}

} // namespace qv
