#pragma once
// A 500 GB volume named "Disk" whose id and path are the same string, with
// the free space a storage-goal test needs.

#include "core/scan/ScanModels.hpp"

namespace qvtest {

inline qv::VolumeInfo goalVolume(const QString& id, qint64 free, bool measurable = true)
{
    qv::VolumeInfo v;
    v.id = id;
    v.path = id;
    v.name = QStringLiteral("Disk");
    v.capacity = 500'000'000'000;
    v.free = free;
    v.measurementAvailable = measurable;
    return v;
}

} // namespace qvtest
