/*
 * Turns a capped child list into its final form: the kept children in drawing order plus one
 * synthetic node with the totals of those let go. finish() closes the list, builds the roll-up
 * from the settled totals and puts it in by size. The depth tables give the cap, slack and kind
 * for a list, and newNodeId() makes ids.
 */
#include "core/scan/BoundedChildren.hpp"

#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <random>

namespace qv {

QString rollUpLabel(RollUpKind kind)
{
    switch (kind) {
    case RollUpKind::smallerFiles:
        return QStringLiteral("smaller files");
    case RollUpKind::smallerFolders:
        return QStringLiteral("smaller folders");
    case RollUpKind::moreItems:
    case RollUpKind::none:
        break;
    }
    return QStringLiteral("more items");
}

DiskNodePtr makeRollUpNode(const QString& parentPath, RollUpKind kind, const DroppedTotals& dropped, const QUuid& id)
{
    if (dropped.items == 0) {
        return nullptr;
    }
    const QString label = rollUpLabel(kind);
    const QString component = QString::fromUtf8("\u3008") + QString::number(dropped.items) + ' ' + label
        + QString::fromUtf8("\u3009");
    const QString path = parentPath.endsWith('/') ? parentPath + component : parentPath + '/' + component;
    const QString name = QLocale().toString(dropped.items) + ' ' + label;
    // A kind of none is stored as moreItems, since rolledUpItems() would otherwise count the node
    // as 1. A count too large for 32 bits stops at UINT32_MAX.
    return DiskNode::create({.id = id.isNull() ? newNodeId() : id, .path = path, .name = name,
                             .logicalSize = dropped.logical,
                             .allocatedSize = dropped.bytes, .allocationIsEstimated = dropped.estimate,
                             .fileCount = dropped.count, .isSynthetic = true,
                             .rollUp = kind == RollUpKind::none ? RollUpKind::moreItems : kind,
                             .rolledUpCount = quint32(std::clamp<qint64>(dropped.items, 1, UINT32_MAX))});
}

qint64 rolledUpItems(const DiskNode& node)
{
    return node.rollUp == RollUpKind::none ? 1 : std::max<qint64>(1, node.rolledUpCount);
}

void insertRollUp(std::vector<DiskNodePtr>& sorted, DiskNodePtr rollUp)
{
    if (!rollUp) {
        return;
    }
    // Equal sizes are passed over, so the roll-up lands after its ties: 50 goes into 90, 50, 20
    // just before the 20. With nothing smaller it goes last.
    const auto at = std::find_if(sorted.begin(), sorted.end(), [&](const DiskNodePtr& node) {
        return node->allocatedSize < rollUp->allocatedSize;
    });
    sorted.insert(at, std::move(rollUp));
}

std::vector<DiskNodePtr> BoundedChildren::finish(const QString& parentPath, const QUuid& rollUpID)
{
    // takeSorted() has to run before dropped() is read: its last cut may still add to the totals.
    std::vector<DiskNodePtr> kept = list_.takeSorted();
    insertRollUp(kept, makeRollUpNode(parentPath, rollUp_, list_.dropped(), rollUpID));
    kept.shrink_to_fit();
    return kept;
}

namespace ChildListShapes {

// A list is cut once it exceeds cap plus slack: at depth 2 the 601st file brings it back to 300.
// With the budget spent both are 0, so a file is folded into the totals as soon as it is offered.
ChildListShape files(int depth, bool budgetSpent)
{
    if (budgetSpent) {
        return {0, 0, RollUpKind::smallerFiles};
    }
    if (depth <= 1) {
        return {3000, 3000, RollUpKind::smallerFiles};
    }
    if (depth <= 3) {
        return {300, 300, RollUpKind::smallerFiles};
    }
    return {60, 60, RollUpKind::smallerFiles};
}

ChildListShape folders(int depth, bool budgetSpent)
{
    if (budgetSpent) {
        return {0, 96, RollUpKind::smallerFolders};
    }
    if (depth <= 2) {
        return {1200, 96, RollUpKind::smallerFolders};
    }
    if (depth <= 4) {
        return {500, 96, RollUpKind::smallerFolders};
    }
    return {120, 96, RollUpKind::smallerFolders};
}

} // namespace ChildListShapes

QUuid newNodeId()
{
    // Seeded once per thread, so calls share no state between threads and need no lock.
    thread_local std::mt19937_64 engine(std::random_device{}());
    const quint64 high = engine();
    const quint64 low = engine();
    const uint l = uint(high >> 32);
    const ushort w1 = ushort(high >> 16);
    const ushort w2 = ushort((high & 0x0FFF) | 0x4000); // version 4
    const uchar b1 = uchar(((low >> 56) & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid(l, w1, w2, b1, uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24),
                 uchar(low >> 16), uchar(low >> 8), uchar(low));
}

} // namespace qv
