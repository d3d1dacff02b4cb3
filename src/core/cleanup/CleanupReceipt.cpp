/*
 * Turns a cleanup receipt into compact JSON and back, and fixes the one spelling of a UUID that
 * file names and keys share. Writing leaves out each optional field that is empty; reading takes
 * absent and null alike, but gives up on the whole receipt at the first value of the wrong type or
 * unreadable form. Paths travel as file URLs, and on the way in they pass through
 * withOlderEscapes, so both stored forms of a non-UTF-8 name lead to the same path.
 */
#include "core/cleanup/CleanupReceipt.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ReferenceDate.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qv {

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid uuidFromText(const QString& text)
{
    // The pattern is checked first because QUuid::fromString also takes other forms, such as text
    // in braces, which must not pass as a file name stem.
    static const QRegularExpression pattern(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    if (!pattern.match(text).hasMatch()) {
        return {};
    }
    return QUuid::fromString(text);
}

QString CleanupReceipt::fileName(const QUuid& id) { return uuidText(id) + ".json"; }

namespace {

QString fileURL(const QString& path) { return FileNameCodec::fileURL(path); }

// Receipts written before they kept exact bytes held an escaped byte 0xNN
// as the UTF-8 bytes of U+DCNN ("%ED%B3%BF" for 0xFF). A path whose bytes are
// valid UTF-8 apart from such triples is read in that form; any other path
// is taken as its exact bytes. (A name that really holds those bytes and is
// otherwise valid UTF-8 reads as the older form: the two cannot be told apart.)
QString withOlderEscapes(const QString& path)
{
    const QByteArray bytes = FileNameCodec::encode(path);
    // decoded collects the real bytes; probe is the same text with a plain "x" for each triple,
    // since a surrogate triple is itself invalid UTF-8 and would fail the check below.
    QByteArray decoded;
    QByteArray probe;
    bool found = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b0 = uchar(bytes[i]);
        // A triple cut off by the end of the path is no escape and is copied byte by byte.
        if (b0 == 0xED && i + 2 < bytes.size()) {
            const auto b1 = uchar(bytes[i + 1]);
            const auto b2 = uchar(bytes[i + 2]);
            if ((b1 == 0xB2 || b1 == 0xB3) && (b2 & 0xC0) == 0x80) {
                // The low bit of b1 gives bit 6 and b2 the lower six: ED B3 BF becomes 0x80 | 0x40
                // | 0x3F = 0xFF, and ED B2 80 becomes 0x80.
                decoded.append(char(0x80 | (b1 & 0x01) << 6 | (b2 & 0x3F)));
                probe.append("x");
                found = true;
                i += 2;
                continue;
            }
        }
        decoded.append(char(b0));
        probe.append(char(b0));
    }
    return found && probe.isValidUtf8() ? FileNameCodec::decode(decoded) : path;
}

std::optional<QString> pathFromURL(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const auto path = FileNameCodec::pathFromFileURL(value.toString());
    return path ? std::optional(withOlderEscapes(*path)) : std::nullopt;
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
    // An absent source reads as an undefined value, which is not a string, so it fails below like
    // a malformed one.
    const auto source = pathFromURL(o.value("source"));
    if (r.id.isNull() || !source) {
        return std::nullopt;
    }
    r.source = *source;
    r.date = fromReferenceSeconds(o.value("date").toDouble());
    // Any text is accepted here; CleanupSession::reconciled later compares it with the three
    // status constants.
    r.status = o.value("status").toString();
    if (present(o, "destination")) {
        r.destination = pathFromURL(o.value("destination"));
        if (!r.destination) {
            return std::nullopt;
        }
    }
    // Both pairs decay to a const char* and a field pointer, so one loop can write straight into
    // the receipt being built.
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
