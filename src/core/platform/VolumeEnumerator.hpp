#pragma once
// Which volumes are mounted, which one holds a path, and what identity a
// volume's file system carries.
//
// Volumes come from /proc/self/mountinfo in the order the kernel lists them.
// Pseudo file systems (proc, sysfs, tmpfs, overlay, cgroup, …), mounts below
// the kernel's own trees (/proc, /sys, /dev, /run but for /run/media) and
// bind mounts of single files are not volumes. A volume is internal when its
// source is a real block device that is not removable; it is ejectable when
// the device is removable or sits on USB.
//
// A file system's identity is its UUID (the /dev/disk/by-uuid link naming the
// mount's device), else the statfs f_fsid of its mount point. Btrfs
// subvolumes of one file system share it, so they count as one volume.
//
// Every function is a fresh read with no shared state: call from any thread.
// The sources are injectable so tests can use fixture files.

#include "core/platform/VolumeCapacity.hpp"
#include "core/platform/VolumeInfo.hpp"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qv {

// One line of mountinfo, with its octal escapes (\040 …) decoded.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the folder of the file system mounted here ("/" unless a bind or subvolume)
    QString mountPoint;
    QString options;
    QString fsType;
    QString source;
    bool operator==(const MountEntry&) const = default;
};

// Where volume facts are read from. The defaults are the running system's.
struct VolumeSources {
    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString sysRoot = QStringLiteral("/sys");
    QString diskByUuid = QStringLiteral("/dev/disk/by-uuid");
    QString diskByLabel = QStringLiteral("/dev/disk/by-label");
    CapacityReader capacity = &VolumeCapacity::read;
};

namespace VolumeEnumerator {

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

// proc, sysfs, tmpfs, overlay, cgroup and the other kernel-made file systems.
bool isPseudoFileSystem(const QString& fsType);

// All parsed mounts (pseudo ones included), in kernel order; empty when the
// mountinfo file cannot be read.
std::vector<MountEntry> allMounts(const VolumeSources& sources = {});

// The mounts that are shown as volumes (see the header comment).
std::vector<MountEntry> visibleMounts(const VolumeSources& sources = {});

// One VolumeInfo per visible mount, in kernel order.
std::vector<VolumeInfo> mountedVolumes(const VolumeSources& sources = {});

// The volume whose mount point holds path: the longest matching mount path,
// the earlier one on a tie; absent when none matches.
std::optional<VolumeInfo> volume(const QString& path, const std::vector<VolumeInfo>& volumes);

// The mount holding path by the same longest-prefix rule, over any mounts.
std::optional<MountEntry> mountContaining(const QString& path, const std::vector<MountEntry>& mounts);

// "uuid:<UUID>" from the by-uuid links, else "fsid:<hex>" from statfs on the
// mount point, else "dev:<major>:<minor>".
QString fileSystemIdentity(const MountEntry& mount, const VolumeSources& sources = {});

// The file-system label of the mount's device, or empty.
QString fileSystemLabel(const MountEntry& mount, const VolumeSources& sources = {});

// Block-device facts from sysfs: whether the source is a block device, and
// whether it is removable (or on USB).
struct DeviceFlags {
    bool isBlockDevice = false;
    bool isRemovable = false;
};
DeviceFlags deviceFlags(const MountEntry& mount, const VolumeSources& sources = {});

} // namespace VolumeEnumerator

} // namespace qv
