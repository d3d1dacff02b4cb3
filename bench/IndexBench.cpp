// Index reader and side-by-side benchmarks.
//
//   quorvane-bench page INDEX FOLDER [OFFSET]   (one page through the folder pager's reader)
//   quorvane-bench compare PATH                 (this scan beside other disk-usage tools)

#include "Bench.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/scan/ScanIndexReaders.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder pager asks for one row more than it shows.
constexpr qint64 kPageRows = 501;

int page(const QStringList& args)
{
    // Starts as the check on the argument count; with three arguments toLongLong then overwrites
    // it with whether OFFSET parsed. One test below thus covers both.
    bool ok = args.size() == 2 || args.size() == 3;
    const qint64 offset = args.size() == 3 ? args[2].toLongLong(&ok) : 0;
    if (!ok || offset < 0) {
        std::fprintf(stderr, "usage: quorvane-bench page INDEX FOLDER [OFFSET]\n");
        return 2;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        const auto rows = qv::ScanIndexReaders::children(args[0], args[1], kPageRows, offset);
        const double first = double(timer.nsecsElapsed()) / 1e6;
        // The first read counts towards the best, so the four repeats make five in all. It is also
        // printed by itself, since it may meet a colder cache than the others.
        double best = first;
        for (int i = 0; i < 4; ++i) {
            timer.restart();
            qv::ScanIndexReaders::children(args[0], args[1], kPageRows, offset);
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("rows=%zu offset=%lld ms=%.2f best_of_5_ms=%.2f\n", rows.size(), static_cast<long long>(offset),
                    first, best);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "page failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

// The defaults describe a program that never ran: started stays false only when fork fails. A
// program that could not be executed still counts as started and shows status 127.
struct Run {
    bool started = false;
    int status = 0;
    double seconds = 0;
    double peakRssMb = 0;
};

// Runs a program with its output discarded and measures it alone: wall time
// and the peak resident size of that child.
Run runMeasured(const std::vector<std::string>& argv)
{
    // Holds pointers into argv's strings, so argv must stay unchanged until the child has called
    // execv. The list is built before the fork, leaving the child only system calls to make. execv
    // needs the closing null pointer.
    std::vector<char*> pointers;
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return {};
    }
    // The child leaves through execv or _exit. _exit skips the exit handlers and the stdio flush,
    // so output the parent had buffered is not written twice. execv does not search PATH, so the
    // first argument must be a path to the program.
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    Run run;
    run.started = true;
    struct rusage usage {};
    int status = 0;
    // A signal can interrupt the wait; it is then repeated, so that the child is reaped and its
    // usage filled in.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    // Folds both endings into one number as shells do: an exit code stays as it is, while a child
    // killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

int compare(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvane-bench compare PATH\n");
        return 2;
    }
    const std::string path = qv::FileNameCodec::encode(args[0]).toStdString();
    // Holds the databases the contenders write. It must live until the last run ends, and its
    // destructor removes the directory.
    QTemporaryDir work;
    const std::string self = qv::FileNameCodec::encode(QCoreApplication::applicationFilePath()).toStdString();
    const std::string data = qv::FileNameCodec::encode(work.path()).toStdString();

    struct Contender {
        const char* label;
        QString program; // empty: this executable
        std::vector<std::string> arguments;
    };
    const std::vector<Contender> contenders{
        {"quorvane-bench scan", {}, {"scan", "--data-dir", data + "/quorvane", path}},
        {"gdu -n", "gdu", {"-n", path}},
        {"ncdu -o /dev/null", "ncdu", {"-o", "/dev/null", path}},
        // Its database goes to a temporary file, not the user's own.
        {"duc index", "duc", {"index", "-d", data + "/duc.db", path}},
    };

    // One untimed walk first, so every contender meets the same warm tree.
    runMeasured({self, "scan", "--summary", path});
    for (const Contender& contender : contenders) {
        std::string program = self;
        if (!contender.program.isEmpty()) {
            // Resolves the bare name through PATH, because runMeasured needs a path. A tool that
            // is not found gets a line of its own and the comparison goes on.
            const QString found = QStandardPaths::findExecutable(contender.program);
            if (found.isEmpty()) {
                std::printf("%-20s not installed\n", contender.label);
                std::fflush(stdout);
                continue;
            }
            program = qv::FileNameCodec::encode(found).toStdString();
        }
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), contender.arguments.begin(), contender.arguments.end());
        const Run run = runMeasured(argv);
        if (!run.started) {
            std::printf("%-20s could not be started\n", contender.label);
        } else {
            std::printf("%-20s seconds=%.3f peak_rss_mb=%.1f exit=%d\n", contender.label, run.seconds, run.peakRssMb,
                        run.status);
        }
        // Output to a pipe or file is buffered in blocks; flushing shows each row as soon as its
        // run ends.
        std::fflush(stdout);
    }
    // The contenders' own exit codes appear only in their rows and do not change this result.
    return 0;
}

} // namespace

QV_BENCH("page", "INDEX FOLDER [OFFSET]", page);
// The macro builds the variable's name from __LINE__, so the two registrations in this file need
// lines of their own.
QV_BENCH("compare", "PATH", compare);
