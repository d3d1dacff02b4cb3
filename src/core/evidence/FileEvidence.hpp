#pragma once
// What the file system reports about the storage of one regular file: its
// identity, the bytes no other file shares (the private size) and the bytes
// it shares with reflink copies. Linux offers no unprivileged clone family
// id or reference count, so those two stay absent.
//
// The extent arithmetic is a pure function over an extent list, so it can
// be checked without a file system that shares extents.

#include <QtGlobal>

#include <optional>
#include <vector>

namespace qv {

// One extent as FS_IOC_FIEMAP reports it (flags are FIEMAP_EXTENT_*).
struct FileExtent {
    quint64 logical = 0;
    quint64 physical = 0;
    quint64 length = 0;
    quint32 flags = 0;
};

struct FileEvidence {
    qint64 device = 0;
    quint64 fileID = 0;
    // Bytes of extents no other file references; absent when the extents
    // cannot vouch for it (data not yet placed, encoded or of unknown place).
    std::optional<quint64> privateBytes;
    // Bytes of extents that other files reference too (reflink copies).
    std::optional<quint64> sharedBytes;
    std::optional<quint64> fullCloneID;
    std::optional<quint32> fullCloneCount;

    bool operator==(const FileEvidence&) const = default;

    struct Extents {
        std::optional<quint64> privateBytes;
        std::optional<quint64> sharedBytes;
    };
    // Sums the extents: shared ones (FIEMAP_EXTENT_SHARED) apart from the
    // rest. An extent whose length is not its place on disk (unknown,
    // delayed allocation, encoded) makes both sums unreported.
    static Extents summarize(const std::vector<FileExtent>& extents);
};

} // namespace qv
