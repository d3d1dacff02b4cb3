/*
 * Turns a loaded tree, or rows handed in by a source, into one level of labelled groups. A keyer
 * names the group of each member, Buckets::add sums it into that group, and Buckets::finish builds
 * the group nodes, orders them and wraps them in a node with root's identity. The two regroup
 * overloads share this path; they differ in where the members come from and in how a member's
 * folder is found, by its parent link or by cutting its path.
 */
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
    // Searches through rawValue, so the spellings are kept in one place; a mode missing from
    // GroupModes::all would not be found.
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

// Twice kMaxMembers, so 400 more nodes must arrive after a trim before the next sort. With 1000
// nodes in one group the list is cut to 400 at the 800th, grows to 600, and finish cuts it to 400
// again.
constexpr size_t kTrimAt = 800;

void sortLargestFirst(std::vector<DiskNodePtr>& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), LargerFirst());
}

// Root /a with label X gives /a/〈X〉, and root / gives /〈X〉 without a doubled slash. The brackets
// keep the path apart from that of a real child named X.
QString childPath(const QString& parent, const QString& label)
{
    const QString component = QString(QChar(0x3008)) + label + QChar(0x3009);
    return parent.endsWith(u'/') ? parent + component : parent + u'/' + component;
}

// A folder whose contents are not loaded (a page row, a folder past the
// scan's depth): it stands for its bytes as one member.
bool isClosedFolder(const DiskNode& node)
{
    // A folder that lists nothing but roll-ups counts as closed too. members then hands over the
    // folder itself and does not descend, so the roll-ups' bytes are not counted twice.
    return node.isDirectory && !node.isSynthetic && node.allocatedSize > 0 &&
           std::none_of(node.children.begin(), node.children.end(),
                        [](const DiskNodePtr& child) { return !child->isSynthetic; });
}

// Members of one grouping, fed one by one; then the groups.
class Buckets {
public:
    explicit Buckets(const QStringList& order) : order_(order) {}

    void add(const QString& label, const DiskNodePtr& node)
    {
        Bucket& bucket = buckets_[label];
        bucket.logical += node->logicalSize;
        bucket.allocated += node->allocatedSize;
        bucket.files += node->fileCount;
        bucket.estimated = bucket.estimated || node->allocationIsEstimated;
        bucket.nodes.push_back(node);
        if (bucket.nodes.size() >= kTrimAt) {
            sortLargestFirst(bucket.nodes);
            // A node cut here cannot be among the final 400, because 400 nodes that sort no later
            // than it stay. Its sizes are already in the totals.
            bucket.nodes.resize(kMaxMembers);
        }
    }

    // The groups below root. Each member is shown as a copy that hangs below
    // the folder holding it (hold(member) gives that folder), so a member's
    // share "of parent" stays its folder's and the scan tree is not touched.
    DiskNodePtr finish(const DiskNodePtr& root, const std::function<DiskNodePtr(const DiskNode&)>& holder)
    {
        QHash<QString, int> position;
        for (int i = 0; i < order_.size(); ++i) {
            position.insert(order_.at(i), i);
        }
        std::vector<DiskNodePtr> groups;
        for (auto& [label, bucket] : buckets_) {
            // A group with files but no allocated bytes is left out. Its files still count in the
            // new root, whose totals are copied from root and not summed from the groups.
            if (bucket.allocated <= 0) {
                continue;
            }
            sortLargestFirst(bucket.nodes);
            if (bucket.nodes.size() > kMaxMembers) {
                bucket.nodes.resize(kMaxMembers);
            }
            std::vector<DiskNodePtr> members;
            members.reserve(bucket.nodes.size());
            for (const DiskNodePtr& node : bucket.nodes) {
                members.push_back(DiskNode::create(node->fieldsWithoutChildren()));
            }
            DiskNodePtr group = DiskNode::create({.id = QUuid::createUuid(), .path = childPath(root->path, label),
                                                  .name = label, .isDirectory = true, .logicalSize = bucket.logical,
                                                  .allocatedSize = bucket.allocated,
                                                  .allocationIsEstimated = bucket.estimated, .fileCount = bucket.files,
                                                  .children = members, .isSynthetic = true});
            // Runs after the group is created, so the folder is the last parent set on each copy.
            // The holder gets the original node, whose parent link bucketed needs; the pairing by
            // index holds because the copies were made in the order of bucket.nodes.
            for (size_t i = 0; i < members.size(); ++i) {
                members[i]->hangBelow(holder(*bucket.nodes[i]));
            }
            groups.push_back(std::move(group));
        }
        // A label outside the given order ranks 999, behind the known ones, and there the larger
        // group comes first. Full ties keep the label order of the map.
        std::stable_sort(groups.begin(), groups.end(), [&](const DiskNodePtr& a, const DiskNodePtr& b) {
            const int pa = position.value(a->name, 999);
            const int pb = position.value(b->name, 999);
            if (pa != pb) {
                return pa < pb;
            }
            return a->allocatedSize > b->allocatedSize;
        });
        DiskNodePtr grouped =
            DiskNode::create({.id = root->id, .path = root->path, .name = root->name, .isDirectory = true,
                              .logicalSize = root->logicalSize, .allocatedSize = root->allocatedSize,
                              .fileCount = root->fileCount, .modified = root->modified, .created = root->created,
                              .children = std::move(groups), .isSynthetic = true});
        grouped->hangBelow(root->parent());
        return grouped;
    }

private:
    QStringList order_;
    std::map<QString, Bucket> buckets_;
};

