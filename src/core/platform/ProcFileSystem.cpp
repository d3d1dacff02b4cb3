/*
 * Turns the text the kernel gives under a proc root into numbers, names and file keys. Per-process
 * readings go through Processes, which holds a descriptor on the root and opens each file relative
 * to it; its private read() fills the caller's buffer and lets failure() judge from errno whether
 * the process ended. The system-wide text files are read by full path through slurp(), with
 * nullopt when the file or the expected text is absent. errno links these steps, so it has to
 * survive any close() between a failing call and its test.
 */
#include "core/platform/ProcFileSystem.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::ProcFileSystem {

namespace {

// The whole of a small file; errno says why it failed.
std::optional<QByteArray> slurp(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[4096];
    // Files under /proc report a size of 0, so the length cannot be asked for beforehand; reading
    // goes on until a read gives 0 bytes.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close() may overwrite errno, so the value of the failed read is put back for the
            // caller.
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

// The resident pages of a statm text ("size resident shared …"), in bytes.
std::optional<std::uint64_t> statmResident(const char* text)
{
    // Asked once, as the page size stays the same while the program runs. With pages of 4096
    // bytes, "5000 1200 300" gives 1200 * 4096 = 4915200.
    static const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    // strtoull leaves end at the start when it finds no digits, which tells a missing number from
    // a real 0.
    if (end == text) {
        return std::nullopt;
    }
    const char* next = end;
    const std::uint64_t pages = std::strtoull(next, &end, 10);
    if (end == next) {
        return std::nullopt;
    }
    return pages * page;
}

// Blanks around the digits are fine; empty text or other characters give nullopt, not 0.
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
        // The colon has to follow the key at once, so a longer key with the same beginning does
        // not match. The length test comes first and keeps at() inside the line.
        if (end - at > key.size() && bytes.at(at + key.size()) == ':' &&
            QByteArrayView(bytes.constData() + at, key.size()) == key) {
            QByteArray rest = bytes.mid(at + key.size() + 1, end - at - key.size() - 1).trimmed();
            std::uint64_t scale = 1;
            if (rest.endsWith("kB")) {
                // "MemTotal: 2048 kB" leaves "2048 " once the unit is cut; number() trims it, and
                // the result is 2048 * 1024 = 2097152.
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

// A root that cannot be opened does not make construction fail: root_ is -1, list() is empty and
// the readings come back without a value.
Processes::Processes(const QString& root)
    : root_(::open(FileNameCodec::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

Processes::~Processes()
{
    if (root_ >= 0) {
        ::close(root_);
    }
}

std::vector<std::int32_t> Processes::list() const
{
    std::vector<std::int32_t> pids;
    // fdopendir takes over the descriptor and closedir closes it, so root_ itself must not be
    // passed. Opening "." also gives this listing its own read position, which a duplicate of
    // root_ would share with other calls.
    const int fd = root_ >= 0 ? ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) {
            ::close(fd);
        }
        return pids;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Process folders begin with a digit from 1 to 9, so "self", "." and the like drop out
        // before strtol.
        if (*name < '1' || *name > '9') {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        // The whole name has to be digits: "12ab" stops strtol at the 'a' and is left out.
        if (end && *end == '\0' && pid > 0 && pid <= INT32_MAX) {
            pids.push_back(std::int32_t(pid));
        }
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

Outcome Processes::failure(std::int32_t pid) const
{
    // Gone when the process's folder is gone (it ended), else refused.
    const int error = errno;
    char folder[16];
    std::snprintf(folder, sizeof folder, "%d", int(pid));
    // ENOENT also comes from a file that a live process lacks, and ESRCH from reading a file
    // opened just before the process ended. Neither counts as gone unless the lookup of the folder
    // fails as well.
    const bool missing = (error == ENOENT || error == ESRCH) && ::faccessat(root_, folder, F_OK, 0) != 0;
    return missing ? Outcome::gone : Outcome::unreadable;
}

// One byte is kept for the NUL, so a buffer of 256 takes 255 bytes of text, and a longer file is
// cut without a sign to the caller. An empty file is a success of length 0.
long Processes::read(std::int32_t pid, const char* file, char* buffer, long size, Outcome* outcome) const
{
    char path[64];
    std::snprintf(path, sizeof path, "%d/%s", int(pid), file);
    const int fd = root_ >= 0 ? ::openat(root_, path, O_RDONLY | O_CLOEXEC) : -1;
    long length = -1;
    if (fd >= 0) {
        length = 0;
        while (length < size - 1) {
            const ssize_t n = ::read(fd, buffer + length, size_t(size - 1 - length));
            // A signal broke in before any byte arrived; reading goes on at the same place.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n < 0) {
                    // An error midway discards what was read so far, so a part is not taken for
                    // the whole.
                    length = -1;
                }
                break;
            }
            length += n;
        }
        // failure() below decides by errno, so close() must not replace it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    if (length < 0) {
        *outcome = failure(pid);
        return -1;
    }
    buffer[length] = '\0';
    return length;
}

Read<QString> Processes::name(std::int32_t pid) const
{
    char buffer[256];
    Outcome outcome = Outcome::unreadable;
    long length = read(pid, "comm", buffer, sizeof buffer, &outcome);
    if (length < 0) {
        return {outcome, {}};
    }
    if (length > 0 && buffer[length - 1] == '\n') {
        --length;
    }
    // An empty name counts as unreadable, so a caller that sees ok() has some text.
    if (length == 0) {
        return {Outcome::unreadable, {}};
    }
    return {Outcome::ok, QString::fromUtf8(buffer, length)};
}

// A comm of 15 bytes may be cut or may just be that long. A candidate therefore counts only when
// it is longer than comm and starts with it: "dbus-run-sessio" accepts
// "/usr/bin/dbus-run-session", while a program whose full name has 15 bytes finds no candidate and
// keeps comm. The length is taken in UTF-8 bytes, since the kernel cuts bytes, not characters.
QString Processes::programName(std::int32_t pid, const QString& comm) const
{
    constexpr qsizetype kCutBytes = 15; // the kernel keeps 16 bytes with the NUL
    const QByteArray cut = comm.toUtf8();
    if (cut.size() != kCutBytes) {
        return comm;
    }
    const auto whole = [&cut](const QByteArray& path) -> std::optional<QString> {
        // Without a slash lastIndexOf gives -1, and mid(0) takes the whole text.
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (name.size() > cut.size() && name.startsWith(cut)) {
            return QString::fromUtf8(name);
        }
        return std::nullopt;
    };
    if (const Read<QByteArray> exe = executable(pid); exe.ok()) {
        QByteArray path = exe.value;
        if (path.endsWith(" (deleted)")) { // replaced on disk since it started
            // Ten is the length of " (deleted)" with its leading blank.
            path.chop(10);
        }
        if (const auto name = whole(path)) {
            return *name;
        }
    }
    // Another user's exe link cannot be read; the command line can.
    if (const Read<QByteArray> line = bytes(pid, "cmdline"); line.ok()) {
        const auto upTo = [](const QByteArray& text, char end) {
            const qsizetype at = text.indexOf(end);
            return at < 0 ? text : text.left(at);
        };
        const QByteArray first = upTo(line.value, '\0');
        // The whole argument goes first, so a folder with a blank in its name does no harm. The
        // part up to the first blank helps when a process wrote its title as one text:
        // "/opt/long-program-name --dir=/tmp" gives only "tmp" after its last slash, but
        // "long-program-name" once cut at the blank.
        for (const QByteArray& word : {first, upTo(first, ' ')}) {
            if (const auto name = whole(word)) {
                return *name;
            }
        }
    }
    return comm;
}

Read<Stat> Processes::stat(std::int32_t pid) const
{
    char buffer[1024];
    Outcome outcome = Outcome::unreadable;
    const long length = read(pid, "stat", buffer, sizeof buffer, &outcome);
    if (length < 0) {
        return {outcome, {}};
    }
    // The name may hold blanks and parentheses: it runs to the last ')'.
    const char* open = std::strchr(buffer, '(');
    const char* close = std::strrchr(buffer, ')');
    if (!open || !close || close < open) {
        return {Outcome::unreadable, {}};
    }
    // After the name: state is field 3, ppid 4, utime 14, stime 15, starttime 22.
    std::uint64_t fields[23] = {};
    // The array index is the kernel's field number, so slots 0 to 2 stay unused. In "7 (a b) S 1
    // …" the walk starts behind the ')' and meets S as field 3 and the parent 1 as field 4.
    const char* at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ') {
            ++at;
        }
        if (*at == '\0') {
            // Text that ends before field 22 gives no half-filled Stat.
            return {Outcome::unreadable, {}};
        }
        char* end = nullptr;
        // The state is a letter, so it is stored as 0. The step to the next field depends on the
        // blank search below, not on where strtoull stopped.
        fields[field] = field == 3 ? 0 : std::strtoull(at, &end, 10);
        while (*at != ' ' && *at != '\0') {
            ++at;
        }
    }
    return {Outcome::ok, Stat{QString::fromUtf8(open + 1, close - open - 1), std::int32_t(fields[4]),
                              fields[14] + fields[15], fields[22]}};
}

Read<std::uint64_t> Processes::residentBytes(std::int32_t pid) const
{
    char buffer[256];
    Outcome outcome = Outcome::unreadable;
    if (read(pid, "statm", buffer, sizeof buffer, &outcome) < 0) {
        return {outcome, {}};
    }
    const std::optional<std::uint64_t> bytes = statmResident(buffer);
    return bytes ? Read<std::uint64_t>{Outcome::ok, *bytes} : Read<std::uint64_t>{Outcome::unreadable, {}};
}

Read<Io> Processes::io(std::int32_t pid) const
{
    char buffer[1024];
    Outcome outcome = Outcome::unreadable;
    if (read(pid, "io", buffer, sizeof buffer, &outcome) < 0) {
        return {outcome, {}};
    }
    const auto value = [&](const char* key) -> std::optional<std::uint64_t> {
        const char* at = std::strstr(buffer, key);
        if (!at) {
            return std::nullopt;
        }
        return std::strtoull(at + std::strlen(key), nullptr, 10);
    };
    // The line feed ties the key to the start of a line; without it "write_bytes:" could also be
    // found inside "cancelled_write_bytes:". It also means that a key on the first line of the
    // file is not found.
    const auto readBytes = value("\nread_bytes:");
    const auto writeBytes = value("\nwrite_bytes:");
    if (!readBytes || !writeBytes) {
        return {Outcome::unreadable, {}};
    }
    return {Outcome::ok, Io{*readBytes, *writeBytes}};
}

Read<QByteArray> Processes::bytes(std::int32_t pid, const char* file) const
{
    // The extra byte is for the NUL that read() adds; truncate() drops it again. The end is known
    // by length alone, since cmdline has NULs of its own.
    QByteArray buffer(8 * 1024 + 1, Qt::Uninitialized);
    Outcome outcome = Outcome::unreadable;
    const long length = read(pid, file, buffer.data(), long(buffer.size()), &outcome);
    if (length < 0) {
        return {outcome, {}};
    }
    buffer.truncate(length);
    return {Outcome::ok, buffer};
}

Read<QByteArray> Processes::executable(std::int32_t pid) const
{
    char path[32];
    std::snprintf(path, sizeof path, "%d/exe", int(pid));
    char target[PATH_MAX];
    // readlinkat adds no NUL, so n is the only bound of the text.
    const ssize_t n = root_ >= 0 ? ::readlinkat(root_, path, target, sizeof target) : -1;
    if (n <= 0) {
        return {failure(pid), {}};
    }
    return {Outcome::ok, QByteArray(target, qsizetype(n))};
}

Read<std::vector<FileKey>> Processes::openFiles(std::int32_t pid) const
{
    char path[32];
    std::snprintf(path, sizeof path, "%d/fd", int(pid));
    const int fd = root_ >= 0 ? ::openat(root_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Asked before close(), which could change the errno that failure() looks at.
        const Outcome outcome = failure(pid);
        if (fd >= 0) {
            ::close(fd);
        }
        return {outcome, {}};
    }
    std::vector<FileKey> files;
    while (const dirent* entry = ::readdir(dir)) {
        // A descriptor closed since readdir returned its name fails the fstatat and is left out;
        // the rest of the list still counts. The dot test drops "." and "..".
        struct stat st{};
        // Follows the link: the key is the open file's, not the link's.
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) {
            files.push_back({st.st_dev, st.st_ino});
        }
    }
    ::closedir(dir);
    // std::unique removes only equal neighbours, so the sort has to come first. Descriptors 3 and
    // 4 on the same file leave one key.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return {Outcome::ok, std::move(files)};
}

std::optional<CpuTimes> cpuTimes(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp(FileNameCodec::encode(root + QStringLiteral("/stat")));
    // The blank belongs to the test: "cpu " is the sum of all processors, "cpu0 " a single one.
    if (!bytes || !bytes->startsWith("cpu ")) {
        return std::nullopt;
    }
    const QByteArray line = bytes->left(bytes->indexOf('\n'));
    const QList<QByteArray> fields = line.simplified().split(' ');
    std::uint64_t values[8] = {};
    // fields[0] is the word "cpu", hence the shift by one. Missing or unreadable columns stay 0.
    // For "cpu 10 1 5 80 4 0 1 0", busy is 10 + 1 + 5 + 0 + 1 + 0 = 17 and idle is 80 + 4 = 84.
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        values[i] = number(fields[i + 1]).value_or(0);
    }
    // user nice system idle iowait irq softirq steal (guest time is already in user).
    return CpuTimes{values[0] + values[1] + values[2] + values[5] + values[6] + values[7], values[3] + values[4]};
}

std::optional<Memory> memory(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp(FileNameCodec::encode(root + QStringLiteral("/meminfo")));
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
    const std::optional<QByteArray> bytes = slurp(FileNameCodec::encode(root + QStringLiteral("/net/dev")));
    if (!bytes) {
        return std::nullopt;
    }
    NetTotals totals;
    bool any = false;
    for (const QByteArray& line : bytes->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue; // the two header lines
        }
        if (line.left(colon).trimmed() == "lo") {
            continue;
        }
        // Cutting at the colon matters because the first counter may follow it without a blank.
        // Eight receive columns come before the transmit ones, so bytes received are field 0 and
        // bytes sent field 8.
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (fields.size() < 9) {
            continue;
        }
        totals.received += number(fields[0]).value_or(0);
        totals.sent += number(fields[8]).value_or(0);
        any = true;
    }
    // A machine with no interface besides "lo" gives nullopt, which differs from an interface that
    // has moved 0 bytes.
    return any ? std::optional<NetTotals>(totals) : std::nullopt;
}

