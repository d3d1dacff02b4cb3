/*
 * Hashes an item by the seven fields its equality compares, and narrows an opportunity to some of
 * its items by rebuilding count, paths and size from them.
 */
#include "core/opportunities/QuickWin.hpp"

namespace qv {

size_t qHash(const QuickWinItem& item, size_t seed)
{
    // The extra flag tells a missing date from a real one at -1 ms.
    return qHashMulti(seed, item.path, item.name, item.allocatedSize, item.logicalSize, item.allocationIsEstimated,
                      item.fileCount, item.modified ? item.modified->toMSecsSinceEpoch() : qint64(-1),
                      item.modified.has_value());
}

QuickWin QuickWin::restricted(const std::vector<QuickWinItem>& to) const
{
    QuickWin narrowed = *this;
    narrowed.items = to;
    narrowed.itemCount = qint64(to.size());
    narrowed.paths.clear();
    narrowed.size = 0;
    for (const QuickWinItem& item : to) {
        narrowed.paths.append(item.path);
        narrowed.size += item.allocatedSize;
    }
    if (requiresToolManagedCleanup) {
        narrowed.consequence = CleanupConsequence::toolManaged;
    }
    return narrowed;
}

} // namespace qv
