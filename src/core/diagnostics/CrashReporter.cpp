/*
 * Writes one plain-text report when the process dies, along two separate paths. install() copies
 * what the signal path will need into static buffers, then sets onTerminate() and onFatalSignal()
 * as handlers. An uncaught exception goes through onTerminate(), which may allocate and so builds
 * its text with reportText() and stores it with write(). A fatal signal goes through
 * onFatalSignal(), which works from the static buffers and raw system calls. Both claim the shared
 * flag reporting first, so the abort() that ends the first path does not produce a second report.
 * The two paths lay out their text separately, so a change of format has to be made in both.
 */
#include "core/diagnostics/CrashReporter.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/platform/FileSafety.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <typeinfo>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace qv {
namespace {

// Not atomic and not locked, so calls to install() must not overlap.
bool installed = false;
// Set once a report of this crash has been written (the terminate path ends
// in abort(), which must not write a second one).
std::atomic<bool> reporting{false};

// Prepared at install() for the signal path.
char gLogDirectory[4096];
// Only the path is fixed at install(); the file's content is read at the crash.
char gSettingsFile[4096];
char gFixedHeader[2048];  // the "App:", "Linux:" and "Arch:" lines
// A signal added here also needs a case in signalName() and signalReason(), or its report shows
// only their fallback texts.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// After a stack overflow the normal stack has no room left for a handler, so the handler runs on
// this one. Large buffers in the signal path are static because they would not fit here.
alignas(16) char gAltStack[64 * 1024];

QString machineArch()
{
    struct utsname name {};
    if (::uname(&name) != 0) {
        return QStringLiteral("?");
    }
    return QString::fromUtf8(name.machine);
}

QString orUnknown(const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; }

// Ends without a line break, so both report writers add the break and the empty line that follow
// it. install() freezes a copy for signal reports, so the application version and the
// "buildVersion" property must be set before install() to appear there; header() reads them
// afresh.
QString fixedHeaderLines()
{
    const QString version = orUnknown(QCoreApplication::applicationVersion());
    const QString build =
        orUnknown(QCoreApplication::instance() ? QCoreApplication::instance()->property("buildVersion").toString()
                                               : QString());
    return QStringLiteral("App:     Quorvane ") + version + QStringLiteral(" (") + build + QStringLiteral(")\n") +
           QStringLiteral("Linux:   ") + QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") +
           QSysInfo::kernelVersion() + QStringLiteral(")\n") + QStringLiteral("Arch:    ") + machineArch();
}

// Cuts text that is too long, so that the terminator always fits: with size 2048 at most 2047
// bytes are kept. size must be at least 1, since size - 1 would wrap at 0.
void copyInto(char* target, size_t size, const QByteArray& bytes)
{
    const size_t n = std::min(size - 1, size_t(bytes.size()));
    std::memcpy(target, bytes.constData(), n);
    target[n] = '\0';
}

// ---- async-signal-safe helpers ----

size_t length(const char* s)
{
    size_t n = 0;
    while (s[n]) {
        ++n;
    }
    return n;
}

void writeText(int fd, const char* text) { FileSafety::writeAll(fd, text, length(text)); }

// Decimal digits of value into buffer (at least 24 bytes); returns buffer.
char* decimal(long long value, char* buffer, int width = 0)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long long from overflowing. The digits
    // are then collected last one first, padded with zeros to width and copied out in reverse: 5
    // with width 2 is stored as '5', '0' and comes out as "05".
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n < width) {
        digits[n++] = '0';
    }
    int i = 0;
    if (negative) {
        buffer[i++] = '-';
    }
    while (n > 0) {
        buffer[i++] = digits[--n];
    }
    buffer[i] = '\0';
    return buffer;
}

