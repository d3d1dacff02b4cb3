/*
 * Turns a saved point into JSON and back, and defines its equality, its hash and whether its sizes
 * may be incomplete. Reading is strict: bytes are parsed to an object, required fields are checked
 * together, and one wrong value rejects the whole point instead of yielding a partial one.
 * Optional fields stay distinct from zero or false throughout, in the JSON as well as in equality
 * and hash. Dates travel as seconds from a reference date and come back in UTC at millisecond
 * precision.
 */
#include "core/comparison/ScanSnapshot.hpp"

#include "core/foundation/ReferenceDate.hpp"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <map>

namespace qv {

namespace {

// A JSON number that is a whole 64-bit value; toInteger falls back to its
// default for fractions and out-of-range values, so two defaults tell.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // For 12.5 the two calls give 0 and 1, so the value is refused; for 12 both give 12. A stored
    // 0 gives 0 twice and passes, which a single default could not tell from a failure.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b) {
        return std::nullopt;
    }
    return a;
}

QString upperCaseUuid(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The length check keeps out the form in braces, which QUuid would accept. QUuid reports bad text
// as the null id, so a null result counts only when the text itself spells that id.
std::optional<QUuid> parseUuid(const QString& text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return id;
}

// Milliseconds are rounded, not truncated: the sum with the epoch offset is
// rarely exact in binary, and truncation would move a date back by 1 ms on
// every round trip.
QDateTime dateFromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround((seconds + kReferenceDateUnixSeconds) * 1000.0),
                                          Qt::UTC);
}

} // namespace

// An optional field is written only when it is set, so a missing key reads back as unknown and not
// as 0 or false.
QJsonObject ScanSnapshot::toJson() const
{
    QJsonObject sizes;
    for (auto it = folderSizes.cbegin(); it != folderSizes.cend(); ++it) {
        sizes.insert(it.key(), QJsonValue(it.value()));
    }
    QJsonObject object{
        {"id", upperCaseUuid(id)},
        {"createdAt", toReferenceSeconds(createdAt)},
        {"rootPath", rootPath},
        {"rootName", rootName},
        {"totalAllocated", QJsonValue(totalAllocated)},
        {"filesWalked", QJsonValue(filesWalked)},
        {"folderSizes", sizes},
    };
    if (skippedCount) {
        object.insert("skippedCount", QJsonValue(*skippedCount));
    }
    if (completeIndex) {
        object.insert("completeIndex", *completeIndex);
    }
    if (volumeID) {
        object.insert("volumeID", *volumeID);
    }
    if (unmeasuredCount) {
        object.insert("unmeasuredCount", QJsonValue(*unmeasuredCount));
    }
    return object;
}

