#include "core/scan/BoundedChildren.hpp"

#include <QLocale>

#include <random>

namespace qv {

DiskNodePtr makeRollUpNode(const QString& parentPath, const QString& label, const DroppedTotals& dropped,
                           const QUuid& id)
{
    if (dropped.items == 0) {
        return nullptr;
    }
    const QString component = QString::fromUtf8("\u3008") + QString::number(dropped.items) + ' ' + label
        + QString::fromUtf8("\u3009");
    const QString path = parentPath.endsWith('/') ? parentPath + component : parentPath + '/' + component;
    const QString name = QLocale().toString(dropped.items) + ' ' + label;
    return DiskNode::create({.id = id.isNull() ? newNodeId() : id, .path = path, .name = name,
                             .logicalSize = dropped.logical,
                             .allocatedSize = dropped.bytes, .allocationIsEstimated = dropped.estimate,
                             .fileCount = dropped.count, .isSynthetic = true});
}

qint64 rolledUpItems(const DiskNode& node)
{
    if (!node.isSynthetic) {
        return 1;
    }
    // The last component reads "〈<count> <label>〉".
    const qsizetype open = node.path.lastIndexOf(QChar(0x3008));
    const qsizetype space = node.path.indexOf(u' ', open + 1);
    if (open < 0 || space < 0 || !node.path.endsWith(QChar(0x3009))) {
        return 1;
    }
    bool ok = false;
    const qint64 count = QStringView(node.path).mid(open + 1, space - open - 1).toLongLong(&ok);
    return ok && count > 0 ? count : 1;
}

void insertRollUp(std::vector<DiskNodePtr>& sorted, DiskNodePtr rollUp)
{
    if (!rollUp) {
        return;
    }
    const auto at = std::find_if(sorted.begin(), sorted.end(), [&](const DiskNodePtr& node) {
        return node->allocatedSize < rollUp->allocatedSize;
    });
    sorted.insert(at, std::move(rollUp));
}

std::vector<DiskNodePtr> BoundedChildren::finish(const QString& parentPath, const QUuid& rollUpID)
{
    std::vector<DiskNodePtr> kept = list_.takeSorted();
    insertRollUp(kept, makeRollUpNode(parentPath, label_, list_.dropped(), rollUpID));
    kept.shrink_to_fit();
    return kept;
}

namespace ChildListShapes {

ChildListShape files(int depth, bool budgetSpent)
{
    if (budgetSpent) {
        return {0, 0, "smaller files"};
    }
    if (depth <= 1) {
        return {3000, 3000, "smaller files"};
    }
    if (depth <= 3) {
        return {300, 300, "smaller files"};
    }
    return {60, 60, "smaller files"};
}

ChildListShape folders(int depth, bool budgetSpent)
{
    if (budgetSpent) {
        return {0, 96, "smaller folders"};
    }
    if (depth <= 2) {
        return {1200, 96, "smaller folders"};
    }
    if (depth <= 4) {
        return {500, 96, "smaller folders"};
    }
    return {120, 96, "smaller folders"};
}

} // namespace ChildListShapes

QUuid newNodeId()
{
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
