/*
 * Turns the answers of two desktop sources into one yes or no for increased contrast.
 * portalValue() narrows a variant to a number, and readGnome() runs a command whose output
 * parseGsettings() reads; both use nullopt for "no answer". increasedContrast() then weighs the
 * two, and no state is kept between calls.
 */
#include "core/platform/ContrastPreference.hpp"

#include "core/foundation/CommandRunner.hpp"

#include <QDir>
#include <QFileInfo>

namespace qv::ContrastPreference {

std::optional<quint32> portalValue(const QVariant& value)
{
    // A string, a bool or an invalid variant gives none rather than a converted 0, which
    // increasedContrast() would take as the portal's decision.
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return value.toUInt();
    default:
        return std::nullopt;
    }
}

std::optional<bool> parseGsettings(const QByteArray& output)
{
    const QByteArray word = output.trimmed();
    if (word == "true") {
        return true;
    }
    if (word == "false") {
        return false;
    }
    return std::nullopt;
}

QStringList gsettingsCandidates()
{
    return {QStringLiteral("/usr/bin/gsettings"), QStringLiteral("/bin/gsettings"),
            QStringLiteral("/usr/local/bin/gsettings")};
}

std::optional<bool> readGnome(const QStringList& candidates, std::stop_token stop)
{
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (!QDir::isAbsolutePath(candidate) || !info.isFile() || !info.isExecutable()) {
            continue;
        }
        try {
            // The first usable candidate settles the result: when it throws or prints something
            // else, later paths are not tried.
            return parseGsettings(CommandRunner::readCommand(
                candidate,
                {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.a11y.interface"),
                 QStringLiteral("high-contrast")},
                4.0, 4096, std::nullopt, stop));
        } catch (const std::exception&) {
            return std::nullopt; // no such schema, or the tool failed
        }
    }
    return std::nullopt;
}

bool increasedContrast(std::optional<quint32> portal, std::optional<bool> gnome)
{
    if (portal) {
        // A portal value of 0 gives false here even when gnome is true.
        return *portal == 1;
    }
    return gnome.value_or(false);
}

} // namespace qv::ContrastPreference
