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

// The deepest chart depth, from `requested` down to 1, whose layout is not
// cut by the layout's item cap: countAt(d) is the number of items the
// layout gives at depth d. A layout cut after the first items of its
// depth-first walk would draw one branch in full and leave the rest of the
// folder empty; drawing fewer complete levels keeps the picture true. 1 when
// even one level is cut.
int fittingDepth(int requested, size_t cap, const std::function<size_t(int depth)>& countAt);

// Folders below node for the header: the scan's own count when node is the
// scan root (by id), else every loaded directory below node (node itself,
// packages and roll-ups excluded). 0 without a node.
qint64 folderCount(const DiskNodePtr& node, const DiskNodePtr& scanRoot, qint64 foldersWalked);

// The notes above the chart card, top to bottom.
QStringList stageNotes(Visualization visualization, const QString& query);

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
// The charts drawn in a stage that fills the window; the others follow
// their content.
bool hasFixedStageHeight(Visualization visualization);
// The height of such a stage: what the visible scroll area leaves below the
// opportunities strip, less the stage's padding (20 above and below), but
// never below minimumStageHeight, so a chart stays readable in the
// smallest window.
constexpr int stagePadding = 20;
constexpr int minimumStageHeight = 220;
int fittedStageHeight(int visibleHeight, int stripHeight);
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
QString coverageCountsLine(qint64 mounted, qint64 unreadable, qint64 other);
// Distinct paths in ascending plain string order.
QStringList distinctSortedPaths(const QStringList& paths);

} // namespace qv::ExploreRules
