#pragma once
// A fake /proc tree in a temporary folder: the system files the sampler
// reads and one folder per process, with its command line, executable link
// and open files where a test gives them.

#include "core/platform/ProcFileSystem.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <unistd.h>

namespace qvtest {

class FakeProc {
public:
    FakeProc() { QDir().mkpath(root() + "/net"); }

    QString root() const { return dir_.path(); }

    void cpu(std::uint64_t user, std::uint64_t system, std::uint64_t idle, std::uint64_t iowait = 0)
    {
        put("stat", QString("cpu  %1 0 %2 %3 %4 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 5\n")
                        .arg(user).arg(system).arg(idle).arg(iowait));
    }
    void memory(std::uint64_t totalKiB, std::uint64_t availableKiB)
    {
        put("meminfo", QString("MemTotal:       %1 kB\nMemFree:          999 kB\nMemAvailable:   %2 kB\n")
                           .arg(totalKiB).arg(availableKiB));
    }
    void network(std::uint64_t loBytes, std::uint64_t ethIn, std::uint64_t ethOut)
    {
        put("net/dev", QString("Inter-|   Receive                                                |  Transmit\n"
                               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
                               "    lo: %1 10 0 0 0 0 0 0 %1 10 0 0 0 0 0 0\n"
                               "  eth0: %2 20 0 0 0 0 0 0 %3 30 0 0 0 0 0 0\n")
                           .arg(loBytes).arg(ethIn).arg(ethOut));
    }
    void uptime(double seconds) { put("uptime", QString::number(seconds, 'f', 2) + " 1000.00\n"); }

    // A process; ticks of CPU (user + system), start ticks, resident KiB and io bytes.
    void process(int pid, const QString& name, std::uint64_t cpuTicks, std::uint64_t start, std::uint64_t rssKiB,
                 std::uint64_t read, std::uint64_t written)
    {
        const QString p = QString::number(pid);
        put(p + "/comm", name + "\n");
        put(p + "/stat", QString("%1 (%2) S 1 1 1 0 -1 4194560 100 0 0 0 %3 %4 0 0 20 0 1 0 %5 1000 10 "
                                 "18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n")
                             .arg(pid).arg(name).arg(cpuTicks - cpuTicks / 2).arg(cpuTicks / 2).arg(start));
        put(p + "/statm", QString("9000 %1 300 10 0 500 0\n").arg(rssKiB * 1024 / pageSize()));
        put(p + "/status", QString("Name:\t%1\nState:\tS (sleeping)\nVmRSS:\t  %2 kB\nThreads:\t1\n").arg(name).arg(rssKiB));
        io(pid, read, written);
    }
    // A process as the process list reads it: comm, stat with its parent, cmdline (NULs kept).
    void named(int pid, const QString& name, int parent, const QByteArray& cmdline)
    {
        const QString p = QString::number(pid);
        put(p + "/comm", name + "\n");
        put(p + "/stat", QString("%1 (%2) S %3 1 1 0 -1 4194560 100 0 0 0 7 3 0 0 20 0 1 0 500 1000 10\n")
                             .arg(pid).arg(name).arg(parent));
        writeFile(root() + "/" + p + "/cmdline", cmdline);
    }
    // <pid>/exe points at target (bytes: any file name).
    void executable(int pid, const QByteArray& target)
    {
        QDir().mkpath(root() + "/" + QString::number(pid));
        ::symlink(target.constData(), (QFile::encodeName(root()) + "/" + QByteArray::number(pid) + "/exe").constData());
    }
    // <pid>/fd/<fd> points at path, as the kernel's links to open files do.
    void opens(int pid, int fd, const QString& path)
    {
        const QString folder = root() + "/" + QString::number(pid) + "/fd";
        QDir().mkpath(folder);
        ::symlink(QFile::encodeName(path).constData(), QFile::encodeName(folder + "/" + QString::number(fd)).constData());
    }
    void io(int pid, std::uint64_t read, std::uint64_t written)
    {
        put(QString::number(pid) + "/io", QString("rchar: 1\nwchar: 2\nsyscr: 3\nsyscw: 4\nread_bytes: %1\n"
                                                   "write_bytes: %2\ncancelled_write_bytes: 0\n")
                                               .arg(read).arg(written));
    }
    // Reading io fails (another user's process), while the process stays.
    void refuseIo(int pid)
    {
        const QString path = root() + "/" + QString::number(pid) + "/io";
        QFile::remove(path);
        QDir().mkpath(path);
    }
    void end(int pid) { QDir(root() + "/" + QString::number(pid)).removeRecursively(); }
    // Listed, but gone by the time it is read.
    void vanishing(int pid)
    {
        ::symlink("/nonexistent/ended", QFile::encodeName(root() + "/" + QString::number(pid)).constData());
    }

    static std::uint64_t pageSize() { return std::uint64_t(::sysconf(_SC_PAGESIZE)); }
    static std::uint64_t ticks(double seconds) { return std::uint64_t(seconds * double(qv::ProcFileSystem::ticksPerSecond())); }

private:
    void put(const QString& relative, const QString& text) { writeFile(root() + "/" + relative, text.toUtf8()); }

    QTemporaryDir dir_;
};

} // namespace qvtest
