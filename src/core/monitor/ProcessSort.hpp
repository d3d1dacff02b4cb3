#pragma once
// The four rankings of the Monitor screen's process table.

#include <QString>

#include <array>
#include <optional>

namespace qv {

// Declaration order is the order of the screen's segments.
enum class ProcessSort { memory, cpu, writes, reads };

namespace ProcessSorts {
inline constexpr std::array<ProcessSort, 4> all{ProcessSort::memory, ProcessSort::cpu, ProcessSort::writes,
                                                ProcessSort::reads};
// "Memory", "CPU", "Disk writes", "Disk reads".
QString rawValue(ProcessSort sort);
// Exactly one of the four raw values; anything else gives none.
std::optional<ProcessSort> fromRawValue(const QString& raw);
} // namespace ProcessSorts

} // namespace qv
