#pragma once
// Runs one outside tool to its end and captures both output streams.
//
//   CapturedRun r = runCaptured({"/usr/bin/brew", {"cleanup"}, environment, 120.0, 262144}, stop);
//
// The tool is started by absolute path with an argument list, never through a
// shell and never looked up on the search path, in its own process group with
// the given environment and standard input from the null device. Standard
// output and standard error are read as they arrive (so the tool never blocks
// on a full pipe) into buffers that share one byte cap; bytes over the cap are
// read and dropped and `truncated` is set.
//
// At the time-out the process group gets SIGTERM, and SIGKILL after the grace
// period when it has not ended; the run then reports timedOut. A tool that
// ended before the time-out is never reported as timed out. When the stop
// token is stopped the group is ended the same way and CancellationError is
// thrown. Whatever the pipes still hold when the tool ends is read before the
// result is built (briefly: a descendant that keeps a pipe open does not hold
// the run).
//
// Blocking: call from background work. Throws LaunchError when the tool cannot
// be started.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace qv {

struct CapturedRunRequest {
    QString executable;
    QStringList arguments;
    QMap<QString, QString> environment; // the whole environment of the tool
    double timeoutSeconds = 30;
    qint64 outputCap = 262144;          // shared by both streams
    double killGraceSeconds = 3;
};

struct CapturedRun {
    int exitCode = 0;       // exit status; 128 + signal number for a signalled end
    QByteArray out;
    QByteArray err;
    bool truncated = false;
    bool timedOut = false;
    double durationSeconds = 0;
};

CapturedRun runCaptured(const CapturedRunRequest& request, std::stop_token stop = {});

} // namespace qv
