#pragma once
// A folder's child list capped by size: the largest children stay, all
// others fold into one synthetic roll-up node named "<count> <label>", its
// kind and count held on the node (DiskNode::rollUp, rolledUpCount).
//
// Offering is amortised constant time: the list is sorted and cut only when
// it holds more than cap + slack children. Order is by allocated size,
// largest first, stable (equal sizes keep their offer order). The roll-up
// node's URL is the parent's path plus "〈<count> <label>〉" (no digit
// grouping); its name groups digits by the locale.
//
// A plain value owned by whoever fills it; never shared between threads.
//
//   BoundedChildren list(300, RollUpKind::smallerFiles, 300);
//   for (node : nodes) list.offer(node);
//   std::vector<DiskNodePtr> children = list.finish(folderPath);

#include "core/scan/DiskNode.hpp"

#include <QString>

#include <algorithm>
#include <limits>
#include <vector>

namespace qv {

struct DroppedTotals {
    qint64 bytes = 0;    // allocated
    qint64 logical = 0;
    qint64 count = 0;    // files, each dropped child counting at least 1
    qint64 items = 0;    // dropped children
    bool estimate = false;
};

// The list algorithm over any item type; Access gives an item's sizes and
// its place among others (the order charts draw, see LargerFirst).
//   Access::allocated(item), ::logical(item), ::files(item), ::estimated(item),
//   ::before(a, b)
template <typename Item, typename Access>
class BoundedList {
public:
    static constexpr qint64 kNoCap = std::numeric_limits<qint64>::max();

    BoundedList(qint64 cap, qint64 slack) : cap_(std::max<qint64>(0, cap)), slack_(std::max<qint64>(0, slack))
    {
        buffer_.reserve(16);
    }

    void offer(Item item)
    {
        buffer_.push_back(std::move(item));
        if (cap_ == kNoCap) {
            return;
        }
        if (qint64(buffer_.size()) > cap_ + slack_) {
            compact();
        }
    }

    // Sorted kept items and the dropped totals; the list is spent afterwards.
    std::vector<Item> takeSorted()
    {
        if (cap_ != kNoCap && qint64(buffer_.size()) > cap_) {
            compact();
        }
        sort();
        std::vector<Item> out;
        out.reserve(buffer_.size());
        std::move(buffer_.begin(), buffer_.end(), std::back_inserter(out));
        buffer_.clear();
        return out;
    }

    const DroppedTotals& dropped() const { return dropped_; }
    size_t size() const { return buffer_.size(); }
    qint64 cap() const { return cap_; }

    void compact()
    {
        sort();
        for (size_t i = size_t(cap_); i < buffer_.size(); ++i) {
            const Item& item = buffer_[i];
            dropped_.bytes += Access::allocated(item);
            dropped_.logical += Access::logical(item);
            dropped_.count += std::max<qint64>(1, Access::files(item));
            dropped_.items += 1;
            dropped_.estimate = dropped_.estimate || Access::estimated(item);
        }
        if (buffer_.size() > size_t(cap_)) {
            buffer_.erase(buffer_.begin() + qsizetype(cap_), buffer_.end());
        }
    }

private:
    void sort()
    {
        std::stable_sort(buffer_.begin(), buffer_.end(),
                         [](const Item& a, const Item& b) { return Access::before(a, b); });
    }

    qint64 cap_;
    qint64 slack_;
    std::vector<Item> buffer_;
    DroppedTotals dropped_;
};

struct DiskNodeSizes {
    static qint64 allocated(const DiskNodePtr& n) { return n->allocatedSize; }
    static qint64 logical(const DiskNodePtr& n) { return n->logicalSize; }
    static qint64 files(const DiskNodePtr& n) { return n->fileCount; }
    static bool estimated(const DiskNodePtr& n) { return n->allocationIsEstimated; }
    static bool before(const DiskNodePtr& a, const DiskNodePtr& b) { return drawnBefore(*a, *b); }
};

// "smaller files", "smaller folders" or "more items".
QString rollUpLabel(RollUpKind kind);
// The synthetic node standing for the dropped children (null when none),
// with the given id or a fresh one.
DiskNodePtr makeRollUpNode(const QString& parentPath, RollUpKind kind, const DroppedTotals& dropped,
                           const QUuid& id = QUuid());
// How many items a node stands for: a roll-up's count, 1 for any other node.
qint64 rolledUpItems(const DiskNode& node);
// Inserts the roll-up before the first node strictly smaller than it.
void insertRollUp(std::vector<DiskNodePtr>& sorted, DiskNodePtr rollUp);

class BoundedChildren {
public:
    static constexpr qint64 kNoCap = BoundedList<DiskNodePtr, DiskNodeSizes>::kNoCap;

    BoundedChildren(qint64 cap, RollUpKind rollUp, qint64 slack) : list_(cap, slack), rollUp_(rollUp) {}

    void offer(DiskNodePtr node) { list_.offer(std::move(node)); }
    // The kept children, sorted, plus one roll-up node when anything was
    // dropped (with rollUpID when given, else a fresh id).
    std::vector<DiskNodePtr> finish(const QString& parentPath, const QUuid& rollUpID = QUuid());

    size_t size() const { return list_.size(); }
    const DroppedTotals& dropped() const { return list_.dropped(); }
    RollUpKind rollUp() const { return rollUp_; }

private:
    BoundedList<DiskNodePtr, DiskNodeSizes> list_;
    RollUpKind rollUp_;
};

// Caps, slacks and labels by depth (the root is depth 0).
struct ChildListShape {
    qint64 cap;
    qint64 slack;
    RollUpKind rollUp;
};
namespace ChildListShapes {
inline constexpr ChildListShape root{3000, 3000, RollUpKind::moreItems};
ChildListShape files(int depth, bool budgetSpent);
ChildListShape folders(int depth, bool budgetSpent);
} // namespace ChildListShapes

// A fresh random (version 4) UUID without a system call per node.
QUuid newNodeId();

} // namespace qv
