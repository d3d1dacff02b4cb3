#include "core/scan/DiskNode.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace qv {

namespace {
std::mutex& parentLock(const void* node)
{
    static std::array<std::mutex, 64> stripes;
    return stripes[(reinterpret_cast<std::uintptr_t>(node) >> 6) % stripes.size()];
}
} // namespace

DiskNode::DiskNode(Token, QUuid id_, QString path_, QString name_, bool isDirectory_, bool isPackage_,
                   qint64 logicalSize_, qint64 allocatedSize_, bool estimated_, qint64 fileCount_,
                   std::optional<QDateTime> modified_, std::optional<QDateTime> created_,
                   std::vector<DiskNodePtr> children_, std::vector<DiskNodePtr> topChildren_, bool isSynthetic_)
    : id(id_), path(std::move(path_)), name(std::move(name_)), isDirectory(isDirectory_), isPackage(isPackage_),
      logicalSize(logicalSize_), allocatedSize(allocatedSize_), allocationIsEstimated(estimated_),
      fileCount(fileCount_), modified(std::move(modified_)), created(std::move(created_)),
      children(std::move(children_)), topChildren(std::move(topChildren_)), isSynthetic(isSynthetic_)
{
}

DiskNodePtr DiskNode::create(QUuid id, QString path, QString name, bool isDirectory, bool isPackage,
                             qint64 logicalSize, qint64 allocatedSize, qint64 fileCount,
                             std::optional<QDateTime> modified, std::optional<QDateTime> created,
                             std::vector<DiskNodePtr> children, bool isSynthetic, bool allocationIsEstimated)
{
    bool estimated = allocationIsEstimated;
    for (const DiskNodePtr& child : children) {
        estimated = estimated || child->allocationIsEstimated;
    }
    std::vector<DiskNodePtr> top = children;
    std::stable_sort(top.begin(), top.end(),
                     [](const DiskNodePtr& a, const DiskNodePtr& b) { return a->allocatedSize > b->allocatedSize; });
    if (top.size() > 10) {
        top.resize(10);
    }
    auto node = std::make_shared<DiskNode>(Token{}, id, std::move(path), std::move(name), isDirectory, isPackage,
                                           logicalSize, allocatedSize, estimated, fileCount, std::move(modified),
                                           std::move(created), std::move(children), std::move(top), isSynthetic);
    for (const DiskNodePtr& child : node->children) {
        std::lock_guard lock(parentLock(child.get()));
        child->parent_ = node;
        child->heldParent_.reset();
    }
    return node;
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
