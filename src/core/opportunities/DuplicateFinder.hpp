#pragma once
// Byte-identical files of an in-memory scan tree: files of at least minSize
// bytes are grouped by size first, then by the SHA-256 digest of their
// content. Files that cannot be read or change while read are left out.
//
// Blocking: run it off the GUI thread. Throws CancellationError once the
// token stops.

#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/scan/DiskNode.hpp"

#include <optional>
#include <stop_token>
#include <vector>

namespace qv::DuplicateFinder {

// Hexadecimal SHA-256 of a regular file, read in 256 KiB pieces; none when it
// is not a regular file, cannot be read, changes while read or the token stops.
std::optional<QString> hashFile(const QString& path, std::stop_token stop = {});

// Groups of two or more copies, most wasted bytes first (stable); files in
// tree order within a group.
std::vector<DuplicateGroup> find(const DiskNode& root, qint64 minSize, std::stop_token stop = {},
                                 const OpportunityReaders::FileHasher& hasher = {});

} // namespace qv::DuplicateFinder
