/*
 * Finds btrfs snapshots across the mounted volumes and words the result for the user. inventory()
 * reduces the mounts to one per file system, runs the injected Command for each, hands the bytes
 * to parseBtrfs() and merges the entries into a Report, which summarize() later reads without
 * touching the system. Failures travel as exceptions to the loop over the mounts, where
 * RightsError marks a volume as refused and another std::exception adds an issue, so one bad
 * volume does not cost the others their entries. commandRunner() supplies the Command that starts
 * a real process; a fake one drives the same parsing and merging.
 */
#include "core/managed/SnapshotInventory.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ShellWord.hpp"
#include "core/platform/VolumeEnumerator.hpp"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <algorithm>

namespace qv::SnapshotInventory {

const QString noToolIssue =
    QStringLiteral("The local snapshot inventory is unavailable: the btrfs tool (btrfs-progs) is not installed.");

QString volumeIssue(const QString& mountPoint)
{
    return "Snapshots could not be read for " + mountPoint +
           ". This volume may be unavailable, unsupported, or restricted.";
}

const QString commandIntro = QStringLiteral("To list them, run this in a terminal as an administrator:");

namespace {

// A mount point as a shell word: quoted unless it is plainly safe.
QString shellWord(const QString& text)
{
    // "/mnt/data" passes as it is, while "/mnt/my disk" holds a space and goes through
    // shellQuoted(). Empty text fails the "+" and is quoted too.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    return plain.match(text).hasMatch() ? text : shellQuoted(text);
}

} // namespace

// Refusals give the first warning and the command, issues follow as further warnings, and the
// empty line is chosen last because its wording depends on both.
Summary summarize(const Report& report)
{
    Summary summary;
    // inventory() returns such a report before it runs a listing, so no issue or refusal is lost
    // by stopping here.
    if (report.noBtrfsVolume) {
        summary.emptyLine = QStringLiteral("No btrfs volume is mounted, so this system keeps no local snapshots.");
        return summary;
    }
    if (!report.refused.isEmpty()) {
        const bool one = report.refused.size() == 1;
        QStringList volumes;
        for (const QString& mountPoint : report.refused) {
            // value() gives an empty list for a volume with no other mount, which is then named
            // alone. With two others the text reads "/mnt/a (also mounted at /mnt/b, /mnt/c)".
            const QStringList others = report.alsoMountedAt.value(mountPoint);
            volumes << (others.isEmpty() ? mountPoint
                                         : mountPoint + QStringLiteral(" (also mounted at ") + others.join(", ") + ')');
        }
        summary.warnings << QStringLiteral("Listing snapshots needs administrator rights, so ") +
                                (one ? QStringLiteral("this volume") : QStringLiteral("these volumes")) +
                                QStringLiteral(" could not be listed:\n") + volumes.join('\n');
        QStringList lines;
        for (const QString& mountPoint : report.refused) {
            // Without -u the output has no uuid field, which parseBtrfs() requires, so this
            // command is for a person to read and not for feeding back into the parser.
            lines << "sudo btrfs subvolume list -s " + shellWord(mountPoint);
        }
        summary.command = lines.join('\n');
    }
    summary.warnings << report.issues;
    if (report.entries.isEmpty()) {
        // Issues are tested before refusals: a volume that failed may still hold snapshots, so the
        // line must not say that there are none.
        if (!report.issues.isEmpty()) {
            summary.emptyLine = QStringLiteral("No snapshots could be confirmed. Coverage is incomplete.");
        } else if (!report.refused.isEmpty() && report.checkedScopes.isEmpty()) {
            // No listing was read at all, so nothing can be said about other volumes. The next
            // branch differs in that at least one listing was read and came back empty.
            summary.emptyLine = QStringLiteral("No snapshots could be listed without administrator rights.");
        } else if (!report.refused.isEmpty()) {
            summary.emptyLine = QStringLiteral("No local snapshots were reported on the other volumes.");
        } else {
            summary.emptyLine = QStringLiteral("No local snapshots were reported.");
        }
    }
    return summary;
}

namespace {

// Checks the form only: groups of 8, 4, 4, 4 and 12 hexadecimal digits, in either case, without
// braces.
bool isUUID(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

// Returns the text unchanged when it names a real day and time. A "-", a missing field (empty
// text) or a 30 February gives nothing, which costs the entry its date but does not reject the
// listing.
std::optional<QString> validDate(const QString& text)
{
    // The length of 19 makes the cuts at 10 and 11 fall on the date and the time. The character
    // between them is not checked here; the line pattern in parseBtrfs() already demands a space.
    if (text.size() != 19 || !QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid() ||
        !QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")).isValid()) {
        return std::nullopt;
    }
    return text;
}

// Relative candidates are skipped, so the choice does not depend on the working directory. A
// symbolic link to an executable file counts, and the link's own path is returned.
std::optional<QString> firstExecutable(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (QDir::isAbsolutePath(candidate) && info.isFile() && info.isExecutable()) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

Origin Entry::origin() const
{
    // The "(^|/)" accepts a prefix, as in "@/.snapshots/12/snapshot", but not a longer folder name
    // such as "my.snapshots". In the second pattern it also keeps ".snapshots" from matching as
    // "snapshots".
    static const QRegularExpression snapper(QStringLiteral("(^|/)\\.snapshots/\\d+/snapshot$"));
    static const QRegularExpression timeshift(
        QStringLiteral("(^|/)snapshots/\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}/@[^/]*$"));
    if (snapper.match(name).hasMatch()) {
        return Origin::snapper;
    }
    return timeshift.match(name).hasMatch() ? Origin::timeshift : Origin::other;
}

Command commandRunner(std::stop_token stop)
{
    // The callable holds its own copy of the stop token, so it can outlive this call and still be
    // cancelled.
    return [stop](const QString& executable, const QStringList& arguments) {
        CommandRunner::Options options;
        options.timeout = 8.0;
        options.errorLimit = 4096;
        // The refusal is told from the tool's message, so the message must not be translated.
        options.environmentOverrides = {{QStringLiteral("LC_ALL"), QStringLiteral("C")}};
        QByteArray output;
        const CommandRunner::Exit exit =
            CommandRunner::readOutput(executable, arguments, options, 1048576, output, stop);
        if (exit.signalled || exit.code != 0) {
            // The message is what tells a refusal from another failure, since the exit code is
            // tested only for being non-zero.
            if (exit.errors.contains("Operation not permitted") || exit.errors.contains("Permission denied")) {
                throw RightsError();
            }
            throw CommandRunner::DiscoveryError(CommandRunner::DiscoveryError::Kind::failed);
        }
        return output;
    };
}

// One malformed line throws away the whole listing, so a caller gets a complete result or none.
QList<Entry> parseBtrfs(const QByteArray& data, const QString& scope)
{
    // The fields before "path" are the tool's own ASCII; the path is the
    // subvolume's name bytes up to the end of the line.
    static const QRegularExpression head(QStringLiteral(
        "^ID \\d+ gen \\d+(?: cgen \\d+)? top level \\d+(?: otime (\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}|-))?"
        "(?: parent_uuid \\S+)?(?: received_uuid \\S+)? uuid (\\S+)$"));
    static const QByteArray pathMark(" path ");
    QList<Entry> out;
    QSet<QString> seen;
    for (const QByteArray& line : data.split('\n')) {
        // Output ending in a newline leaves an empty last piece after the split; it must not count
        // as a malformed line.
        if (line.trimmed().isEmpty()) {
            continue;
        }
        // The first mark ends the fields, so a later " path " stays part of the name: "… path my
        // path a" gives "my path a".
        const qsizetype mark = line.indexOf(pathMark);
        if (mark < 0) {
            throw ParseError();
        }
        const auto fields = head.match(QString::fromLatin1(line.left(mark)));
        const QByteArray path = line.mid(mark + pathMark.size());
        if (!fields.hasMatch() || path.isEmpty()) {
            throw ParseError();
        }
        const QString uuid = fields.captured(2);
        // A "-" means that the tool has no UUID to show. It is accepted, and the entry's uuid
        // stays absent.
        if (uuid != QStringLiteral("-") && !isUUID(uuid)) {
            throw ParseError();
        }
        Entry entry{scope, FileNameCodec::decode(path), std::nullopt, std::nullopt, validDate(fields.captured(1))};
        if (uuid != QStringLiteral("-")) {
            // Entries without a UUID skip this test and are all kept here; inventory() compares
            // them by device and path instead.
            if (seen.contains(uuid)) {
                continue;
            }
            seen.insert(uuid);
            entry.uuid = uuid;
        }
        out << entry;
    }
    return out;
}

Report inventory(const Command& command, const Tools& tools, std::stop_token stop)
{
    Report report;
    VolumeSources sources;
    sources.mountInfoPath = tools.mountInfoPath;
    sources.diskByUuid = tools.diskByUuid;
    // One listing per file system, at its first mount; its other mounts list the same.
    std::vector<MountEntry> mounts;
    // The key's prefix keeps the three kinds of identity apart, so a UUID can never equal a device
    // name.
    QMap<QString, QString> firstMountOf; // file system → mount point
    for (const MountEntry& mount : VolumeEnumerator::allMounts(sources)) {
        if (mount.fsType != QStringLiteral("btrfs")) {
            continue;
        }
        // Its UUID; else its block device; else the device number the kernel gives it.
        QString fileSystem = VolumeEnumerator::fileSystemIdentity(mount, sources);
        // A source of "/dev/sda2" gives "device:/dev/sda2"; one outside /dev with major 0 and
        // minor 45 gives "dev:0:45".
        if (!fileSystem.startsWith(QStringLiteral("uuid:"))) {
            fileSystem = mount.source.startsWith(QStringLiteral("/dev/"))
                             ? "device:" + mount.source
                             : QStringLiteral("dev:%1:%2").arg(mount.major).arg(mount.minor);
        }
        if (const auto first = firstMountOf.constFind(fileSystem); first != firstMountOf.constEnd()) {
            // Mounts stacked on the same directory share one mount point, which must not be
            // reported as another place.
            if (*first != mount.mountPoint) {
                report.alsoMountedAt[*first] << mount.mountPoint;
            }
            continue;
        }
        firstMountOf.insert(fileSystem, mount.mountPoint);
        mounts.push_back(mount);
    }
    if (mounts.empty()) {
        report.noBtrfsVolume = true;
        return report;
    }
    // Looked up only once a btrfs mount is known, so a system without one is not told that a tool
    // is missing.
    const std::optional<QString> btrfs = firstExecutable(tools.btrfs);
    if (!btrfs) {
        report.issues << noToolIssue;
        return report;
    }
    QList<Entry> entries;
    QSet<QString> seen; // "uuid:<uuid>", or "path:<device>:<path>" when the listing has no UUID
    for (const MountEntry& mount : mounts) {
        QList<Entry> listed;
        // Running and parsing share one try block, so output of the wrong shape counts against
        // this mount alone, and listed stays empty unless both succeed.
        try {
            checkCancellation(stop);
            listed = parseBtrfs(command(*btrfs, {QStringLiteral("subvolume"), QStringLiteral("list"),
                                                 QStringLiteral("-s"), QStringLiteral("-u"), mount.mountPoint}),
                                mount.mountPoint);
        } catch (const RightsError&) {
            // This handler must stay ahead of the std::exception one, which would catch
            // RightsError as well and turn the refusal into an issue.
            report.refused << mount.mountPoint;
            continue;
        } catch (const std::exception&) {
            report.issues << volumeIssue(mount.mountPoint);
            continue;
        }
        // Reached for an empty listing too: summarize() needs to know that the volume was read and
        // had nothing.
        report.checkedScopes << mount.mountPoint;
        for (const Entry& entry : listed) {
            // Entry::id() would not do as the key, because it starts with the mount point and
            // would differ between two listings of the same snapshot.
            const QString key = entry.uuid ? "uuid:" + *entry.uuid : "path:" + mount.source + ':' + entry.name;
            if (!seen.contains(key)) {
                seen.insert(key);
                entries << entry;
            }
        }
    }
    // Normalising makes composed and decomposed forms of the same accented name compare equal, and
    // the stable sort then keeps such entries in listing order. The comparison goes by character
    // code, not by the user's locale.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.id().normalized(QString::NormalizationForm_C) < b.id().normalized(QString::NormalizationForm_C);
    });
    report.entries = entries;
    return report;
}

} // namespace qv::SnapshotInventory
