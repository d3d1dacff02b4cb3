/*
 * Moves one item to the Trash under a journal: check, write a "pending" receipt, check again,
 * move, then write the outcome. The receipts of one move share a file name, so each write takes
 * the place of the one before. The checks compare identities recorded at staging with those read
 * now, and a failed check is an exception that ends the move. The policy, comparison, clock and
 * receipt writer are functions in the environment, which the constructor completes with defaults.
 */
#include "core/cleanup/CleanupExecutor.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"

#include "core/cleanup/CleanupFailure.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/KeptCopyError.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/platform/FileSafety.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/foundation/FileDescriptor.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <vector>

namespace qv {

JournalWriteError::JournalWriteError(const QString& detail)
    : std::runtime_error(("The cleanup journal could not be written. " + detail).toStdString())
{
}

CleanupExecutor::Environment CleanupExecutor::Environment::standard()
{
    Environment env;
    // applicationDirPath() needs an application object, so without one the location stays empty.
    env.currentApp = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    env.dataDirectory = RuntimePaths::persistedDataDirectory();
    env.validatePolicy = CleanupPolicy::standardValidator();
    env.contentsEqual = &CleanupExecutor::contentsEqual;
    env.projectCacheCheck = [](const QString& cache, const QString& root, std::stop_token stop) {
        ProjectCacheCheck::validate(cache, root, stop);
    };
    env.writeReceipt = [](const QString& path, const QByteArray& bytes, QString* error) {
        return FileSafety::writeFileAtomically(path, bytes, false, error);
    };
    env.now = [] { return QDateTime::currentDateTimeUtc(); };
    return env;
}

CleanupExecutor::CleanupExecutor(QString journalPath, Environment environment)
    : journalPath_(std::move(journalPath)), env_(std::move(environment))
{
    // Each of these five functions left empty gets its default, because calling an empty
    // std::function throws std::bad_function_call. The paths, the Trash and afterPendingReceipt
    // stay as the caller passed them, and only the last is tested before use.
    const Environment defaults = Environment::standard();
    if (!env_.validatePolicy) {
        env_.validatePolicy = defaults.validatePolicy;
    }
    if (!env_.contentsEqual) {
        env_.contentsEqual = defaults.contentsEqual;
    }
    if (!env_.projectCacheCheck) {
        env_.projectCacheCheck = defaults.projectCacheCheck;
    }
    if (!env_.writeReceipt) {
        env_.writeReceipt = defaults.writeReceipt;
    }
    if (!env_.now) {
        env_.now = defaults.now;
    }
}

bool CleanupExecutor::contentsEqual(const QString& a, const QString& b, std::stop_token stop)
{
    // Non-blocking open: a FIFO swapped in must not hang the mover. Quiet:
    // comparing leaves both files' access times as they were.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const int fa = QuietOpen::open(FileNameCodec::encode(a).constData(), flags);
    const int fb = QuietOpen::open(FileNameCodec::encode(b).constData(), flags);
    const FileDescriptor ca(fa);
    const FileDescriptor cb(fb);
    if (fa < 0 || fb < 0) {
        return false;
    }
    struct stat sa {};
    struct stat sb {};
    // fstat looks at the descriptors already open, so the type tested is that of the very files
    // read below, even if a path is replaced meanwhile.
    if (::fstat(fa, &sa) != 0 || ::fstat(fb, &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) {
        return false;
    }
    constexpr size_t kChunk = 262144;
    std::vector<char> bufA(kChunk);
    std::vector<char> bufB(kChunk);
    // read() may return fewer bytes than asked for. Filling the whole chunk, short only at the end
    // of the file, keeps both sides in step, so differing counts below mean differing lengths.
    auto fill = [](int fd, char* buffer, size_t size) -> ssize_t {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, buffer + got, size - got);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            if (n == 0) {
                break;
            }
            got += size_t(n);
        }
        return ssize_t(got);
    };
    for (;;) {
        if (stop.stop_requested()) {
            return false;
        }
        const ssize_t na = fill(fa, bufA.data(), kChunk);
        const ssize_t nb = fill(fb, bufB.data(), kChunk);
        // Files of 300000 and 262144 bytes with the same beginning pass the first round, then give
        // 37856 and 0 bytes here and count as different.
        if (na < 0 || nb < 0 || na != nb) {
            return false;
        }
        if (std::memcmp(bufA.data(), bufB.data(), size_t(na)) != 0) {
            return false;
        }
        // Both files ended together. Two empty files get here in the first round, files of exactly
        // one chunk in the second.
        if (na == 0) {
            return true;
        }
    }
}

