#include "core/scan/GroupedTree.hpp"

#include "core/scan/FileCategory.hpp"

#include <QHash>

#include <algorithm>
#include <functional>
#include <map>

namespace qv {

namespace GroupModes {

QString rawValue(GroupMode mode)
{
    switch (mode) {
    case GroupMode::byFolder: return QStringLiteral("byFolder");
    case GroupMode::byType: return QStringLiteral("byType");
    case GroupMode::byAge: return QStringLiteral("byAge");
    }
    return {};
}

std::optional<GroupMode> fromRawValue(const QString& raw)
{
    for (GroupMode mode : all) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

} // namespace GroupModes

namespace GroupedTree {

namespace {

// A group while the tree is walked. Members are trimmed to the largest 400
// whenever they reach 800, so memory stays bounded while totals stay exact.
struct Bucket {
    std::vector<DiskNodePtr> nodes;
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
    bool estimated = false;
};

constexpr size_t kTrimAt = 800;

void sortLargestFirst(std::vector<DiskNodePtr>& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const DiskNodePtr& a, const DiskNodePtr& b) { return a->allocatedSize > b->allocatedSize; });
}

QString childPath(const QString& parent, const QString& label)
{
    const QString component = QString(QChar(0x3008)) + label + QChar(0x3009);
    return parent.endsWith(u'/') ? parent + component : parent + u'/' + component;
}

// Visits root and every node below it through children, pre-order, handing
// out the shared pointers (walk() gives references only).
void visit(const DiskNodePtr& node, const std::function<void(const DiskNodePtr&)>& visitor)
{
    visitor(node);
    for (const DiskNodePtr& child : node->children) {
        visit(child, visitor);
    }
}

DiskNodePtr bucketed(const DiskNodePtr& root, const std::function<QString(const DiskNode&)>& keyer,
                     const QStringList& order)
{
    std::map<QString, Bucket> buckets;
    visit(root, [&](const DiskNodePtr& node) {
        if (node->isDirectory) {
            return;
        }
        Bucket& bucket = buckets[keyer(*node)];
        bucket.logical += node->logicalSize;
        bucket.allocated += node->allocatedSize;
        bucket.files += node->fileCount;
        bucket.estimated = bucket.estimated || node->allocationIsEstimated;
        bucket.nodes.push_back(node);
        if (bucket.nodes.size() >= kTrimAt) {
            sortLargestFirst(bucket.nodes);
            bucket.nodes.resize(kMaxMembers);
        }
    });

    QHash<QString, int> position;
    for (int i = 0; i < order.size(); ++i) {
        position.insert(order.at(i), i);
    }

    std::vector<DiskNodePtr> groups;
    for (auto& [label, bucket] : buckets) {
        if (bucket.allocated <= 0) {
            continue;
        }
        sortLargestFirst(bucket.nodes);
        if (bucket.nodes.size() > kMaxMembers) {
            bucket.nodes.resize(kMaxMembers);
        }
        groups.push_back(DiskNode::create(QUuid::createUuid(), childPath(root->path, label), label, true, false,
                                          bucket.logical, bucket.allocated, bucket.files, std::nullopt,
                                          std::nullopt, std::move(bucket.nodes), true, bucket.estimated));
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const DiskNodePtr& a, const DiskNodePtr& b) {
        const int pa = position.value(a->name, 999);
        const int pb = position.value(b->name, 999);
        if (pa != pb) {
            return pa < pb;
        }
        return a->allocatedSize > b->allocatedSize;
    });

    return DiskNode::create(root->id, root->path, root->name, true, false, root->logicalSize, root->allocatedSize,
                            root->fileCount, root->modified, root->created, std::move(groups), true, false);
}

} // namespace

QStringList typeLabels()
{
    QStringList labels;
    for (FileCategory category : FileCategories::all) {
        labels.append(FileCategories::rawValue(category));
    }
    return labels;
}

QStringList ageLabels()
{
    return {QStringLiteral("Last 7 days"),  QString::fromUtf8("8\u201330 days"),
            QString::fromUtf8("1\u20133 months"), QString::fromUtf8("3\u201312 months"),
            QString::fromUtf8("1\u20132 years"),  QStringLiteral("Over 2 years"),
            QStringLiteral("Undated")};
}

QString ageBand(const std::optional<QDateTime>& modified, const QDateTime& now)
{
    static const QStringList labels = ageLabels();
    if (!modified) {
        return labels.at(6);
    }
    const double days = double(modified->msecsTo(now)) / 1000.0 / 86400.0;
    if (days <= 7) {
        return labels.at(0);
    }
    if (days <= 30) {
        return labels.at(1);
    }
    if (days <= 91) {
        return labels.at(2);
    }
    if (days <= 365) {
        return labels.at(3);
    }
    if (days <= 730) {
        return labels.at(4);
    }
    return labels.at(5);
}

DiskNodePtr regroup(const DiskNodePtr& root, GroupMode mode, const QDateTime& now)
{
    switch (mode) {
    case GroupMode::byFolder: return root;
    case GroupMode::byType:
        return bucketed(
            root, [](const DiskNode& node) { return FileCategories::rawValue(FileCategories::of(node)); },
            typeLabels());
    case GroupMode::byAge:
        return bucketed(root, [&now](const DiskNode& node) { return ageBand(node.modified, now); }, ageLabels());
    }
    return root;
}

} // namespace GroupedTree

} // namespace qv
