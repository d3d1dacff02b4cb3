/*
 * Measures how fast processes and a whole disk write, from pairs of cumulative counters. For
 * processes, snapshot() feeds computeRates(), whose result goes to alerts(). For the disk,
 * diskSnapshot() finds the device behind a path, deviceSnapshot() reads its counter and diskRate()
 * compares two such readings. Both paths end in the same rate type, so a disk rate can go through
 * alerts() too. The caller must keep the earlier snapshot and pass it first, since swapped
 * arguments give a negative interval and no rate.
 */
#include "core/monitor/SSDWriteRateMonitor.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/platform/ProcFileSystem.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qv {

namespace {
constexpr double kGiB = 1'073'741'824.0;
}

QString ProcessWriteRate::id() const { return QString::number(pid) + u'-' + name; }

double ProcessWriteRate::bytesPerHour() const
{
    if (!(intervalSeconds > 0)) {
        return 0;
    }
    // Extrapolates the interval to an hour: 1,073,741,824 bytes in 60 s is 60 GiB an hour, and
    // projectedGBPerDay() makes that 1440.
    return double(bytesWrittenDelta) / intervalSeconds * 3600.0;
}

double ProcessWriteRate::projectedGBPerDay() const { return bytesPerHour() * 24.0 / kGiB; }

QString SSDWriteAlert::summary() const
{
    const QString figures = QStringLiteral(" is writing ") + QString::asprintf("%.1f", rate.bytesPerHour() / kGiB) +
                            QStringLiteral(" GB/hr (projected ") + QString::asprintf("%.0f", rate.projectedGBPerDay()) +
                            QStringLiteral(" GB/day of SSD wear).");
    if (rate.wholeDisk) {
        return QStringLiteral("The disk ") + FileNameCodec::displayable(rate.name) + figures;
    }
    return FileNameCodec::displayable(rate.name) + QStringLiteral(" (PID ") + QString::number(rate.pid) + u')' + figures;
}

