/*
 * Adds up extent lengths into a private and a shared total, and reports neither when a flag makes
 * a length unreliable or a sum would overflow.
 */
#include "core/evidence/FileEvidence.hpp"

#include <linux/fiemap.h>

#include <limits>

namespace qv {

FileEvidence::Extents FileEvidence::summarize(const std::vector<FileExtent>& extents)
{
    constexpr quint32 untrustworthy = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED;
    quint64 privateBytes = 0;
    quint64 sharedBytes = 0;
    for (const FileExtent& extent : extents) {
        if (extent.flags & untrustworthy) {
            return {};
        }
        quint64& sum = (extent.flags & FIEMAP_EXTENT_SHARED) ? sharedBytes : privateBytes;
        // Compares with the room left, because adding first would wrap around unnoticed.
        if (extent.length > std::numeric_limits<quint64>::max() - sum) {
            return {};
        }
        sum += extent.length;
    }
    // An empty list gives 0 and 0, which differs from absent.
    return {privateBytes, sharedBytes};
}

} // namespace qv
