/*
 * Turns a list of sized items into rectangles that tile an area. layout filters the items and
 * checks the area, has squarify fill a list of tiles, then cuts that list to the area in place.
 * squarify takes items from the front, decides how many form the next row, slices a strip for them
 * off the remaining rectangle and passes it to layoutRow, which appends one tile per item. The
 * remaining rectangle and the remaining byte total shrink together from row to row, so a row's
 * fraction is always taken of what is still unplaced.
 */
#include "core/layout/SquarifiedTreemap.hpp"

#include "core/layout/LayoutSupport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

using layout_detail::ByteSum;

std::vector<TreemapRect> SquarifiedTreemap::layout(const std::vector<DiskNodePtr>& nodes, const QRectF& rect,
                                                   qreal minArea)
{
    std::vector<DiskNodePtr> kept;
    kept.reserve(nodes.size());
    for (const DiskNodePtr& node : nodes) {
        if (node && node->allocatedSize >= 1) {
            kept.push_back(node);
        }
    }
    if (kept.empty()) {
        return {};
    }
    // Negated as a whole so that a NaN width or height, which fails every comparison, is turned
    // away as well.
    if (!(rect.width() > 1 && rect.height() > 1 && layout_detail::isFinite(rect))) {
        return {};
    }

    std::vector<TreemapRect> tiles;
    tiles.reserve(kept.size());
    squarify(kept, rect, tiles, minArea);

    // Rounding can push the last tiles a hair past the edge: cut every tile to
    // the rectangle so nothing is drawn or hit outside it. Done in place.
    const qreal left = rect.left();
    const qreal top = rect.top();
    const qreal right = rect.left() + rect.width();
    const qreal bottom = rect.top() + rect.height();
    size_t out = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const QRectF& r = tiles[i].rect;
        if (!layout_detail::isFinite(r)) {
            continue;
        }
        // Comparing both edges keeps the cut right for a rectangle of negative width or height.
        // With an area from 0 to 600, a tile at 590 that is 10.5 wide ends at min(600, 600.5) =
        // 600 and becomes 10 wide.
        const qreal x0 = std::max(left, std::min(r.left(), r.left() + r.width()));
        const qreal y0 = std::max(top, std::min(r.top(), r.top() + r.height()));
        const qreal x1 = std::min(right, std::max(r.left(), r.left() + r.width()));
        const qreal y1 = std::min(bottom, std::max(r.top(), r.top() + r.height()));
        const qreal w = x1 - x0;
        const qreal h = y1 - y0;
        // A tile wholly outside the area comes out with a negative side here; the negated tests
        // drop NaN too.
        if (!(w > 0) || !(h > 0)) {
            continue;
        }
        // Kept tiles close the gaps left by dropped ones. The corners are already computed,
        // because r refers to the element that is moved from here.
        if (out != i) {
            tiles[out] = std::move(tiles[i]);
        }
        tiles[out].rect = QRectF(x0, y0, w, h);
        ++out;
    }
    tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(out), tiles.end());
    return tiles;
}

