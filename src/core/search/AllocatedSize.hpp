#pragma once
// A fresh reading of the bytes an item takes on disk, for staging an item
// that no scan measured.
//
// A file (or link) counts its own blocks; a folder counts every item below
// it, never following symbolic links, never leaving the folder's file
// system, and counting a hard-linked file once. Unreadable items below the
// folder are skipped (their bytes are left out). Blocks the calling thread:
// call it from background work.

#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>

namespace qv {

struct AllocatedSizeReading {
    std::int64_t bytes = 0;
    int unreadable = 0;   // folders below that could not be listed
};

// None when the item itself cannot be read (gone, not permitted). Throws
// CancellationError when stop is requested.
std::optional<AllocatedSizeReading> readAllocatedSize(const QString& path, std::stop_token stop = {});

} // namespace qv