// "2026-03-01T14:05:09Z" without the C library's locale or locks.
void isoDate(long long seconds, char* out)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates towards zero, so a moment before 1970 leaves a negative rest. For -1 this
    // gives day -1 and second 86399, which is 23:59:59 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // The count now starts at 0000-03-01 and is split into eras of 400 years, 146097 days each.
    // Years run from March, which puts the leap day last. For 2026-03-01, 20513 days since 1970
    // become 739981: era 5, day 9496 of the era, year 26 of the era, day 0 of the year, and so
    // March 1 of 2026.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year; the line below adds that year.
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    year += month <= 2 ? 1 : 0;
    char part[24];
    out[0] = '\0';
    auto append = [out](const char* s) {
        size_t at = length(out);
        while (*s) {
            out[at++] = *s++;
        }
        out[at] = '\0';
    };
    append(decimal(year, part, 4));
    append("-");
    append(decimal(month, part, 2));
    append("-");
    append(decimal(day, part, 2));
    append("T");
    append(decimal(rest / 3600, part, 2));
    append(":");
    append(decimal(rest / 60 % 60, part, 2));
    append(":");
    append(decimal(rest % 60, part, 2));
    append("Z");
}

// Whether the settings file says "crashReporting.v1=true", read raw.
bool enabledInSettingsFile()
{
    // Static because a buffer of this size would use up the whole alternate stack. The flag
    // reporting lets only one thread get this far, so it is not shared. One byte is held back for
    // the terminator, so at most 65535 bytes of the file are searched.
    static char buffer[65536];
    const int fd = ::open(gSettingsFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t used = 0;
    while (used < sizeof buffer - 1) {
        const ssize_t n = ::read(fd, buffer + used, sizeof buffer - 1 - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        used += size_t(n);
    }
    ::close(fd);
    buffer[used] = '\0';
    static const char key[] = "crashReporting.v1=true";
    const size_t keyLength = sizeof key - 1;
    for (size_t i = 0; i + keyLength <= used; ++i) {
        // A match must start a line and end with it, so "xcrashReporting.v1=true" and
        // "crashReporting.v1=trueish" do not count. Reading one byte past the key is in bounds
        // because the buffer is terminated at used. The key repeats kDefaultsKey, so both have to
        // change together.
        if ((i == 0 || buffer[i - 1] == '\n') && std::memcmp(buffer + i, key, keyLength) == 0) {
            const char after = buffer[i + keyLength];
            if (after == '\0' || after == '\n' || after == '\r') {
                return true;
            }
        }
    }
    return false;
}

// Creates each parent in turn by cutting the path at every slash and restoring it, so path must be
// writable; the loop starts after the first character to skip the leading slash. Results of mkdir
// are ignored because existing folders fail too, and a folder that is really missing shows when
// the report is opened.
void makeDirectories(char* path)
{
    for (char* p = path + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            ::mkdir(path, 0700);
            *p = '/';
        }
    }
    ::mkdir(path, 0700);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

const char* signalReason(int sig)
{
    switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGILL: return "Illegal instruction";
    case SIGFPE: return "Arithmetic exception";
    case SIGABRT: return "Aborted";
    }
    return "\xE2\x80\x94";
}

// Runs inside the signal handler, so no allocation, Qt or stdio may be added. Whether or not a
// report is written, the default action is restored and the signal raised again, so the process
// still ends by the original signal.
void onFatalSignal(int sig)
{
    // The flag is claimed before the setting is read, so a second fatal signal skips straight to
    // the default action. This also keeps the static buffers below to a single user.
    if (!reporting.exchange(true) && enabledInSettingsFile()) {
        static char directory[4096];
        // A copy, because makeDirectories() writes into its argument while gLogDirectory is still
        // needed for the file names.
        std::memcpy(directory, gLogDirectory, sizeof directory);
        makeDirectories(directory);
        const long long now = static_cast<long long>(::time(nullptr));
        char seconds[24];
        decimal(now, seconds);
        static char finalPath[4400];
        static char tempPath[4400];
        finalPath[0] = tempPath[0] = '\0';
        // Cuts at 4399 characters, which leaves room for the terminator in the 4400-byte targets.
        auto join = [](char* target, const char* a, const char* b, const char* c, const char* d) {
            size_t at = 0;
            for (const char* part : {a, b, c, d}) {
                for (const char* s = part; *s && at < 4399; ++s) {
                    target[at++] = *s;
                }
            }
            target[at] = '\0';
        };
        join(finalPath, gLogDirectory, "/crash-", seconds, ".log");
        // The report grows under a hidden name that recentReports() passes over, and gets its
        // final name only when complete. If no rename succeeds, the unlink below removes it; after
        // a successful rename there is nothing left to unlink.
        join(tempPath, gLogDirectory, "/.crash-", seconds, ".log.partial");
        const int fd = ::open(tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            char date[32];
            isoDate(now, date);
            writeText(fd, "Quorvane crash report\nKind:    fatal signal\nName:    ");
            writeText(fd, signalName(sig));
            writeText(fd, "\nReason:  ");
            writeText(fd, signalReason(sig));
            writeText(fd, "\n\nDate:    ");
            writeText(fd, date);
            writeText(fd, "\n");
            writeText(fd, gFixedHeader);
            writeText(fd, "\n\nCall stack:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::fsync(fd);
            ::close(fd);
            // Never over an earlier report of the same second: "-2", "-3", …
            for (int n = 2; ::renameat2(AT_FDCWD, tempPath, AT_FDCWD, finalPath, RENAME_NOREPLACE) != 0 && errno == EEXIST
                            && n < 100;
                 ++n) {
                // Reached when the name tried last was taken. n goes from 2 to 99, so "-99" is the
                // last name tried, and an error other than EEXIST ends the loop at once.
                char suffix[24];
                decimal(n, suffix);
                join(finalPath, gLogDirectory, "/crash-", seconds, "-");
                size_t at = 0;
                while (finalPath[at]) {
                    ++at;
                }
                for (const char* s = suffix; *s && at < 4390; ++s) {
                    finalPath[at++] = *s;
                }
                for (const char* s = ".log"; *s && at < 4399; ++s) {
                    finalPath[at++] = *s;
                }
                finalPath[at] = '\0';
            }
            ::unlink(tempPath);
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Turns a type name such as "St13runtime_error" into "std::runtime_error", and keeps the raw name
// if that fails. The demangler allocates its result with malloc, so it is released with free,
// which accepts null.
QString demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return text;
}

// Without a current exception, as when std::terminate() is called directly, the name stays
// "std::terminate". The closing abort() raises SIGABRT and enters onFatalSignal(), which finds
// reporting set and lets the process end.
void onTerminate()
{
    if (!reporting.exchange(true) && CrashReporter::isEnabled()) {
        QString name = QStringLiteral("std::terminate");
        std::optional<QString> reason;
        if (std::exception_ptr current = std::current_exception()) {
            if (const std::type_info* type = abi::__cxa_current_exception_type()) {
                name = demangled(type->name());
            }
            // Rethrowing is the way to reach what() from an exception_ptr. A thrown value that is
            // not a std::exception leaves reason unset, and reportText() then prints a dash.
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
            }
        }
        QStringList stack;
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        if (char** symbols = ::backtrace_symbols(frames, count)) {
            for (int i = 0; i < count; ++i) {
                stack << QString::fromUtf8(symbols[i]);
            }
            // The strings live in the same block as the array, so one free releases them all.
            std::free(symbols);
        }
        // One moment serves both the date line and the file name, so the two agree.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        CrashReporter::write(CrashReporter::reportText(QStringLiteral("uncaught exception"), name, reason, stack,
                                                       CrashReporter::header(now)),
                             now);
    }
    std::abort();
}

} // namespace

