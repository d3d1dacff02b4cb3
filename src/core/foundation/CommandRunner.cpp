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

// Kills and reaps a child still running when it goes out of scope on a
// failure path.
struct Child {
    pid_t pid = -1;
    bool reaped = false;

    void killAndReap()
    {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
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
        argStorage.push_back(a.toLocal8Bit());
    }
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
                if (!options.environmentOverrides.contains(it.key())) {
                    envStorage.push_back((it.key() + "=" + it.value()).toLocal8Bit());
                }
            }
        } else {
            for (char** e = environ; e && *e; ++e) {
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
    Child child;
    const int rc = ::posix_spawn(&child.pid, path.constData(), &actions, nullptr, argv.data(),
                                 customEnvironment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        child.pid = -1;
        throw LaunchError(executable, rc);
    }
    out.writeEnd.reset();
    err.writeEnd.reset();
    for (const FileDescriptor* end : {&out.readEnd, &err.readEnd}) {
        if (*end) {
            ::fcntl(end->get(), F_SETFL, ::fcntl(end->get(), F_GETFL) | O_NONBLOCK);
        }
    }

    const double deadline = uptime() + options.timeout;
    checkCancellation(stop);

    Exit exit;
    std::vector<char> buffer(16384, 0);
    bool outOpen = true;
    bool errOpen = keepErrors;
    while (outOpen || errOpen) {
        if (uptime() >= deadline) {
            throw DiscoveryError(DiscoveryError::Kind::timedOut);
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (outOpen) {
            fds[count++] = {out.readEnd.get(), POLLIN, 0};
        }
        if (errOpen) {
            fds[count++] = {err.readEnd.get(), POLLIN, 0};
        }
        const int ready = ::poll(fds, count, kPollMs);
        checkCancellation(stop);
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
                const qint64 room = options.errorLimit - exit.errors.size();
                exit.errors.append(buffer.data(), std::clamp<qint64>(n, 0, std::max<qint64>(room, 0)));
                continue;
            }
            if (output && !output(QByteArrayView(buffer.data(), n))) {
                child.killAndReap();
                exit.stoppedEarly = true;
                return exit;
            }
        }
    }
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            child.reaped = true;
            exit.signalled = !WIFEXITED(status);
            exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exit;
        }
        if (done < 0 && errno != EINTR) {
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

QByteArray readCommand(const QString& executable, const QStringList& arguments, double timeout,
                       qint64 outputLimit, const std::optional<QMap<QString, QString>>& environment,
                       std::stop_token stop)
{
    Options options;
    options.timeout = timeout;
    options.environment = environment;
    QByteArray output;
    bool oversized = false;
    const Exit exit = run(executable, arguments, options,
                          [&](QByteArrayView chunk) {
                              if (output.size() + chunk.size() > outputLimit) {
                                  oversized = true;
                                  return false;
                              }
                              output.append(chunk);
                              return true;
                          },
                          stop);
    if (oversized) {
        throw DiscoveryError(DiscoveryError::Kind::oversized);
    }
    if (exit.signalled || exit.code != 0) {
        throw DiscoveryError(DiscoveryError::Kind::failed);
    }
    return output;
}

} // namespace qv::CommandRunner
