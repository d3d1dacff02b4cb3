#include "core/scan/ScanVolumes.hpp"
#include "core/platform/VolumeCapacity.hpp"
#include "core/platform/VolumeEnumerator.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>

using namespace qv;

namespace {

// The first three values are raw readings and the want fields are what the constructor should keep
// of them; an empty optional means absent on the way in and dropped on the way out.
struct CapacityCase {
    const char* label;
    std::optional<qint64> total, free, important;
    std::optional<qint64> wantTotal, wantFree, wantImportant;
};

TEST(VolumeCapacityTest, KeepsOnlyConsistentReadings)
{
    // Without a total above zero nothing is kept. Otherwise free and important are each judged
    // alone against the range from 0 to the total: 100, 150, 50 loses the free value but keeps the
    // total of 100 and the important 50.
    const CapacityCase cases[] = {
        {"total of zero drops all", 0, 0, 0, {}, {}, {}},
        {"negative total drops all", -5, 1, 1, {}, {}, {}},
        {"free above total dropped", 100, 150, 50, 100, {}, 50},
        {"important above free but within total kept", 100, 20, 80, 100, 20, 80},
        {"important above total dropped", 100, 20, 101, 100, 20, {}},
        {"negative free dropped", 100, -1, 10, 100, {}, 10},
        {"free equal total kept", 100, 100, 0, 100, 100, 0},
        {"absent total drops free", {}, 10, 10, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const VolumeCapacity capacity(c.total, c.free, c.important);
        EXPECT_EQ(capacity.total, c.wantTotal) << c.label;
        EXPECT_EQ(capacity.free, c.wantFree) << c.label;
        EXPECT_EQ(capacity.availableForImportantUsage, c.wantImportant) << c.label;
        // The two optionals are tested for presence, not for their value, so a free space of 0
        // would still count as available. The important figure has no say here.
        EXPECT_EQ(capacity.isAvailable(), c.wantTotal && c.wantFree) << c.label;
        EXPECT_EQ(capacity.used().has_value(), c.wantTotal && c.wantFree) << c.label;
    }
    EXPECT_EQ(VolumeCapacity(100, 30, 30).used(), 70);
    // The root-only reserve is free space, not use; an impossible one is dropped.
    EXPECT_EQ(VolumeCapacity(100, 30, 30, 5).used(), 65);
    // With 100 in total and 30 free, at most 70 can be reserved, so 71 is dropped. A dropped
    // reserve is not subtracted either, which is why -1 below gives 70 again.
    EXPECT_EQ(VolumeCapacity(100, 30, 30, 71).reserved, std::nullopt);
    EXPECT_EQ(VolumeCapacity(100, 30, 30, -1).used(), 70);
}

TEST(VolumeCapacityTest, ReadsTheRealFileSystemAndNothingForAMissingPath)
{
    const VolumeCapacity capacity = VolumeCapacity::read(QDir::tempPath());
    ASSERT_TRUE(capacity.isAvailable());
    EXPECT_LE(*capacity.free, *capacity.total);
    EXPECT_EQ(capacity.availableForImportantUsage, capacity.free);
    // Used is what no free block holds, as df counts it.
    struct statvfs info {};
    ASSERT_EQ(::statvfs(QDir::tempPath().toLocal8Bit().constData(), &info), 0);
    // The block counts of statvfs are in units of f_frsize; f_bsize is used where that is zero.
    const qint64 unit = qint64(info.f_frsize ? info.f_frsize : info.f_bsize);
    // Other processes write meanwhile: allow drift well below the reserve
    // itself, which is what the figure must not include.
    const qint64 expected = qint64(info.f_blocks - info.f_bfree) * unit;
    // f_bfree counts all free blocks and f_bavail those open to ordinary users, so the difference
    // is the part kept for root.
    const qint64 reserve = qint64(info.f_bfree - info.f_bavail) * unit;
    // A reserve of 4 GiB allows 1 GiB of drift, so a used figure that wrongly included the reserve
    // would be 4 GiB off and fail. For small reserves the floor of 64 MiB applies.
    EXPECT_LE(std::llabs(*capacity.used() - expected), std::max<qint64>(reserve / 4, 64 * 1024 * 1024));
    // This sum has to be exact despite the drift, as all its parts come from the same reading.
    EXPECT_EQ(*capacity.used() + *capacity.free + capacity.reserved.value_or(0), *capacity.total);
    EXPECT_FALSE(VolumeCapacity::read("/no/such/place/at/all").isAvailable());
}

TEST(MountInfoTest, ParsesFieldsAndDecodesEscapes)
{
    // The number of optional fields before the lone dash varies: none in the first line, two in
    // the second. The type and source therefore have to be found from the dash, not by a fixed
    // position. The octal escape \040 is a space, and the garbage line is skipped without losing
    // the mount after it.
    const QByteArray text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 8:17 / /media/My\\040Disk rw shared:1 master:2 - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "41 27 0:44 /@home /home rw - btrfs /dev/sda2 rw,subvol=/@home\n";
    const auto mounts = VolumeEnumerator::parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].major, 254u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].root, "/@home");
    EXPECT_EQ(mounts[2].minor, 44u);
}

