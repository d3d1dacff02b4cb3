#pragma once
// The volume questions the scanner asks: which device numbers count as the
// scanned volume, and the name, capacity, free space and mount path of the
// volume holding a path.
//
// A volume identity during a scan is the st_dev of an entry. It is only ever
// compared with others taken in the same scan and never stored.

#include "core/platform/VolumeEnumerator.hpp"

#include <QString>

#include <unordered_set>

namespace qv::ScanVolumes {

using VolumeID = quint64;

// The st_dev values that count as the scanned volume: the root's own, plus
// those of every other mount of the same file system (btrfs subvolumes share
// the file-system UUID but carry their own device numbers).
std::unordered_set<VolumeID> acceptedVolumeIDs(const QString& rootPath, VolumeID rootDevice,
                                               const VolumeSources& sources = {});

struct VolumeDetails {
    QString name;
    qint64 capacity = 0;
    qint64 free = 0;
    QString mountPath;
    qint64 reserved = 0; // root-only free blocks: not part of what a scan can find
};

// Name (label, else the mount point's last component, else the path's),
// total and free bytes (0 when unreadable) and mount path ("/" when no mount
// holds the path) of the volume holding path.
VolumeDetails volumeInfo(const QString& path, const VolumeSources& sources = {});

} // namespace qv::ScanVolumes
