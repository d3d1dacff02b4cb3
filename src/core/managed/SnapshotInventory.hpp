#pragma once
// Read-only listing of the local snapshots kept on the mounted btrfs file
// systems (snapper's and Timeshift's among them): for each btrfs mount in
// mountinfo, in kernel order, `btrfs subvolume list -s -u <mount>`. Never
// creates, deletes or mounts anything.
//
//   auto report = SnapshotInventory::inventory(SnapshotInventory::commandRunner(stop), {}, stop);
//
// A file system mounted at several places (two subvolumes of one btrfs, a
// bind mount) is listed once, at its first mount: one file system is one
// UUID (without one, one block device, else one device number). A snapshot two listings report is
// kept once, under the first (same UUID; without a UUID, same device and
// path). Each listing stands alone: one the tool refuses for want of
// administrator rights (as it does for an ordinary user) is named in
// `refused`; one that fails otherwise (a tool error, output of the wrong
// shape) adds its issue; nothing of either is used. Without any btrfs mount
// the report says so (`noBtrfsVolume`, no issue: such a system keeps no local
// snapshots); without the tool it carries one issue. Neither runs anything.
//
// Blocking: call from background work.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace qv {

namespace SnapshotInventory {

// Who made a snapshot, told from where it sits: snapper keeps
// ".snapshots/<n>/snapshot", Timeshift "snapshots/<yyyy-MM-dd_HH-mm-ss>/@…".
enum class Origin { snapper, timeshift, other };

struct Entry {
    QString scope;               // the mount point whose listing reported it
    QString name;                // the subvolume path as listed (decoded bytes)
    std::optional<QString> uuid; // as listed; absent when the listing has none
    std::optional<bool> purgeable;
    std::optional<QString> created; // "yyyy-MM-dd HH:mm:ss" as listed (local time)

    QString id() const { return scope + ':' + (uuid ? *uuid : name); }
    std::optional<QString> dateLabel() const { return created; }
    Origin origin() const;
    bool operator==(const Entry&) const = default;
};

struct Report {
    QList<Entry> entries;      // ascending by id
    QStringList checkedScopes; // mount points whose listing was read, in order
    QStringList issues;        // listings that failed for another reason than rights
    QStringList refused;       // mount points whose listing needs administrator rights, in order
    bool noBtrfsVolume = false;
    // The other mount points of a listed or refused file system, by its first.
    QMap<QString, QStringList> alsoMountedAt;
    bool operator==(const Report&) const = default;
};

class ParseError : public std::exception {
public:
    const char* what() const noexcept override { return "invalid output"; }
};

// The tool refused a listing because the caller lacks administrator rights.
class RightsError : public std::exception {
public:
    const char* what() const noexcept override { return "needs administrator rights"; }
};

extern const QString noToolIssue;
QString volumeIssue(const QString& mountPoint);

// What the sheet says about a report beside its cards: warning rows, the
// command that lists the refused volumes with rights, and the line shown
// when no snapshot is listed.
struct Summary {
    QStringList warnings;
    std::optional<QString> command; // one line per refused file system
    std::optional<QString> emptyLine;
    bool operator==(const Summary&) const = default;
};
Summary summarize(const Report& report);
extern const QString commandIntro;

struct Tools {
    // The first of these that is an executable file is run.
    QStringList btrfs = {QStringLiteral("/usr/bin/btrfs"), QStringLiteral("/usr/sbin/btrfs"),
                         QStringLiteral("/bin/btrfs"), QStringLiteral("/sbin/btrfs"),
                         QStringLiteral("/usr/local/bin/btrfs"), QStringLiteral("/usr/local/sbin/btrfs")};
    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString diskByUuid = QStringLiteral("/dev/disk/by-uuid");
};

// (executable, arguments) → standard output; throws on failure.
using Command = std::function<QByteArray(const QString& executable, const QStringList& arguments)>;

// The bounded command reader: 8 s, 1 MiB, the application's environment
// with messages in English. A tool that fails saying the operation is not
// permitted throws RightsError.
Command commandRunner(std::stop_token stop = {});

Report inventory(const Command& command, const Tools& tools = {}, std::stop_token stop = {});

// One listing of `btrfs subvolume list -s -u`: one line per snapshot,
// "ID <n> gen <n> cgen <n> top level <n> otime <date time> uuid <uuid> path <path>".
// Blank lines are skipped; a repeated UUID keeps its first line. Throws
// ParseError for any other line, a UUID of the wrong form or an empty path.
QList<Entry> parseBtrfs(const QByteArray& data, const QString& scope);

} // namespace SnapshotInventory

} // namespace qv
