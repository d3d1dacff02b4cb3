#pragma once
// Takes one MonitorSample from the kernel's files and keeps the counters of
// the previous reading, so rates are differences between two readings.
//
// Every failed read degrades to a neutral value (0, or a missing value in a
// row); nothing is thrown. A process that ends between listing and reading is
// skipped. CPU and memory come from stat and statm, which every process
// lets anyone read; the disk rates from io, which only the process's own
// user (or root) may read, so another user's process has CPU and memory and
// no disk figures. A counter that went backwards gives no rate, never a
// negative one. Thread-safe: readings are
// serialised, so a stopped run's last reading and a new run's reset() can
// overlap safely.
//
//   MonitorReader reader;            // "/proc"; tests pass a fake tree
//   reader.reset();
//   MonitorSample first = reader.read("/");   // no rates yet
//   MonitorSample next = reader.read("/");    // rates since `first`

#include "core/monitor/MonitorSample.hpp"
#include "core/platform/ProcFileSystem.hpp"
#include "core/monitor/ProcessCounters.hpp"
#include "core/platform/VolumeCapacity.hpp"

#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace qv {

class MonitorReader {
public:
    struct Environment {
        QString procRoot = QStringLiteral("/proc");
        CapacityReader capacity = &VolumeCapacity::read;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    MonitorReader() : MonitorReader(Environment{}) {}
    explicit MonitorReader(Environment environment);

    void reset();
    MonitorSample read(const QString& volume);

private:
    std::pair<std::uint64_t, std::uint64_t> networkThroughput();
    double cpuUsage();
    std::uint64_t memoryUsed(std::uint64_t* total);
    std::vector<ProcessRow> processes();

    struct Net {
        std::uint64_t in = 0;
        std::uint64_t out = 0;
        QDateTime at;
    };

    Environment environment_;
    std::mutex mutex_;
    std::optional<ProcFileSystem::CpuTimes> previousCPU_;
    std::optional<Net> previousNet_;
    std::unordered_map<std::int32_t, ProcessCounters> previousProcesses_;
};

} // namespace qv
