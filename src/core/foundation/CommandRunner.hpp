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
// On a time-out, cancellation, an oversized output (readCommand) or a stop
// asked by the output callback (run) the tool is killed with SIGKILL and
// reaped; no tool outlives the call.
//
// Throws: LaunchError when the tool cannot be started (also for a relative
// path), CancellationError when the token is stopped, DiscoveryError
// timedOut, and failed when its output cannot be read; readCommand also
// throws DiscoveryError failed for a non-zero exit or a signal and oversized
// past outputLimit, and discards whatever the tool printed.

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
};

struct Exit {
    int code = 0;            // the exit status; meaningful unless signalled
    bool signalled = false;  // ended by a signal (crashed)
    bool stoppedEarly = false; // the output callback asked to stop: the tool was killed
    QByteArray errors;       // up to Options::errorLimit bytes of standard error
};

// Receives each piece of standard output as it arrives; returns false to stop
// reading (the tool is then killed and the call returns with stoppedEarly).
using OutputSink = std::function<bool(QByteArrayView chunk)>;

Exit run(const QString& executable, const QStringList& arguments, const Options& options, const OutputSink& output,
         std::stop_token stop = {});

QByteArray readCommand(const QString& executable, const QStringList& arguments, double timeout,
                       qint64 outputLimit, const std::optional<QMap<QString, QString>>& environment = std::nullopt,
                       std::stop_token stop = {});

} // namespace qv::CommandRunner