// Files, packages, roll-ups and closed folders below root, pre-order.
void members(const DiskNodePtr& folder, const std::function<void(const DiskNodePtr&)>& visitor)
{
    for (const DiskNodePtr& child : folder->children) {
        if (!child->isDirectory || isClosedFolder(*child)) {
            visitor(child);
        } else {
            members(child, visitor);
        }
    }
}

std::function<QString(const DiskNode&)> keyerFor(GroupMode mode, const QDateTime& now)
{
    if (mode == GroupMode::byType) {
        return [](const DiskNode& node) { return FileCategories::rawValue(FileCategories::of(node)); };
    }
    // Captured by value, because the function is used after this call has returned.
    return [now](const DiskNode& node) { return ageBand(node.modified, now); };
}

QStringList orderFor(GroupMode mode)
{
    // Whatever is not byType means age, here as in keyerFor; both regroup overloads return before
    // this for byFolder.
    return mode == GroupMode::byType ? typeLabels() : ageLabels();
}

DiskNodePtr bucketed(const DiskNodePtr& root, GroupMode mode, const QDateTime& now)
{
    Buckets buckets(orderFor(mode));
    const auto keyer = keyerFor(mode, now);
    members(root, [&](const DiskNodePtr& node) { buckets.add(keyer(*node), node); });
    return buckets.finish(root, [](const DiskNode& member) { return member.parent(); });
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
    // ageBand picks from this list by index, so moving an entry changes which label an age gets.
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
    // Fractions count and upper bounds are inclusive: exactly 7 days is in the first band, 7 days
    // and a minute in the second. 45 days passes 30 and stops at 91, which is index 2. A date
    // after now gives a negative number and the first band.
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
    if (mode == GroupMode::byFolder || !root) {
        return root;
    }
    return bucketed(root, mode, now);
}

bool holdsWholeSubtree(const DiskNode& root)
{
    for (const DiskNodePtr& child : root.children) {
        if (child->isSynthetic || isClosedFolder(*child) || (child->isDirectory && !holdsWholeSubtree(*child))) {
            return false;
        }
    }
    return true;
}

DiskNodePtr regroup(const DiskNodePtr& root, GroupMode mode, const QDateTime& now, const MemberSource& source,
                    const std::stop_token& stop)
{
    if (mode == GroupMode::byFolder || !root) {
        return root;
    }
    Buckets buckets(orderFor(mode));
    const auto keyer = keyerFor(mode, now);
    source.members([&](const DiskNodePtr& node) { buckets.add(keyer(*node), node); });
    // A stopped source may have delivered only some members, so the partial sums are dropped.
    if (stop.stop_requested()) {
        return nullptr;
    }
    // The folders between root and the members, read as they are needed,
    // each hung below the one above it.
    QHash<QString, DiskNodePtr> folders;
    // Finds or builds the folders up to root, one level per call, and caches each. With root /a,
    // the path /a/b/c asks for /a/b, which asks for /a and gets root. A path no longer than root's
    // ends the recursion.
    std::function<DiskNodePtr(const QString&)> folderAt = [&](const QString& path) -> DiskNodePtr {
        if (path == root->path || path.size() <= root->path.size()) {
            return root;
        }
        if (const auto found = folders.constFind(path); found != folders.constEnd()) {
            return *found;
        }
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString above = slash > 0 ? path.left(slash) : QStringLiteral("/");
        DiskNodePtr folder = source.folder ? source.folder(path) : nullptr;
        if (!folder) {
            folder = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.mid(slash + 1),
                                       .isDirectory = true});
        }
        folder->hangBelow(folderAt(above));
        folders.insert(path, folder);
        return folder;
    };
    return buckets.finish(root, [&](const DiskNode& member) {
        const qsizetype slash = member.path.lastIndexOf(u'/');
        return folderAt(slash > 0 ? member.path.left(slash) : QStringLiteral("/"));
    });
}

} // namespace GroupedTree

} // namespace qv
