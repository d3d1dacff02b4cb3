#pragma once
// The small decisions of the Explore screen, kept out of the widgets so
// tests reach them without a window: the chart depth from the slider, the
// folder count of the header, the stage's notes, which controls a chart
// shows, the opportunities strip's state and texts, the coverage texts.
// Pure; any thread.

#include "core/cleanup/CleanupItem.hpp"
#include "core/layout/Visualization.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/FileCategory.hpp"
#include "core/scan/GroupedTree.hpp"
#include "core/scan/LoadedSubtree.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qv::ExploreRules {

inline constexpr int kMinDepth = 2;
inline constexpr int kMaxDepth = 12;
// Accessible item lists built for charts stop here.
inline constexpr size_t kAccessibleItemLimit = 200;
inline constexpr int kOpportunityCards = 5;

// The stored depth for a slider position: nearest whole number, halves away
// from zero, kept within 2 to 12.
int depthFromSlider(double value);

// How deep and wide the contents below the shown folder must be loaded for
// a chart at a chart depth: the levels it draws and, per folder, no more
// children than its own caps show. Treemap: its 1 to 3 nesting levels plus
// the innermost tiles, 120 tiles a level, folders under 1/4000 of the shown
// folder never nest visibly. Sunburst and flame: the chart depth, 24 and 30
// children, 1,024 items. Mind map: 16 children with 4 of theirs. Folder
// cards: the categories of each card's 200 largest items. Ranked items: its
// tree-wide scopes list the 60 largest files or folders below, found in the
// largest folders first. Bubbles and the age map: the folder's own children.
SubtreeDetail chartDetail(Visualization visualization, int renderDepth);

// Folders below node for the header: at the scan root (by id) the folders
// the scanner walked below it (foldersWalked counts the root too), else
// every loaded directory below node (node itself, packages and roll-ups
// excluded), so a folder reads alike scanned directly or opened in a scan
// of its parent. 0 without a node.
qint64 folderCount(const DiskNodePtr& node, const DiskNodePtr& scanRoot, qint64 foldersWalked);

// The notes above the chart card, top to bottom.
QStringList stageNotes(Visualization visualization, const QString& query);
// Why a grouping by type or age shows no groups: still being read, or
// nothing below the folder to group. Empty otherwise.
QString groupingNote(GroupMode mode, bool grouping, bool hasGroups);

// The file categories taking the most space among the first 200 direct
// children of a folder card's item that are not folders: at most three,
// largest total first (ties in category order). Empty when none of them is
// a file; the card then shows its own colour.
std::vector<FileCategory> topCategories(const DiskNode& node);
// The title of the folder cards: "Folders" when the shown folder's name is
// the scan root's (also when both are missing), else the shown name.
QString foldersTitle(const DiskNode* shown, const DiskNode* scanRoot);

// The charts that read the chart depth.
bool showsDepthStepper(Visualization visualization);
// The charts drawn in a stage of a fixed height; the others follow their
// content.
bool hasFixedStageHeight(Visualization visualization);
// That height: the page scrolls rather than the chart shrinking, so a chart
// stays readable in the smallest window. The stage is padded by 20 points
// on every side, and the padded stage is never lower than 480.
constexpr int stagePadding = 20;
constexpr int fixedStageHeight = 560;
constexpr int minimumPaddedStageHeight = 480;
// Below this height of the Explore screen (a 640-high window, with or without
// the Review Queue bar) the header names the folder in the title font, on
// tighter rows, so the first view keeps room for the chart's rows.
constexpr int compactHeaderBelow = 600;
// The charts whose card keeps its own accessible content.
bool keepsOwnAccessibility(Visualization visualization);
// The first 200 children of the shown folder, in stored order.
std::vector<DiskNodePtr> accessibleItems(const DiskNodePtr& root);

// What the opportunities strip shows in its main block; the first rule that
// applies wins.
enum class StripState { discovering, error, cards, applying, allHidden, none };
StripState stripState(bool discovering, bool hasError, bool hasVisible, bool applying, bool hasAny);
QString stripMessage(StripState state);
QString consequenceLabel(CleanupConsequence consequence);
QString scopeNote(bool scanHasIndex);
// "1 hidden suggestion", "3 hidden suggestions".
QString hiddenSuggestionsText(qint64 count);

// "Partial coverage · 1,234 excluded entries".
QString coverageLabel(qint64 skippedCount);
// The paging button: "Load 500 more items", "Load 150 more items" on the
// last page, "Load 1 more item"; "Load more items" while the next page's
// size is unknown.
QString pagingLabel(std::optional<qint64> nextPage);
QString coverageCountsLine(qint64 mounted, qint64 unreadable, qint64 other);
// Distinct paths in ascending plain string order.
QStringList distinctSortedPaths(const QStringList& paths);

} // namespace qv::ExploreRules