QByteArray ScanSnapshot::toJsonBytes() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<ScanSnapshot> ScanSnapshot::fromJson(const QJsonObject& object)
{
    ScanSnapshot s;
    const QJsonValue idValue = object.value("id");
    if (!idValue.isString()) {
        return std::nullopt;
    }
    const auto id = parseUuid(idValue.toString());
    const QJsonValue created = object.value("createdAt");
    const QJsonValue rootPath = object.value("rootPath");
    const QJsonValue rootName = object.value("rootName");
    const auto total = wholeNumber(object.value("totalAllocated"));
    const auto files = wholeNumber(object.value("filesWalked"));
    const QJsonValue sizes = object.value("folderSizes");
    // One check covers all required fields before any is used. The finite test matters for the
    // date: rounding an infinite or undefined number to milliseconds has no specified result.
    if (!id || !created.isDouble() || !std::isfinite(created.toDouble()) || !rootPath.isString()
        || !rootName.isString() || !total || !files || !sizes.isObject()) {
        return std::nullopt;
    }
    s.id = *id;
    s.createdAt = dateFromReferenceSeconds(created.toDouble());
    s.rootPath = rootPath.toString();
    s.rootName = rootName.toString();
    s.totalAllocated = *total;
    s.filesWalked = *files;
    const QJsonObject sizeObject = sizes.toObject();
    for (auto it = sizeObject.constBegin(); it != sizeObject.constEnd(); ++it) {
        const auto bytes = wholeNumber(it.value());
        // A single bad size rejects the point. Skipping the entry would leave a map that differs
        // from the saved one, and a later comparison would show a change that never happened.
        if (!bytes) {
            return std::nullopt;
        }
        s.folderSizes.insert(it.key(), *bytes);
    }

    const QJsonValue skipped = object.value("skippedCount");
    // A missing key gives an undefined value; that and an explicit null both mean unknown.
    // Anything else must have the right type, so the text "3" rejects the whole point. The other
    // optional fields follow the same rule.
    if (!skipped.isUndefined() && !skipped.isNull()) {
        const auto count = wholeNumber(skipped);
        if (!count) {
            return std::nullopt;
        }
        s.skippedCount = *count;
    }
    const QJsonValue complete = object.value("completeIndex");
    if (!complete.isUndefined() && !complete.isNull()) {
        if (!complete.isBool()) {
            return std::nullopt;
        }
        s.completeIndex = complete.toBool();
    }
    const QJsonValue volume = object.value("volumeID");
    if (!volume.isUndefined() && !volume.isNull()) {
        if (!volume.isString()) {
            return std::nullopt;
        }
        s.volumeID = volume.toString();
    }
    const QJsonValue unmeasured = object.value("unmeasuredCount");
    if (!unmeasured.isUndefined() && !unmeasured.isNull()) {
        const auto count = wholeNumber(unmeasured);
        if (!count) {
            return std::nullopt;
        }
        s.unmeasuredCount = *count;
    }
    return s;
}

std::optional<ScanSnapshot> ScanSnapshot::fromJsonBytes(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: a document whose top level is an array is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return fromJson(doc.object());
}

// The optional fields compare with their presence, so an unknown count differs from a count of 0.
// The hash below has to use the same fields in a way that gives equal points equal hashes.
bool ScanSnapshot::operator==(const ScanSnapshot& other) const
{
    return id == other.id && createdAt == other.createdAt && rootPath == other.rootPath
        && rootName == other.rootName && totalAllocated == other.totalAllocated
        && filesWalked == other.filesWalked && folderSizes == other.folderSizes
        && skippedCount == other.skippedCount && completeIndex == other.completeIndex
        && volumeID == other.volumeID && unmeasuredCount == other.unmeasuredCount;
}

// The unmeasured count decides when it is present, and the skipped count only stands in for it.
// Unmeasured 0 with skipped 5 gives false; with both unknown the result is true, because an empty
// optional is not equal to 0.
bool ScanSnapshot::mayMissData() const
{
    const std::optional<qint64> count = unmeasuredCount ? unmeasuredCount : skippedCount;
    return count != std::optional<qint64>(0);
}

size_t qHash(const ScanSnapshot& s, size_t seed)
{
    // The folder map hashes order-independently: a sum of per-entry hashes.
    size_t sizes = 0;
    for (auto it = s.folderSizes.cbegin(); it != s.folderSizes.cend(); ++it) {
        // The sum is unsigned and wraps on overflow, which is well defined. The caller's seed is
        // left out here and enters once in the final combination.
        sizes += qHashMulti(0, it.key(), it.value());
    }
    // The date goes in as milliseconds, so one instant expressed in two time zones hashes alike,
    // just as it compares equal. Each count is paired with its presence, which tells an unknown
    // one from a stored -1; completeIndex maps to 0 for unknown, 1 for false and 2 for true.
    return qHashMulti(seed, s.id, s.createdAt.toMSecsSinceEpoch(), s.rootPath, s.rootName, s.totalAllocated,
                      s.filesWalked, sizes, s.skippedCount.value_or(-1), s.skippedCount.has_value(),
                      int(s.completeIndex ? (*s.completeIndex ? 2 : 1) : 0), s.volumeID.value_or(QString()),
                      s.volumeID.has_value(), s.unmeasuredCount.value_or(-1), s.unmeasuredCount.has_value());
}

} // namespace qv
