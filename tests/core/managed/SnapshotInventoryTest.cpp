/*
 * Checks how btrfs snapshots are gathered from a mount table and the output of the btrfs tool, and
 * how the result is worded for the user. A fake system supplies both as files and a script, so the
 * tests decide which mounts exist, which listings succeed and which are refused or broken. The
 * inventory groups mounts by file system, runs the tool once per group, parses each listing and
 * merges the entries; the summary turns that report into warnings, a command to copy and a line
 * for an empty list. One test repeats the run on a real btrfs image when it has root rights and
 * the tools. A short test of the property-list parser closes the set.
 */
#include "core/managed/SnapshotInventory.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/PropertyList.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
namespace SI = SnapshotInventory;

namespace {

const QString uuidA = "e607d776-5495-3842-bee7-82d0b5df053f";
const QString uuidB = "64B11107-2847-954B-8A75-F88264AE644B";
const QString uuidC = "7f67e4dc-069d-3e47-9092-fa729e636c75";

QByteArray line(const QString& uuid, const QByteArray& path, const QString& otime = "2024-03-01 10:15:00")
{
    // The path is the last field and runs to the end of the line, so it may hold spaces. It is
    // passed as bytes because a file name need not be valid UTF-8.
    return "ID 257 gen 12 cgen 9 top level 5 otime " + otime.toUtf8() + " uuid " + uuid.toUtf8() + " path " + path +
           "\n";
}

QByteArray mountLine(int id, const QString& mountPoint, const QString& fsType, const QString& source, int device = 0)
{
    // Follows the layout of /proc/self/mountinfo. Without a device the id serves as device number,
    // so two mounts differ in it unless a test says otherwise: id 20 with device 40 gives "20 1
    // 0:40 / /srv rw,relatime - btrfs pool rw".
    return QString("%1 1 0:%2 / %3 rw,relatime - %4 %5 rw\n")
        .arg(id)
        .arg(device ? device : id)
        .arg(mountPoint, fsType, source)
        .toUtf8();
}

// A fake mountinfo and a fake btrfs printing one listing per mount point; a
// broken mount fails as a tool error does, any other is refused as the real
// tool refuses an ordinary user.
struct FakeSystem {
    // Holds the mount table, the UUID links, the listings, the script and its log of calls; all of
    // them go when the fake system does.
    QTemporaryDir dir;
    SI::Tools tools;
    explicit FakeSystem(const QByteArray& mountInfo, const QList<std::pair<QString, QByteArray>>& listings = {},
                        const QStringList& broken = {})
    {
        tools.mountInfoPath = dir.filePath("mountinfo");
        tools.diskByUuid = dir.filePath("by-uuid");
        QDir().mkpath(tools.diskByUuid);
        qvtest::writeFile(tools.mountInfoPath, mountInfo);
        // Collects the arms of a shell case statement, one per mount point. Mount points and file
        // paths are put in single quotes, so they must not contain an apostrophe themselves.
        QString cases;
        for (int i = 0; i < listings.size(); ++i) {
            const QString file = dir.filePath(QString("listing%1").arg(i));
            qvtest::writeFile(file, listings[i].second);
            cases += "'" + listings[i].first + "') cat '" + file + "';; ";
        }
        for (const QString& mount : broken) {
            // Arms for listings come before these, and the shell takes the first match: a mount
            // named in both lists would print its listing.
            cases += "'" + mount + "') echo \"ERROR: not a btrfs filesystem: $5\" >&2; exit 1;; ";
        }
        // The candidates are tried past a path that does not exist. Tests remove the last one, the
        // script, to get a system without the tool. The script logs its arguments before it checks
        // them, so even a wrongly formed call appears in calls().
        tools.btrfs = {dir.filePath("missing/btrfs"),
                       qvtest::writeScript(dir.filePath("btrfs"),
                                           "echo \"$*\" >> '" + dir.filePath("calls") + "'\n"
                                           "[ \"$1 $2 $3 $4\" = 'subvolume list -s -u' ] || exit 2\n"
                                           "case \"$5\" in " + cases +
                                               "*) echo \"ERROR: can't perform the search: Operation not permitted\" >&2; exit 1;; esac")};
    }
    // The stop token goes both to the command runner and to the inventory itself.
    SI::Report run(std::stop_token stop = {}) { return SI::inventory(SI::commandRunner(stop), tools, stop); }
    // The file system on a device ("sda2") carries a UUID, as udev's links say.
    void uuid(const QString& device, const QString& uuid)
    {
        // The target has the relative form that udev writes. No such device node is created, so
        // the link points nowhere and can be of use only through the names it carries.
        QFile::link("../../" + device, tools.diskByUuid + "/" + uuid);
    }
    QStringList calls()
    {
        QFile f(dir.filePath("calls"));
        // The script creates the log on its first run, so a missing file means that the tool was
        // never started.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList{};
    }
};

QStringList ids(const SI::Report& report)
{
    // An id joins the scope and the UUID with a colon, so comparing these lists checks which mount
    // an entry was credited to as well as the order.
    QStringList out;
    for (const SI::Entry& e : report.entries) {
        out << e.id();
    }
    return out;
}

} // namespace