// Sizes 6, 6, 4, 3, 2, 2, 1 in 600 by 400: the first item alone would be 150 by 400 (aspect 2.67),
// two are 300 by 200 each (1.5), and a third would push the worst to 4. So the row closes with two
// items and takes the left 300 points. The next row starts with 4 in the remaining 300 by 400,
// with a total of 12.
void SquarifiedTreemap::squarify(const std::vector<DiskNodePtr>& nodes, QRectF rect,
                                 std::vector<TreemapRect>& into, qreal minArea)
{
    Q_UNUSED(minArea);
    ByteSum total = 0;
    for (const DiskNodePtr& node : nodes) {
        total += node->allocatedSize;
    }
    if (total < 1 || nodes.empty()) {
        return;
    }

    // Stands for "no ratio known yet": every finite measured ratio compares as no worse than this.
    constexpr double greatest = std::numeric_limits<double>::max();
    size_t front = 0;
    while (front < nodes.size()) {
        const double width = rect.width();
        const double height = rect.height();
        const double shortSide = width < height ? width : height;

        // Grow the row from the front while its worst aspect ratio does not
        // get worse.
        size_t end = front;
        ByteSum rowSum = 0;
        qint64 rowSmallest = 0;
        qint64 rowLargest = 0;
        double best = greatest;
        for (size_t j = front; j < nodes.size(); ++j) {
            const qint64 size = nodes[j]->allocatedSize;
            const ByteSum candidateSum = rowSum + size;
            const qint64 smallest = j == front ? size : std::min(rowSmallest, size);
            const qint64 largest = j == front ? size : std::max(rowLargest, size);
            const double area = width * height * static_cast<double>(candidateSum) / static_cast<double>(total);
            const double thickness = area / shortSide;
            // False when the remaining rectangle has no extent left, and also for a NaN thickness,
            // so the divisions below never see a zero thickness.
            const bool measurable = candidateSum >= 1 && shortSide > 0 && total >= 1 && thickness > 0;
            double worst = greatest;
            if (measurable) {
                // An item's length grows with its size (rounding keeps that
                // order), so the row's worst aspect is that of its smallest or
                // its largest item: no need to visit every item per candidate.
                const auto aspect = [&](qint64 itemSize) {
                    const double length =
                        (static_cast<double>(itemSize) * area / static_cast<double>(candidateSum)) / thickness;
                    return std::isnan(length) ? length : std::max(thickness / length, length / thickness);
                };
                const double a1 = aspect(smallest);
                const double a2 = aspect(largest);
                // The sum is NaN when either ratio is, so the NaN survives; std::max could lose
                // it, depending on the argument order.
                worst = std::isnan(a1) || std::isnan(a2) ? a1 + a2 : std::max({a1, a2, 1.0});
            } else if (best < greatest) {
                // A row that already has a real ratio is not extended by an item that cannot be
                // measured.
                break;
            }
            // Ties go to the longer row. The first item always enters the row,
            // even when no ratio can be formed (an unmeasurable row, or NaN from
            // an enormous rectangle); otherwise nothing would be laid out.
            if (!measurable || worst <= best || end == front) {
                end = j + 1;
                rowSum = candidateSum;
                rowSmallest = smallest;
                rowLargest = largest;
                // NaN must not be stored as the best ratio, since every later comparison with it
                // would fail.
                best = measurable && !std::isnan(worst) ? worst : greatest;
            } else {
                break;
            }
        }

        const double fraction = static_cast<double>(rowSum) / static_cast<double>(total);
        QRectF rowRect;
        // The strip spans the short side: across the top of a tall rectangle, down the left of a
        // wide one. The rest stays for later rows.
        if (width < height) {
            rowRect = QRectF(rect.left(), rect.top(), width, fraction * height);
            rect = QRectF(rect.left(), rect.top() + fraction * height, width, height - fraction * height);
        } else {
            rowRect = QRectF(rect.left(), rect.top(), fraction * width, height);
            rect = QRectF(rect.left() + fraction * width, rect.top(), width - fraction * width, height);
        }
        layoutRow(std::span<const DiskNodePtr>(nodes).subspan(front, end - front), rowRect, into);

        // The first item always enters its row, so this only guards the loop against running
        // without progress.
        if (end == front) {
            return;
        }
        total -= rowSum;
        front = end;
    }
}

// Each tile starts where the previous one ended, through the running offset. Two equal items in a
// 300 by 400 strip get 200 points of height each, at offsets 0 and 200.
void SquarifiedTreemap::layoutRow(std::span<const DiskNodePtr> row, const QRectF& rect,
                                  std::vector<TreemapRect>& into)
{
    ByteSum sum = 0;
    for (const DiskNodePtr& node : row) {
        sum += node->allocatedSize;
    }
    if (sum < 1 || row.empty()) {
        return;
    }
    const qreal x = rect.left();
    const qreal y = rect.top();
    const qreal w = rect.width();
    const qreal h = rect.height();
    qreal offset = 0;
    for (const DiskNodePtr& node : row) {
        const qreal fraction = layout_detail::share(node->allocatedSize, sum);
        if (w < h) {
            const qreal extent = fraction * h;
            into.push_back(TreemapRect{node->id, node, QRectF(x, y + offset, w, extent)});
            offset += extent;
        } else {
            const qreal extent = fraction * w;
            into.push_back(TreemapRect{node->id, node, QRectF(x + offset, y, extent, h)});
            offset += extent;
        }
    }
}

} // namespace qv
