#pragma once
// Verified copy of one file or folder into a folder on another volume.
//
//   auto result = VerifiedArchive::copy(source, destinationFolder, true, stopToken);
//
// The source is never changed, moved or removed. Each file is copied to a
// temporary ".copy-<UUID>" name, synchronised, compared with the source by
// SHA-256 (and its fork attribute), checked against the identity recorded when
// the source was listed, and only then given its final name with an exclusive
// rename. At the end the whole copy is compared with the source once more and
// published beside the job folder, again with a rename that never replaces.
//
// Job folder, directly inside the destination folder (file format; do not change):
//
//   .Quorvane-Archive-<24 hex>.partial/   0700, locked with flock(LOCK_EX|LOCK_NB) while a run uses it
//     job.json                            {"source": path, "device": int, "inode": int}, 0600
//     <source name>                       the payload (".Quorvane-payload" when the source is "job.json")
//
// The 24 hex digits are the first 12 bytes of SHA-256 over the resolved source
// path, so a later run for the same source and destination finds the work an
// interrupted run left behind and copies only what is missing. Work already in
// the job folder is checked again before it is reused. After a success the job
// folder holds "job.json" only.
//
// Threading: every function blocks the calling thread and shares no state;
// call from background work. Cancellation is cooperative through the stop
// token and takes effect after the current file's copy.
//
// Errors thrown by copy(): Failure (below), the source check's own error
// (CleanupPolicyError: the policy's refusal, or the identity reader's
// "unavailable"), CancellationError when the token is stopped, and FileError
// (core/scan/FileError.hpp) for a platform call whose error is passed on.
// describe() gives the user text of any of them.

#include "core/platform/Cancellation.hpp"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <stop_token>
#include <sys/types.h>

namespace qv::VerifiedArchive {

inline constexpr qsizetype kMaxEntries = 250000;
inline constexpr qint64 kSpaceReserve = 64LL * 1024 * 1024;
inline constexpr qint64 kJobRecordLimit = 16384;
inline constexpr const char* kJobRecordName = "job.json";
inline constexpr const char* kPayloadFallbackName = ".Quorvane-payload";
inline constexpr const char* kTemporaryPrefix = ".copy-";
// Linux keeps a file's resource fork, when it has one, in this attribute.
inline constexpr const char* kForkAttribute = "user.com.apple.ResourceFork";

class Failure : public std::exception {
public:
    // Order is the order of the user texts; not stored anywhere.
    enum class Kind { unsafe, changed, tooLarge, insufficientSpace, verification };
    explicit Failure(Kind kind);
    Kind kind() const { return kind_; }
    QString description() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    Kind kind_;
    QByteArray text_;
};

struct Result {
    QString source;      // resolved and standardised source path
    QString destination; // the published copy
    qint64 files = 0;    // regular files in the source tree, reused ones included
};

// Points at which the engine calls Environment::checkpoint; the argument is
// the entry's relative path (or the final name for `publishing`).
enum class Checkpoint {
    copied,     // a file's temporary copy is written and synchronised, not yet verified
    published,  // a verified file received its final name inside the job folder
    comparing,  // the final comparison of source and payload is about to start
    publishing, // the payload is about to be published under the given final name
};

// What the engine asks of the outside world. Tests replace single members.
struct Environment {
    // Refuses a source that may not be copied by throwing; required.
    std::function<void(const QString& path)> validateSource;
    // Bytes available to the user on the volume holding the folder; throws qv::FileError.
    std::function<qint64(const QString& folder)> availableBytes;
    // Called at each Checkpoint; may throw to interrupt the run. Optional.
    std::function<void(Checkpoint point, const QString& name)> checkpoint;
    // Extended-attribute calls, defaulting to the system's fgetxattr, flistxattr, fsetxattr.
    std::function<ssize_t(int fd, const char* name, void* value, size_t size)> getAttribute;
    std::function<ssize_t(int fd, char* list, size_t size)> listAttributes;
    std::function<int(int fd, const char* name, const void* value, size_t size)> setAttribute;
};

// The system's own: CleanupPolicy::validate with this application and its data
// directory, statvfs, and the xattr calls.
Environment defaultEnvironment();

// Makes the verified copy; see the contract at the top. requireDifferentVolume
// refuses a destination on the source's device.
Result copy(const QString& source, const QString& destinationFolder, bool requireDifferentVolume,
            std::stop_token stop = {}, const Environment& environment = defaultEnvironment());

// True when the two trees list the same relative paths, folders and files
// alike, and every pair of files has equal contents and fork. Never throws;
// any error, cancellation included, counts as false.
bool equivalent(const QString& first, const QString& second, std::stop_token stop = {});

// ".Quorvane-Archive-" + 24 hex digits + ".partial" for a resolved source path.
QString jobFolderName(const QString& resolvedSource);

// The name under which a copy of sourceName is published: the stem, " — Quorvane ",
// the first 8 characters of uuidText upper-cased, then the extension for a regular file.
QString publishedName(const QString& sourceName, bool regularFile, const QString& uuidText);

// The user text for anything copy() throws.
QString describe(std::exception_ptr error);

// The text shown for a copy the user cancelled.
inline constexpr const char* kCancelledText = "Cancelled. Originals are unchanged. A partial copy may remain at the destination.";

} // namespace qv::VerifiedArchive
