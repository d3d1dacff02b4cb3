#include "core/layout/ReadableMindMap.hpp"

#include <algorithm>

namespace qv {

namespace {

// The largest `limit` children, in the order charts draw.
std::vector<DiskNodePtr> largest(const DiskNode& node, int limit)
{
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
        const double rows = std::max<double>(static_cast<double>(group.leaves.size()), 1);
        group.firstRow = counter;
        group.centerRow = counter + (rows - 1) / 2;
        counter += rows + 0.5;
    }
    const qreal height = std::max(counter * rowPitch + bottomMargin, minHeight);
    size = QSizeF(width, height);

    const QPointF rootPoint(rootColumn, height / 2);
    branches.reserve(1 + groups.size() * (1 + maxLeaves));
    branches.push_back(MindBranch{root->id, root, rootPoint, rootPoint, 1});
    for (const Group& group : groups) {
        const QPointF childPoint(branchColumn, group.centerRow * rowPitch + firstRowCenter);
        branches.push_back(MindBranch{group.child->id, group.child, childPoint, rootPoint, 1});
        for (size_t j = 0; j < group.leaves.size(); ++j) {
            const QPointF leafPoint(leafColumn, (group.firstRow + static_cast<double>(j)) * rowPitch + firstRowCenter);
            branches.push_back(MindBranch{group.leaves[j]->id, group.leaves[j], leafPoint, childPoint, 1});
        }
    }
}

} // namespace qv
