/*
 * Runs a tool to its end and returns its exit code and captured output, under a time limit and a
 * stop token. Setup prepares arguments, environment and two pipes, then spawns the tool in its own
 * process group. One loop on the calling thread then reaps the tool, sends signals when time is up
 * or a stop is requested, and drains both pipes. Pipe and Group release the descriptors and the
 * process on every way out, including a throw.
 */
#include "core/managed/CapturedRun.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

double monotonic()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Owns both ends. -1 means closed, so code that closes an end by hand must also set it to -1, or
// the destructor would close that number again.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        if (read >= 0) {
            ::close(read);
        }
        if (write >= 0) {
            ::close(write);
        }
    }
};

// Ends and reaps a tool still running when the run leaves early (a throw).
struct Group {
    pid_t pid = -1;
    bool reaped = false;
    ~Group()
    {
        // Once the tool is reaped its pid may be given to another process, so it must not be
        // signalled any more.
        if (pid > 0 && !reaped) {
            ::kill(-pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

// The cap covers both streams together. With a cap of 100, 60 bytes in target and 30 in other, a
// read of 25 adds 10 and sets truncated. The caller goes on reading after that, so the tool does
// not block on a full pipe.
void appendBounded(QByteArray& target, const QByteArray& other, const char* data, ssize_t n, qint64 cap,
                   bool& truncated)
{
    const qint64 room = cap - target.size() - other.size();
    if (room < 1) {
        truncated = true;
        return;
    }
    const qint64 take = std::min<qint64>(room, n);
    if (take < n) {
        truncated = true;
    }
    target.append(data, take);
}

} // namespace

CapturedRun runCaptured(const CapturedRunRequest& request, std::stop_token stop)
{
    checkCancellation(stop);
    const double start = monotonic();
    // posix_spawn does not search PATH and would take a relative name from the current directory.
    if (!request.executable.startsWith('/')) {
        throw CommandRunner::LaunchError(request.executable, ENOENT);
    }
    const QByteArray path = FileNameCodec::encode(request.executable);
    std::vector<QByteArray> argStorage{path};
    for (const QString& a : request.arguments) {
        argStorage.push_back(a.toUtf8());
    }
    // Pointers are taken only when the storage is complete, and the storage has to outlive the
    // spawn call.
    std::vector<char*> argv;
    for (QByteArray& a : argStorage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
        envStorage.push_back((it.key() + '=' + it.value()).toUtf8());
    }
    std::vector<char*> envp;
    for (QByteArray& e : envStorage) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    Pipe out;
    Pipe err;
    for (Pipe* p : {&out, &err}) {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the tool; the copies made by dup2 on 1 and
        // 2 do not carry the flag and stay open.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw CommandRunner::LaunchError(request.executable, errno);
        }
        p->read = fds[0];
        p->write = fds[1];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so the time-out reaches the tool's own children too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // A blocked or ignored signal would be inherited by the tool, and SIGTERM must be able to
    // reach it.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        throw CommandRunner::LaunchError(request.executable, rc);
    }
    // From here a throw kills and reaps the tool. The parent's write ends are closed next, because
    // a pipe reports its end only when no writer is left.
    Group group{pid};
    ::close(out.write);
    out.write = -1;
    ::close(err.write);
    err.write = -1;

    CapturedRun run;
    const double deadline = start + request.timeoutSeconds;
    double terminatedAt = -1;   // when SIGTERM went out (time-out or cancellation)
    bool cancelled = false;
    int status = 0;
    double exitedAt = -1;
    std::vector<char> buffer(65536);

    // Called on every pass once the run must end. With a grace of 2 seconds and SIGTERM sent at
    // 10.0, nothing happens until 12.0, when SIGKILL follows.
    auto endGroup = [&](double now) {
        if (terminatedAt < 0) {
            terminatedAt = now;
            ::kill(-pid, SIGTERM);
        } else if (now - terminatedAt >= request.killGraceSeconds) {
            ::kill(-pid, SIGKILL);
        }
    };

    for (;;) {
        if (!group.reaped) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                group.reaped = true;
                exitedAt = monotonic();
            }
        }
        const double now = monotonic();
        const bool open = out.read >= 0 || err.read >= 0;
        if (group.reaped && (!open || now - exitedAt > 0.5)) {
            break; // ended, and its pipes are drained (or held by a descendant)
        }
        if (!group.reaped) {
            // Looked at only while the tool is unreaped: a stop that comes later still returns the
            // result. Once set, cancelled outranks a time-out.
            if (stop.stop_requested()) {
                cancelled = true;
            }
            if (cancelled) {
                endGroup(now);
            } else if (now >= deadline) {
                run.timedOut = true;
                endGroup(now);
            }
        }
        pollfd fds[2];
        nfds_t count = 0;
        for (int fd : {out.read, err.read}) {
            if (fd >= 0) {
                fds[count++] = pollfd{fd, POLLIN, 0};
            }
        }
        // The tool may close both pipes and keep running; the pause keeps this loop from spinning.
        if (count == 0) {
            timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
            continue;
        }
        // The short wait lets exit, deadline and stop be checked even when the tool is silent.
        const int ready = ::poll(fds, count, 20);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // A closed pipe may report only POLLHUP, and the read is what finds its end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const bool isOut = fds[i].fd == out.read;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                if (isOut) {
                    appendBounded(run.out, run.err, buffer.data(), n, request.outputCap, run.truncated);
                } else {
                    appendBounded(run.err, run.out, buffer.data(), n, request.outputCap, run.truncated);
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                Pipe& p = isOut ? out : err;
                ::close(p.read);
                p.read = -1;
            }
        }
    }
    if (!group.reaped) {
        throw CommandRunner::LaunchError(request.executable, errno);
    }
    if (cancelled) {
        throw CancellationError();
    }
    // A tool ended by a signal gets 128 plus its number, as in shells: SIGKILL (9) gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.durationSeconds = monotonic() - start;
    return run;
}

} // namespace qv
