#pragma once
// Regrouped views of a shown folder: every item below it gathered into one
// synthetic group per file category or per age band.
//
// Pure computation over an existing tree; no file-system access, no failure.
// The group members are the given tree's own nodes (not copies), so building
// a group re-points each member's weak parent link at that group. Each group
// shows at most 400 members (its largest); its totals count every member.
//
//   auto shown = GroupedTree::regroup(folder, GroupMode::byType, QDateTime::currentDateTimeUtc());

#include "core/scan/DiskNode.hpp"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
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
// root's id, path, name, sizes, count and dates whose children are the
// non-empty groups in label order.
DiskNodePtr regroup(const DiskNodePtr& root, GroupMode mode, const QDateTime& now);

// The age band label of a modification date as of now ("Undated" for none).
QString ageBand(const std::optional<QDateTime>& modified, const QDateTime& now);

// Group labels in display order.
QStringList typeLabels();
QStringList ageLabels();

} // namespace GroupedTree

} // namespace qv
