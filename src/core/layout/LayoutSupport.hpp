#pragma once
// Small helpers shared by the chart layouts. Internal to core/layout.

#include "core/scan/DiskNode.hpp"

#include <QRectF>

#include <cmath>
#include <queue>
#include <vector>

namespace qv::layout_detail {

// Byte sums of many items: wide enough that no sum of 64-bit sizes can overflow.
using ByteSum = __int128;

inline bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// n / total as a double; total must be positive.
inline double share(qint64 n, ByteSum total)
{
    return static_cast<double>(n) / static_cast<double>(total);
}

// The children of a node that get a part of its extent: the first `Max` of
// positive size, in stored order, and their total size. Non-owning: the
// children stay alive in `node.children`.
template <int Max>
struct ShownChildren {
    explicit ShownChildren(const DiskNode& node)
    {
        for (const DiskNodePtr& child : node.children) {
            if (count == Max) {
                break;
            }
            if (child && child->allocatedSize > 0) {
                items[count++] = &child;
                total += child->allocatedSize;
            }
        }
    }

    const DiskNodePtr* items[Max];
    int count = 0;
    ByteSum total = 0;
};

// Appends `item` and the items of its shown descendants down to `maxDepth` to
// `into`, at most `maxItems` in all, in depth-first pre-order. Each item's
// extent is split among its shown children in proportion to their size:
// `Extent::start(parent)` is where the first child begins,
// `Extent::child(parent, node, cursor, share)` is the item of a child that
// begins at `cursor` and takes `share` of the parent, and
// `Extent::end(child)` is where the next child begins.
//
// The items to open are taken widest first (ties in walk order): an item's
// children are added all together or not at all, and the first item whose
// children no longer fit ends the opening. So every item at least as wide as
// any opened one is opened too; a cut never leaves a wide item empty while a
// narrow one shows its contents.
template <int MaxChildren, typename Extent, typename Item>
void splitInProportion(const Item& item, int maxDepth, size_t maxItems, std::vector<Item>& into)
{
    if (maxItems == 0) {
        return;
    }
    struct Placed {
        Item item;
        // The item's part of the whole, as a product of shares: equal items
        // compare equal (end − start would carry the cursor's rounding).
        double part = 1;
        std::vector<size_t> children;
    };
    std::vector<Placed> placed{{item, 1, {}}};
    // Widest first; the earlier placed item first among equals.
    auto wider = [&](size_t a, size_t b) {
        const double wa = placed[a].part;
        const double wb = placed[b].part;
        return wa != wb ? wa < wb : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(wider)> open(wider);
    open.push(0);
    while (!open.empty()) {
        const size_t at = open.top();
        open.pop();
        const Item parent = placed[at].item;
        if (parent.depth >= maxDepth || parent.node->allocatedSize <= 0) {
            continue;
        }
        const ShownChildren<MaxChildren> shown(*parent.node);
        if (!(shown.total > 0)) {
            continue;
        }
        if (placed.size() + size_t(shown.count) > maxItems) {
            break;
        }
        auto cursor = Extent::start(parent);
        const double parentPart = placed[at].part;
        for (int i = 0; i < shown.count; ++i) {
            const DiskNodePtr& node = *shown.items[i];
            const double part = share(node->allocatedSize, shown.total);
            Item child = Extent::child(parent, node, cursor, part);
            cursor = Extent::end(child);
            placed[at].children.push_back(placed.size());
            placed.push_back({std::move(child), parentPart * part, {}});
            open.push(placed.size() - 1);
        }
    }
    // Pre-order, so drawing and the accessible list keep the tree's order.
    std::vector<size_t> stack{0};
    while (!stack.empty()) {
        const size_t at = stack.back();
        stack.pop_back();
        into.push_back(placed[at].item);
        const auto& children = placed[at].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

} // namespace qv::layout_detail