std::optional<double> uptime(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp(FileNameCodec::encode(root + QStringLiteral("/uptime")));
    if (!bytes) {
        return std::nullopt;
    }
    bool ok = false;
    // The file holds two numbers, as in "350.25 1200.50"; the first is the time since boot.
    const double seconds = bytes->split(' ').value(0).toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

std::optional<std::uint64_t> ownResidentBytes(const QString& root)
{
    const std::optional<QByteArray> bytes = slurp(FileNameCodec::encode(root + QStringLiteral("/self/statm")));
    return bytes ? statmResident(bytes->constData()) : std::nullopt;
}

std::optional<QByteArray> ownExecutable(const QString& root)
{
    char target[PATH_MAX];
    const QByteArray link = FileNameCodec::encode(root + QStringLiteral("/self/exe"));
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    // A result that fills the buffer may be a cut path, so it counts as a failure instead of
    // naming a wrong file.
    if (n <= 0 || n >= ssize_t(sizeof target)) {
        return std::nullopt;
    }
    QByteArray path(target, qsizetype(n));
    if (path.endsWith(" (deleted)")) { // replaced on disk since it started
        path.chop(10);
    }
    return path;
}

long ticksPerSecond()
{
    // A local static is initialised once even when several threads arrive together. If sysconf
    // gives 0 or -1, the value is 100, so the result is above zero and can be divided by.
    static const long ticks = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100;
    }();
    return ticks;
}

} // namespace qv::ProcFileSystem
