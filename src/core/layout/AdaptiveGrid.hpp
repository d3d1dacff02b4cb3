#pragma once
// An adaptive grid's columns: as many as fit in a width at a minimum column
// width with fixed spacing between them (never fewer than one), sharing the
// width equally. Items fill the columns row by row. Pure; any thread.
//
//   const AdaptiveGrid grid = AdaptiveGrid::fit(500, 115, 8);  // 4 columns of 119
//   grid.cell(5, 30, 8)  // second row, second column

#include <QRectF>

namespace qv {

struct AdaptiveGrid {
    int columns = 1;
    qreal columnWidth = 0;
    qreal spacing = 0;

    // A width below the minimum still gets one column, as wide as the width.
    static AdaptiveGrid fit(qreal width, qreal minimum, qreal spacing);

    int rows(int items) const { return items <= 0 ? 0 : (items + columns - 1) / columns; }
    // The cell of item `index` when every row is `rowHeight` high with
    // `rowSpacing` between rows.
    QRectF cell(int index, qreal rowHeight, qreal rowSpacing) const;
};

} // namespace qv
