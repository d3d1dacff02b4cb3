#pragma once
// One mounted volume as the screens show it: identity, name, mount path and
// capacity figures. A value; copied freely between threads.

#include <QString>

#include <optional>

namespace qv {

struct VolumeInfo {
    QString id;
    QString name;
    QString path;
    qint64 capacity = 0;
    qint64 free = 0;
    bool isInternal = false;
    bool isEjectable = false;
    bool isAPFS = false;
    std::optional<qint64> availableForImportantUsage;
    bool measurementAvailable = false;
    // Free blocks only root may fill; neither free to the user nor used.
    qint64 reserved = 0;

    qint64 used() const { return capacity - free - reserved > 0 ? capacity - free - reserved : 0; }
    bool operator==(const VolumeInfo&) const = default;
};

} // namespace qv
