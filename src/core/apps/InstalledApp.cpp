#include "core/apps/InstalledApp.hpp"

namespace qv {

qint64 InstalledApp::totalSize() const
{
    qint64 total = bundleSize;
    for (const Leftover& leftover : leftovers) {
        total += leftover.size;
    }
    return total;
}

size_t qHash(const InstalledApp::Leftover& leftover, size_t seed)
{
    return qHashMulti(seed, leftover.id, leftover.url, leftover.size, leftover.category);
}

} // namespace qv