TEST(SnapshotInventoryTest, EachBtrfsFileSystemIsListedOnceAndASnapshotSeenTwiceCountsOnce)
{
    // "/" and "/home" are two subvolumes of one file system, listed once at
    // "/"; "/data" refuses; "/mnt/copy" lists a snapshot "/" listed already;
    // ext4 and tmpfs are never asked.
    const QByteArray snapper = line(uuidA, ".snapshots/1/snapshot");
    const QByteArray timeshift = line(uuidB, "timeshift-btrfs/snapshots/2024-03-02_08-00-01/@home", "2024-03-02 08:00:01");
    // No id is repeated, so the device numbers all differ; "/" and "/home" are joined through
    // their shared source /dev/sda2. A listing is provided for "/home" as well, so a needless call
    // would succeed and show up in the log.
    FakeSystem fake(mountLine(20, "/", "btrfs", "/dev/sda2") + mountLine(21, "/boot", "ext4", "/dev/sda1") +
                        mountLine(22, "/home", "btrfs", "/dev/sda2") + mountLine(23, "/run", "tmpfs", "tmpfs") +
                        mountLine(24, "/data", "btrfs", "/dev/sdb1") + mountLine(25, "/srv", "btrfs", "/dev/sdc1") +
                        mountLine(26, "/mnt/copy", "btrfs", "/dev/sdd1"),
                    {{"/", snapper + timeshift}, {"/home", timeshift}, {"/srv", line(uuidC, "old")},
                     {"/mnt/copy", snapper}});
    const SI::Report report = fake.run();

    // Four calls for seven mounts: two are not btrfs and "/home" is covered by "/".
    EXPECT_EQ(fake.calls(), (QStringList{"subvolume list -s -u /", "subvolume list -s -u /data",
                                         "subvolume list -s -u /srv", "subvolume list -s -u /mnt/copy"}));
    // "/mnt/copy" counts as checked although its one snapshot was already credited to "/". "/data"
    // is missing because it was refused, which is kept apart from the issues.
    EXPECT_EQ(report.checkedScopes, (QStringList{"/", "/srv", "/mnt/copy"}));
    EXPECT_EQ(report.alsoMountedAt, (QMap<QString, QStringList>{{"/", {"/home"}}}));
    EXPECT_TRUE(report.issues.isEmpty());
    EXPECT_EQ(report.refused, QStringList{"/data"});
    // The timeshift line is printed second but comes first here, as its date is a day later than
    // the other two.
    EXPECT_EQ(ids(report), (QStringList{"/:" + uuidB, "/:" + uuidA, "/srv:" + uuidC}));
    EXPECT_EQ(report.entries[0].name, "timeshift-btrfs/snapshots/2024-03-02_08-00-01/@home");
    EXPECT_EQ(report.entries[0].dateLabel(), "2024-03-02 08:00:01");
    EXPECT_EQ(report.entries[0].origin(), SI::Origin::timeshift);
    EXPECT_EQ(report.entries[1].origin(), SI::Origin::snapper);
    EXPECT_EQ(report.entries[2].origin(), SI::Origin::other);
    EXPECT_FALSE(report.entries[1].purgeable.has_value());
}

