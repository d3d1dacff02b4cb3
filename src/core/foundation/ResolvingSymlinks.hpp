#pragma once
// A path with its symbolic links resolved as far as it exists, for the
// rules that compare paths (the cleanup policy, the Trash folders):
//
//   resolvingSymlinks("/home/alice/link/missing/file")
//     == "/data/alice/target/missing/file"   // link resolved, the rest kept
//
// Reads the disk (realpath); any thread.

#include <QString>

namespace qv {

// The longest existing leading part resolved by the kernel, the part that
// does not exist appended unchanged, then cleaned lexically. "" stays "".
QString resolvingSymlinks(const QString& path);

} // namespace qv
