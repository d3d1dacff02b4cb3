#pragma once
// The local crash reporter. When the user has switched crash reporting on
// (the user default "crashReporting.v1"; absent reads as off), an uncaught
// C++ exception or a fatal signal leaves one plain-text report in the
// crash-report folder before the process ends. Reports never leave the
// machine.
//
// install() registers the handlers once per process (later calls do
// nothing); the setting is read again at the moment of the crash, so
// switching reporting off takes effect at once. Reports are named
// "crash-<seconds since 1970>.log", written whole (aside, then renamed) and
// left with permissions 0600; the reporter never deletes them.
//
// The fatal-signal path uses only async-signal-safe calls: what it needs
// (folder, settings file, the fixed header lines) is prepared at install().

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class CrashReporter {
public:
    CrashReporter() = delete;

    static constexpr const char* kDefaultsKey = "crashReporting.v1";

    // The crash-report folder; created (with its parents) when missing.
    static QString logDirectory();
    // The reports in the folder, newest modification first; an entry whose
    // date cannot be read comes last. Only visible "*.log" names count.
    static QStringList recentReports();

    // Registers the handlers unless already done in this process.
    static void install();
    static bool isInstalled();

    // The report of one crash: the title, kind, name and reason, the header
    // lines between two empty lines, then "Call stack:" and its lines.
    static QString reportText(const QString& kind, const QString& name, const std::optional<QString>& reason,
                              const QStringList& callStack, const QString& header);
    // The "Date:", "App:", "Linux:" and "Arch:" lines for a moment.
    static QString header(const QDateTime& now);
    // Stores one report named after now; failures are ignored.
    static void write(const QString& text, const QDateTime& now);
    // Whether the user wants reports, read afresh.
    static bool isEnabled();
};

} // namespace qv
