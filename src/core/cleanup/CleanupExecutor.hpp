#pragma once
// The Trash mover: moves one reviewed CleanupItem to the Trash at a time,
// repeating every staging check just before the move and writing a journal
// receipt before and after the destructive step.
//
//   CleanupExecutor executor(journalFolder);
//   CleanupReceipt r = executor.move(item, sessionID, stopToken); // throws
//
// move(), in order: cancellation; first verification (policy, recorded and
// current identity, a duplicate's kept copy: outside every Trash, passing the
// policy, unchanged, same contents); "pending" receipt
// (a write error is thrown, nothing is moved); project-cache check (every
// item ProjectCacheCheck::projectRoot names, with or without a root); second
// verification; the move, checked once more relative to the open parent
// folder (see FreedesktopTrash); final "moved" receipt, or on any error after
// the pending receipt a "failed" receipt and the error. When the "failed"
// receipt cannot be written the original error is still the one thrown (the
// pending receipt stays; the Review Queue settles it at its next start, since
// the item is provably still in place).
//
// Threading: holds no mutable state; the Review Queue calls it from one
// worker thread at a time, never from the GUI thread.

#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupReceipt.hpp"
#include "core/platform/FreedesktopTrash.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace qv {

// A receipt that could not be written.
class JournalWriteError : public std::runtime_error {
public:
    explicit JournalWriteError(const QString& detail);
};

class CleanupExecutor {
public:
    struct Environment {
        QString currentApp;     // the application's own location
        QString dataDirectory;  // RuntimePaths::persistedDataDirectory()
        // Throws a CleanupPolicyError to refuse. Default: CleanupPolicy::validate.
        std::function<void(const QString& path)> validatePolicy;
        // Byte-for-byte comparison; false on any read error or cancellation.
        std::function<bool(const QString&, const QString&, std::stop_token)> contentsEqual;
        std::function<void(const QString& cache, const QString& root, std::stop_token)> projectCacheCheck;
        // Writes one receipt file atomically (0600, folder 0700); false + error on failure.
        std::function<bool(const QString& path, const QByteArray& bytes, QString* error)> writeReceipt;
        std::function<QDateTime()> now;
        FreedesktopTrash trash;
        // Test seam: runs right after the pending receipt is on disk.
        std::function<void(const CleanupItem&)> afterPendingReceipt;

        static Environment standard();
    };

    explicit CleanupExecutor(QString journalPath, Environment environment = Environment::standard());

    const QString& journalPath() const { return journalPath_; }

    CleanupReceipt move(const CleanupItem& item, const std::optional<QUuid>& sessionID,
                        std::stop_token stop = {}) const;

    // The copy a duplicate's removal keeps must exist outside every Trash and
    // pass the policy (validatePolicy); otherwise throws KeptCopyError naming
    // it: missing (or, when a home Trash lists it, moved to the Trash), in a
    // Trash, managed by a tool, or protected. The queue asks it when staging,
    // the duplicate search of each member, the mover again before each move.
    static void checkKeptCopy(const QString& keptCopy, const std::function<void(const QString&)>& validatePolicy);

    // 256 KiB chunks, regular files only, never follows a final link.
    static bool contentsEqual(const QString& a, const QString& b, std::stop_token stop = {});

    static constexpr const char* kJournalIncompleteText =
        "Moved to Trash, but the completion record could not be saved.";

private:
    void verify(const CleanupItem& item, std::stop_token stop) const;
    void record(const CleanupReceipt& receipt) const;

    QString journalPath_;
    Environment env_;
};

} // namespace qv
