#pragma once
// Runs one guided action: its read-only preview or its real command.
//
//   auto output = GuidedActionService::preview(spec, stop);            // nullopt: no preview
//   auto [output, receipt] = GuidedActionService::execute(spec, stop); // throws GuidedActionError
//
// The tool is the first of the action's trusted paths that is an executable
// file; no other place is searched and the search path is never consulted.
// It runs with the application's environment minus any inherited Docker
// engine selection (DOCKER_HOST, DOCKER_CONTEXT, DOCKER_TLS_VERIFY,
// DOCKER_CERT_PATH) plus the action's overrides; both output streams are
// captured up to 262,144 bytes together (bytes past that are dropped and
// `truncated` set); a preview gets at most 30 s, a real run the action's
// time-out. The tool runs in a process group of its own: at the time-out or on
// cancellation the group gets SIGTERM, and SIGKILL 3 s later if it has not
// ended. A tool killed by a signal reports exit status 128 + the signal.
//
// Failures: GuidedActionError (not found, time-out, non-zero exit of a real
// run), LaunchError when the tool cannot be started, CancellationError when
// the stop token is stopped (the tool is ended), DiscoveryError failed when
// its output cannot be read. A non-zero exit of a preview is no failure.
// Receipts are returned, never stored.
//
// Blocking: call from background work.

#include "core/managed/GuidedActionSpec.hpp"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace qv {

struct GuidedActionCommandOutput {
    QString executablePath;
    QStringList arguments;
    int exitCode = 0;
    QString stdoutText; // UTF-8, invalid sequences replaced
    QString stderrText;
    bool truncated = false;
    double durationSeconds = 0;

    // Each stream that is not blank, whole, joined by one newline.
    QString combinedOutput() const;
    bool operator==(const GuidedActionCommandOutput&) const = default;
};

struct GuidedActionReceipt {
    QUuid id;
    QString actionID;
    QString title;
    QString owner;
    QString command; // the tool name and execute arguments, not the resolved path
    QDateTime date;
    int exitCode = 0;
    QString outputExcerpt; // the first 1,024 characters of the combined output

    QJsonObject toJson() const;
    static GuidedActionReceipt fromJson(const QJsonObject& object);
    bool operator==(const GuidedActionReceipt&) const = default;
};

class GuidedActionError : public std::exception {
public:
    enum class Kind { binaryNotFound, invalidArgument, timedOut, executionFailed, cancelled };

    static GuidedActionError binaryNotFound(const QString& tool, const QStringList& searched);
    static GuidedActionError invalidArgument(const QString& text);
    static GuidedActionError timedOut(double seconds);
    static GuidedActionError executionFailed(int status, const QString& excerpt);
    static GuidedActionError cancelled();

    Kind kind() const { return kind_; }
    const QStringList& searchedPaths() const { return searched_; }
    QString description() const { return text_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    GuidedActionError(Kind kind, QString text, QStringList searched = {});
    Kind kind_;
    QString text_;
    QStringList searched_;
    QByteArray what_;
};

// One run of a guided action as it is shown: its output (none for an action
// without a preview), or why it failed, or nothing when it was cancelled.
struct GuidedActionRun {
    std::optional<GuidedActionCommandOutput> output;
    std::optional<QString> error;
    bool cancelled = false;
};

namespace GuidedActionService {

constexpr qint64 outputCap = 262144;
constexpr double previewTimeCap = 30;

using IsExecutable = std::function<bool(const QString& path)>;
using Runner = std::function<GuidedActionCommandOutput(const QString& executable, const QStringList& arguments,
                                                       const QMap<QString, QString>& overrides, double timeout,
                                                       std::stop_token stop)>;

std::optional<GuidedActionCommandOutput> preview(const GuidedActionSpec& spec, std::stop_token stop = {},
                                                 const IsExecutable& isExecutable = {}, const Runner& runner = {});

std::pair<GuidedActionCommandOutput, GuidedActionReceipt> execute(const GuidedActionSpec& spec,
                                                                  std::stop_token stop = {},
                                                                  const IsExecutable& isExecutable = {},
                                                                  const Runner& runner = {});

// The preview (or, with execute, the real command) with its failures as
// text: what a sheet shows.
GuidedActionRun run(const GuidedActionSpec& spec, bool execute, std::stop_token stop = {});

GuidedActionCommandOutput defaultRun(const QString& executable, const QStringList& arguments,
                                     const QMap<QString, QString>& overrides, double timeout,
                                     std::stop_token stop = {});

// A regular file (after links) that this process may execute.
bool defaultIsExecutable(const QString& path);

// The application's environment without the Docker engine selection, with
// the overrides set on top.
QMap<QString, QString> cleanedEnvironment(const QMap<QString, QString>& overrides);

} // namespace GuidedActionService

} // namespace qv
