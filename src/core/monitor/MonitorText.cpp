/*
 * Turns one sample into the strings and bar fractions a view draws, and keeps no state of its own.
 * The summary meters come from the whole sample, while the cell functions each format one figure
 * of a process row. A missing figure becomes a dash, which keeps it apart from a measured 0.
 */
#include "core/monitor/MonitorText.hpp"

#include "core/foundation/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace qv::MonitorText {

namespace {
const QString kMissing = QString(QChar(0x2014));
QString bytes(std::uint64_t value) { return ByteFormat::string(qint64(value)); }
} // namespace

std::vector<Meter> meters(const MonitorSample& s)
{
    // A total of 0 would divide by zero; with 1 as the divisor the fraction stays finite.
    const double memoryDivisor = s.memoryTotal == 0 ? 1.0 : double(s.memoryTotal);
    const double volumeDivisor = s.volumeCapacity < 2 ? 1.0 : double(s.volumeCapacity);
    // The free-space bar shows the used share: 25 free of 100 gives 0.75. The network bar is full
    // at 5,000,000 bytes a second for both directions together, so 1,500,000 in and 1,000,000 out
    // give 0.5.
    return {
        {QStringLiteral("CPU"), QString::asprintf("%.0f%%", s.cpu * 100), s.cpu},
        {QStringLiteral("Memory"), bytes(s.memoryUsed), double(s.memoryUsed) / memoryDivisor},
        {QStringLiteral("Free space"),
         s.volumeMeasurementAvailable ? ByteFormat::string(s.volumeFree) + QStringLiteral(" free")
                                      : QStringLiteral("Unavailable"),
         1.0 - double(s.volumeFree) / volumeDivisor},
        {QStringLiteral("Network"),
         QStringLiteral("↓ ") + bytes(s.networkIn) + QStringLiteral("/s   ↑ ") + bytes(s.networkOut) +
             QStringLiteral("/s"),
         std::min(1.0, double(s.networkIn + s.networkOut) / 5'000'000.0)},
    };
}

QString capacityNote(const MonitorSample& s)
{
    if (!s.volumeAvailable || !s.volumeMeasurementAvailable) {
        return {};
    }
    return ByteFormat::string(*s.volumeAvailable) +
           QStringLiteral(" potentially available for important usage. Free space above is immediately available.");
}

bool isStale(const QDateTime& sampledAt, const QDateTime& now) { return sampledAt.msecsTo(now) > 5000; }

QString cpu(const ProcessRow& row) { return row.cpu ? QString::asprintf("%.1f%%", *row.cpu) : kMissing; }
QString memory(const ProcessRow& row) { return row.memory ? bytes(*row.memory) : kMissing; }
QString reads(const ProcessRow& row)
{
    return QStringLiteral("↓ ") + (row.readPerSecond ? bytes(*row.readPerSecond) + QStringLiteral("/s") : kMissing);
}
QString writes(const ProcessRow& row)
{
    return QStringLiteral("↑ ") + (row.writePerSecond ? bytes(*row.writePerSecond) + QStringLiteral("/s") : kMissing);
}

double barFill(double width, double fraction)
{
    // Clamping alone would let NaN through, so a fraction that is not finite counts as 0. At width
    // 200 a fraction of 0.01 gives 2, which is raised to 4.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return std::max(4.0, width * clamped);
}

} // namespace qv::MonitorText