// An ordinary user is refused every listing: one file system mounted at two
// places is one warning line and one command, however it is told to be one.
TEST(SnapshotInventoryTest, OneFileSystemMountedTwiceIsOneWarningAndOneCommand)
{
    const QString rights = "Listing snapshots needs administrator rights, so ";
    // In the device number case both mounts carry the number 40 and a source that is no device
    // path; the other cases have differing numbers and share the source. The UUID links add a
    // further sign of identity in two cases.
    const struct {
        const char* what;
        QByteArray mountInfo;
        QList<std::pair<QString, QString>> uuids; // device → UUID links
        QStringList calls;
        QStringList warnings;
        QString command;
    } cases[] = {
        {"one UUID",
         mountLine(20, "/", "btrfs", "/dev/sda2") + mountLine(21, "/home", "btrfs", "/dev/sda2"),
         {{"sda2", uuidA}},
         {"/"},
         {rights + "this volume could not be listed:\n/ (also mounted at /home)"},
         "sudo btrfs subvolume list -s /"},
        {"one device, three mounts",
         mountLine(20, "/", "btrfs", "/dev/nvme0n1p2") + mountLine(21, "/home", "btrfs", "/dev/nvme0n1p2") +
             mountLine(22, "/var/log", "btrfs", "/dev/nvme0n1p2"),
         {},
         {"/"},
         {rights + "this volume could not be listed:\n/ (also mounted at /home, /var/log)"},
         "sudo btrfs subvolume list -s /"},
        {"one device number, no device", // a file system without a block device of its own
         mountLine(20, "/srv", "btrfs", "pool", 40) + mountLine(21, "/mnt/pool", "btrfs", "pool", 40),
         {},
         {"/srv"},
         {rights + "this volume could not be listed:\n/srv (also mounted at /mnt/pool)"},
         "sudo btrfs subvolume list -s /srv"},
        {"two file systems",
         mountLine(20, "/", "btrfs", "/dev/sda2") + mountLine(21, "/home", "btrfs", "/dev/sda2") +
             mountLine(22, "/data", "btrfs", "/dev/sdb1"),
         {{"sda2", uuidA}, {"sdb1", uuidC}},
         {"/", "/data"},
         {rights + "these volumes could not be listed:\n/ (also mounted at /home)\n/data"},
         "sudo btrfs subvolume list -s /\nsudo btrfs subvolume list -s /data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No listings are given, so the script refuses every mount in the way an ordinary user is
        // refused.
        FakeSystem fake(c.mountInfo);
        for (const auto& [device, uuid] : c.uuids) {
            fake.uuid(device, uuid);
        }
        const SI::Summary summary = SI::summarize(fake.run());
        QStringList listed;
        for (const QString& call : fake.calls()) {
            // Takes everything from the fifth word on, after "subvolume list -s -u", so a mount
            // point with spaces would stay in one piece.
            listed << call.section(' ', 4);
        }
        EXPECT_EQ(listed, c.calls);
        EXPECT_EQ(summary.warnings, c.warnings);
        // The command offered to the user leaves out the -u that the inventory passes for itself,
        // and has one line per file system.
        EXPECT_EQ(summary.command, std::optional<QString>(c.command));
        EXPECT_EQ(summary.emptyLine, "No snapshots could be listed without administrator rights.");
    }
}

TEST(SnapshotInventoryTest, WhatCannotBeListedBecomesAnIssue)
{
    // Two separate devices, so the failure of one can be told from the result of the other.
    const QByteArray twoMounts = mountLine(20, "/", "btrfs", "/dev/sda2") + mountLine(21, "/mnt/b", "btrfs", "/dev/sdb1");
    const struct {
        const char* what;
        QByteArray mountInfo;
        QList<std::pair<QString, QByteArray>> listings;
        QStringList broken;
        bool toolInstalled;
        QStringList issues;
        QStringList refused;
        QStringList checked;
        qsizetype entries;
        bool runsTheTool;
    } cases[] = {
        {"no btrfs mount", mountLine(20, "/", "ext4", "/dev/sda2"), {}, {}, true, {}, {}, {}, 0, false},
        {"empty mountinfo", "", {}, {}, true, {}, {}, {}, 0, false},
        {"no tool", twoMounts, {{"/", line(uuidA, "s")}}, {}, false, {SI::noToolIssue}, {}, {}, 0, false},
        {"both refused", twoMounts, {}, {}, true, {}, {"/", "/mnt/b"}, {}, 0, true},
        {"refused and broken", twoMounts, {}, {"/"}, true, {SI::volumeIssue("/")}, {"/mnt/b"}, {}, 0, true},
        {"no snapshots", twoMounts, {{"/", ""}, {"/mnt/b", "\n"}}, {}, true, {}, {}, {"/", "/mnt/b"}, 0, true},
        {"one bad record spoils its listing only", twoMounts,
         {{"/", line(uuidA, "good") + line("not-a-uuid", "bad")}, {"/mnt/b", line(uuidC, "fine")}}, {}, true,
         {SI::volumeIssue("/")}, {}, {"/mnt/b"}, 1, true},
        {"other output", twoMounts, {{"/", "Usage: btrfs subvolume list\n"}, {"/mnt/b", line(uuidA, "")}}, {}, true,
         {SI::volumeIssue("/"), SI::volumeIssue("/mnt/b")}, {}, {}, 0, true},
    };
    for (const auto& c : cases) {
        FakeSystem fake(c.mountInfo, c.listings, c.broken);
        if (!c.toolInstalled) {
            // Leaves just the candidate that does not exist. One issue then stands for the whole
            // run, and neither mount appears as refused.
            fake.tools.btrfs.removeLast();
        }
        const SI::Report report = fake.run();
        // A single unreadable record discards its whole listing, so the good record before it is
        // lost too and the one entry left comes from "/mnt/b". An empty listing or a lone newline
        // is valid and means no snapshots, while an empty path is an error.
        EXPECT_EQ(report.issues, c.issues) << c.what;
        EXPECT_EQ(report.refused, c.refused) << c.what;
        EXPECT_EQ(report.checkedScopes, c.checked) << c.what;
        EXPECT_EQ(report.entries.size(), c.entries) << c.what;
        // The expected value is worked out from the mount table: true when it names no btrfs
        // mount, which includes the empty table.
        EXPECT_EQ(report.noBtrfsVolume, c.mountInfo.isEmpty() || !c.mountInfo.contains("btrfs")) << c.what;
        EXPECT_EQ(!fake.calls().isEmpty(), c.runsTheTool) << c.what;
    }

    // A cancelled run lists nothing and reports every mount.
    FakeSystem fake(twoMounts, {{"/", line(uuidA, "s")}, {"/mnt/b", line(uuidC, "t")}});
    std::stop_source stop;
    // The stop is requested before the run begins. Both listings would have succeeded, so the two
    // issues come from the stop alone, and the mounts count as failed instead of quietly missing.
    stop.request_stop();
    const SI::Report cancelled = fake.run(stop.get_token());
    EXPECT_EQ(cancelled.issues, (QStringList{SI::volumeIssue("/"), SI::volumeIssue("/mnt/b")}));
    EXPECT_TRUE(cancelled.entries.isEmpty());
}

TEST(SnapshotInventoryTest, TheSheetSaysWhatIsTrueForEachKindOfSystem)
{
    const QString rights = "Listing snapshots needs administrator rights, so ";
    const QByteArray ext4Only = mountLine(20, "/", "ext4", "/dev/sda2") + mountLine(21, "/home", "ext4", "/dev/sda3");
    const QByteArray btrfs = mountLine(20, "/", "btrfs", "/dev/sda2") + mountLine(21, "/boot", "ext4", "/dev/sda1") +
                             mountLine(22, "/home", "btrfs", "/dev/sda2");
    const QByteArray twoFileSystems = mountLine(20, "/", "btrfs", "/dev/sda2") + mountLine(22, "/home", "btrfs", "/dev/sda3");
    // The name must be decoded for the warning and quoted for the shell in the command: /media/My
    // Disk in the one, '/media/My Disk' in the other.
    const QByteArray odd = mountLine(20, "/", "btrfs", "/dev/sda2") +
                           mountLine(21, "/media/My\\040Disk", "btrfs", "/dev/sdb1"); // mountinfo escapes the space
    const struct {
        const char* what;
        QByteArray mountInfo;
        QList<std::pair<QString, QByteArray>> listings;
        QStringList broken;
        SI::Summary summary;
    } cases[] = {
        {"no btrfs", ext4Only, {}, {},
         {{}, std::nullopt, "No btrfs volume is mounted, so this system keeps no local snapshots."}},
        {"btrfs without rights", btrfs, {}, {},
         {{rights + "this volume could not be listed:\n/ (also mounted at /home)"}, "sudo btrfs subvolume list -s /",
          "No snapshots could be listed without administrator rights."}},
        {"one volume without rights, its name quoted", odd, {{"/", ""}}, {},
         {{rights + "this volume could not be listed:\n/media/My Disk"},
          "sudo btrfs subvolume list -s '/media/My Disk'", "No local snapshots were reported on the other volumes."}},
        {"btrfs listed", btrfs, {{"/", line(uuidA, ".snapshots/1/snapshot")}, {"/home", line(uuidA, ".snapshots/1/snapshot")}}, {},
         {{}, std::nullopt, std::nullopt}},
        {"btrfs listed, no snapshots", btrfs, {{"/", ""}, {"/home", ""}}, {},
         {{}, std::nullopt, "No local snapshots were reported."}},
        {"a tool error beside a refusal", twoFileSystems, {}, {"/home"},
         {{rights + "this volume could not be listed:\n/", SI::volumeIssue("/home")},
          "sudo btrfs subvolume list -s /",
          "No snapshots could be confirmed. Coverage is incomplete."}},
    };
    for (const auto& c : cases) {
        FakeSystem fake(c.mountInfo, c.listings, c.broken);
        const SI::Summary summary = SI::summarize(fake.run());
        EXPECT_EQ(summary.warnings, c.summary.warnings) << c.what;
        EXPECT_EQ(summary.command, c.summary.command) << c.what;
        // The line is absent once there are entries. Otherwise it depends on what kept the list
        // empty: a tool error outweighs a refusal, and a refusal on one volume limits the
        // statement to "the other volumes".
        EXPECT_EQ(summary.emptyLine, c.summary.emptyLine) << c.what;
    }
    // The one remaining way to miss every volume: the tool is not installed.
    FakeSystem noTool(btrfs);
    noTool.tools.btrfs.removeLast();
    EXPECT_EQ(SI::summarize(noTool.run()),
              (SI::Summary{{SI::noToolIssue}, std::nullopt, "No snapshots could be confirmed. Coverage is incomplete."}));
}

TEST(SnapshotInventoryTest, ListingLinesAreReadAsWritten)
{
    // The two high bytes are not valid UTF-8, and the name itself contains " path ". It must
    // therefore be cut at the first such marker and be able to turn back into the same bytes.
    const QByteArray oddName = QByteArray("snaps/caf\xe9 \xff with path inside");
    const QByteArray listing = line(uuidA, "first") + line(uuidA, "again") + line(uuidA.toUpper(), "upper") +
                               "ID 300 gen 4 top level 5 otime - uuid - path no uuid\n" +
                               line(uuidB, oddName, "2024-02-30 10:00:00") +
                               "ID 301 gen 4 cgen 4 top level 256 otime 2024-03-01 25:00:00 parent_uuid " + uuidA.toUtf8() +
                               " received_uuid - uuid " + uuidC.toUtf8() + " path @/.snapshots/7/snapshot\n";
    const QList<SI::Entry> entries = SI::parseBtrfs(listing, "/x");
    // Six records give five entries, because "again" repeats the UUID of "first". The last record
    // also carries uuidA, but as parent_uuid; reading that as its own UUID would make it a repeat
    // and leave four.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].name, "first");
    EXPECT_EQ(entries[0].dateLabel(), "2024-03-01 10:15:00");
    EXPECT_EQ(entries[1].uuid, uuidA.toUpper()); // letter case makes another UUID text
    // A dash means that no UUID is recorded. The entry is kept, with "no uuid" in its id.
    EXPECT_EQ(entries[2].uuid, std::nullopt);
    EXPECT_EQ(entries[2].id(), "/x:no uuid");
    EXPECT_EQ(entries[2].dateLabel(), std::nullopt);
    EXPECT_EQ(FileNameCodec::encode(entries[3].name), oddName);
    // An impossible date costs the entry its date and nothing more, unlike a malformed UUID, which
    // rejects the listing.
    EXPECT_EQ(entries[3].dateLabel(), std::nullopt); // no such day
    EXPECT_EQ(entries[4].dateLabel(), std::nullopt); // no such hour
    EXPECT_EQ(entries[4].origin(), SI::Origin::snapper);

    // Each input breaks one rule: the overall form of a line, a UUID that is neither valid nor a
    // dash, a missing uuid field, and an id that is not a number. In the second a valid line comes
    // first and does not save the listing.
    for (const QByteArray& bad : {QByteArray("garbage\n"), line(uuidA, "a") + "ID 2 gen 3 top level 5 uuid x path b\n",
                                  QByteArray("ID 2 gen 3 top level 5 otime 2024-03-01 10:00:00 path no-uuid-field\n"),
                                  QByteArray("ID x gen 3 top level 5 uuid - path p\n")}) {
        EXPECT_THROW(SI::parseBtrfs(bad, "/"), SI::ParseError) << bad.toStdString();
    }
}

TEST(SnapshotInventoryTest, OriginFollowsWhereTheToolsKeepSnapshots)
{
    const struct {
        QString name;
        SI::Origin origin;
    } cases[] = {
        {".snapshots/12/snapshot", SI::Origin::snapper},
        {"@/.snapshots/1/snapshot", SI::Origin::snapper},
        {".snapshots/x/snapshot", SI::Origin::other},
        {".snapshots/1/snapshot/inner", SI::Origin::other},
        {"timeshift-btrfs/snapshots/2024-03-01_10-00-01/@", SI::Origin::timeshift},
        {"timeshift-btrfs/snapshots/2024-03-01_10-00-01/@home", SI::Origin::timeshift},
        {"snapshots/2024-03-01/@", SI::Origin::other},
        {"backup-2024", SI::Origin::other},
    };
    for (const auto& c : cases) {
        // The origin is read from the name alone. Snapper's form needs a number between
        // ".snapshots" and a final "snapshot", and may sit below another subvolume such as "@".
        // Timeshift's form needs its own top folder, so "snapshots/2024-03-01/@" is not enough.
        EXPECT_EQ((SI::Entry{"/", c.name, std::nullopt, std::nullopt, std::nullopt}.origin()), c.origin)
            << c.name.toStdString();
    }
}

namespace {

// Runs a system tool for the loop-image test; empty on success, else why not.
QString runTool(const QString& tool, const QStringList& arguments, QByteArray* output = nullptr)
{
    // Searches fixed folders instead of PATH, because an ordinary PATH may lack the sbin folders
    // where mount and file system tools can live.
    const QString path = QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    if (path.isEmpty()) {
        return tool + " is not installed";
    }
    QProcess p;
    p.start(path, arguments);
    // Waits without a time limit, so the error text read below is complete.
    p.waitForFinished(-1);
    if (output) {
        *output = p.readAllStandardOutput();
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
               ? QString()
               : tool + " failed: " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
}

// A btrfs image on a loop device, mounted twice (the whole file system and
// one subvolume of it); unmounted and detached when it ends.
struct LoopBtrfs {
    QString dir;
    // Empty until a loop device is attached, which tells the destructor whether there is one to
    // detach.
    QString device;
    QStringList mounted;
    // Empty when the image is mounted and usable. Otherwise it holds the first failure, and the
    // test skips itself with that text.
    QString skipReason;
    explicit LoopBtrfs(const QString& root) : dir(root)
    {
        if (::geteuid() != 0) {
            skipReason = "mounting a loop image needs root";
            return;
        }
        const QString image = dir + "/fs.img";
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(120 * 1024 * 1024)) {
            skipReason = "cannot create the image file";
            return;
        }
        f.close();
        QByteArray out;
        // The assignments sit inside the condition so that || stops at the first failure: losetup
        // does not run after a failed mkfs.btrfs, and its success cannot overwrite the reason.
        if (!(skipReason = runTool("mkfs.btrfs", {"-q", image})).isEmpty() ||
            !(skipReason = runTool("losetup", {"-f", "--show", image}, &out)).isEmpty()) {
            return;
        }
        // losetup prints the device path followed by a newline, which has to go before the path is
        // used as an argument.
        device = QString::fromLocal8Bit(out).trimmed();
        // Subvolume 5 is the top level of a btrfs file system, so subvolumes created later are
        // visible below this mount.
        skipReason = mountAgain("top", "subvolid=5");
    }
    ~LoopBtrfs()
    {
        // Unmounts in reverse order and then detaches, since a loop device still in use by a mount
        // is not released at once. The lists tell how far the constructor got, so an early return
        // there is handled as well.
        for (auto it = mounted.crbegin(); it != mounted.crend(); ++it) {
            runTool("umount", {*it});
        }
        if (!device.isEmpty()) {
            runTool("losetup", {"-d", device});
        }
    }
    QString mountAgain(const QString& point, const QString& options)
    {
        QDir().mkpath(dir + "/" + point);
        const QString why = runTool("mount", {"-o", options, device, dir + "/" + point});
        // Recorded only on success, so the destructor does not try to unmount something that was
        // never mounted.
        if (why.isEmpty()) {
            mounted << dir + "/" + point;
        }
        return why;
    }
};

} // namespace

TEST(SnapshotInventoryTest, ReadsARealBtrfsImageMountedTwice)
{
    QTemporaryDir dir(qvtest::sandboxRoot() + "/btrfs-XXXXXX");
    // Declared after the temporary folder and so destroyed before it: the mounts are gone when the
    // folder is deleted.
    LoopBtrfs fs(dir.path());
    if (!fs.skipReason.isEmpty()) {
        GTEST_SKIP() << "no loop-mounted btrfs here: " << fs.skipReason.toStdString();
    }
    const QString top = dir.path() + "/top";
    ASSERT_EQ(runTool("btrfs", {"subvolume", "create", top + "/@"}), "");
    ASSERT_TRUE(QDir().mkpath(top + "/.snapshots/1") && QDir().mkpath(top + "/timeshift-btrfs/snapshots/2024-03-01_10-00-01"));
    ASSERT_EQ(runTool("btrfs", {"subvolume", "snapshot", "-r", top + "/@", top + "/.snapshots/1/snapshot"}), "");
    ASSERT_EQ(runTool("btrfs", {"subvolume", "snapshot", top + "/@", top + "/timeshift-btrfs/snapshots/2024-03-01_10-00-01/@"}), "");
    // The subvolume has to exist before it can be mounted, so this second mount comes after the
    // creation of "@".
    ASSERT_EQ(fs.mountAgain("root", "subvol=@"), "");

    // Only the two test mounts, as the kernel lists them.
    QFile real("/proc/self/mountinfo");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    QByteArray ours;
    for (const QByteArray& l : real.readAll().split('\n')) {
        // The spaces around the path make it match a whole field, so a longer path that starts the
        // same way is not taken.
        if (l.contains(" " + QFile::encodeName(top) + " ") || l.contains(" " + QFile::encodeName(dir.path() + "/root") + " ")) {
            ours += l + '\n';
        }
    }
    // Just the mount table is replaced. The other members keep their defaults, so this run uses
    // the tool installed on the system.
    SI::Tools tools;
    tools.mountInfoPath = dir.filePath("mountinfo");
    qvtest::writeFile(tools.mountInfoPath, ours);

    const SI::Report report = SI::inventory(SI::commandRunner(), tools);
    EXPECT_TRUE(report.issues.isEmpty()) << report.issues.join('\n').toStdString();
    EXPECT_EQ(report.checkedScopes, QStringList{top}) << "one file system, listed once";
    EXPECT_EQ(report.alsoMountedAt.value(top), QStringList{dir.path() + "/root"});
    // Three subvolumes were created, but "@" is not a snapshot and must not be listed.
    ASSERT_EQ(report.entries.size(), 2);
    QStringList names;
    for (const SI::Entry& e : report.entries) {
        names << e.name;
        EXPECT_EQ(e.scope, top);
        EXPECT_TRUE(e.uuid.has_value());
        EXPECT_TRUE(e.dateLabel().has_value());
    }
    // Both snapshots may be created within the same second, so their order by date is not fixed;
    // sorting the names makes the comparison stable.
    names.sort();
    EXPECT_EQ(names, (QStringList{".snapshots/1/snapshot", "timeshift-btrfs/snapshots/2024-03-01_10-00-01/@"}));

    // The same tool run as an ordinary user refuses the listing, and says why.
    const QString btrfs = QStandardPaths::findExecutable("btrfs", {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    // The wrapper changes to an unprivileged user and then replaces itself with the real tool,
    // passing the arguments on unchanged. The genuine refusal text must be recognised as a refusal
    // and not as an issue.
    tools.btrfs = {qvtest::writeScript(dir.filePath("btrfs-as-nobody"),
                                       "exec setpriv --reuid=nobody --regid=nogroup --clear-groups '" + btrfs + "' \"$@\"")};
    const SI::Report ordinary = SI::inventory(SI::commandRunner(), tools);
    EXPECT_TRUE(ordinary.issues.isEmpty()) << ordinary.issues.join('\n').toStdString();
    EXPECT_EQ(ordinary.refused, QStringList{top});
    EXPECT_TRUE(ordinary.entries.isEmpty());
}

TEST(PropertyListTest, ReadsTheXmlForms)
{
    // Covers one element of each form used here, with an entity in the string, a negative integer
    // and a nested empty dict. Data elements arrive as decoded bytes.
    const QVariant root = PropertyList::parse(R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>s</key><string>a &amp; b</string><key>i</key><integer>-7</integer><key>t</key><true/>
        <key>a</key><array><real>1.5</real><data>aGk=</data></array><key>e</key><dict/></dict></plist>)");
    const QVariantMap map = root.toMap();
    EXPECT_EQ(map.value("s").toString(), "a & b");
    EXPECT_EQ(map.value("i").toLongLong(), -7);
    EXPECT_EQ(map.value("t").toBool(), true);
    EXPECT_EQ(map.value("a").toList().value(1).toByteArray(), "hi");
    EXPECT_TRUE(map.value("e").toMap().isEmpty());
    // The parser must throw on the header of a binary list, a key without a value, an integer that
    // is no number, and a root element other than plist.
    for (const QByteArray& bad : {QByteArray("bplist00"), QByteArray("<plist><dict><key>k</key></dict></plist>"),
                                  QByteArray("<plist><integer>x</integer></plist>"), QByteArray("<html/>")}) {
        EXPECT_THROW(PropertyList::parse(bad), PropertyListError) << bad.toStdString();
    }
}
