#include "core/managed/SnapshotInventory.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/platform/PropertyList.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QVariantMap>

#include <algorithm>

namespace qv::SnapshotInventory {

const QString timeMachineScope = QStringLiteral("Startup volume group (volume not reported by the backup tool)");

namespace {

const QString timeMachinePrefix = QStringLiteral("com.apple.TimeMachine.");

bool isUUID(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

} // namespace

std::optional<QString> Entry::dateLabel() const
{
    if (!name.startsWith(timeMachinePrefix)) {
        return std::nullopt;
    }
    const QString part = name.mid(timeMachinePrefix.size(), 17);
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}$"));
    if (part.size() != 17 || !form.match(part).hasMatch()) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(part.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(part.mid(11), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // A local time that does not exist (a daylight-saving gap) formats back differently.
    const QDateTime local(date, time, QTimeZone::systemTimeZone());
    if (!local.isValid() || local.date() != date || local.time() != time) {
        return std::nullopt;
    }
    return part.left(10) + ' ' + part.mid(11, 2) + ':' + part.mid(13, 2) + ':' + part.mid(15, 2);
}

Command commandRunner(std::stop_token stop)
{
    return [stop](const QString& executable, const QStringList& arguments) {
        return CommandRunner::readCommand(executable, arguments, 8.0, 1048576, std::nullopt, stop);
    };
}

QList<Entry> parseAPFS(const QByteArray& data, const QString& scope)
{
    const QVariant root = PropertyList::parse(data);
    if (root.typeId() != QMetaType::QVariantMap) {
        throw ParseError();
    }
    const QVariant snapshots = root.toMap().value(QStringLiteral("Snapshots"));
    if (snapshots.typeId() != QMetaType::QVariantList) {
        throw ParseError();
    }
    QList<Entry> out;
    QSet<QString> seen;
    for (const QVariant& item : snapshots.toList()) {
        if (item.typeId() != QMetaType::QVariantMap) {
            throw ParseError();
        }
        const QVariantMap dict = item.toMap();
        const QVariant name = dict.value(QStringLiteral("SnapshotName"));
        const QVariant uuid = dict.value(QStringLiteral("SnapshotUUID"));
        if (name.typeId() != QMetaType::QString || name.toString().isEmpty() || uuid.typeId() != QMetaType::QString ||
            !isUUID(uuid.toString())) {
            throw ParseError();
        }
        if (seen.contains(uuid.toString())) {
            continue;
        }
        seen.insert(uuid.toString());
        const QVariant purgeable = dict.value(QStringLiteral("Purgeable"));
        out << Entry{scope, name.toString(), uuid.toString(),
                     purgeable.typeId() == QMetaType::Bool ? std::optional(purgeable.toBool()) : std::nullopt};
    }
    return out;
}

QList<Entry> parseTimeMachine(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        throw ParseError();
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QRegularExpression breaks(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (const QString& raw : text.split(breaks)) {
        const QString line = raw.trimmed();
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("Snapshots for "))) {
        throw ParseError();
    }
    QList<Entry> out;
    QSet<QString> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!line.startsWith(QStringLiteral("com.apple.")) || line.contains(' ')) {
            throw ParseError();
        }
        if (seen.contains(line)) {
            continue;
        }
        seen.insert(line);
        out << Entry{timeMachineScope, line, std::nullopt, std::nullopt};
    }
    return out;
}

Report inventory(const Command& command, const Tools& tools, std::stop_token stop)
{
    Report report;
    QList<Entry> entries;
    for (const QString& volume : {QStringLiteral("/"), QStringLiteral("/System/Volumes/Data")}) {
        try {
            checkCancellation(stop);
            entries << parseAPFS(command(tools.diskutil, {"apfs", "listSnapshots", volume, "-plist"}), volume);
            report.checkedScopes << volume;
        } catch (const std::exception&) {
            report.issues << "Snapshots could not be read for " + volume +
                                 ". This volume may be unavailable, unsupported, or restricted.";
        }
    }
    try {
        checkCancellation(stop);
        const QList<Entry> timeMachine = parseTimeMachine(command(tools.tmutil, {"listlocalsnapshots", "/"}));
        QSet<QString> apfsNames;
        for (const Entry& e : entries) {
            apfsNames.insert(e.name);
        }
        for (const Entry& e : timeMachine) {
            if (!apfsNames.contains(e.name)) {
                entries << e;
            }
        }
        report.checkedScopes << QStringLiteral("Backup tool: startup volume group");
    } catch (const std::exception&) {
        report.issues << QStringLiteral("The backup tool's local snapshot inventory is unavailable.");
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.id().normalized(QString::NormalizationForm_C) < b.id().normalized(QString::NormalizationForm_C);
    });
    report.entries = entries;
    return report;
}

} // namespace qv::SnapshotInventory
