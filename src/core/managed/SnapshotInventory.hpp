#pragma once
// Read-only listing of the local snapshots of the startup volume group: the
// APFS snapshots diskutil reports for "/" and "/System/Volumes/Data", and the
// Time Machine local snapshots tmutil reports. Never creates, deletes, thins
// or mounts anything.
//
//   auto report = SnapshotInventory::inventory(SnapshotInventory::commandRunner());
//
// Linux has neither tool: each listing then fails and the report carries its
// issue text. The parsing is complete, so the tools' own output (tests hand
// it over through fake tool scripts at the injectable paths) is read the
// same way wherever they exist.
//
// Blocking: call from background work.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace qv {

namespace SnapshotInventory {

struct Entry {
    QString scope;               // "/", "/System/Volumes/Data" or the Time Machine scope
    QString name;
    std::optional<QString> uuid; // as listed
    std::optional<bool> purgeable;

    QString id() const { return scope + ':' + (uuid ? *uuid : name); }
    // "yyyy-MM-dd HH:mm:ss" from a "com.apple.TimeMachine.yyyy-MM-dd-HHmmss…" name.
    std::optional<QString> dateLabel() const;
    bool operator==(const Entry&) const = default;
};

struct Report {
    QList<Entry> entries;      // ascending by id
    QStringList checkedScopes;
    QStringList issues;
    bool operator==(const Report&) const = default;
};

class ParseError : public std::exception {
public:
    const char* what() const noexcept override { return "invalid output"; }
};

extern const QString timeMachineScope;

struct Tools {
    QString diskutil = QStringLiteral("/usr/sbin/diskutil");
    QString tmutil = QStringLiteral("/usr/bin/tmutil");
};

// (executable, arguments) → standard output; throws on failure.
using Command = std::function<QByteArray(const QString& executable, const QStringList& arguments)>;

// The bounded command reader: 8 s, 1 MiB, the application's environment.
Command commandRunner(std::stop_token stop = {});

Report inventory(const Command& command, const Tools& tools = {}, std::stop_token stop = {});

QList<Entry> parseAPFS(const QByteArray& data, const QString& scope);
QList<Entry> parseTimeMachine(const QByteArray& data);

} // namespace SnapshotInventory

} // namespace qv
