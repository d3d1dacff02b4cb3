#pragma once
// The one reader of the kernel's process and system files under a proc root
// ("/proc" in the application, a fake tree in tests): the system monitor,
// the process list, the running-application check and the cleanup policy
// (which program is running) all read through it.
// Stateless; any thread.
//
// A process can end at any moment between listing and reading: a read that
// fails because the process's folder is gone reports `gone`, one refused for
// another reason (another user's `io`, say) reports `unreadable`, so callers
// can skip the first and keep a name-only row for the second.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace qv::ProcFileSystem {

enum class Outcome { ok, gone, unreadable };

template <typename T>
struct Read {
    Outcome outcome = Outcome::unreadable;
    T value{};
    bool ok() const { return outcome == Outcome::ok; }
};

struct Stat {
    // The name between the parentheses (the same as comm).
    QString name;
    // The parent's pid (0 for the first process).
    std::int32_t parent = 0;
    // utime + stime, in clock ticks.
    std::uint64_t cpuTicks = 0;
    // Start time after boot, in clock ticks; a new value under the same pid is another process.
    std::uint64_t startTicks = 0;
};

struct Io {
    std::uint64_t readBytes = 0;
    std::uint64_t writeBytes = 0;
};

// A file by device and inode: every name of one file gives the same key.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

// The per-process files of one proc root. Keeps the root folder open, so a
// reading opens each file relative to it into a stack buffer: the sampler
// reads three files per process twice a second and must stay cheap.
class Processes {
public:
    explicit Processes(const QString& root);
    ~Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    // Numeric entries of the root, in ascending order; empty when unreadable.
    std::vector<std::int32_t> list() const;
    // comm without its line feed, invalid UTF-8 as U+FFFD.
    Read<QString> name(std::int32_t pid) const;
    // The name a person knows the process by: comm, unless the kernel cut it
    // at 15 bytes ("dbus-run-sessio"); then the file name of the executable,
    // else of the command line's first word, that comm is the start of.
    QString programName(std::int32_t pid, const QString& comm) const;
    Read<Stat> stat(std::int32_t pid) const;
    // Resident memory in bytes (statm's resident pages, the figure status shows as VmRSS).
    Read<std::uint64_t> residentBytes(std::int32_t pid) const;
    Read<Io> io(std::int32_t pid) const;
    // The first 8 KiB of <pid>/<file> as they are ("cmdline" keeps its NULs, "cgroup" its lines).
    Read<QByteArray> bytes(std::int32_t pid, const char* file) const;
    // Where <pid>/exe points; the kernel's text as bytes (a file name), without decoding.
    Read<QByteArray> executable(std::int32_t pid) const;
    // The files the process holds open (<pid>/fd), each once.
    Read<std::vector<FileKey>> openFiles(std::int32_t pid) const;

private:
    // Reads <pid>/<file> NUL-terminated into buffer; the length, or -1 with the outcome set.
    long read(std::int32_t pid, const char* file, char* buffer, long size, Outcome* outcome) const;
    // Why a call on <pid>/… failed (errno as it left it): gone or unreadable.
    Outcome failure(std::int32_t pid) const;

    int root_ = -1;
};

struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t idle = 0;
};
// The aggregate "cpu" line of <root>/stat: busy = user + nice + system + irq
// + softirq + steal, idle = idle + iowait.
std::optional<CpuTimes> cpuTimes(const QString& root);

struct Memory {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};
// MemTotal and MemAvailable of <root>/meminfo, in bytes.
std::optional<Memory> memory(const QString& root);

struct NetTotals {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};
// Byte counters of <root>/net/dev summed over every interface but "lo".
std::optional<NetTotals> network(const QString& root);

// Seconds since boot, from <root>/uptime.
std::optional<double> uptime(const QString& root);

// This process's resident memory in bytes (<root>/self/statm), without
// opening the root as Processes does: the scan asks for it often.
std::optional<std::uint64_t> ownResidentBytes(const QString& root = QStringLiteral("/proc"));

// Where this process's executable lies (<root>/self/exe), as bytes (a file
// name), without the " (deleted)" the kernel adds once it was replaced on
// disk; nullopt when the link cannot be read.
std::optional<QByteArray> ownExecutable(const QString& root = QStringLiteral("/proc"));

// Clock ticks per second (sysconf(_SC_CLK_TCK)).
long ticksPerSecond();

} // namespace qv::ProcFileSystem
