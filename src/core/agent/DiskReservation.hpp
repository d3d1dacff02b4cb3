#pragma once
// One disk-budget lease booked by an agent, and the verdict of a space
// question. Plain values.
//
// Ledger JSON of a lease, keys in this order when written: "id" (upper-case
// UUID), "agentName", "bytes" (integer), "reason", "createdAt" and
// "expiresAt" (seconds since 2001-01-01 UTC, fractions allowed). Reading
// accepts any key order and needs all six with their types.

#include "core/foundation/JsonValue.hpp"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

struct DiskReservation {
    QUuid id;
    QString agentName;
    qint64 bytes = 0;
    QString reason;
    double createdAt = 0;  // reference-date seconds
    double expiresAt = 0;  // reference-date seconds; active while later than the question's time

    JsonValue toJson() const;
    static std::optional<DiskReservation> fromJson(const JsonValue& value);

    bool operator==(const DiskReservation&) const = default;
};

struct DiskGuardResult {
    bool allowed = false;
    qint64 neededBytes = 0;
    qint64 availableBytes = 0;
    qint64 activeReservedBytes = 0;
    qint64 effectiveFreeBytes = 0;
    qint64 activeReservationCount = 0;
    QString message;

    // The seven fields under their own names.
    JsonValue toJson() const;

    bool operator==(const DiskGuardResult&) const = default;
};

} // namespace qv
