/*
 * Runs an external program and returns what it wrote to standard output, bounded by a time limit,
 * a size limit and a stop token. readCommand spawns the child on a pipe, polls the pipe until end
 * of file, then polls for the exit status under the same deadline. Output is returned only after
 * exit code 0; otherwise an exception leaves the function and the Child guard kills and reaps what
 * still runs and closes the pipe.
 */
#include "core/managed/SimulatorStorage.hpp"
#include "core/platform/FileNameCodec.hpp"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::SimulatorStorage {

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

// Seconds on a clock that wall-clock changes do not move and that keeps counting during suspend,
// so time asleep uses up the timeout too.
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

// Owns the child and the pipe; kills and reaps a child still running when it
// goes out of scope on a failure path.
struct Child {
    pid_t pid = -1;
    // Set once there is nothing left to wait for. After that the number may belong to another
    // process, so the destructor must not signal it.
    bool reaped = false;
    int readEnd = -1;
    int writeEnd = -1;

    ~Child()
    {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            int status = 0;
            // A signal can interrupt the wait; giving up there would leave a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (readEnd >= 0) {
            ::close(readEnd);
        }
        if (writeEnd >= 0) {
            ::close(writeEnd);
        }
    }
};

} // namespace

QByteArray readCommand(const QString& executable, const QStringList& arguments, double timeout,
                       qint64 outputLimit, const std::optional<QMap<QString, QString>>& environment,
                       std::stop_token stop)
{
    // posix_spawn does not search PATH, and a relative name would depend on the current folder, so
    // it is reported as not found.
    if (!executable.startsWith('/')) {
        throw LaunchError(executable, ENOENT);
    }
    const QByteArray path = FileNameCodec::encode(executable);

    // Owns the bytes that argv points into, so it must outlive the posix_spawn call.
    std::vector<QByteArray> argStorage;
    argStorage.push_back(path);
    for (const QString& a : arguments) {
        argStorage.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& a : argStorage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::vector<QByteArray> envStorage;
    std::vector<char*> envp;
    // A given map replaces the whole environment, and an empty map gives the child an empty one.
    // Without a map the child inherits ours.
    if (environment) {
        for (auto it = environment->cbegin(); it != environment->cend(); ++it) {
            envStorage.push_back((it.key() + "=" + it.value()).toLocal8Bit());
        }
        for (QByteArray& e : envStorage) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
    }

    Child child;
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile, where an inherited
    // write end would hold back end of file. The duplicate on descriptor 1 does not carry the
    // flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw LaunchError(executable, errno);
    }
    child.readEnd = fds[0];
    child.writeEnd = fds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child.writeEnd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(),
                                 environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw LaunchError(executable, rc);
    }
    // From here the guard owns the process, so any later throw ends it. The read end is made
    // non-blocking so that the loop below can look at the deadline while the child is silent.
    child.pid = pid;
    ::fcntl(child.readEnd, F_SETFL, ::fcntl(child.readEnd, F_GETFL) | O_NONBLOCK);
    ::close(child.writeEnd);
    // With our own copy of the write end open, the read would never report end of file. The -1
    // keeps the destructor from closing the number twice.
    child.writeEnd = -1;

    const double deadline = uptime() + timeout;
    checkCancellation(stop);

    QByteArray output;
    std::vector<char> buffer(16384, 0);
    for (;;) {
        if (uptime() >= deadline) {
            throw DiscoveryError(DiscoveryError::Kind::timedOut);
        }
        const ssize_t n = ::read(child.readEnd, buffer.data(), buffer.size());
        if (n > 0) {
            // Tested before appending, so exactly outputLimit bytes still pass: with a limit of
            // 100 and 90 held, 10 more are accepted and 11 throw.
            if (output.size() + n > outputLimit) {
                throw DiscoveryError(DiscoveryError::Kind::oversized);
            }
            output.append(buffer.data(), n);
            checkCancellation(stop);
            continue;
        }
        if (n < 0) {
            // EAGAIN means the pipe is empty but a writer still has it open.
            if (errno == EAGAIN || errno == EINTR) {
                pause10ms();
                checkCancellation(stop);
                continue;
            }
            throw DiscoveryError(DiscoveryError::Kind::failed);
        }
        break; // end of file
    }
    // End of file only says that the output was closed; the child may still be running, so its
    // exit is awaited without blocking.
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            child.reaped = true;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                throw DiscoveryError(DiscoveryError::Kind::failed);
            }
            return output;
        }
        if (done < 0 && errno != EINTR) {
            // waitpid has no such child to give, so the destructor must neither kill nor wait for
            // it.
            child.reaped = true;
            throw DiscoveryError(DiscoveryError::Kind::failed);
        }
        checkCancellation(stop);
        if (!(deadline > uptime())) {
            throw DiscoveryError(DiscoveryError::Kind::timedOut);
        }
        pause10ms();
    }
}

} // namespace qv::SimulatorStorage
