#pragma once
// One journal record of a move attempt. The file "<ID>.json" (upper-case
// UUID of the item) in the journal folder holds the latest receipt of that
// item: "pending" before anything can change the disk, then exactly one final
// "moved" or "failed" receipt replacing it.
//
// JSON (compact; optional keys left out, never null):
//   "id"        UUID text                 required
//   "source"    percent-encoded file URL  required
//   "destination" file URL                only on "moved", when known
//   "date"      seconds since 2001, fraction; the pending receipt's date
//   "status"    "pending" | "moved" | "failed"
//   "message"   failure text, or the incomplete-journal text
//   "reason"    the staging reason
//   "identity"  FileIdentity object
//   "sessionID" UUID text
//   "journalIncomplete" true only on a "moved" receipt whose final write failed
// Reading needs id, source, date and status; other keys are ignored.

#include "core/cleanup/FileIdentity.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

struct CleanupReceipt {
    static constexpr const char* kPending = "pending";
    static constexpr const char* kMoved = "moved";
    static constexpr const char* kFailed = "failed";

    QUuid id;
    QString source;                       // absolute path
    std::optional<QString> destination;   // absolute path inside the Trash
    QDateTime date;
    QString status;
    std::optional<QString> message;
    std::optional<QString> reason;
    std::optional<FileIdentity> identity;
    std::optional<QUuid> sessionID;
    std::optional<bool> journalIncomplete;

    QByteArray toJson() const;
    // Nothing when a required key is missing or a value has the wrong type.
    static std::optional<CleanupReceipt> fromJson(const QByteArray& bytes);

    // "<UPPER-CASE-UUID>.json"
    static QString fileName(const QUuid& id);

    bool operator==(const CleanupReceipt&) const = default;
};

// Upper-case canonical UUID text (36 characters).
QString uuidText(const QUuid& id);
// A file name stem that reads as a UUID in either case; null otherwise.
QUuid uuidFromText(const QString& text);

} // namespace qv
