#pragma once
// The texts and fill fractions of the Monitor screen, from one sample. Pure;
// any thread.

#include "core/monitor/MonitorSample.hpp"

#include <QString>

namespace qv::MonitorText {

struct Meter {
    QString title;
    QString value;
    double fraction = 0;
};

// CPU, Memory, Free space, Network, in that order.
std::vector<Meter> meters(const MonitorSample& sample);
// The note on space available for important usage; empty when it is not known.
QString capacityNote(const MonitorSample& sample);
// Whether a sample taken at `sampledAt` is stale at `now` (more than 5 s old).
bool isStale(const QDateTime& sampledAt, const QDateTime& now);

// The table's cells: "12.3%", "1.2 GB", "↓ 3 KB/s", "↑ —".
QString cpu(const ProcessRow& row);
QString memory(const ProcessRow& row);
QString reads(const ProcessRow& row);
QString writes(const ProcessRow& row);

// Width of the bar's fill: the width times the clamped fraction, at least 4.
double barFill(double width, double fraction);

} // namespace qv::MonitorText
