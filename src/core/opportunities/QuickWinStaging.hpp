#pragma once
// Stages a whole review opportunity into the Review Queue. Every path becomes
// a quickWin item; a path the scan measured carries that size (a folder's own
// entry says nothing of its contents), any other path its own allocated size,
// read from the disk off the GUI thread.
//
//   QuickWinStaging::stage(opportunity, queue);   // the queue's itemsChanged follows

#include "core/cleanup/CleanupItem.hpp"
#include "core/opportunities/QuickWin.hpp"

#include <functional>
#include <vector>

namespace qv {

class CleanupQueue;

namespace QuickWinStaging {

// The items to stage, in path order. Reads the disk (lstat) for paths the
// scan did not measure: a missing path or a folder counts 0 bytes. Blocking;
// any thread.
std::vector<CleanupItem> items(const QuickWin& opportunity);

// Sizes the items on the queue's pool and stages them on the queue's thread
// (CleanupQueue::stageAll): lastError then names every refusal, one per line.
// done (optional) gets how many were staged. GUI thread.
void stage(const QuickWin& opportunity, CleanupQueue& queue, std::function<void(int staged)> done = {});

} // namespace QuickWinStaging
} // namespace qv
