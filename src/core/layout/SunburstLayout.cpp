#include "core/layout/SunburstLayout.hpp"

#include "core/layout/LayoutSupport.hpp"

#include <algorithm>

namespace qv {

std::vector<SunburstSlice> SunburstLayout::slices(const DiskNodePtr& root, int maxDepth)
{
    std::vector<SunburstSlice> out;
    if (!root) {
        return out;
    }
    visit(root, 0, 1, 0, maxDepth, out);
    return out;
}

int SunburstLayout::levels(const std::vector<SunburstSlice>& slices)
{
    int deepest = 1;
    for (const SunburstSlice& slice : slices) {
        deepest = std::max(deepest, slice.depth);
    }
    return deepest;
}

qreal SunburstLayout::ringWidth(const QSizeF& size, const std::vector<SunburstSlice>& slices)
{
    return (std::min(size.width(), size.height()) * 0.5 - 20) / (levels(slices) + 1);
}

void SunburstLayout::visit(const DiskNodePtr& node, double start, double end, int depth, int maxDepth,
                           std::vector<SunburstSlice>& into)
{
    if (into.size() >= static_cast<size_t>(maxSlices)) {
        return;
    }
    into.push_back(SunburstSlice{node->id, node, start, end, depth});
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
    const double span = end - start;
    double cursor = start;
    for (int i = 0; i < count; ++i) {
        if (into.size() >= static_cast<size_t>(maxSlices)) {
            return;
        }
        const double childEnd = layout_detail::share((*shown[i])->allocatedSize, total) * span + cursor;
        visit(*shown[i], cursor, childEnd, depth + 1, maxDepth, into);
        cursor = childEnd;
    }
}

} // namespace qv
