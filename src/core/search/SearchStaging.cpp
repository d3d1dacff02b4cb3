/*
 * Turns a hit into a cleanup item, taking the scan's measured bytes when present and reading the
 * disk only otherwise.
 */
#include "core/search/SearchStaging.hpp"

#include "core/search/AllocatedSize.hpp"

namespace qv::SearchStaging {

QString reason()
{
    return QStringLiteral("Staged from search");
}

qint64 allocatedSize(const SearchHit& hit, std::stop_token stop)
{
    if (hit.allocatedSize) {
        return *hit.allocatedSize;
    }
    const auto reading = readAllocatedSize(hit.path, stop);
    // A failed reading becomes 0 here, so callers cannot tell it from an item that takes no space.
    return reading ? reading->bytes : 0;
}

CleanupItem item(const SearchHit& hit, std::stop_token stop)
{
    const qint64 bytes = allocatedSize(hit, stop);
    return CleanupItem::make(hit.path, hit.name, bytes,
                             hit.isDirectory ? CleanupItem::Kind::folder : CleanupItem::Kind::file, reason());
}

} // namespace qv::SearchStaging
