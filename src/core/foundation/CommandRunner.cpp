/*
 * Starts one child process and pumps its pipes on the calling thread until the child is reaped and
 * its output drained. run() prepares the argument and environment arrays, spawns, then repeats one
 * cycle: look for an exit, apply cancellation or the time-out, poll, read. readOutput() wraps it
 * with a sink that gathers chunks up to a limit, and readCommand() adds a verdict on the exit
 * status. Errors after the spawn leave as exceptions, and the Child guard then ends whatever still
 * runs.
 */
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/FileDescriptor.hpp"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::CommandRunner {

const char* DiscoveryError::what() const noexcept
{
    switch (kind_) {
    case Kind::invalidOutput: return "invalid output";
    case Kind::failed: return "the tool failed";
    case Kind::timedOut: return "the tool timed out";
    case Kind::oversized: return "the tool's output was too large";
    }
    return "tool error";
}

LaunchError::LaunchError(const QString& executable, int error)
    : std::runtime_error("Could not start " + executable.toStdString() + ": " + std::strerror(error)), error_(error)
{
}

namespace {

constexpr int kPollMs = 10;

// Seconds since boot, unaffected by changes to the wall clock. Time spent suspended counts too, so
// a deadline can pass while the machine sleeps.
double uptime()
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void pause10ms()
{
    timespec ts{0, 10 * 1000 * 1000};
    ::nanosleep(&ts, nullptr);
}

// Kills (with its group, when it has one) and reaps a child still running
// when it goes out of scope on a failure path.
struct Child {
    // Stays -1 until a spawn succeeds. The pid > 0 tests matter because kill() with -1 addresses
    // every process the caller may signal.
    pid_t pid = -1;
    bool ownGroup = false;
    bool reaped = false;

    // Never once reaped: the number may belong to another process by then.
    void signal(int number) const
    {
        if (pid > 0 && !reaped) {
            ::kill(ownGroup ? -pid : pid, number);
        }
    }

