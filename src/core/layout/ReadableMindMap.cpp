/*
 * Places a folder, its largest children and their largest children as cards in three columns. The
 * constructors settle the column positions and card width, then a shared layout step picks the
 * items, assigns them rows and converts the rows to points. Rows are assigned before any card is
 * placed, because the root is centred on the total height.
 */
#include "core/layout/ReadableMindMap.hpp"

#include <algorithm>

namespace qv {

namespace {

// The largest `limit` children, in the order charts draw.
std::vector<DiskNodePtr> largest(const DiskNode& node, int limit)
{
    // Sorts a copy, so the node's stored order stays untouched.
    std::vector<DiskNodePtr> sorted;
    sorted.reserve(node.children.size());
    for (const DiskNodePtr& child : node.children) {
        if (child) {
            sorted.push_back(child);
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), LargerFirst());
    if (sorted.size() > static_cast<size_t>(limit)) {
        sorted.resize(limit);
    }
    return sorted;
}

// One child with its leaves; rows may be fractional, and the centre row lies midway between the
// first and last leaf.
struct Group {
    DiskNodePtr child;
    std::vector<DiskNodePtr> leaves;
    double firstRow = 0;
    double centerRow = 0;
};

} // namespace

ReadableMindMap::ReadableMindMap(const DiskNodePtr& root, const QSet<QUuid>& collapsed)
    : size(width, minHeight)
{
    layOut(root, collapsed, Columns{});
}

ReadableMindMap::ReadableMindMap(const DiskNodePtr& root, const QSet<QUuid>& collapsed, qreal room)
    : size(width, minHeight)
{
    // The root and the first column side by side, with the fixed spacing
    // (the margin is the room left of the root card) and at the closest.
    const qreal margin = rootColumn - cardWidth / 2;
    // The constants give a margin of 16 and a gap of 42, so two columns need 450 at full spacing
    // and 400 at the closest.
    const qreal gap = branchColumn - rootColumn - cardWidth;
    const qreal roomy = 2 * margin + 2 * cardWidth + gap;
    const qreal closest = 2 * narrowestMargin + 2 * cardWidth + narrowestGap;
    if (!(room > 0) || room >= roomy) {
        layOut(root, collapsed, Columns{});
        return;
    }
    // A room of 425 gives t = 0.5: margin 10, gap 29, card still 188. At 360, t is 0 and the card
    // shrinks to (360 − 8 − 16) / 2 = 168.
    const qreal t = std::clamp((room - closest) / (roomy - closest), 0.0, 1.0);
    const qreal side = narrowestMargin + (margin - narrowestMargin) * t;
    const qreal between = narrowestGap + (gap - narrowestGap) * t;
    card = std::clamp((room - 2 * side - between) / 2, narrowestCard, cardWidth);
    Columns columns;
    columns.root = side + card / 2;
    columns.branch = columns.root + card + between;
    columns.leaf = columns.branch + card + between;
    columns.width = columns.leaf + card / 2 + side;
    // A null root ends the layout before it sets a size, so the narrowed width is stored here
    // first.
    size.setWidth(columns.width);
    layOut(root, collapsed, columns);
}

void ReadableMindMap::layOut(const DiskNodePtr& root, const QSet<QUuid>& collapsed, const Columns& columns)
{
    if (!root) {
        return;
    }
    std::vector<Group> groups;
    if (!collapsed.contains(root->id)) {
        for (const DiskNodePtr& child : largest(*root, maxBranches)) {
            groups.push_back(Group{child, collapsed.contains(child->id) ? std::vector<DiskNodePtr>{}
                                                                         : largest(*child, maxLeaves)});
        }
    }

    // Rows are counted in label rows; half a row of space follows every group.
    double counter = 0;
    for (Group& group : groups) {
        // A child without leaves still takes one row; counting 0 would centre it half a row too
        // high.
        const double rows = std::max<double>(static_cast<double>(group.leaves.size()), 1);
        group.firstRow = counter;
        group.centerRow = counter + (rows - 1) / 2;
        counter += rows + 0.5;
    }
    // Groups of 4 leaves and 1 leaf centre on rows 1.5 and 4.5 and end the counter at 6, so the
    // height is 6 × 76 + 40 = 496.
    const qreal height = std::max(counter * rowPitch + bottomMargin, minHeight);
    size = QSizeF(columns.width, height);

    const QPointF rootPoint(columns.root, height / 2);
    branches.reserve(1 + groups.size() * (1 + maxLeaves));
    branches.push_back(MindBranch{root->id, root, rootPoint, rootPoint, 1});
    for (const Group& group : groups) {
        const QPointF childPoint(columns.branch, group.centerRow * rowPitch + firstRowCenter);
        branches.push_back(MindBranch{group.child->id, group.child, childPoint, rootPoint, 1});
        for (size_t j = 0; j < group.leaves.size(); ++j) {
            const QPointF leafPoint(columns.leaf, (group.firstRow + static_cast<double>(j)) * rowPitch + firstRowCenter);
            branches.push_back(MindBranch{group.leaves[j]->id, group.leaves[j], leafPoint, childPoint, 1});
        }
    }
}

} // namespace qv
