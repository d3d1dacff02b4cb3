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
// (core/foundation/FileError.hpp) for a platform call whose error is passed on.
// describe() gives the user text of any of them.

#include "core/foundation/Cancellation.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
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

// Makes the verified copy; see the contract at the top. A destination that is
// the source or lies inside it (links resolved, names compared exactly as the
// disk stores them) is refused; requireDifferentVolume refuses a destination
// on the source's device.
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

namespace qv {

// The state and the one flow of the "Copy to Another Volume" sheet: choose a
// source and a destination folder, run the copy off the GUI thread, cancel
// after the current file, and keep either the result or the message.
//
//   VerifiedArchiveController controller;           // GUI thread
//   controller.setOperationHooks(began, ended);     // e.g. the model's active file operations
//   controller.chooseSource(path); controller.chooseDestination(folder);
//   controller.start();                             // returns at once; changed() follows
//
// States: idle (nothing chosen) → ready (both chosen) → working → done
// (result) or failed/cancelled (message). Choosing again clears a shown
// result but leaves a message until the next start. While working, every
// choice and start is ignored. Each run is one file operation: `began` is
// called with a fresh id before the copy starts and `ended` with the same id
// whatever the outcome, so a failed copy never keeps blocking quit.
// GUI thread only; the copy itself runs on the controller's own pool, which
// the destructor asks to stop and waits for.
class VerifiedArchiveController : public QObject {
    Q_OBJECT
public:
    // Runs one copy; the default is VerifiedArchive::copy with another volume required.
    using Engine = std::function<VerifiedArchive::Result(const QString& source, const QString& destination,
                                                         std::stop_token stop)>;
    using OperationHook = std::function<void(const QUuid& operation)>;

    explicit VerifiedArchiveController(QObject* parent = nullptr);
    explicit VerifiedArchiveController(Engine engine, QObject* parent = nullptr);
    ~VerifiedArchiveController() override;

    void setOperationHooks(OperationHook began, OperationHook ended);

    const std::optional<QString>& source() const { return source_; }
    const std::optional<QString>& destination() const { return destination_; }
    const std::optional<VerifiedArchive::Result>& result() const { return result_; }
    const std::optional<QString>& message() const { return message_; }
    bool working() const { return working_; }
    bool cancelRequested() const { return cancelRequested_; }

    // A cancelled chooser passes nothing, which clears the earlier choice.
    void chooseSource(const std::optional<QString>& path);
    void chooseDestination(const std::optional<QString>& folder);

    bool canStart() const { return source_ && destination_ && !working_; }
    // Starts a copy of the chosen source into the chosen folder; does nothing
    // unless canStart().
    void start();
    // Asks the running copy to stop after the current file.
    void cancel();

    // "Verified N files. Originals remain in place." for the shown result; empty without one.
    QString resultText() const;

signals:
    void changed();
    // A run ended and its outcome is applied.
    void finished();

private:
    // What one run hands back: the result, or the message for what it threw.
    struct Outcome {
        std::optional<VerifiedArchive::Result> result;
        QString message;
    };
    void apply(const QUuid& operation, Outcome outcome);

    Engine engine_;
    OperationHook began_;
    OperationHook ended_;
    std::optional<QString> source_;
    std::optional<QString> destination_;
    std::optional<VerifiedArchive::Result> result_;
    std::optional<QString> message_;
    bool working_ = false;
    bool cancelRequested_ = false;
    QUuid operation_;
    std::stop_source stop_;
    QThreadPool pool_;
};

} // namespace qv
