#pragma once
// Small helpers shared by the chart layouts. Internal to core/layout.

#include "core/scan/DiskNode.hpp"

#include <QRectF>

#include <cmath>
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
// `into`, depth-first pre-order, until `into` holds `maxItems`. Each item's
// extent is split among its shown children in proportion to their size:
// `Extent::start(parent)` is where the first child begins,
// `Extent::child(parent, node, cursor, share)` is the item of a child that
// begins at `cursor` and takes `share` of the parent, and
// `Extent::end(child)` is where the next child begins.
template <int MaxChildren, typename Extent, typename Item>
void splitInProportion(const Item& item, int maxDepth, size_t maxItems, std::vector<Item>& into)
{
    if (into.size() >= maxItems) {
        return;
    }
    into.push_back(item);
    if (item.depth >= maxDepth || item.node->allocatedSize <= 0) {
        return;
    }
    const ShownChildren<MaxChildren> shown(*item.node);
    if (!(shown.total > 0)) {
        return;
    }
    auto cursor = Extent::start(item);
    for (int i = 0; i < shown.count; ++i) {
        if (into.size() >= maxItems) {
            return;
        }
        const DiskNodePtr& node = *shown.items[i];
        const Item child = Extent::child(item, node, cursor, share(node->allocatedSize, shown.total));
        splitInProportion<MaxChildren, Extent>(child, maxDepth, maxItems, into);
        cursor = Extent::end(child);
    }
}

} // namespace qv::layout_detail
