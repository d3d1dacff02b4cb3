#pragma once
// The name filter of the charts and the short texts every chart shows for an
// item. Pure; reads the loaded tree only; any thread, though the charts call
// it on the GUI thread.
//
// A query is used exactly as typed: nothing is trimmed and no wildcard is
// read, so a query of one space is not empty and matches only names that
// hold a space. The comparison is NameMatcher's literal reading: case
// ignored as the user's locale has it, composed and decomposed spellings
// alike, accented letters distinct.

#include "core/scan/DiskNode.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/search/NameMatcher.hpp"

#include <QString>

namespace qv::ChartFilter {

// The matcher of a query as the charts read it.
NameMatcher matcher(const QString& query);

// Whether an item matches by the stage's rule: its own name, or the name of
// any item loaded below it, in the shown copy or in the scan tree where it
// holds the same folder (LoadedSubtree::visitLoaded): a chart draws a
// bounded copy of a folder, the filter sees every loaded item. scanTree may
// be null. True for an empty query; stops at the first match, and walks
// iteratively, so a very deep chain costs no stack.
bool loadedMatches(const DiskNode& node, const NameMatcher& matcher, const DiskNodePtr& scanTree);
bool loadedMatches(const DiskNode& node, const QString& query, const DiskNodePtr& scanTree);

// Whether the stage lays its "nothing matches" message over the chart: a
// non-empty query, a displayed root, and no child of it that matches (over
// the scan tree as loadedMatches reads it). The root's own name is never
// tested. False without a root.
bool showsNoMatches(const DiskNode* root, const QString& query, const DiskNodePtr& scanTree = nullptr);

// The scan tree's node of the folder a shown copy stands for, where the
// tree holds one (null for a grouping's synthetic root, or without a tree).
const DiskNode* heldFolder(const DiskNode& node, const DiskNodePtr& scanTree);

// Folders loaded below node (node itself and roll-ups excluded), as
// LoadedSubtree::visitLoaded lists them.
qint64 loadedFolders(const DiskNode& node, const DiskNodePtr& scanTree);

} // namespace qv::ChartFilter

namespace qv::ChartText {

// A byte count for the charts: never plain bytes. Zero and below read
// "Zero KB", 1 to 999 bytes "1 KB"; larger counts as ByteFormat::string.
QString size(qint64 bytes);
// What a folder the scan could not read shows in place of its size and
// counts: not empty, unknown (the scan coverage's word).
inline constexpr const char* kUnreadable = "Unreadable";
// An item's size as the charts show it: size(), or kUnreadable for a folder
// the scan could not read.
QString sizeOf(const DiskNode& node);
// Tooltip of an item: "name · size", the name on one line (displayable).
QString help(const DiskNode& node);
// Accessible label of an item: "name, size".
QString accessibleLabel(const DiskNode& node);

} // namespace qv::ChartText
