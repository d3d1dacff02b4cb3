#include "core/monitor/ProcessCounters.hpp"

namespace qv {

ProcessCounters::Rates ProcessCounters::delta(const std::optional<ProcessCounters>& previous) const
{
    if (!previous || previous->start != start) {
        return {};
    }
    const double elapsed = at - previous->at;
    if (!(previous->at < at) || !(elapsed < kMaxGapSeconds)) {
        return {};
    }
    if (cpu < previous->cpu || read < previous->read || written < previous->written) {
        return {};
    }
    return {double(cpu - previous->cpu) / 1e9 / elapsed * 100.0,
            std::uint64_t(double(read - previous->read) / elapsed),
            std::uint64_t(double(written - previous->written) / elapsed)};
}

} // namespace qv
