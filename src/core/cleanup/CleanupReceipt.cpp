#include "core/cleanup/CleanupReceipt.hpp"

#include "core/foundation/ReferenceDate.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace qv {

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid uuidFromText(const QString& text)
{
    static const QRegularExpression pattern(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    if (!pattern.match(text).hasMatch()) {
        return {};
    }
    return QUuid::fromString(text);
}

QString CleanupReceipt::fileName(const QUuid& id) { return uuidText(id) + ".json"; }

namespace {

QString fileURL(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

std::optional<QString> pathFromURL(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    return url.toLocalFile();
}

// Absent and null both mean "not there".
bool present(const QJsonObject& o, const char* key) { return o.contains(key) && !o.value(key).isNull(); }

} // namespace

QByteArray CleanupReceipt::toJson() const
{
    QJsonObject o;
    o.insert("id", uuidText(id));
    o.insert("source", fileURL(source));
    if (destination) {
        o.insert("destination", fileURL(*destination));
    }
    o.insert("date", toReferenceSeconds(date));
    o.insert("status", status);
    if (message) {
        o.insert("message", *message);
    }
    if (reason) {
        o.insert("reason", *reason);
    }
    if (identity) {
        o.insert("identity", identity->toJson());
    }
    if (sessionID) {
        o.insert("sessionID", uuidText(*sessionID));
    }
    if (journalIncomplete) {
        o.insert("journalIncomplete", *journalIncomplete);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<CleanupReceipt> CleanupReceipt::fromJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    CleanupReceipt r;
    if (!o.value("id").isString() || !o.value("date").isDouble() || !o.value("status").isString()) {
        return std::nullopt;
    }
    r.id = uuidFromText(o.value("id").toString());
    const auto source = pathFromURL(o.value("source"));
    if (r.id.isNull() || !source) {
        return std::nullopt;
    }
    r.source = *source;
    r.date = fromReferenceSeconds(o.value("date").toDouble());
    r.status = o.value("status").toString();
    if (present(o, "destination")) {
        r.destination = pathFromURL(o.value("destination"));
        if (!r.destination) {
            return std::nullopt;
        }
    }
    for (const auto& [key, field] : {std::pair{"message", &r.message}, std::pair{"reason", &r.reason}}) {
        if (present(o, key)) {
            if (!o.value(key).isString()) {
                return std::nullopt;
            }
            *field = o.value(key).toString();
        }
    }
    if (present(o, "identity")) {
        r.identity = FileIdentity::fromJson(o.value("identity"));
        if (!r.identity) {
            return std::nullopt;
        }
    }
    if (present(o, "sessionID")) {
        const QUuid session = o.value("sessionID").isString() ? uuidFromText(o.value("sessionID").toString()) : QUuid();
        if (session.isNull()) {
            return std::nullopt;
        }
        r.sessionID = session;
    }
    if (present(o, "journalIncomplete")) {
        if (!o.value("journalIncomplete").isBool()) {
            return std::nullopt;
        }
        r.journalIncomplete = o.value("journalIncomplete").toBool();
    }
    return r;
}

} // namespace qv
