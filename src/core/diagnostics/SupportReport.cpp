/*
 * Gathers version strings, the kernel release and scan counts into a plain value and turns it into
 * JSON. current() collects the inputs from the process and hands them to make(), which passes the
 * strings through numeric() or kernelVersion() before storing them. data() serialises the result
 * and save() writes those bytes to a file.
 */
#include "core/diagnostics/SupportReport.hpp"

#include "core/platform/FileSafety.hpp"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace qv {

QString SupportReport::numeric(const QString& value)
{
    if (value.isEmpty() || value.size() > 32) {
        return QStringLiteral("unknown");
    }
    // Compares against '0' to '9' directly, so digits of other scripts are refused. "1.4.2" is
    // kept, while "1.4.2-beta" becomes "unknown".
    for (const QChar c : value) {
        if (!(c == '.' || (c >= '0' && c <= '9'))) {
            return QStringLiteral("unknown");
        }
    }
    return value;
}

QString SupportReport::kernelVersion(const QString& release)
{
    QStringList numbers;
    QString current;
    for (const QChar c : release) {
        if (c >= '0' && c <= '9') {
            // A full stop closes a number only after at least one digit and at most twice.
            // "6.18.44-fc" gives 6 and 18 at the stops, and the hyphen ends the loop with 44
            // pending. "6..1" stops at the second full stop and becomes "6.0.0"; an empty release
            // becomes "0.0.0".
            current += c;
        } else if (c == '.' && !current.isEmpty() && numbers.size() < 2) {
            numbers << current;
            current.clear();
        } else {
            break;
        }
    }
    if (!current.isEmpty()) {
        numbers << current;
    }
    while (numbers.size() < 3) {
        numbers << QStringLiteral("0");
    }
    for (QString& number : numbers) {
        // A number too large for 64 bits converts to 0.
        number = QString::number(number.toULongLong()); // "06" → "6"
    }
    return numbers.mid(0, 3).join('.');
}

// Settled at compile time, unlike the "Arch:" line of a crash report, which asks the running
// kernel.
QString SupportReport::buildArchitecture()
{
#if defined(__x86_64__)
    return QStringLiteral("x86_64");
#elif defined(__aarch64__)
    return QStringLiteral("aarch64");
#else
    return QSysInfo::buildCpuArchitecture();
#endif
}

SupportReport SupportReport::make(const QString& version, const QString& build, const QString& kernelRelease,
                                  bool scanning, const std::optional<ScanResult>& scan)
{
    SupportReport r;
    r.version = numeric(version);
    r.build = numeric(build);
    r.macOS = kernelVersion(kernelRelease);
    r.architecture = buildArchitecture();
    r.scanning = scanning;
    r.scanPresent = scan.has_value();
    // Without a scan these fields stay unset, which is how data() knows to leave their keys out.
    if (scan) {
        r.files = scan->filesWalked;
        r.folders = scan->foldersWalked;
        r.excluded = scan->skippedCount;
        r.summaryOnly = scan->summaryOnly;
    }
    return r;
}

SupportReport SupportReport::current(bool scanning, const std::optional<ScanResult>& scan)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the build is empty, and numeric() turns that into "unknown".
    return make(QCoreApplication::applicationVersion(), app ? app->property("buildVersion").toString() : QString(),
                QSysInfo::kernelVersion(), scanning, scan);
}

QByteArray SupportReport::data() const
{
    QJsonObject o; // QJsonObject keeps its keys sorted
    o.insert("schema", schema);
    o.insert("app", app);
    o.insert("version", version);
    o.insert("build", build);
    o.insert("macOS", macOS);
    o.insert("architecture", architecture);
    o.insert("scanning", scanning);
    o.insert("scanPresent", scanPresent);
    // These test for presence, not for value, so a count of 0 or a false summaryOnly is still
    // written.
    if (files) o.insert("files", *files);
    if (folders) o.insert("folders", *folders);
    if (excluded) o.insert("excluded", *excluded);
    if (summaryOnly) o.insert("summaryOnly", *summaryOnly);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool SupportReport::save(const QString& path) const
{
    // The user's folder keeps its mode; the file is 0600 from its creation.
    return FileSafety::publishFileAtomically(path, data());
}

} // namespace qv
