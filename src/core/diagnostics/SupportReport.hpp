#pragma once
// The support report: a small JSON document a user can attach when asking
// for help. It holds the app's version and build, the kernel release, the
// build's processor architecture and the counts of the current scan, and
// nothing else: no file names, paths, account details or crash reports.
//
// JSON (schema 1), pretty-printed, keys sorted: "schema", "app", "version",
// "build", "macOS" (the Linux kernel's version as major.minor.patch, the
// platform key kept),
// "architecture", "scanning", "scanPresent", and with a scan also "files",
// "folders", "excluded" and "summaryOnly". Absent values are left out, never
// null. Plain value; any thread.

#include "core/scan/ScanModels.hpp"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

struct SupportReport {
    int schema = 1;
    QString app = QStringLiteral("Quorvane");
    QString version;
    QString build;
    QString macOS;
    QString architecture;
    bool scanning = false;
    bool scanPresent = false;
    std::optional<qint64> files;
    std::optional<qint64> folders;
    std::optional<qint64> excluded;
    std::optional<bool> summaryOnly;

    // From this process's version strings (applicationVersion and the
    // "buildVersion" property), the running kernel and the given scan state.
    static SupportReport current(bool scanning, const std::optional<ScanResult>& scan);
    static SupportReport make(const QString& version, const QString& build, const QString& kernelRelease,
                              bool scanning, const std::optional<ScanResult>& scan);

    // A version string kept only when 1 to 32 ASCII digits and full stops;
    // otherwise "unknown".
    static QString numeric(const QString& value);
    // A kernel release as three decimal numbers: "6.18.44-fc-v2836" →
    // "6.18.44", "6.1" → "6.1.0"; the numbers before the first other
    // character, missing ones as 0.
    static QString kernelVersion(const QString& release);
    // The processor architecture the app was built for ("x86_64", "aarch64").
    static QString buildArchitecture();

    QByteArray data() const;

    // Writes data() atomically to path with permissions 0600 from creation.
    // False (and nothing half-written) on failure.
    bool save(const QString& path) const;
};

} // namespace qv