// A fake system: mountinfo, sysfs block devices and by-uuid/by-label links.
class VolumeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // /proc, the tmpfs and the overlay are there to be left out, and so is /run/user/1000
        // although it claims ext4, so its type alone cannot decide. /run/media/me/Stick shows that
        // not everything below /run may be dropped.
        const QByteArray mountinfo =
            "21 27 0:20 / /proc rw - proc proc rw\n"
            "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "28 27 0:25 / /tmp rw - tmpfs tmpfs rw\n"
            "29 27 0:44 /@home /home rw - btrfs /dev/sda2 rw\n"
            "30 29 0:45 /@data /home/data rw - btrfs /dev/sda2 rw\n"
            "31 27 8:17 / /media/Backup rw - exfat /dev/sdb1 rw\n"
            "32 27 8:33 / /mnt/Apfs rw - APFS /dev/sdc1 rw\n"
            "33 27 0:50 / /var/lib/docker/overlay rw - overlay overlay rw\n"
            "34 27 0:51 / /run/user/1000 rw - ext4 /dev/sda3 rw\n"
            "35 27 0:52 / /run/media/me/Stick rw - vfat /dev/sdd1 rw\n";
        ASSERT_TRUE(qvtest::writeFile(root + "/mountinfo", mountinfo));
        // sda is a fixed disk, sdb calls itself removable, and sdc does not but sits below a usb
        // folder. sdd, which the last mount line names, gets no entry on purpose.
        makeDisk("sda", "0", {"sda1", "sda2"}, false);
        makeDisk("sdb", "1", {"sdb1"}, false);
        makeDisk("sdc", "0", {"sdc1"}, true);
        // The link targets are not created, so a lookup can go only by the device name at the end
        // of each link.
        link(root + "/by-uuid/aaaa-1111", "../../sda1");
        link(root + "/by-uuid/bbbb-2222", "../../sda2");
        // The label link holds a space written as \x20, which has to be decoded before it is used
        // as the volume name.
        link(root + "/by-label/Backup\\x20Drive", "../../sdb1");
        sources.mountInfoPath = root + "/mountinfo";
        sources.sysRoot = root + "/sys";
        sources.diskByUuid = root + "/by-uuid";
        sources.diskByLabel = root + "/by-label";
        // This replaces the query of the real file system. The zero total for /media/Backup makes
        // VolumeCapacity drop all its values, which gives a volume that is mounted but cannot be
        // measured.
        sources.capacity = [](const QString& path) {
            if (path.startsWith("/media/Backup")) {
                return VolumeCapacity(0, 0, 0);
            }
            return VolumeCapacity(1000, 400, 400);
        };
    }

    // The removable flag lies in the folder of the disk, not of the partition, so the enumerator
    // has to get from sdb1 to sdb to find it. As in the real sysfs, the class folder holds links,
    // and only the resolved path shows a usb part.
    void makeDisk(const QString& disk, const QByteArray& removable, const QStringList& parts, bool usb)
    {
        const QString device = root + "/sys/devices/pci0" + (usb ? "/usb1" : "") + "/block/" + disk;
        ASSERT_TRUE(qvtest::writeFile(device + "/removable", removable + "\n"));
        link(root + "/sys/class/block/" + disk, device);
        for (const QString& part : parts) {
            ASSERT_TRUE(qvtest::writeFile(device + "/" + part + "/partition", "1\n"));
            link(root + "/sys/class/block/" + part, device + "/" + part);
        }
    }

    // QFile::link takes the target first and does not create folders, so the parent is made
    // before. A failed assertion leaves only this helper, not SetUp, but the test is marked as
    // failed.
    void link(const QString& path, const QString& target)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    }

    QTemporaryDir dir;
    QString root;
    // Handed to each call under test; a call without it would not see the fake tree.
    VolumeSources sources;
};

