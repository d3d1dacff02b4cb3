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
    bool operator==(const VolumeInfo&) const = default;
};

} // namespace qv
