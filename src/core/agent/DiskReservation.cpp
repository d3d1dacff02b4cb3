/*
 * Converts disk leases to and from the JSON elements of the ledger, and the outcome of a space
 * check to JSON. DiskReservation's toJson() and fromJson() are a pair, so a key renamed or retyped
 * in one must change in the other, or ledgers already written stop decoding. fromJson() gives a
 * complete lease or nothing, never one with fields left at their defaults.
 */
#include "core/agent/DiskReservation.hpp"

#include <cmath>
#include <limits>

namespace qv {

JsonValue DiskReservation::toJson() const
{
    return JsonValue::Object{
        {"id", id.toString(QUuid::WithoutBraces).toUpper()},
        {"agentName", agentName},
        {"bytes", std::int64_t(bytes)},
        {"reason", reason},
        {"createdAt", createdAt},
        {"expiresAt", expiresAt},
    };
}

std::optional<DiskReservation> DiskReservation::fromJson(const JsonValue& value)
{
    const JsonValue* id = value.find(u"id");
    const JsonValue* agent = value.find(u"agentName");
    const JsonValue* bytes = value.find(u"bytes");
    const JsonValue* reason = value.find(u"reason");
    const JsonValue* created = value.find(u"createdAt");
    const JsonValue* expires = value.find(u"expiresAt");
    // For bytes only the presence is tested here; its type and range are left to toInt64Exact()
    // below.
    if (!id || !id->isString() || !agent || !agent->isString() || !bytes || !reason || !reason->isString()
        || !created || !created->isNumber() || !expires || !expires->isNumber()) {
        return std::nullopt;
    }
    const auto amount = bytes->toInt64Exact(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    const QUuid uuid(id->toString());
    // QUuid turns malformed text into the null id, so isNull() catches that as well. The times
    // must be finite because an infinite expiresAt would keep a lease active for good.
    if (!amount || uuid.isNull() || !std::isfinite(created->toDouble()) || !std::isfinite(expires->toDouble())) {
        return std::nullopt;
    }
    DiskReservation r;
    r.id = uuid;
    r.agentName = agent->toString();
    r.bytes = *amount;
    r.reason = reason->toString();
    r.createdAt = created->toDouble();
    r.expiresAt = expires->toDouble();
    return r;
}

JsonValue DiskGuardResult::toJson() const
{
    return JsonValue::Object{
        {"allowed", allowed},
        {"neededBytes", std::int64_t(neededBytes)},
        {"availableBytes", std::int64_t(availableBytes)},
        {"activeReservedBytes", std::int64_t(activeReservedBytes)},
        {"effectiveFreeBytes", std::int64_t(effectiveFreeBytes)},
        {"activeReservationCount", std::int64_t(activeReservationCount)},
        {"message", message},
    };
}

} // namespace qv
