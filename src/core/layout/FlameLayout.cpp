#include "core/layout/FlameLayout.hpp"

#include "core/layout/LayoutSupport.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

FlameRows FlameLayout::bands(const DiskNodePtr& root, int maxDepth)
{
    FlameRows out;
    if (!root) {
        return out;
    }
    visit(root, 0, 1, 0, maxDepth, out.rows);
    for (const FlameBand& band : out.rows) {
        out.depth = std::max(out.depth, band.depth);
    }
    return out;
}

void FlameLayout::visit(const DiskNodePtr& node, qreal x, qreal width, int depth, int maxDepth,
                        std::vector<FlameBand>& into)
{
    if (into.size() >= static_cast<size_t>(maxBands)) {
        return;
    }
    into.push_back(FlameBand{node->id, node, x, width, depth});
    if (depth >= maxDepth || node->allocatedSize <= 0) {
        return;
    }
    // Non-owning: the children stay alive in `node->children`.
    const DiskNodePtr* shown[maxChildren];
    int count = 0;
    layout_detail::ByteSum total = 0;
    for (const DiskNodePtr& child : node->children) {
        if (count == maxChildren) {
            break;
        }
        if (child && child->allocatedSize > 0) {
            shown[count++] = &child;
            total += child->allocatedSize;
        }
    }
    if (!(total > 0)) {
        return;
    }
    qreal cursor = x;
    for (int i = 0; i < count; ++i) {
        if (into.size() >= static_cast<size_t>(maxBands)) {
            return;
        }
        const qreal childWidth = layout_detail::share((*shown[i])->allocatedSize, total) * width;
        visit(*shown[i], cursor, childWidth, depth + 1, maxDepth, into);
        cursor += childWidth;
    }
}

qreal FlameLayout::rowHeight(qreal viewHeight, int deepest)
{
    return std::max(viewHeight / (deepest + 1), minRowHeight);
}

QRectF FlameLayout::bandRect(const FlameBand& band, qreal viewWidth, qreal rowHeight)
{
    return QRectF(band.x * viewWidth + 1, band.depth * rowHeight + 1, std::max(band.width * viewWidth - 2, 1.0),
                  rowHeight - 3);
}

} // namespace qv
