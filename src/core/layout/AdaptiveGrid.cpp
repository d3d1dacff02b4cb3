/*
 * Turns a width into a column count with equal column widths, from which each cell's rectangle
 * follows by index alone.
 */
#include "core/layout/AdaptiveGrid.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

AdaptiveGrid AdaptiveGrid::fit(qreal width, qreal minimum, qreal spacing)
{
    AdaptiveGrid grid;
    grid.spacing = spacing;
    const qreal room = std::max<qreal>(0, width);
    if (minimum > 0) {
        // One spacing is added because n columns have only n - 1 gaps: for 500, 115 and 8, 508 /
        // 123 rounds down to 4.
        grid.columns = std::max(1, int(std::floor((room + spacing) / (minimum + spacing))));
    }
    grid.columnWidth = std::max<qreal>(0, (room - (grid.columns - 1) * spacing) / grid.columns);
    return grid;
}

QRectF AdaptiveGrid::cell(int index, qreal rowHeight, qreal rowSpacing) const
{
    const int row = index / columns;
    const int column = index % columns;
    return {column * (columnWidth + spacing), row * (rowHeight + rowSpacing), columnWidth, rowHeight};
}

} // namespace qv