namespace SSDWriteRateMonitor {

std::vector<ProcessWriteSample> snapshot(const QDateTime& now, const QString& procRoot)
{
    std::vector<ProcessWriteSample> samples;
    const ProcFileSystem::Processes files(procRoot);
    for (const std::int32_t pid : files.list()) {
        const ProcFileSystem::Read<ProcFileSystem::Io> io = files.io(pid);
        // Leaving out processes without writes keeps the snapshot small. One that first writes
        // after this snapshot has no partner here, so computeRates() can rate it only from the
        // next pair on.
        if (!io.ok() || io.value.writeBytes == 0) {
            continue;
        }
        const ProcFileSystem::Read<QString> name = files.name(pid);
        // The process may end between the two reads; its counter is still kept, under a substitute
        // name.
        samples.push_back({pid, name.ok() ? name.value : QStringLiteral("pid-") + QString::number(pid),
                           io.value.writeBytes, now});
    }
    return samples;
}

std::vector<ProcessWriteRate> computeRates(const std::vector<ProcessWriteSample>& previous,
                                           const std::vector<ProcessWriteSample>& current, int limit)
{
    // The map points into `previous`, which must stay unchanged while it is in use. The name is
    // part of the key because a pid can be reused by another program; a process that changes its
    // name also finds no partner.
    std::unordered_map<QString, const ProcessWriteSample*> byKey;
    byKey.reserve(previous.size());
    for (const ProcessWriteSample& sample : previous) {
        byKey.emplace(QString::number(sample.pid) + u'-' + sample.name, &sample);
    }
    std::vector<ProcessWriteRate> rates;
    for (const ProcessWriteSample& sample : current) {
        const auto found = byKey.find(QString::number(sample.pid) + u'-' + sample.name);
        if (found == byKey.end()) {
            continue;
        }
        const ProcessWriteSample& before = *found->second;
        const double interval = double(before.sampledAt.msecsTo(sample.sampledAt)) / 1000.0;
        // A restarted process under the same pid and name starts its counter
        // again: a smaller total is no rate, never a negative one.
        if (!(interval > 0) || sample.totalBytesWritten <= before.totalBytesWritten) {
            continue;
        }
        rates.push_back({sample.pid, sample.name, sample.totalBytesWritten - before.totalBytesWritten, interval,
                         sample.totalBytesWritten, false});
    }
    std::stable_sort(rates.begin(), rates.end(), [](const ProcessWriteRate& a, const ProcessWriteRate& b) {
        return a.bytesPerHour() > b.bytesPerHour();
    });
    // A negative limit counts as 0 and gives an empty list. Cutting after the sort keeps the
    // fastest writers.
    if (rates.size() > size_t(std::max(limit, 0))) {
        rates.resize(size_t(std::max(limit, 0)));
    }
    return rates;
}

std::vector<SSDWriteAlert> alerts(const std::vector<ProcessWriteRate>& rates, double thresholdBytesPerHour)
{
    std::vector<SSDWriteAlert> result;
    for (const ProcessWriteRate& rate : rates) {
        if (rate.bytesPerHour() >= thresholdBytesPerHour) {
            result.push_back({rate, thresholdBytesPerHour});
        }
    }
    return result;
}

std::optional<DiskWriteSample> diskSnapshot(const QString& path, const QDateTime& now, const QString& sysRoot)
{
    struct stat st {};
    // Linux uses major number 0 for file systems without a block device of their own, so there
    // would be no counter to look up.
    if (::stat(FileNameCodec::encode(path).constData(), &st) != 0 || major(st.st_dev) == 0) {
        return std::nullopt;
    }
    return deviceSnapshot(major(st.st_dev), minor(st.st_dev), now, sysRoot);
}

std::optional<DiskWriteSample> deviceSnapshot(unsigned deviceMajor, unsigned deviceMinor, const QDateTime& now,
                                              const QString& sysRoot)
{
    // /sys/dev/block/M:m leads to the partition or the disk; a partition's
    // counters are its disk's share, the disk is its parent folder.
    const QString link = sysRoot + QStringLiteral("/dev/block/%1:%2").arg(deviceMajor).arg(deviceMinor);
    // Resolves the link to the real device folder, and is empty when the target does not exist,
    // which covers an unknown device number.
    QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty()) {
        return std::nullopt;
    }
    // Only a partition's folder holds a file of this name. For a path ending in sda/sda1 the
    // parent is sda, whose counter covers all its partitions.
    if (QFileInfo::exists(device + QStringLiteral("/partition"))) {
        device = QFileInfo(device).path();
    }
    QFile stat(device + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    bool ok = false;
    // Index 6 is the count of sectors written. With too few fields `ok` stays false, so a short
    // file and a malformed number both give none.
    const qulonglong sectors = fields.size() > 6 ? fields[6].toULongLong(&ok) : 0;
    if (!ok) {
        return std::nullopt;
    }
    // The kernel counts these sectors in units of 512 bytes whatever the hardware's own sector
    // size: 2048 sectors are 1,048,576 bytes.
    return DiskWriteSample{QFileInfo(device).fileName(), std::uint64_t(sectors) * 512, now};
}

std::optional<ProcessWriteRate> diskRate(const std::optional<DiskWriteSample>& previous,
                                         const std::optional<DiskWriteSample>& current)
{
    // Counters of different disks cannot be subtracted, for instance after the data moved to
    // another device.
    if (!previous || !current || previous->device != current->device) {
        return std::nullopt;
    }
    const double interval = double(previous->sampledAt.msecsTo(current->sampledAt)) / 1000.0;
    // Ruling out a smaller total also keeps the unsigned subtraction below from wrapping around.
    if (!(interval > 0) || current->bytesWritten <= previous->bytesWritten) {
        return std::nullopt;
    }
    // There is no process here, so the pid is 0, and the true flag makes summary() name the disk
    // and leave the pid out.
    return ProcessWriteRate{0, current->device, current->bytesWritten - previous->bytesWritten, interval,
                            current->bytesWritten, true};
}

} // namespace SSDWriteRateMonitor

} // namespace qv
