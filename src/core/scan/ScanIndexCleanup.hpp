#pragma once
// Removes the index files in one folder that nobody needs any more, and only
// those: named "<UUID>.sqlite" (with their "-wal" and "-shm" companions), not
// kept, not leased in this process, not locked by another process, old
// enough, plain files with one link each, and still the very same files when
// they are unlinked.
//
// Every inspection, open and unlink is made relative to one folder descriptor
// without following links; device and inode are compared when the files are
// first inspected, on the opened main file, on a re-inspection under the
// exclusive lock and just before each unlink. The process-wide lease table
// stays locked for the whole pass, so no lease of this process can be
// registered between the checks and the deletions.
//
// Paths in `keeping` and `releasing` are put in the lease-key form (the folder
// resolved, else cleaned, then "/" and the file name) and compared with
// "<resolved folder>/<name>". `releasing`
// lifts the age test, so it matches exactly (case-sensitive file systems);
// `keeping` only ever keeps a file, so it also matches ignoring case.
//
// Runs on a worker thread, never the main thread.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace qv::ScanIndexCleanup {

struct CleanupResult {
    // Indexes whose main ".sqlite" file was deleted.
    qint64 removedIndexes = 0;
    // Sizes of every file deleted, companions included.
    qint64 reclaimedBytes = 0;
    // Candidates a check left in place.
    qint64 skippedIndexes = 0;
    // Candidates where an open or a deletion failed (tried again next pass).
    qint64 failures = 0;
    bool operator==(const CleanupResult&) const = default;
};

// Test seams, called with the candidate's file name: before its first
// inspection, and between the first inspection and the open.
struct Hooks {
    std::function<void(const QString& name)> beforeInspection;
    std::function<void(const QString& name)> afterInspection;
};

// A missing folder gives four zeros. A folder that cannot be opened (a
// symbolic link included) throws FileError fileReadNoPermission; a listing
// failure throws FileError. After the listing nothing throws: every candidate
// ends removed, skipped or as a failure. A file is old enough when its
// modification time (whole seconds) is before olderThan; no cutoff, no test.
CleanupResult cleanIndexes(const QString& directory, const QSet<QString>& keeping,
                           const std::optional<QDateTime>& olderThan, const QSet<QString>& releasing,
                           const Hooks& hooks = {});

} // namespace qv::ScanIndexCleanup