QString CrashReporter::logDirectory()
{
    const QString folder = RuntimePaths::logsDirectory();
    FileSafety::ensurePrivateDirectory(folder);
    return folder;
}

QStringList CrashReporter::recentReports()
{
    const QDir folder(logDirectory());
    if (!folder.exists()) {
        return {};
    }
    struct Entry {
        QString path;
        std::optional<QDateTime> modified;
    };
    std::vector<Entry> entries;
    // Hidden entries are skipped by the filter; the suffix test is exact.
    for (const QFileInfo& info : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                      QDir::Name)) {
        if (info.suffix() != QLatin1String("log")) {
            continue;
        }
        const QDateTime modified = info.lastModified();
        entries.push_back({info.absoluteFilePath(), modified.isValid() ? std::optional(modified) : std::nullopt});
    }
    // Undated entries sort after dated ones and count as equal to each other. The sort is stable,
    // so ties keep the name order of the listing.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (!a.modified || !b.modified) {
            return a.modified.has_value() && !b.modified.has_value();
        }
        return *a.modified > *b.modified;
    });
    QStringList paths;
    for (const Entry& entry : entries) {
        paths << entry.path;
    }
    return paths;
}

// The setting as Qt code reads it; the signal path uses enabledInSettingsFile() instead. A missing
// value reads as false.
bool CrashReporter::isEnabled()
{
    RuntimePaths::preferenceMigration();
    return UserDefaults().boolValue(QString::fromLatin1(kDefaultsKey), false);
}

