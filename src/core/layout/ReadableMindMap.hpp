#pragma once
// Readable mind map: the folder, its 16 largest children and the 4 largest
// children of each of those in three columns with fixed spacing, so that
// every label stays readable however large the folder is.
//
// Pure; any thread. A value: build it, read `branches` and `size`. Children
// are sorted largest first by allocated size (equal sizes keep their stored
// order); unlike the other charts, items of 0 bytes are placed too.
//
//   const ReadableMindMap map(root, collapsed);
//   canvas.resize(map.size);
//   for (const MindBranch& b : map.branches) drawCard(b.node, b.point), drawLine(b.parent, b.point);

#include "core/scan/DiskNode.hpp"

#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <vector>

namespace qv {

// One card of the map: where its label is centred and the point of the card
// it hangs from (its own point for the root). `weight` is 1 for every branch.
struct MindBranch {
    QUuid id;
    DiskNodePtr node;
    QPointF point;
    QPointF parent;
    qreal weight = 1;
};

class ReadableMindMap {
public:
    static constexpr int maxBranches = 16;
    static constexpr int maxLeaves = 4;
    static constexpr qreal rootColumn = 110;
    static constexpr qreal branchColumn = 340;
    static constexpr qreal leafColumn = 570;
    static constexpr qreal rowPitch = 76;
    static constexpr qreal firstRowCenter = 50;
    static constexpr qreal bottomMargin = 40;
    static constexpr qreal minHeight = 280;
    static constexpr qreal width = 680;
    // Every card is this wide, centred on its point.
    static constexpr qreal cardWidth = 188;
    // What a narrow room leaves at the least: the margin at either side, the
    // gap between columns and the card.
    static constexpr qreal narrowestMargin = 4;
    static constexpr qreal narrowestGap = 16;
    static constexpr qreal narrowestCard = 150;

    // `collapsed` holds the ids of items whose children are hidden: the root
    // in it leaves the root alone, a child in it takes one row and shows no
    // children. A null root gives no branches and the minimum size.
    ReadableMindMap(const DiskNodePtr& root, const QSet<QUuid>& collapsed);
    // The same fitted to `room`, the width in view: where the root and its
    // branches do not fit side by side with the spacing above, the margins
    // and the gaps between columns narrow, then (only when that is not
    // enough) the cards, down to the narrowest, so that those two columns
    // stay whole in view; the third is reached by scrolling. A room of 0, or
    // one that holds the two columns, keeps the spacing above.
    ReadableMindMap(const DiskNodePtr& root, const QSet<QUuid>& collapsed, qreal room);

    // The root first, then each child followed by its own children.
    std::vector<MindBranch> branches;
    // The canvas the branches need: 680 wide (less in a narrow room), at
    // least 280 high.
    QSizeF size;
    // The width of every card of this map.
    qreal card = cardWidth;

private:
    struct Columns {
        qreal root = rootColumn;
        qreal branch = branchColumn;
        qreal leaf = leafColumn;
        qreal width = ReadableMindMap::width;
    };
    void layOut(const DiskNodePtr& root, const QSet<QUuid>& collapsed, const Columns& columns);
};

} // namespace qv
