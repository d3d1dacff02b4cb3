/*
 * Maps each ranking to its text and back; the reverse lookup searches the forward one, so the
 * texts are written down once.
 */
#include "core/monitor/ProcessSort.hpp"

namespace qv::ProcessSorts {

QString rawValue(ProcessSort sort)
{
    switch (sort) {
    case ProcessSort::memory: return QStringLiteral("Memory");
    case ProcessSort::cpu: return QStringLiteral("CPU");
    case ProcessSort::writes: return QStringLiteral("Disk writes");
    case ProcessSort::reads: return QStringLiteral("Disk reads");
    }
    return {};
}

std::optional<ProcessSort> fromRawValue(const QString& raw)
{
    // The comparison is case-sensitive: "memory" finds nothing.
    for (ProcessSort sort : all) {
        if (rawValue(sort) == raw) {
            return sort;
        }
    }
    return std::nullopt;
}

} // namespace qv::ProcessSorts
