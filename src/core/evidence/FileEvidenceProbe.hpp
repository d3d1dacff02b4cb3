#pragma once
// Asks the file system how one regular file's blocks are shared, through
// FS_IOC_FIEMAP. The probe opens the path itself without following a final
// symbolic link and without blocking on a FIFO, checks with fstat that it
// holds a regular file, reads the extent map, and checks with a second
// fstat that the same file did not change meanwhile. Any doubt (not a
// regular file, FIEMAP unsupported, a change during the probe) gives
// nothing rather than a guess.
//
//   if (auto evidence = FileEvidenceProbe::inspect(path)) ... evidence->privateBytes
//
// Stateless, blocking: call it off the GUI thread.

#include "core/evidence/FileEvidence.hpp"

#include <QString>

#include <functional>

namespace qv::FileEvidenceProbe {

// Reads the extent list of an open file; nothing when the file system does
// not support it. The default reads FS_IOC_FIEMAP.
using ExtentReader = std::function<std::optional<std::vector<FileExtent>>(int fd)>;

std::optional<std::vector<FileExtent>> readExtents(int fd);

std::optional<FileEvidence> inspect(const QString& path, const ExtentReader& reader = {});

} // namespace qv::FileEvidenceProbe
