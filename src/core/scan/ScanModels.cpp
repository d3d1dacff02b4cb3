#include "core/scan/ScanModels.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace qv {

void ScanCoverage::record(const QString& path, Reason reason)
{
    switch (reason) {
    case Reason::mountedVolume:
        ++mountedVolumeCount;
        if (mountedVolumePaths.size() < kMaxMountedVolumePaths) {
            mountedVolumePaths.append(path);
        }
        break;
    case Reason::unreadable:
        ++unreadableCount;
        if (unreadablePaths.size() < kMaxUnreadablePaths) {
            unreadablePaths.append(path);
        }
        break;
    case Reason::otherExclusion: ++otherExcludedCount; break;
    case Reason::safetyLimit:
        ++otherExcludedCount;
        ++safetyLimitCount;
        break;
    }
}

void ScanCoverage::merge(const ScanCoverage& other)
{
    mountedVolumeCount += other.mountedVolumeCount;
    unreadableCount += other.unreadableCount;
    otherExcludedCount += other.otherExcludedCount;
    safetyLimitCount += other.safetyLimitCount;
    mountedVolumePaths =
        (mountedVolumePaths + other.mountedVolumePaths).mid(0, kMaxMountedVolumePaths);
    unreadablePaths = (unreadablePaths + other.unreadablePaths).mid(0, kMaxUnreadablePaths);
}

QJsonObject ScanCoverage::toJson() const
{
    QJsonObject object{{"mountedVolumeCount", double(mountedVolumeCount)},
                       {"unreadableCount", double(unreadableCount)},
                       {"otherExcludedCount", double(otherExcludedCount)},
                       {"mountedVolumePaths", QJsonArray::fromStringList(mountedVolumePaths)}};
    if (!unreadablePaths.isEmpty()) {
        object.insert("unreadablePaths", QJsonArray::fromStringList(unreadablePaths));
    }
    if (safetyLimitCount > 0) {
        object.insert("safetyLimitCount", double(safetyLimitCount));
    }
    return object;
}

QByteArray ScanCoverage::toJsonBytes() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

namespace {
std::optional<qint64> integerField(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble()) {
        return std::nullopt;
    }
    const double d = v.toDouble();
    if (std::floor(d) != d) {
        return std::nullopt;
    }
    return qint64(d);
}
} // namespace

std::optional<ScanCoverage> ScanCoverage::fromJson(const QJsonObject& object)
{
    const auto mounted = integerField(object, "mountedVolumeCount");
    const auto unreadable = integerField(object, "unreadableCount");
    const auto other = integerField(object, "otherExcludedCount");
    const QJsonValue paths = object.value("mountedVolumePaths");
    if (!mounted || !unreadable || !other || !paths.isArray()) {
        return std::nullopt;
    }
    ScanCoverage coverage;
    coverage.mountedVolumeCount = *mounted;
    coverage.unreadableCount = *unreadable;
    coverage.otherExcludedCount = *other;
    for (const QJsonValue& p : paths.toArray()) {
        if (!p.isString()) {
            return std::nullopt;
        }
        coverage.mountedVolumePaths.append(p.toString());
    }
    if (object.contains("safetyLimitCount")) {
        const auto limited = integerField(object, "safetyLimitCount");
        if (!limited) {
            return std::nullopt;
        }
        coverage.safetyLimitCount = *limited;
    }
    const QJsonValue unreadablePaths = object.value("unreadablePaths");
    if (!unreadablePaths.isUndefined()) {
        if (!unreadablePaths.isArray()) {
            return std::nullopt;
        }
        for (const QJsonValue& p : unreadablePaths.toArray()) {
            if (!p.isString()) {
                return std::nullopt;
            }
            coverage.unreadablePaths.append(p.toString());
        }
    }
    return coverage;
}

std::optional<ScanCoverage> ScanCoverage::fromJsonBytes(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return fromJson(doc.object());
}

} // namespace qv
