#pragma once
// Sums of byte counts that stop at the ends of qint64 instead of wrapping:
// a total past the largest count reads as the largest, never as negative.

#include <QtGlobal>

#include <limits>

namespace qv {

inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return out;
}

} // namespace qv
