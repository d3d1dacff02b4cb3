#pragma once
// The three capacity readings of the volume that holds a path.
//
// A reading is either absent or consistent: total > 0, 0 <= free <= total and
// 0 <= availableForImportantUsage <= total. Linux has no purgeable space, so
// "available for important usage" is the same statvfs figure as free.
// `free` is what this user can write; `reserved` is the rest of the free
// blocks, which only root may fill (ext4 keeps 5 % by default). Used space is
// what neither holds, so the reserve never counts as used.

#include <QString>

#include <functional>
#include <optional>

namespace qv {

struct VolumeCapacity {
    std::optional<qint64> total;
    std::optional<qint64> free;
    std::optional<qint64> availableForImportantUsage;
    std::optional<qint64> reserved;

    VolumeCapacity() = default;
    // Drops whatever would make the reading inconsistent (see above).
    VolumeCapacity(std::optional<qint64> total, std::optional<qint64> free,
                   std::optional<qint64> availableForImportantUsage,
                   std::optional<qint64> reserved = std::nullopt);

    bool isAvailable() const { return total.has_value() && free.has_value(); }
    std::optional<qint64> used() const;

    // A fresh statvfs reading of the volume holding path (no caching). Never
    // fails: what cannot be read is absent.
    static VolumeCapacity read(const QString& path);

    bool operator==(const VolumeCapacity&) const = default;
};

// Reads a path's capacity; injectable so tests can fake file-system figures.
using CapacityReader = std::function<VolumeCapacity(const QString& path)>;

} // namespace qv