    // Blocks until the child is gone; an interrupted wait is repeated so that no zombie stays
    // behind. A second call does nothing, which lets the destructor run after an explicit call.
    void killAndReap()
    {
        if (pid > 0 && !reaped) {
            signal(SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            reaped = true;
        }
    }
    ~Child() { killAndReap(); }
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe openPipe(const QString& executable)
{
    int fds[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
    // write end would hide end of file from the reader. The copies made by dup2 for the child lose
    // the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw LaunchError(executable, errno);
    }
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

} // namespace

Exit run(const QString& executable, const QStringList& arguments, const Options& options, const OutputSink& output,
         std::stop_token stop)
{
    if (!executable.startsWith('/')) {
        throw LaunchError(executable, ENOENT);
    }
    const QByteArray path = FileNameCodec::encode(executable);

    std::vector<QByteArray> argStorage;
    argStorage.push_back(path);
    for (const QString& a : arguments) {
        argStorage.push_back(FileNameCodec::encode(a)); // a path among them keeps its exact bytes
    }
    // These pointers lead into argStorage's arrays, so they are taken once it is complete, and it
    // must stay untouched until posix_spawn returns.
    std::vector<char*> argv;
    for (QByteArray& a : argStorage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const bool customEnvironment = options.environment || !options.environmentOverrides.isEmpty();
    std::vector<QByteArray> envStorage;
    std::vector<char*> envp;
    if (customEnvironment) {
        if (options.environment) {
            for (auto it = options.environment->cbegin(); it != options.environment->cend(); ++it) {
                // Overridden keys are left out here, so the tool sees one entry per name: an
                // inherited LC_ALL=C with an override of C.UTF-8 yields only LC_ALL=C.UTF-8.
                if (!options.environmentOverrides.contains(it.key())) {
                    envStorage.push_back((it.key() + "=" + it.value()).toLocal8Bit());
                }
            }
        } else {
            for (char** e = environ; e && *e; ++e) {
                // The inherited entry is passed on with its exact bytes; only its name is decoded,
                // for the lookup.
                const QByteArray entry(*e);
                const qsizetype equals = entry.indexOf('=');
                const QString name = QString::fromLocal8Bit(equals < 0 ? entry : entry.left(equals));
                if (!options.environmentOverrides.contains(name)) {
                    envStorage.push_back(entry);
                }
            }
        }
        for (auto it = options.environmentOverrides.cbegin(); it != options.environmentOverrides.cend(); ++it) {
            envStorage.push_back((it.key() + "=" + it.value()).toLocal8Bit());
        }
        for (QByteArray& e : envStorage) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
    }

    // Last check before anything is opened or started: a token already stopped launches no tool.
    checkCancellation(stop);
    Pipe out = openPipe(executable);
    Pipe err;
    const bool keepErrors = options.errorLimit > 0;
    if (keepErrors) {
        err = openPipe(executable);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd.get(), 1);
    if (keepErrors) {
        posix_spawn_file_actions_adddup2(&actions, err.writeEnd.get(), 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        // A tool told to end with SIGTERM must not have inherited it blocked or ignored.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // Group 0 makes the child's own pid the group id, which is why Child can signal the group
        // with the negated pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
    }
    Child child;
    child.ownGroup = options.ownProcessGroup;
    const int rc = ::posix_spawn(&child.pid, path.constData(), &actions, &attributes, argv.data(),
                                 customEnvironment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // A failed spawn leaves the pid unspecified; -1 keeps the guard from signalling or waiting
        // for it.
        child.pid = -1;
        throw LaunchError(executable, rc);
    }
    // The parent must drop its own write ends, or read() would never report end of file and the
    // pipes would never count as drained.
    out.writeEnd.reset();
    err.writeEnd.reset();
    // Non-blocking, so that no read can stall the loop and its time-out and cancellation checks.
    // The error end is empty when standard error is not kept.
    for (const FileDescriptor* end : {&out.readEnd, &err.readEnd}) {
        if (*end) {
            ::fcntl(end->get(), F_SETFL, ::fcntl(end->get(), F_GETFL) | O_NONBLOCK);
        }
    }

    const double deadline = uptime() + options.timeout;
    const bool graceful = options.killGrace > 0;
    double terminatedAt = -1; // when SIGTERM went out
    bool cancelled = false;
    int status = 0;
    double exitedAt = 0;

    // SIGTERM, then SIGKILL once the grace has passed; SIGKILL at once without one.
    auto endTool = [&](double now) {
        // Called again on each pass until the tool is reaped. With a grace of 2 s and SIGTERM sent
        // at 30 s, passes before 32 s do nothing and later ones send SIGKILL.
        if (!graceful || (terminatedAt >= 0 && now - terminatedAt >= options.killGrace)) {
            child.signal(SIGKILL);
        } else if (terminatedAt < 0) {
            terminatedAt = now;
            child.signal(SIGTERM);
        }
    };

    Exit exit;
    qint64 kept = 0; // output handed on plus errors kept, against combinedLimit
    // Grants what the shared cap still allows of n bytes and books it. With a cap of 100 and 90
    // kept, a piece of 30 gets 10 and sets truncated; later pieces get 0.
    auto room = [&](qint64 n) {
        const qint64 left = options.combinedLimit > 0 ? std::max<qint64>(options.combinedLimit - kept, 0) : n;
        const qint64 take = std::min(n, left);
        exit.truncated = exit.truncated || take < n;
        kept += take;
        return take;
    };
    std::vector<char> buffer(16384, 0);
    bool outOpen = true;
    bool errOpen = keepErrors;
    for (;;) {
        // The exit is looked for before the clock is tested, so a tool found ended in this pass is
        // not marked as timed out.
        if (!child.reaped) {
            const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
            if (done == child.pid) {
                child.reaped = true;
                exitedAt = uptime();
            } else if (done < 0 && errno != EINTR) {
                child.reaped = true;
                throw DiscoveryError(DiscoveryError::Kind::failed);
            }
        }
        const double now = uptime();
        if (child.reaped) {
            const bool drained = !outOpen && !errOpen;
            // With drainAfterExit 1.0 and an exit seen at 5 s, reading stops at 6 s at the latest;
            // without it the original deadline is the bound.
            const double drainEnd = options.drainAfterExit ? exitedAt + *options.drainAfterExit : deadline;
            if (drained || cancelled || now >= drainEnd) {
                if (!drained && !cancelled && !options.drainAfterExit && !options.reportTimeout) {
                    throw DiscoveryError(DiscoveryError::Kind::timedOut); // a pipe held open past the time-out
                }
                break;
            }
            if (!options.drainAfterExit) {
                checkCancellation(stop); // the wait for its pipes has no bound of its own
            }
        } else if (!cancelled && stop.stop_requested()) {
            // Without a grace the throw itself ends the tool, through Child's destructor. With one
            // the loop must go on, to send SIGKILL when due and keep the pipes flowing meanwhile.
            if (!graceful) {
                throw CancellationError();
            }
            cancelled = true;
            endTool(now);
        } else if (!cancelled && !exit.timedOut && now >= deadline) {
            if (!graceful && !options.reportTimeout) {
                throw DiscoveryError(DiscoveryError::Kind::timedOut);
            }
            exit.timedOut = true;
            endTool(now);
        } else if (cancelled || exit.timedOut) {
            endTool(now);
        }

        pollfd fds[2];
        nfds_t count = 0;
        // Only open pipes are polled: one at end of file would be ready on every pass and turn the
        // wait into a busy loop.
        if (outOpen) {
            fds[count++] = {out.readEnd.get(), POLLIN, 0};
        }
        if (errOpen) {
            fds[count++] = {err.readEnd.get(), POLLIN, 0};
        }
        // Both pipes can close while the tool still runs; sleeping paces the waitpid checks that
        // poll would otherwise pace.
        if (count == 0) {
            pause10ms();
            continue;
        }
        const int ready = ::poll(fds, count, kPollMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw DiscoveryError(DiscoveryError::Kind::failed);
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            // The slot does not tell the stream: once standard output has closed, standard error
            // moves to slot 0.
            const bool isOut = outOpen && fds[i].fd == out.readEnd.get();
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    continue;
                }
                throw DiscoveryError(DiscoveryError::Kind::failed);
            }
            if (n == 0) {
                (isOut ? outOpen : errOpen) = false;
                continue;
            }
            if (!isOut) {
                // errorLimit applies first, then the shared cap. With a limit of 4096 and 4000
                // bytes held, a read of 200 offers 96 to room(), which may cut it further.
                const qint64 fits = std::min<qint64>(n, std::max<qint64>(options.errorLimit - exit.errors.size(), 0));
                exit.truncated = exit.truncated || fits < n;
                exit.errors.append(buffer.data(), room(fits));
                continue;
            }
            // Once the cap is spent this is 0 and the sink is no longer called, though reading
            // goes on.
            const qint64 take = room(n);
            if (take > 0 && output && !output(QByteArrayView(buffer.data(), take))) {
                child.killAndReap();
                // This path skips the decoding of the status, so code, signalled and signal keep
                // their defaults.
                exit.stoppedEarly = true;
                return exit;
            }
        }
    }
    // A stop can arrive during the grace that follows a time-out; cancellation then wins.
    if (cancelled) {
        throw CancellationError();
    }
    if (exit.timedOut && !options.reportTimeout) {
        throw DiscoveryError(DiscoveryError::Kind::timedOut);
    }
    // The loop is left by break only after the child is reaped, so status is filled in here.
    exit.signalled = !WIFEXITED(status);
    exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return exit;
}

Exit readOutput(const QString& executable, const QStringList& arguments, const Options& options,
                qint64 outputLimit, QByteArray& output, std::stop_token stop)
{
    bool oversized = false;
    const Exit exit = run(executable, arguments, options,
                          [&](QByteArrayView chunk) {
                              // A chunk that would cross the limit is refused whole: with a limit
                              // of 8192 and 8000 bytes held, 192 more fit but 200 do not. Bytes
                              // already in output at the call count too.
                              if (output.size() + chunk.size() > outputLimit) {
                                  oversized = true;
                                  return false;
                              }
                              output.append(chunk);
                              return true;
                          },
                          stop);
    // run() returns normally when the sink refuses a chunk, so this flag carries the reason out of
    // the callback.
    if (oversized) {
        throw DiscoveryError(DiscoveryError::Kind::oversized);
    }
    return exit;
}

QByteArray readCommand(const QString& executable, const QStringList& arguments, double timeout,
                       qint64 outputLimit, const std::optional<QMap<QString, QString>>& environment,
                       std::stop_token stop)
{
    Options options;
    options.timeout = timeout;
    options.environment = environment;
    QByteArray output;
    const Exit exit = readOutput(executable, arguments, options, outputLimit, output, stop);
    if (exit.signalled || exit.code != 0) {
        throw DiscoveryError(DiscoveryError::Kind::failed);
    }
    return output;
}

} // namespace qv::CommandRunner
