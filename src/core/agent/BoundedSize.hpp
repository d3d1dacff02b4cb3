#pragma once
// The allocated bytes of an agent store or a proposed item, measured with a
// bound on the work: a folder walk looks at no more than maxEntries entries
// (folders, links and files alike) and returns the sum of what it saw.
//
// Symbolic links below the top are never followed and add nothing; package
// folders (bundle extensions) are entered by no one and add nothing. The top
// item is read with lstat when followTopLink is false (a proposed link is
// measured as the link itself), with stat otherwise (a store reached through
// a link is measured at its target). A regular file adds st_blocks × 512.
// Unreadable entries add nothing. Anything missing measures 0.
//
// Stateless, any thread; blocks on the file system.

#include <QString>

namespace qv::BoundedSize {

qint64 allocatedBytes(const QString& path, qint64 maxEntries, bool followTopLink);

} // namespace qv::BoundedSize
