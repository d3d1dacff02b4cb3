/*
 * Gives leftovers a hash that fits their equality and finds the newest date in a group.
 */
#include "core/apps/OrphanGroup.hpp"

namespace qv {

size_t qHash(const OrphanLeftover& item, size_t seed)
{
    // The flag separates an undated item from one dated 1 ms before 1970, which also gives -1.
    return qHashMulti(seed, item.id, item.path, item.category, item.size,
                      item.modified ? item.modified->toMSecsSinceEpoch() : qint64(-1), item.modified.has_value());
}

std::optional<QDateTime> OrphanGroup::newestModified() const
{
    std::optional<QDateTime> newest;
    for (const OrphanLeftover& item : items) {
        if (item.modified && (!newest || *item.modified > *newest)) {
            newest = item.modified;
        }
    }
    return newest;
}

} // namespace qv