void CleanupExecutor::checkKeptCopy(const QString& keptCopy,
                                    const std::function<void(const QString&)>& validatePolicy)
{
    const TrashLocations trash = TrashLocations::current();
    struct stat st {};
    // lstat does not follow a final link, so a link whose target is gone still counts as present
    // here.
    if (::lstat(FileNameCodec::encode(keptCopy).constData(), &st) != 0) {
        // Moved to the Trash since it was chosen (by a file manager, say):
        // say so rather than that it vanished.
        throw KeptCopyError(keptCopy, trash.holdsItemFrom(keptCopy) ? KeptCopyError::Reason::inTrash
                                                                    : KeptCopyError::Reason::missing);
    }
    // The policy refuses every Trash as protected; name it as what it is.
    if (trash.contains(keptCopy) || trash.contains(CleanupPaths::resolvedForm(keptCopy))) {
        throw KeptCopyError(keptCopy, KeptCopyError::Reason::inTrash);
    }
    // Only policy refusals are translated. A tool's refusal keeps its owner's name, each other
    // kind becomes "protected", and exceptions of other types pass through unchanged.
    try {
        validatePolicy(keptCopy);
    } catch (const CleanupPolicyError& refusal) {
        if (refusal.kind() == CleanupPolicyError::Kind::toolManaged) {
            throw KeptCopyError(keptCopy, KeptCopyError::Reason::toolManaged, refusal.owner());
        }
        throw KeptCopyError(keptCopy, KeptCopyError::Reason::protected_);
    }
}

// Returns normally only when all checks hold. The order matters: policy and identity are cheap and
// come before the comparison, which reads both files in full.
void CleanupExecutor::verify(const CleanupItem& item, std::stop_token stop) const
{
    env_.validatePolicy(item.path);
    // An item whose identity could not be read at staging has nothing to compare with, so it is
    // refused.
    if (!item.identity) {
        throw CleanupPolicyError::unavailable();
    }
    if (FileIdentity::read(item.path) != *item.identity) {
        throw CleanupPolicyError::changed();
    }
    if (!item.retainedCopy) {
        return;
    }
    // Comes before the identity checks so that a missing or trashed copy is reported by name and
    // not just as changed.
    checkKeptCopy(*item.retainedCopy, env_.validatePolicy);
    if (!item.retainedIdentity) {
        throw CleanupPolicyError::changed();
    }
    if (FileIdentity::read(*item.retainedCopy) != *item.retainedIdentity) {
        throw CleanupPolicyError::changed();
    }
    if (!env_.contentsEqual(item.path, *item.retainedCopy, stop)) {
        throw CleanupPolicyError::changed();
    }
    // Comparing large files takes time. Reading both identities again ties the result to the files
    // that were staged: a copy replaced during the comparison is noticed here.
    if (FileIdentity::read(*item.retainedCopy) != *item.retainedIdentity) {
        throw CleanupPolicyError::changed();
    }
    if (FileIdentity::read(item.path) != *item.identity) {
        throw CleanupPolicyError::changed();
    }
}

void CleanupExecutor::record(const CleanupReceipt& receipt) const
{
    QString error;
    // The name depends on the receipt's id alone, so the final state overwrites the pending one
    // and no second file appears.
    if (!env_.writeReceipt(QDir(journalPath_).filePath(CleanupReceipt::fileName(receipt.id)), receipt.toJson(),
                           &error)) {
        throw JournalWriteError(error);
    }
}

// An exception up to and including the pending record means that nothing was moved. From the try
// block on, errors are also journalled as "failed" before they reach the caller.
CleanupReceipt CleanupExecutor::move(const CleanupItem& item, const std::optional<QUuid>& sessionID,
                                     std::stop_token stop) const
{
    checkCancellation(stop);
    verify(item, stop);

    CleanupReceipt receipt;
    // Reusing the item's id ties the journal file to the staged item.
    receipt.id = item.id;
    receipt.source = item.path;
    receipt.date = env_.now();
    receipt.status = CleanupReceipt::kPending;
    receipt.reason = item.reason;
    receipt.identity = item.identity;
    receipt.sessionID = sessionID;
    record(receipt);
    if (env_.afterPendingReceipt) {
        env_.afterPendingReceipt(item);
    }

    FreedesktopTrash::Moved moved;
    try {
        // Also for a cache staged without its root: recognised from its path.
        ProjectCacheCheck::check(item, stop, env_.projectCacheCheck);
        // The first verification is out of date by now, since writing the receipt and checking the
        // project cache both took time.
        verify(item, stop);
        const FileIdentity expected = *item.identity;
        // Last check, against the folder and item the rename will act on.
        moved = env_.trash.moveToTrash(item.path, [&expected](const struct stat& parent, const struct stat& found) {
            // Compares the stat results handed over by the Trash code, not a fresh lookup by path;
            // throwing from this callback refuses the move.
            if (FileIdentity::fromStat(found, parent) != expected) {
                throw CleanupPolicyError::changed();
            }
        });
    } catch (const std::exception& error) {
        receipt.status = CleanupReceipt::kFailed;
        receipt.message = CleanupFailure::message(error);
        try {
            record(receipt);
        } catch (const JournalWriteError&) {
            // The original error is what the user must see; the pending
            // receipt stays and is settled at the next start.
        }
        // The inner handler has finished, so a bare throw passes on the original error with its
        // type intact, not the journal error.
        throw;
    }

    receipt.destination = moved.trashedPath;
    receipt.status = CleanupReceipt::kMoved;
    try {
        record(receipt);
    } catch (const JournalWriteError&) {
        // The item is already in the Trash, so throwing would report a failure for a move that
        // took place. The receipt is returned as moved, with a flag and a text saying that the
        // stored record is behind.
        receipt.message = QString(kJournalIncompleteText);
        receipt.journalIncomplete = true;
    }
    return receipt;
}

} // namespace qv
