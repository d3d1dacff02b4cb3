#include "core/monitor/MonitorSample.hpp"

#include <algorithm>

namespace qv {

std::vector<ProcessRow> MonitorSample::ranked(ProcessSort sort) const
{
    std::vector<ProcessRow> rows = processes;
    const auto bytes = [sort](const ProcessRow& row) {
        switch (sort) {
        case ProcessSort::memory: return row.memory;
        case ProcessSort::writes: return row.writePerSecond;
        case ProcessSort::reads: return row.readPerSecond;
        case ProcessSort::cpu: break;
        }
        return std::optional<std::uint64_t>();
    };
    if (sort == ProcessSort::cpu) {
        std::stable_sort(rows.begin(), rows.end(), [](const ProcessRow& a, const ProcessRow& b) {
            return a.cpu.value_or(-1) > b.cpu.value_or(-1);
        });
    } else {
        // Missing counts as 0: a strict weak order in which 0 and missing tie.
        std::stable_sort(rows.begin(), rows.end(), [&](const ProcessRow& a, const ProcessRow& b) {
            return bytes(a).value_or(0) > bytes(b).value_or(0);
        });
    }
    return rows;
}

} // namespace qv
