#pragma once
// Dates are stored as seconds since 2001-01-01 00:00:00 UTC (the reference
// date used by every file the application writes).

#include <QDateTime>

#include <optional>

namespace qv {

inline constexpr double kReferenceDateUnixSeconds = 978307200.0;

inline double toReferenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds;
}

inline QDateTime fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64((seconds + kReferenceDateUnixSeconds) * 1000.0), Qt::UTC);
}

// A file time (seconds and nanoseconds since the Unix epoch) as a date.
inline QDateTime fromUnixTime(qint64 seconds, qint64 nanoseconds)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000, Qt::UTC);
}

} // namespace qv
