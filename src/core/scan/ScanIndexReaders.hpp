#pragma once
// Questions answered from a finished scan index file: one page of a folder's
// children, review-opportunity candidates, same-size duplicate candidates,
// folder sizes, the scan's volume identity and project locations.
//
// Each call stands alone: it registers and attaches a lease on the file (so
// the clean-up leaves it alone), opens its own read-only connection, reads,
// and closes both before it returns. Run them on worker threads. A file that
// is still being written (or whose scan failed) is refused with
// SQLiteError "Scan index is incomplete". Older index files may lack the
// `estimated` column (every allocation then reads as estimated) or the
// `volume` column (no volume identity); the columns are probed first.
//
// Connections are read-only: a writable open would set the file's mode, run
// the WAL pragmas and, as the last connection to close, checkpoint and remove
// the "-wal" file under another process's reader.
//
// Failures: FileError (fileReadUnknown when the file cannot be opened,
// fileLocking while the clean-up deletes it, fileNoSuchFile when it vanished
// after the lease attached), SQLiteError, CancellationError (only quickWins,
// duplicateGroups and projectLocations notice a stopped token).

#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/scan/DiskNode.hpp"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv::ScanIndexReaders {

inline constexpr const char* kIncompleteMessage = "Scan index is incomplete";

// One page of the folder's direct children, largest allocation first, then
// by name; a page shorter than limit is the last. The folder is looked up by
// its resolved path (symbolic links resolved), like the stored rows. The
// folder's own row is never returned (a scan of "/" stores "/" as its own
// parent). Nodes are new, unlinked, with fresh ids.
std::vector<DiskNodePtr> children(const QString& indexPath, const QString& folderPath, qint64 limit,
                                  qint64 offset);

// Plain folders anywhere below folderPath (packages and the folder itself
// excluded), counted over the path key's range.
qint64 folderCount(const QString& indexPath, const QString& folderPath);

// What the developer rule set offers the opportunity reader: the entry names
// it cares about, the names that qualify even as files, and its detector.
struct QuickWinRules {
    QStringList candidateNames;
    QStringList candidateFileNames;
    std::function<std::vector<QuickWin>(const std::vector<DiskNodePtr>& candidates,
                                        const QSet<QString>& manifestParents,
                                        const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots,
                                        bool extendedRules)>
        detect;
};

// The rule set's opportunities over the index's candidate rows, found in one
// pass: named candidates, any non-folder of at least 250 MiB, and (with
// extended rules) folders holding "pyvenv.cfg". Each candidate is tested alone
// before it is kept; the final answer is one detector run over all of them.
std::vector<QuickWin> quickWins(const QString& indexPath, bool extendedRules, const QuickWinRules& rules,
                                std::stop_token stop = {});

// Digest of a file's content (hexadecimal SHA-256), none when it is not a
// regular file, cannot be read, changed while read, or the token stopped.
using FileHasher = std::function<std::optional<QString>(const QString& path, std::stop_token stop)>;

// Hexadecimal SHA-256 of a regular file read in 256 KiB pieces without
// following a symbolic link; none when the file cannot be opened or read,
// changes identity or size while it is read, or the token stops.
std::optional<QString> contentDigest(const QString& path, std::stop_token stop = {});

// Groups of files (not folders or packages, allocation > 0, logical size at
// least minSize) of equal size and equal digest, most wasted bytes first
// (stable). Files that cannot be hashed are left out; groups need two files.
// The default hasher is contentDigest.
std::vector<DuplicateGroup> duplicateGroups(const QString& indexPath, qint64 minSize, std::stop_token stop = {},
                                            const FileHasher& hasher = {});

// The stored volume UUID; none without the column, a row or a value.
std::optional<QString> volumeIdentity(const QString& indexPath);

// Allocated bytes of every folder row (packages are not folders here).
QHash<QString, qint64> folderSizes(const QString& indexPath);

// Per row: the path, the name, the allocation and the folder flag of every
// ".git" entry's parent folder (with the ".git" entry's own name and folder
// flag) and of every manifest-backed "node_modules" or ".build" folder.
using ProjectLocationSink =
    std::function<void(const QString& path, const QString& name, qint64 allocated, bool isFolder)>;
void projectLocations(const QString& indexPath, const ProjectLocationSink& sink, std::stop_token stop = {});

// The readers' statement texts, so their query plans can be checked against
// the index's own indexes; hasEstimated: the file has the estimated column
// (older files read the literal 1 instead).
namespace Statement {
QString children(bool hasEstimated);
QString folderSizes();
QString projectLocations();
} // namespace Statement

// The resolved form of a path (realpath), or its cleaned absolute form when
// it cannot be resolved; the key stored paths and leases use.
QString resolvedPath(const QString& path);

} // namespace qv::ScanIndexReaders
