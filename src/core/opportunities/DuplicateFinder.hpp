#pragma once
// Byte-identical files of an in-memory scan tree: files of at least minSize
// bytes with allocated bytes are grouped by size first (a unique size is
// never read), then by the SHA-256 digest of their content; within a size
// files are taken in path order, so the group's first file (the default
// keeper) does not depend on the tree's order. Two names of one file (hard
// links) are members like copies (DuplicateGroup::bytesFreed tells what
// moving them frees). What lies in a Trash is never a member: it is no copy
// to keep; nor is what lies in a repository's store (RepositoryStores: a
// ".git", a bare clone and its copy share their packs, and neither may lose
// one). Files that cannot be read or change while read are left out.
//
// Blocking: run it off the GUI thread. Once the token stops it returns the
// groups of the sizes it had finished.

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
// path order within a group, each member's file inspected.
std::vector<DuplicateGroup> find(const DiskNode& root, qint64 minSize, std::stop_token stop = {},
                                 const OpportunityReaders::FileHasher& hasher = {});

} // namespace qv::DuplicateFinder
