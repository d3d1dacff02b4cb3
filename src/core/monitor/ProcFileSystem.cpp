/*
 * Reads the kernel's text files under a given root and parses them into numbers, for single
 * processes and for the whole machine. Each call opens, reads and closes its file again, so no
 * state is shared but the cached tick rate. Process files go through readProcessFile(), which
 * pairs the parsed value with an outcome: ok, gone or unreadable. Machine-wide files go straight
 * through slurp() and give an empty optional on failure. Counters are returned as cumulative
 * totals; turning them into rates is left to the caller.
 */
#include "core/monitor/ProcFileSystem.hpp"

#include <QList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace qv::ProcFileSystem {

namespace {

QByteArray pidPath(const QString& root, std::int32_t pid, const char* file)
{
    return (root + u'/' + QString::number(pid) + u'/' + QLatin1String(file)).toLocal8Bit();
}

// The whole of a small file; errno says why it failed.
std::optional<QByteArray> slurp(const QByteArray& path)
{
    // Close-on-exec keeps the descriptor from being inherited by a program this process starts in
    // the meantime.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[4096];
    // Files under /proc do not report their real size, so the loop reads until read() returns 0
    // instead of sizing the buffer up front.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close() may overwrite errno, and failure() still needs the reason the read failed.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// A failed read of a process file: gone when the process's folder is gone
// (it ended), else unreadable.
Outcome failure(const QString& root, std::int32_t pid)
{
    // Taken before anything else, because the calls below can change errno. It must still hold the
    // value slurp() left, so nothing that sets errno may come between the two.
    const int saved = errno;
    if (saved == ENOENT || saved == ESRCH) {
        const QByteArray folder = (root + u'/' + QString::number(pid)).toLocal8Bit();
        // ENOENT alone does not prove that the process ended: the one file may be absent while the
        // folder exists, and that counts as unreadable. Other errors, such as EACCES, skip this
        // check.
        if (::access(folder.constData(), F_OK) != 0) {
            return Outcome::gone;
        }
    }
    return Outcome::unreadable;
}

// Reads one file of a process and hands its bytes to `parse`, which returns an empty optional for
// text it cannot use. Such text counts as unreadable, never as gone. The value means something
// only when the outcome is ok; otherwise it is default-constructed.
template <typename T, typename Parse>
Read<T> readProcessFile(const QString& root, std::int32_t pid, const char* file, Parse parse)
{
    const std::optional<QByteArray> bytes = slurp(pidPath(root, pid, file));
    if (!bytes) {
        return {failure(root, pid), {}};
    }
    std::optional<T> value = parse(*bytes);
    if (!value) {
        return {Outcome::unreadable, {}};
    }
    return {Outcome::ok, *value};
}

// Accepts a whole unsigned decimal number with blanks around it. Empty text, a minus sign,
// trailing characters or a value beyond 64 bits give none.
std::optional<std::uint64_t> number(QByteArrayView text)
{
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// The value of "Key:   1234 kB" in a status-style file, scaled by its unit.
std::optional<std::uint64_t> field(const QByteArray& bytes, const QByteArray& key)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            end = bytes.size();
        }
        // The key must start the line and be followed directly by the colon, so looking for
        // "write_bytes" does not match "cancelled_write_bytes". The length test comes first and
        // keeps at() inside the line.
        if (end - at > key.size() && bytes.at(at + key.size()) == ':' &&
            QByteArrayView(bytes.constData() + at, key.size()) == key) {
            QByteArray rest = bytes.mid(at + key.size() + 1, end - at - key.size() - 1).trimmed();
            // "VmRSS:   1234 kB" leaves "1234 kB", which becomes 1234 × 1024 = 1,263,616. A value
            // without the suffix, as in io, is taken as it stands.
            std::uint64_t scale = 1;
            if (rest.endsWith("kB")) {
                scale = 1024;
                rest.chop(2);
            }
            const std::optional<std::uint64_t> value = number(rest);
            return value ? std::optional<std::uint64_t>(*value * scale) : std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace

// The pids come in directory order, unsorted. A root that cannot be opened gives an empty list,
// the same as a root without processes.
std::vector<std::int32_t> listPids(const QString& root)
{
    std::vector<std::int32_t> pids;
    DIR* dir = ::opendir(root.toLocal8Bit().constData());
    if (!dir) {
        return pids;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Process folders are named by a pid without leading zeros, so this drops ".", ".." and
        // names such as "meminfo" before any parsing.
        if (*name < '1' || *name > '9') {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        // strtol() stops at the first character that is no digit, so the end check rejects a name
        // like "12ab"; the range check makes the narrowing cast lossless.
        if (end && *end == '\0' && pid > 0 && pid <= INT32_MAX) {
            pids.push_back(std::int32_t(pid));
        }
    }
    ::closedir(dir);
    return pids;
}

Read<QString> name(const QString& root, std::int32_t pid)
{
    // Only the newline that ends the file is removed; blanks in the name itself stay.
    return readProcessFile<QString>(root, pid, "comm", [](const QByteArray& bytes) -> std::optional<QString> {
        QByteArray text = bytes;
        if (text.endsWith('\n')) {
            text.chop(1);
        }
        if (text.isEmpty()) {
            return std::nullopt;
        }
        return QString::fromUtf8(text);
    });
}

Read<Stat> stat(const QString& root, std::int32_t pid)
{
    return readProcessFile<Stat>(root, pid, "stat", [](const QByteArray& bytes) -> std::optional<Stat> {
        // The name in parentheses may hold blanks and parentheses: fields
        // are counted from the last ')'.
        const qsizetype open = bytes.indexOf('(');
        const qsizetype close = bytes.lastIndexOf(')');
        if (open < 0 || close < open) {
            return std::nullopt;
        }
        // Skipping two characters passes the ")" and the blank after it, so the list starts at
        // field 3 and field n has index n - 3: utime is at 11, stime at 12 and starttime at 19.
        const QList<QByteArray> fields = bytes.mid(close + 2).simplified().split(' ');
        // After the name: state is field 3, utime 14, stime 15, starttime 22.
        const auto at = [&](int field) { return field - 3 < fields.size() ? number(fields[field - 3]) : std::nullopt; };
        const auto user = at(14);
        const auto system = at(15);
        const auto start = at(22);
        if (!user || !system || !start) {
            return std::nullopt;
        }
        // For "7 (a) b) S …" the name is "a) b". Both times are in clock ticks, which
        // ticksPerSecond() relates to seconds.
        return Stat{QString::fromUtf8(bytes.mid(open + 1, close - open - 1)), *user + *system, *start};
    });
}

Read<std::uint64_t> residentBytes(const QString& root, std::int32_t pid)
{
    return readProcessFile<std::uint64_t>(root, pid, "status",
                                          [](const QByteArray& bytes) -> std::optional<std::uint64_t> {
                                              // Tells a real status file from other text, so that
                                              // a missing VmRSS line below can be read as 0.
                                              // Kernel threads have no such line.
                                              if (!bytes.contains("Name:")) {
                                                  return std::nullopt;
                                              }
                                              return field(bytes, "VmRSS").value_or(0);
                                          });
}

Read<Io> io(const QString& root, std::int32_t pid)
{
    return readProcessFile<Io>(root, pid, "io", [](const QByteArray& bytes) -> std::optional<Io> {
        const auto read = field(bytes, "read_bytes");
        const auto written = field(bytes, "write_bytes");
        // Both counters are required, so a caller never gets one direction with a made-up 0 for
        // the other.
        if (!read || !written) {
            return std::nullopt;
        }
        return Io{*read, *written};
    });
}

std::optional<CpuTimes> cpuTimes(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp((root + QStringLiteral("/stat")).toLocal8Bit());
    // The blank matters: "cpu " is the line for all processors together, while "cpu0" and the like
    // are single ones.
    if (!bytes || !bytes->startsWith("cpu ")) {
        return std::nullopt;
    }
    const QByteArray line = bytes->left(bytes->indexOf('\n'));
    const QList<QByteArray> fields = line.simplified().split(' ');
    // fields[0] is the label, hence the offset of one. Columns that are absent stay 0: "cpu  10 0
    // 5 80 5" gives 15 busy and 85 idle ticks, with iowait counted as idle.
    std::uint64_t values[8] = {};
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        values[i] = number(fields[i + 1]).value_or(0);
    }
    // user nice system idle iowait irq softirq steal (guest time is already in user).
    return CpuTimes{values[0] + values[1] + values[2] + values[5] + values[6] + values[7], values[3] + values[4]};
}

std::optional<Memory> memory(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp((root + QStringLiteral("/meminfo")).toLocal8Bit());
    if (!bytes) {
        return std::nullopt;
    }
    const auto total = field(*bytes, "MemTotal");
    const auto available = field(*bytes, "MemAvailable");
    if (!total || !available) {
        return std::nullopt;
    }
    return Memory{*total, *available};
}

std::optional<NetTotals> network(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp((root + QStringLiteral("/net/dev")).toLocal8Bit());
    if (!bytes) {
        return std::nullopt;
    }
    NetTotals totals;
    // Separates no usable interface, which gives none, from interfaces that have carried no
    // traffic, which give totals of 0.
    bool any = false;
    for (const QByteArray& line : bytes->split('\n')) {
        // Splitting at the colon first matters because a counter may follow it without a blank, as
        // in "eth0:123".
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue; // the two header lines
        }
        // Loopback traffic never leaves the machine, so it is kept out of the totals.
        if (line.left(colon).trimmed() == "lo") {
            continue;
        }
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (fields.size() < 9) {
            continue;
        }
        // The receive side has eight columns and starts with its bytes, so index 8 holds the bytes
        // sent.
        totals.received += number(fields[0]).value_or(0);
        totals.sent += number(fields[8]).value_or(0);
        any = true;
    }
    return any ? std::optional<NetTotals>(totals) : std::nullopt;
}

std::optional<double> uptime(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp((root + QStringLiteral("/uptime")).toLocal8Bit());
    if (!bytes) {
        return std::nullopt;
    }
    bool ok = false;
    // The file holds two numbers and the first is the time since boot. value(0) is safe on an
    // empty list, and the conversion then fails.
    const double seconds = bytes->split(' ').value(0).toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

long ticksPerSecond()
{
    // Asked once and kept, with thread-safe initialisation. The fallback of 100 also guarantees a
    // positive divisor.
    static const long ticks = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100;
    }();
    return ticks;
}

} // namespace qv::ProcFileSystem
