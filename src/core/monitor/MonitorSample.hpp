#pragma once
// One reading of the machine: CPU, memory, network, one volume's capacity and
// a row per readable process.

#include "core/monitor/ProcessSort.hpp"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

struct ProcessRow {
    std::int32_t id = 0;
    QString name;
    // Percent of one core since the previous reading (above 100 on several cores).
    std::optional<double> cpu;
    // Resident memory (VmRSS) in bytes.
    std::optional<std::uint64_t> memory;
    std::optional<std::uint64_t> readPerSecond;
    std::optional<std::uint64_t> writePerSecond;

    bool operator==(const ProcessRow&) const = default;
};

struct MonitorSample {
    // Busy share of all CPU time since the previous reading, 0 … 1.
    double cpu = 0;
    std::uint64_t memoryUsed = 0;
    std::uint64_t memoryTotal = 0;
    std::uint64_t networkIn = 0;
    std::uint64_t networkOut = 0;
    qint64 volumeFree = 0;
    qint64 volumeCapacity = 0;
    // Unranked, in the order of the process listing.
    std::vector<ProcessRow> processes;
    QDateTime sampledAt;
    std::optional<qint64> volumeAvailable;
    bool volumeMeasurementAvailable = false;

    // The rows ranked for a table: larger values first, and a missing value
    // after every present one (0 included), whatever the ranking.
    std::vector<ProcessRow> ranked(ProcessSort sort) const;
};

} // namespace qv
