#pragma once
// The bounded command reader: the one way the application runs an outside
// tool and reads what it prints.
//
//   QByteArray out = CommandRunner::readCommand("/usr/bin/git", {"status"}, 8.0, 8192, env, stopToken);
//
// The tool is started by absolute path with an argument list (never through a
// shell); standard input and standard error are the null device. Standard
// output is collected up to outputLimit bytes. On a time-out, an oversized
// output, a non-zero exit or cancellation the tool is killed with SIGKILL and
// reaped, and whatever it printed is discarded. Blocks the calling thread:
// call it from background work only.
//
// Throws: LaunchError when the tool cannot be started (also for a relative
// path), CancellationError when the token is stopped, DiscoveryError
// (failed, timedOut, oversized) otherwise.

#include "core/foundation/Cancellation.hpp"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <stop_token>

namespace qv::CommandRunner {

class DiscoveryError : public std::exception {
public:
    // invalidOutput is raised by parsers of a tool's output, never by readCommand.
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

QByteArray readCommand(const QString& executable, const QStringList& arguments, double timeout,
                       qint64 outputLimit, const std::optional<QMap<QString, QString>>& environment = std::nullopt,
                       std::stop_token stop = {});

} // namespace qv::CommandRunner
