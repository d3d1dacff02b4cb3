/*
 * Orders a copy of the process rows by one chosen figure, so the sample itself keeps the order of
 * the listing.
 */
#include "core/monitor/MonitorSample.hpp"

#include <algorithm>

namespace qv {

std::vector<ProcessRow> MonitorSample::ranked(ProcessSort sort) const
{
    std::vector<ProcessRow> rows = processes;
    // Larger first; a missing value after every present one, 0 included.
    const auto before = [](const auto& a, const auto& b) { return a && (!b || *a > *b); };
    // Two missing values compare false both ways, as a strict ordering needs, and stability then
    // leaves such ties in listing order.
    std::stable_sort(rows.begin(), rows.end(), [sort, &before](const ProcessRow& a, const ProcessRow& b) {
        switch (sort) {
        case ProcessSort::memory: return before(a.memory, b.memory);
        case ProcessSort::cpu: return before(a.cpu, b.cpu);
        case ProcessSort::writes: return before(a.writePerSecond, b.writePerSecond);
        case ProcessSort::reads: return before(a.readPerSecond, b.readPerSecond);
        }
        return false;
    });
    return rows;
}

} // namespace qv
