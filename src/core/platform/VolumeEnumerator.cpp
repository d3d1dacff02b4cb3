/*
 * Turns the kernel's mount table into the volumes to show, and answers which mount or volume holds
 * a path. Text flows from allMounts() through parseMountInfo() to visibleMounts(), which filters
 * it, and mountedVolumes() then adds label, capacity and device facts to each remaining mount.
 * Labels, UUIDs and sysfs flags are all found through the kernel name of the mount's source
 * device, so a source outside /dev has none of them. The two path lookups work on lists the caller
 * passes in and read nothing from the disk.
 */
#include "core/platform/VolumeEnumerator.hpp"
#include "core/platform/VolumeEnumerator.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace qv::VolumeEnumerator {

namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
QString decodeField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            // Three octal digits make one byte: in "my\040disk" the digits 040 give 32, a space. A
            // backslash without three such digits after it is kept as it stands.
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits) {
                ok = ok && d >= '0' && d <= '7';
            }
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return FileNameCodec::decode(out);
}

QString standardised(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

bool underTree(const QString& path, const QString& tree)
{
    // The added slash keeps "/devices" from counting as part of "/dev".
    return path == tree || path.startsWith(tree + '/');
}

// The kernel name of the mount's device ("sda1", "dm-0"), resolving links
// such as /dev/mapper/… when they exist here.
QString deviceName(const MountEntry& mount)
{
    if (!mount.source.startsWith("/dev/")) {
        return {};
    }
    // canonicalFilePath() is empty for a path that does not exist; the name is then taken from the
    // source as written.
    const QString canonical = QFileInfo(mount.source).canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? mount.source : canonical).fileName();
}

// The name of the link in folder whose target names the device, or empty.
QString linkNaming(const QString& folder, const QString& device)
{
    if (device.isEmpty()) {
        return {};
    }
    const QDir dir(folder);
    // QDir::System is needed because the links lead to device nodes, which QDir::Files alone
    // leaves out. Sorting by name makes the choice repeatable when several links name one device.
    const QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString target = QFileInfo(dir.filePath(name)).symLinkTarget();
        // Only the last component counts, so a link to "../../sda1" matches the device "sda1".
        if (!target.isEmpty() && QFileInfo(target).fileName() == device) {
            return name;
        }
    }
    return {};
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A file that cannot be opened reads as empty, which callers see as a value that does not
    // match. Trimming removes the newline sysfs puts after its values.
    return file.read(4096).trimmed();
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // The number of optional fields before the lone "-" varies, so the type and source are
        // located from it. In "25 1 8:2 / /home rw shared:3 - ext4 /dev/sda2 rw" it is field 7,
        // which puts the type at 8 and the source at 9. A line without it gives -1 and fails the
        // test below.
        const qsizetype separator = fields.indexOf("-");
        if (separator < 6 || fields.size() < separator + 3) {
            continue;
        }
        MountEntry entry;
        bool okId = false;
        bool okParent = false;
        entry.mountId = fields[0].toInt(&okId);
        entry.parentId = fields[1].toInt(&okParent);
        const QList<QByteArray> device = fields[2].split(':');
        bool okMajor = false;
        bool okMinor = false;
        if (device.size() == 2) {
            entry.major = device[0].toUInt(&okMajor);
            entry.minor = device[1].toUInt(&okMinor);
        }
        // okMajor and okMinor stay false when the device field is not two parts joined by a colon,
        // so such a line is dropped here as well.
        if (!okId || !okParent || !okMajor || !okMinor) {
            continue;
        }
        entry.root = decodeField(fields[3]);
        entry.mountPoint = decodeField(fields[4]);
        entry.options = decodeField(fields[5]);
        entry.fsType = decodeField(fields[separator + 1]);
        entry.source = decodeField(fields[separator + 2]);
        if (!entry.mountPoint.startsWith('/')) {
            continue;
        }
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