TEST_F(VolumeFixture, ListsRealVolumesWithFlagsAndSkipsPseudoFileSystems)
{
    const auto volumes = VolumeEnumerator::mountedVolumes(sources);
    QStringList points;
    for (const auto& v : volumes) {
        points << v.path;
    }
    // The checks below pick volumes by their position in this list, so a mount added to the
    // fixture can shift them.
    EXPECT_EQ(points, QStringList({"/", "/home", "/home/data", "/media/Backup", "/mnt/Apfs", "/run/media/me/Stick"}));
    ASSERT_EQ(volumes.size(), 6u);

    EXPECT_EQ(volumes[0].name, "/");
    EXPECT_TRUE(volumes[0].isInternal);
    EXPECT_FALSE(volumes[0].isEjectable);
    EXPECT_TRUE(volumes[0].measurementAvailable);
    EXPECT_EQ(volumes[0].capacity, 1000);
    EXPECT_EQ(volumes[0].free, 400);
    EXPECT_EQ(volumes[0].availableForImportantUsage, 400);

    // Removable disk with a label and a capacity reading of zero.
    EXPECT_EQ(volumes[3].name, "Backup Drive");
    EXPECT_FALSE(volumes[3].isInternal);
    EXPECT_TRUE(volumes[3].isEjectable);
    // Zero here means unknown rather than full; measurementAvailable is what tells the two apart.
    EXPECT_EQ(volumes[3].capacity, 0);
    EXPECT_EQ(volumes[3].free, 0);
    EXPECT_FALSE(volumes[3].availableForImportantUsage.has_value());
    EXPECT_FALSE(volumes[3].measurementAvailable);

    // USB disk that does not call itself removable; format named in any case.
    EXPECT_FALSE(volumes[4].isInternal);
    EXPECT_TRUE(volumes[4].isEjectable);
    EXPECT_TRUE(volumes[4].isAPFS);
    EXPECT_FALSE(volumes[0].isAPFS);

    // No such block device in sysfs: neither internal nor ejectable; named after its mount point.
    EXPECT_EQ(volumes[5].name, "Stick");
    EXPECT_FALSE(volumes[5].isInternal);
    EXPECT_FALSE(volumes[5].isEjectable);
}

TEST_F(VolumeFixture, UnreadableMountInfoGivesNoVolumes)
{
    // A missing mount table must give an empty list and not fall back to the mounts of the running
    // machine.
    sources.mountInfoPath = root + "/missing";
    EXPECT_TRUE(VolumeEnumerator::mountedVolumes(sources).empty());
}

