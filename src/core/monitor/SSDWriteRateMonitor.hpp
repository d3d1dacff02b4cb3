#pragma once
// The SSD write-rate watch: which processes write to storage fast enough to
// wear a solid-state disk.
//
// Two snapshots of every process's cumulative written bytes (/proc/<pid>/io
// write_bytes), taken some time apart by the caller, give each process's
// average write rate; every rate at or above the threshold (5 GiB an hour)
// becomes an alert. The disk that holds the data directory is watched the
// same way from its own counter (/sys/block/<dev>/stat, sectors written ×
// 512), so writes the kernel cannot charge to a process still show. The watch
// keeps no state: the caller keeps the previous snapshot. "GB" in the texts
// is 2^30 bytes. Any thread.
//
//   auto now = SSDWriteRateMonitor::snapshot(QDateTime::currentDateTimeUtc());
//   auto alerts = SSDWriteRateMonitor::alerts(SSDWriteRateMonitor::computeRates(previous, now, 10),
//                                             SSDWriteRateMonitor::kDefaultAlertBytesPerHour);
//   previous = now;

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

struct ProcessWriteSample {
    std::int32_t pid = 0;
    QString name;
    std::uint64_t totalBytesWritten = 0;
    QDateTime sampledAt;

    bool operator==(const ProcessWriteSample&) const = default;
};

struct ProcessWriteRate {
    std::int32_t pid = 0;
    QString name;
    std::uint64_t bytesWrittenDelta = 0;
    double intervalSeconds = 0;
    std::uint64_t totalBytesWritten = 0;
    // True for the disk's own counter (name = the device), not a process.
    bool wholeDisk = false;

    // "412-writer": pairs samples across snapshots.
    QString id() const;
    // 0 when the interval is not positive.
    double bytesPerHour() const;
    double projectedGBPerDay() const;

    bool operator==(const ProcessWriteRate&) const = default;
};

struct SSDWriteAlert {
    ProcessWriteRate rate;
    double thresholdBytesPerHour = 0;

    QString id() const { return rate.id(); }
    // "writer (PID 123) is writing 10.0 GB/hr (projected 240 GB/day of SSD wear)."
    QString summary() const;

    bool operator==(const SSDWriteAlert&) const = default;
};

// The data directory's disk: its name under /sys/block and its cumulative
// bytes written.
struct DiskWriteSample {
    QString device;
    std::uint64_t bytesWritten = 0;
    QDateTime sampledAt;
};

namespace SSDWriteRateMonitor {

inline constexpr double kDefaultAlertBytesPerHour = 5'368'709'120.0;

// One sample per readable process that has written at least one byte, in
// listing order; a process whose name cannot be read is "pid-<pid>".
std::vector<ProcessWriteSample> snapshot(const QDateTime& now, const QString& procRoot = QStringLiteral("/proc"));

// Rates of the processes in both snapshots (same pid and name) whose total
// grew over a positive interval, fastest first (stable), at most `limit`.
std::vector<ProcessWriteRate> computeRates(const std::vector<ProcessWriteSample>& previous,
                                           const std::vector<ProcessWriteSample>& current, int limit);

// The rates at or above the threshold, in input order.
std::vector<SSDWriteAlert> alerts(const std::vector<ProcessWriteRate>& rates, double thresholdBytesPerHour);

// The whole disk holding `path`; none when it is no block device of its own
// (an overlay, a network or memory file system) or its counters are unreadable.
std::optional<DiskWriteSample> diskSnapshot(const QString& path, const QDateTime& now,
                                            const QString& sysRoot = QStringLiteral("/sys"));
// The same for the block device major:minor (a partition counts as its disk).
std::optional<DiskWriteSample> deviceSnapshot(unsigned deviceMajor, unsigned deviceMinor, const QDateTime& now,
                                              const QString& sysRoot = QStringLiteral("/sys"));
// The disk's rate between two of its snapshots; none unless the same device
// wrote more over a positive interval.
std::optional<ProcessWriteRate> diskRate(const std::optional<DiskWriteSample>& previous,
                                         const std::optional<DiskWriteSample>& current);

} // namespace SSDWriteRateMonitor

} // namespace qv
