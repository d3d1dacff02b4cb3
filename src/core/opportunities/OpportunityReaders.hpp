#pragma once
// Review opportunities and duplicate candidates read from a finished scan
// index file, through the scan index's OpenIndex (a lease and a read-only
// connection per call; see ScanIndexReaders for the rules and failures).
// Run them on worker threads; each notices a stopped token and throws
// CancellationError.

#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/scan/DiskNode.hpp"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv::OpportunityReaders {

// What the developer rule set offers the opportunity reader: the entry names
// it cares about, the names that qualify even as files, and its detector.
struct QuickWinRules {
    QStringList candidateNames;
    QStringList candidateFileNames;
    std::function<std::vector<QuickWin>(const std::vector<DiskNodePtr>& candidates,
                                        const QSet<QString>& manifestParents,
                                        const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots,
                                        bool extendedRules, const TrashLocations& trash)>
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
// (stable). Files that cannot be hashed are left out, and so is what lies in
// a Trash or a repository's store (RepositoryStores, each folder looked at
// once per search); groups need two files, two names of one file count as two, also
// where the scan measured only one of them.
// Each member's file is inspected (DuplicateGroup::inspectMembers).
// The default hasher is contentDigest.
//
// One pass over the index collects the candidates; sizes held by a single
// file are dropped before anything is read. A group's files are in the byte
// order of their paths, so the first is the one a user would keep.
std::vector<DuplicateGroup> duplicateGroups(const QString& indexPath, qint64 minSize, std::stop_token stop = {},
                                            const FileHasher& hasher = {});

// The readers' statement texts, so their query plans can be checked against
// the index's own indexes; hasEstimated: the file has the estimated column.
namespace Statement {
// Candidate rows; the placeholders: nameCount names, fileNameCount file
// names, then the extended-rules flag.
QString quickWins(bool hasEstimated, qsizetype nameCount, qsizetype fileNameCount);
// A "pyvenv.cfg" file's folder, by its path.
QString quickWinParent(bool hasEstimated);
// (logical, path) of every file that may have a copy, in table order, then
// (withOtherNames) every name not measured of such a file with the size of
// its measured name; the placeholder is the smallest size.
QString duplicateCandidates(bool withOtherNames);
} // namespace Statement

} // namespace qv::OpportunityReaders