bool isPseudoFileSystem(const QString& fsType)
{
    static const QStringList pseudo = {
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "overlay", "securityfs",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "pstore", "bpf", "autofs",
        "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "ramfs", "selinuxfs", "nfsd", "rootfs", "none",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse", "squashfs"};
    // The type must match a whole entry, so other FUSE types such as "fuse.sshfs" still count as
    // volumes; an empty type does not.
    return fsType.isEmpty() || pseudo.contains(fsType);
}

std::vector<MountEntry> allMounts(const VolumeSources& sources)
{
    QFile file(sources.mountInfoPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // /proc files report size 0: read until the end.
    return parseMountInfo(file.readAll());
}

std::vector<MountEntry> visibleMounts(const VolumeSources& sources)
{
    std::vector<MountEntry> visible;
    for (MountEntry& mount : allMounts(sources)) {
        if (isPseudoFileSystem(mount.fsType)) {
            continue;
        }
        const QString point = standardised(mount.mountPoint);
        if (underTree(point, "/proc") || underTree(point, "/sys") || underTree(point, "/dev")
            || (underTree(point, "/run") && !underTree(point, "/run/media")) || underTree(point, "/snap")) {
            continue;
        }
        struct stat st {};
        // Only a mount point known not to be a folder is dropped. When lstat fails, the mount
        // stays in the list.
        if (::lstat(FileNameCodec::encode(point).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            continue; // a single file bound over another (container /etc/hosts and the like)
        }
        visible.push_back(std::move(mount));
    }
    return visible;
}

QString fileSystemIdentity(const MountEntry& mount, const VolumeSources& sources)
{
    const QString uuid = linkNaming(sources.diskByUuid, deviceName(mount));
    if (!uuid.isEmpty()) {
        // Upper case makes the identity independent of how the link name spells its hex digits.
        return "uuid:" + uuid.toUpper();
    }
    struct statfs info {};
    if (::statfs(FileNameCodec::encode(mount.mountPoint).constData(), &info) == 0) {
        int parts[2];
        static_assert(sizeof(parts) == sizeof(info.f_fsid));
        // The words inside f_fsid have no portable member names, so the bytes are copied out; the
        // assertion above stops the build if the sizes ever differ.
        std::memcpy(parts, &info.f_fsid, sizeof(parts));
        // An fsid of all zeros identifies nothing and would make unrelated file systems look the
        // same, so the device numbers are used instead.
        if (parts[0] != 0 || parts[1] != 0) {
            // Each half is padded to eight digits so that different pairs cannot join into the
            // same text: 0x1a2b and 0x3 give "fsid:00001a2b00000003".
            return QStringLiteral("fsid:%1%2")
                .arg(quint32(parts[0]), 8, 16, QLatin1Char('0'))
                .arg(quint32(parts[1]), 8, 16, QLatin1Char('0'));
        }
    }
    return QStringLiteral("dev:%1:%2").arg(mount.major).arg(mount.minor);
}

QString fileSystemLabel(const MountEntry& mount, const VolumeSources& sources)
{
    const QString label = linkNaming(sources.diskByLabel, deviceName(mount));
    // udev escapes unsafe characters in link names as \xHH.
    QByteArray raw = FileNameCodec::encode(label);
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // "My\x20Disk" becomes "My Disk": the two hex digits give byte 32 and the index skips the
        // rest of the escape. Bytes are collected first and decoded together at the end, because
        // one UTF-8 character may span several escapes.
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(raw[i]);
    }
    return QString::fromUtf8(out);
}

DeviceFlags deviceFlags(const MountEntry& mount, const VolumeSources& sources)
{
    DeviceFlags flags;
    const QString name = deviceName(mount);
    if (name.isEmpty()) {
        return flags;
    }
    const QString classEntry = sources.sysRoot + "/class/block/" + name;
    // The entry in class/block is a link into the device tree; its resolved path shows both the
    // parent disk and the bus, which the steps below rely on.
    QString device = QFileInfo(classEntry).canonicalFilePath();
    if (device.isEmpty()) {
        return flags;
    }
    flags.isBlockDevice = true;
    if (QFileInfo::exists(device + "/partition")) {
        // A partition's folder lies inside its disk's, so ".../block/sda/sda1" becomes
        // ".../block/sda".
        device = QFileInfo(device).absolutePath(); // the whole disk holds the flag
    }
    // The path test catches USB disks whose "removable" file does not say 1.
    flags.isRemovable = readSmallFile(device + "/removable") == "1" || device.contains("/usb");
    return flags;
}

std::vector<VolumeInfo> mountedVolumes(const VolumeSources& sources)
{
    std::vector<VolumeInfo> volumes;
    for (const MountEntry& mount : visibleMounts(sources)) {
        VolumeInfo info;
        const QString point = standardised(mount.mountPoint);
        info.id = point;
        info.path = point;
        info.name = fileSystemLabel(mount, sources);
        if (info.name.isEmpty()) {
            // Without a label the last folder of the mount point serves as the name; "/" has no
            // last component and needs its own case.
            info.name = point == "/" ? QStringLiteral("/") : QFileInfo(point).fileName();
        }
        const VolumeCapacity capacity = sources.capacity ? sources.capacity(point) : VolumeCapacity();
        // Absent figures turn into 0 here, so measurementAvailable is what tells an unread volume
        // from a full one.
        info.capacity = capacity.total.value_or(0);
        info.free = capacity.free.value_or(0);
        info.reserved = capacity.reserved.value_or(0);
        info.availableForImportantUsage = capacity.availableForImportantUsage;
        info.measurementAvailable = capacity.isAvailable();
        const DeviceFlags flags = deviceFlags(mount, sources);
        // Both flags stay false when the source is not a block device, as with a network share.
        info.isEjectable = flags.isBlockDevice && flags.isRemovable;
        info.isInternal = flags.isBlockDevice && !flags.isRemovable;
        info.isAPFS = mount.fsType.contains("apfs", Qt::CaseInsensitive);
        volumes.push_back(std::move(info));
    }
    return volumes;
}

namespace {
bool mountHolds(const QString& mountPath, const QString& path)
{
    // "/" is a case of its own, since adding a slash would give "//", which no cleaned path starts
    // with.
    return mountPath == "/" || mountPath == path || path.startsWith(mountPath + '/');
}
} // namespace

std::optional<VolumeInfo> volume(const QString& path, const std::vector<VolumeInfo>& volumes)
{
    const QString target = standardised(path);
    const VolumeInfo* best = nullptr;
    qsizetype bestLength = -1;
    for (const VolumeInfo& candidate : volumes) {
        const QString mountPath = standardised(candidate.path);
        if (mountPath.isEmpty() || !mountHolds(mountPath, target)) {
            continue;
        }
        // For "/home/ann/x", "/home" (5 characters) beats "/" (1). The strict comparison keeps the
        // earlier volume on a tie, unlike mountContaining(). The start value of -1 lets any first
        // match win.
        if (mountPath.size() > bestLength) {
            best = &candidate;
            bestLength = mountPath.size();
        }
    }
    return best ? std::optional<VolumeInfo>(*best) : std::nullopt;
}

std::optional<MountEntry> mountContaining(const QString& path, const std::vector<MountEntry>& mounts)
{
    const QString target = standardised(path);
    const MountEntry* best = nullptr;
    qsizetype bestLength = -1;
    for (const MountEntry& candidate : mounts) {
        const QString mountPath = standardised(candidate.mountPoint);
        // Later mounts over the same point hide earlier ones: prefer the later on a tie.
        if (mountHolds(mountPath, target) && mountPath.size() >= bestLength) {
            best = &candidate;
            bestLength = mountPath.size();
        }
    }
    // The result is a copy, so it stays valid after the caller's list is gone.
    return best ? std::optional<MountEntry>(*best) : std::nullopt;
}

} // namespace qv::VolumeEnumerator
