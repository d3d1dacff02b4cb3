#pragma once
// Path texts of reviewed cleanup. Paths are absolute QString paths.
//
// The resolved form of a path is its parent folder with every symbolic link
// resolved (resolvingSymlinks), the item's own last component appended again
// (never resolved: a link is judged where the link itself lives), then
// standardised. The
// standardised form removes "." and ".." components, doubled slashes and a
// trailing slash lexically, without touching the disk.

#include <QString>

namespace qv::CleanupPaths {

// Lexical cleanup; "" stays "".
QString standardised(const QString& path);

// Parent resolved + last component, standardised (the queue's canonical path).
QString resolvedForm(const QString& path);

// The parent folder and the last component of an absolute path after
// removing trailing slashes. Returns false when there is no usable last
// component (relative path, "/", ".", "..").
bool split(const QString& path, QString* parent, QString* name);

// Equal, or below base with a "/" at the boundary ("/" contains every
// absolute path). Names compare exactly as the disk stores them: on Linux
// "Build" and "build" are two folders, and neither lies in the other.
bool isWithin(const QString& path, const QString& base);

} // namespace qv::CleanupPaths