TEST_F(VolumeFixture, IdentityComesFromTheUuidLinkAndSubvolumesShareIt)
{
    const auto mounts = VolumeEnumerator::allMounts(sources);
    // Both paths lie below /home, but the second belongs to the deeper mount /home/data. The two
    // mounts share the source /dev/sda2, so one by-uuid link gives both the same identity, in
    // capitals.
    const auto home = VolumeEnumerator::mountContaining("/home/me/file", mounts);
    const auto data = VolumeEnumerator::mountContaining("/home/data/x", mounts);
    ASSERT_TRUE(home && data);
    EXPECT_EQ(VolumeEnumerator::fileSystemIdentity(*home, sources), "uuid:BBBB-2222");
    EXPECT_EQ(VolumeEnumerator::fileSystemIdentity(*data, sources), "uuid:BBBB-2222");

    // Btrfs gives each subvolume a device number of its own, here 0:44 and 0:45. A scan that
    // accepted only the number of its start folder would leave out /home/data.
    const auto accepted = ScanVolumes::acceptedVolumeIDs("/home/me", makedev(0, 44), sources);
    EXPECT_TRUE(accepted.count(makedev(0, 44)));
    EXPECT_TRUE(accepted.count(makedev(0, 45))) << "a subvolume of the same file system is the same volume";
    EXPECT_FALSE(accepted.count(makedev(8, 1)));
    EXPECT_FALSE(accepted.count(makedev(8, 17)));
}

TEST_F(VolumeFixture, VolumeDetailsForAPath)
{
    const auto details = ScanVolumes::volumeInfo("/media/Backup/photos", sources);
    EXPECT_EQ(details.name, "Backup Drive");
    EXPECT_EQ(details.mountPath, "/media/Backup");
    EXPECT_EQ(details.capacity, 0);

    // No mount names /var, so the path falls to the root volume.
    const auto rootDetails = ScanVolumes::volumeInfo("/var/log", sources);
    EXPECT_EQ(rootDetails.mountPath, "/");
    EXPECT_EQ(rootDetails.capacity, 1000);
    EXPECT_EQ(rootDetails.free, 400);

    // With neither a mount table nor a capacity there is still an answer: the name is the last
    // part of the path in spite of the trailing slash, the sizes are 0 and the mount path is the
    // root.
    sources.mountInfoPath = root + "/missing";
    sources.capacity = [](const QString&) { return VolumeCapacity(); };
    const auto unreadable = ScanVolumes::volumeInfo("/srv/archive/", sources);
    EXPECT_EQ(unreadable.name, "archive");
    EXPECT_EQ(unreadable.capacity, 0);
    EXPECT_EQ(unreadable.free, 0);
    EXPECT_EQ(unreadable.mountPath, "/");
}

TEST(VolumeLookupTest, LongestMountPrefixWins)
{
    // The last two entries are one mount written with and without a slash. They match equally
    // well, and the earlier one has to win.
    std::vector<VolumeInfo> volumes(3);
    volumes[0].path = "/";
    volumes[0].name = "root";
    volumes[1].path = "/media/Backup";
    volumes[1].name = "backup";
    volumes[2].path = "/media/Backup/";
    volumes[2].name = "same mount, later";
    const struct {
        const char* path;
        // "/media/BackupOld" starts with the text of a mount path but lies beside that folder, so
        // a match must end at a folder boundary.
        const char* want;
    } cases[] = {
        {"/media/Backup/photos", "backup"},
        {"/media/BackupOld", "root"},
        {"/media/Backup", "backup"},
        {"/etc", "root"},
    };
    for (const auto& c : cases) {
        const auto found = VolumeEnumerator::volume(c.path, volumes);
        ASSERT_TRUE(found) << c.path;
        EXPECT_EQ(found->name, c.want) << c.path;
    }
    // Without the root entry no volume contains /etc, and the result is empty rather than the
    // nearest guess.
    std::vector<VolumeInfo> onlyBackup(volumes.begin() + 1, volumes.end());
    EXPECT_FALSE(VolumeEnumerator::volume("/etc", onlyBackup));
}

} // namespace
