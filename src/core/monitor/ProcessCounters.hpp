#pragma once
// The cumulative counters of one process at one reading, kept until the next.

#include <cstdint>
#include <optional>

namespace qv {

struct ProcessCounters {
    // Start time after boot; another value under the same pid is another process.
    std::uint64_t start = 0;
    // User plus system CPU time in nanoseconds.
    std::uint64_t cpu = 0;
    // Bytes read from and written to storage; none where io cannot be read
    // (another user's process).
    std::optional<std::uint64_t> read;
    std::optional<std::uint64_t> written;
    // Seconds since boot when the process list of the reading was taken.
    double at = 0;

    struct Rates {
        std::optional<double> cpu;
        std::optional<std::uint64_t> read;
        std::optional<std::uint64_t> written;
    };
    // Rates since the previous counters of the same pid. All missing without
    // them, for another process (start differs), for a gap that is not
    // positive or is 10 s or more, or when any counter went backwards. The
    // two disk rates are present or missing together: missing also when
    // either reading has no disk counters, while the CPU rate stays.
    Rates delta(const std::optional<ProcessCounters>& previous) const;

    static constexpr double kMaxGapSeconds = 10.0;
};

} // namespace qv
