#pragma once
// The one way the application runs an outside tool and reads what it prints.
//
//   QByteArray out = CommandRunner::readCommand("/usr/bin/git", {"status"}, 8.0, 8192, env, stopToken);
//
//   CommandRunner::Options options;
//   options.timeout = 30.0;
//   options.environmentOverrides = {{"LC_ALL", "C.UTF-8"}};
//   options.errorLimit = 4096;                 // keep the first 4 KiB of standard error
//   const auto exit = CommandRunner::run(tool, arguments, options,
//                                        [&](QByteArrayView chunk) { return consume(chunk); }, stopToken);
//
// The tool is started by absolute path with an argument list (never through a
// shell); standard input is the null device. Standard output goes to the
// caller: run() streams it, readCommand() collects it. Standard error is the
// null device unless run() is asked to keep some of it. Blocks the calling
// thread: call it from background work only.
//
// By default a time-out or cancellation kills the tool with SIGKILL at once,
// as do an oversized output (readCommand) and a stop asked by the output
// callback (run); the tool is reaped and never outlives the call. A caller
// running a tool that may do lasting work (a clean-up) can ask for a gentler
// end instead: a process group of its own (so the tool's children are ended
// with it), SIGTERM first and SIGKILL only after a grace period, the time-out
// reported in Exit rather than thrown, and both streams captured under one
// shared cap. See Options.
//
// Throws: LaunchError when the tool cannot be started (also for a relative
// path), CancellationError when the token is stopped, DiscoveryError
// timedOut (unless Options::reportTimeout), and failed when its output cannot
// be read; readCommand also throws DiscoveryError failed for a non-zero exit
// or a signal and oversized past outputLimit, and discards whatever the tool
// printed.

#include "core/foundation/Cancellation.hpp"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace qv::CommandRunner {

class DiscoveryError : public std::exception {
public:
    // invalidOutput is raised by parsers of a tool's output, never by the runner.
    enum class Kind { invalidOutput, failed, timedOut, oversized };
    explicit DiscoveryError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
};

class LaunchError : public std::runtime_error {
public:
    LaunchError(const QString& executable, int error);
    int error() const { return error_; }

private:
    int error_;
};

struct Options {
    double timeout = 8.0; // seconds from the start to the reaped exit
    // The whole environment of the tool; none: this process's environment.
    std::optional<QMap<QString, QString>> environment;
    // Set on top of the environment above.
    QMap<QString, QString> environmentOverrides;
    // Bytes of standard error kept for the caller; 0: standard error is the null device.
    qint64 errorLimit = 0;
    // Standard output handed to the callback and standard error kept count
    // together against this many bytes; past it the rest is read and dropped
    // (the tool is never held up by a full pipe) and Exit::truncated is set.
    // 0: no shared cap.
    qint64 combinedLimit = 0;

    // How the tool is ended. In a process group of its own (with no signal
    // blocked and SIGPIPE and SIGTERM at their defaults) every signal the
    // runner sends goes to the whole group, so the tool's children end too.
    bool ownProcessGroup = false;
    // Seconds from SIGTERM to SIGKILL when a time-out or cancellation ends the
    // tool; the call waits for the end. 0: SIGKILL at once. A stop asked by the
    // output callback always kills at once.
    double killGrace = 0;
    // A time-out ends the tool and the call returns with Exit::timedOut
    // instead of throwing. A tool that ended before the time-out is never
    // reported as timed out.
    bool reportTimeout = false;
    // Once the tool has ended, its pipes are read for at most this many
    // seconds more, so a descendant that keeps one open does not hold the
    // call. None: read until both close (a pipe still open at the time-out is
    // a time-out).
    std::optional<double> drainAfterExit;
};

struct Exit {
    int code = 0;            // the exit status; -1 when signalled
    bool signalled = false;  // ended by a signal (crashed, or ended by the runner)
    int signal = 0;          // which signal, when signalled
    bool stoppedEarly = false; // the output callback asked to stop: the tool was killed
    bool timedOut = false;   // Options::reportTimeout: the time-out ended the tool
    bool truncated = false;  // output past errorLimit or combinedLimit was dropped
    QByteArray errors;       // up to Options::errorLimit bytes of standard error
};

// Receives each piece of standard output as it arrives; returns false to stop
// reading (the tool is then killed and the call returns with stoppedEarly).
using OutputSink = std::function<bool(QByteArrayView chunk)>;

Exit run(const QString& executable, const QStringList& arguments, const Options& options, const OutputSink& output,
         std::stop_token stop = {});

// Collects the tool's standard output up to outputLimit bytes (past it:
// DiscoveryError oversized); how it exited is the caller's to judge.
Exit readOutput(const QString& executable, const QStringList& arguments, const Options& options,
                qint64 outputLimit, QByteArray& output, std::stop_token stop = {});

QByteArray readCommand(const QString& executable, const QStringList& arguments, double timeout,
                       qint64 outputLimit, const std::optional<QMap<QString, QString>>& environment = std::nullopt,
                       std::stop_token stop = {});

} // namespace qv::CommandRunner
