/*
 * Places items row by row in the number of columns AdaptiveGrid finds for the width. Measuring and
 * placing both run through arrange(), so the height reported for a width is the height used when
 * that width is laid out.
 */
#include "ui/theme/AdaptiveGridLayout.hpp"

#include "core/layout/AdaptiveGrid.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qv {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumn, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumn_(minimumColumn), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void AdaptiveGridLayout::setMinimumColumn(int width)
{
    minimumColumn_ = width;
    invalidate();
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Every item side by side when there is room for them.
    const int columns = std::max(1, count());
    // Three items with a minimum column of 100 and spacing 10 ask for 3 * 100 + 2 * 10 = 320, plus
    // margins. No items count as one column.
    const int width = columns * minimumColumn_ + (columns - 1) * spacing_;
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    // One column is the narrowest usable width. The height is left at 0 because it depends on the
    // width given.
    return {minimumColumn_ + m.left() + m.right(), 0};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool place) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const AdaptiveGrid grid = AdaptiveGrid::fit(inner.width(), minimumColumn_, spacing_);
    // Only a real placement records the column count; measuring some other width must not change
    // it.
    if (place) {
        columns_ = grid.columns;
    }
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        // Empty items, such as hidden widgets, take no cell, so later ones move up.
        if (!item->isEmpty()) {
            shown.push_back(item);
        }
    }
    int top = inner.top();
    for (int row = 0; row < grid.rows(int(shown.size())); ++row) {
        const int first = row * grid.columns;
        const int last = std::min(int(shown.size()), first + grid.columns);
        int height = 0;
        for (int i = first; i < last; ++i) {
            height = std::max(height, shown[size_t(i)]->sizeHint().height());
        }
        if (place) {
            for (int i = first; i < last; ++i) {
                const QRectF cell = grid.cell(i - first, height, 0);
                // Both edges are rounded, not the width: edges 110.4 and 210.8 become 110 and 211,
                // a width of 101. Rounding the width alone would end the cell at 210.
                shown[size_t(i)]->setGeometry(QRect(inner.left() + int(std::lround(cell.left())), top,
                                                    int(std::lround(cell.right())) - int(std::lround(cell.left())),
                                                    height));
            }
        }
        top += height + spacing_;
    }
    const QMargins m = contentsMargins();
    // Takes off the spacing added after the last row: heights 20 and 30 with spacing 10 advance
    // top by 70, giving 60 plus margins.
    return shown.empty() ? m.top() + m.bottom() : top - spacing_ - inner.top() + m.top() + m.bottom();
}

} // namespace qv
