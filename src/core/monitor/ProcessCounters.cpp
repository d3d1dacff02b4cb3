/*
 * Turns two cumulative readings of one process into rates, after ruling out pairs that cannot be
 * compared.
 */
#include "core/monitor/ProcessCounters.hpp"

namespace qv {

ProcessCounters::Rates ProcessCounters::delta(const std::optional<ProcessCounters>& previous) const
{
    if (!previous || previous->start != start) {
        return {};
    }
    const double elapsed = at - previous->at;
    // Both tests are negated so that a NaN time fails them as well.
    if (!(previous->at < at) || !(elapsed < kMaxGapSeconds)) {
        return {};
    }
    const bool disk = read && written && previous->read && previous->written;
    if (cpu < previous->cpu || (disk && (*read < *previous->read || *written < *previous->written))) {
        return {};
    }
    Rates rates;
    // Nanoseconds become seconds, then percent: 1,500,000,000 ns over 2 s gives 75.
    rates.cpu = double(cpu - previous->cpu) / 1e9 / elapsed * 100.0;
    if (disk) {
        rates.read = std::uint64_t(double(*read - *previous->read) / elapsed);
        rates.written = std::uint64_t(double(*written - *previous->written) / elapsed);
    }
    return rates;
}

} // namespace qv
