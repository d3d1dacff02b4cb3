#include "core/scan/ScanVolumes.hpp"

#include <QDir>
#include <QFileInfo>

#include <sys/sysmacros.h>

namespace qv::ScanVolumes {

std::unordered_set<VolumeID> acceptedVolumeIDs(const QString& rootPath, VolumeID rootDevice,
                                               const VolumeSources& sources)
{
    std::unordered_set<VolumeID> accepted{rootDevice};
    const std::vector<MountEntry> mounts = VolumeEnumerator::allMounts(sources);
    const auto rootMount = VolumeEnumerator::mountContaining(rootPath, mounts);
    if (!rootMount) {
        return accepted;
    }
    const QString identity = VolumeEnumerator::fileSystemIdentity(*rootMount, sources);
    for (const MountEntry& mount : mounts) {
        if (mount.fsType != rootMount->fsType || mount.source != rootMount->source) {
            continue;
        }
        if (VolumeEnumerator::fileSystemIdentity(mount, sources) == identity) {
            accepted.insert(VolumeID(makedev(mount.major, mount.minor)));
        }
    }
    return accepted;
}

VolumeDetails volumeInfo(const QString& path, const VolumeSources& sources)
{
    VolumeDetails details;
    const QString clean = QDir::cleanPath(path);
    details.name = QFileInfo(clean).fileName();
    details.mountPath = QStringLiteral("/");
    const auto mount = VolumeEnumerator::mountContaining(clean, VolumeEnumerator::allMounts(sources));
    if (!mount) {
        return details;
    }
    details.mountPath = QDir::cleanPath(mount->mountPoint);
    const QString label = VolumeEnumerator::fileSystemLabel(*mount, sources);
    if (!label.isEmpty()) {
        details.name = label;
    } else {
        details.name = details.mountPath == "/" ? details.mountPath : QFileInfo(details.mountPath).fileName();
    }
    const VolumeCapacity capacity = sources.capacity ? sources.capacity(clean) : VolumeCapacity();
    details.capacity = capacity.total.value_or(0);
    details.free = capacity.free.value_or(0);
    details.reserved = capacity.reserved.value_or(0);
    return details;
}

} // namespace qv::ScanVolumes