bool CrashReporter::isInstalled() { return installed; }

void CrashReporter::install()
{
    if (installed) {
        return;
    }
    installed = true;
    // The buffers are filled before the handlers are registered, because a signal may arrive as
    // soon as they are.
    copyInto(gLogDirectory, sizeof gLogDirectory, FileNameCodec::encode(RuntimePaths::logsDirectory()));
    copyInto(gSettingsFile, sizeof gSettingsFile, FileNameCodec::encode(UserDefaults().fileName()));
    copyInto(gFixedHeader, sizeof gFixedHeader, fixedHeaderLines().toUtf8());
    // The first backtrace() loads its unwinder; do it now, not in a handler.
    void* warm[4];
    ::backtrace(warm, 4);

    std::set_terminate(onTerminate);
    stack_t alternate {};
    alternate.ss_sp = gAltStack;
    alternate.ss_size = sizeof gAltStack;
    ::sigaltstack(&alternate, nullptr);
    // The mask is empty, so a different fatal signal inside the handler is still delivered; it
    // finds reporting set and ends the process.
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int sig : kFatalSignals) {
        ::sigaction(sig, &action, nullptr);
    }
}

// Keeps the same layout as the text written piece by piece in onFatalSignal(). An empty reason
// counts as missing. Without stack lines the text ends in a line break after "Call stack:"; with
// them it ends at the last stack line.
QString CrashReporter::reportText(const QString& kind, const QString& name, const std::optional<QString>& reason,
                                  const QStringList& callStack, const QString& header)
{
    QStringList lines{QStringLiteral("Quorvane crash report"),
                      QStringLiteral("Kind:    ") + kind,
                      QStringLiteral("Name:    ") + name,
                      QStringLiteral("Reason:  ") + (reason && !reason->isEmpty() ? *reason : QStringLiteral("—")),
                      QString(),
                      header,
                      QString(),
                      QStringLiteral("Call stack:")};
    QString text = lines.join(QLatin1Char('\n'));
    if (callStack.isEmpty()) {
        return text + QLatin1Char('\n');
    }
    return text + QLatin1Char('\n') + callStack.join(QLatin1Char('\n'));
}

QString CrashReporter::header(const QDateTime& now)
{
    return QStringLiteral("Date:    ") + now.toUTC().toString(Qt::ISODate) + QLatin1Char('\n') + fixedHeaderLines();
}

void CrashReporter::write(const QString& text, const QDateTime& now)
{
    const QString stem = logDirectory() + QStringLiteral("/crash-") + QString::number(now.toSecsSinceEpoch());
    const QByteArray bytes = text.toUtf8();
    // A second report in the same second gets "-2", "-3", … instead of
    // replacing the first.
    for (int n = 1; n < 1000; ++n) {
        const QString path = stem + (n == 1 ? QString() : "-" + QString::number(n)) + QStringLiteral(".log");
        // errno decides whether the next name is tried, so no other call may come between
        // publishing and this test. An error other than a taken name gives up silently, as does
        // running out after "-999".
        if (FileSafety::publishFileAtomically(path, bytes, true) || errno != EEXIST) {
            return;
        }
    }
}

} // namespace qv
