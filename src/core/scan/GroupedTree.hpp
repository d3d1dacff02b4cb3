#pragma once
// Regrouped views of a shown folder: every item below it gathered into one
// synthetic group per file category or per age band.
//
// Pure computation over an existing tree (or rows handed in by a source);
// no file-system access of its own. Each group shows at most 400 members
// (its largest); its totals count every member.
//
//   auto shown = GroupedTree::regroup(folder, GroupMode::byType, QDateTime::currentDateTimeUtc());

#include "core/scan/DiskNode.hpp"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stop_token>
#include <optional>

namespace qv {

// Raw values equal the case names.
enum class GroupMode { byFolder, byType, byAge };

namespace GroupModes {
inline constexpr std::array<GroupMode, 3> all{GroupMode::byFolder, GroupMode::byType, GroupMode::byAge};
QString rawValue(GroupMode mode);
std::optional<GroupMode> fromRawValue(const QString& raw);
} // namespace GroupModes

namespace GroupedTree {

// Members kept per group.
inline constexpr size_t kMaxMembers = 400;

// byFolder returns root itself; the other modes a new synthetic root with
// root's id, path, name, sizes, count and dates (hung below root's parent)
// whose children are the non-empty groups in label order. Members are the
// files, packages and roll-ups below root, and every folder below it whose
// contents are not loaded (it stands for its bytes as one member), so the
// groups add up to what is loaded. Each member is a copy (same id) that
// hangs below the folder holding it, not below its group: the tree given is
// never changed and a member's share of its parent is its folder's.
DiskNodePtr regroup(const DiskNodePtr& root, GroupMode mode, const QDateTime& now);

// Whether every folder below root holds all its contents: no roll-up and
// no folder whose contents are not loaded.
bool holdsWholeSubtree(const DiskNode& root);

// Where the members below a folder come from when the loaded tree does not
// hold them all (the scan index): `members` visits every file and package
// anywhere below it; `folder` gives a folder's own node by its path (null
// when unknown), for the folders that hold the members shown.
struct MemberSource {
    std::function<void(const std::function<void(const DiskNodePtr&)>& visit)> members;
    std::function<DiskNodePtr(const QString& path)> folder;
};
// As above, from the source: the groups add up to root's whole subtree.
// Null when stop was requested.
DiskNodePtr regroup(const DiskNodePtr& root, GroupMode mode, const QDateTime& now, const MemberSource& source,
                    const std::stop_token& stop = {});

// The age band label of a modification date as of now ("Undated" for none).
QString ageBand(const std::optional<QDateTime>& modified, const QDateTime& now);

// Group labels in display order.
QStringList typeLabels();
QStringList ageLabels();

} // namespace GroupedTree

} // namespace qv
