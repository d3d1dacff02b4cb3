#pragma once
// Small helpers shared by the chart layouts. Internal to core/layout.

#include <QRectF>

#include <cmath>

namespace qv::layout_detail {

// Byte sums of many items: wide enough that no sum of 64-bit sizes can overflow.
using ByteSum = __int128;

inline bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// n / total as a double; total must be positive.
inline double share(qint64 n, ByteSum total)
{
    return static_cast<double>(n) / static_cast<double>(total);
}

} // namespace qv::layout_detail
