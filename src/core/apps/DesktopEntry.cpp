/*
 * Parses a desktop file into plain strings and flags, and works out from them whether it is a menu
 * application and which program it launches. read() stores Exec untouched; the quotes and the
 * "env" prefix are dealt with only when execPath() is asked.
 */
#include "core/apps/DesktopEntry.hpp"

#include "core/foundation/QuietOpen.hpp"

#include <QFile>

namespace qv {

bool DesktopEntry::isVisibleApplication() const
{
    return type == QLatin1String("Application") && !noDisplay && !hidden && !name.isEmpty();
}

QString DesktopEntry::execPath() const
{
    QString program = exec.trimmed();
    if (program.startsWith('"')) {
        // Dropping the first quote and cutting at the next keeps spaces in the path: "/opt/My
        // App/run" %U gives /opt/My App/run.
        program = program.mid(1).section('"', 0, 0);
    } else {
        program = program.section(' ', 0, 0);
    }
    // "env VAR=x program" launches program.
    if (program.section('/', -1) == QLatin1String("env")) {
        // Starts from the raw Exec again, at word 1 to pass "env" itself: env LANG=C /usr/bin/tool
        // %U gives /usr/bin/tool. When no such word follows, the result stays the env program.
        const QStringList words = exec.split(' ', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (!words[i].contains('=')) {
                return words[i];
            }
        }
    }
    return program;
}

QString DesktopEntry::execProgram() const { return execPath().section('/', -1); }

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    QFile file;
    // A file of exactly 1 MiB is still read; a larger one counts as unreadable.
    if (!QuietOpen::openFile(file, path) || file.size() > 1'048'576) {
        return std::nullopt;
    }
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            // Any other group header ends the reading, so the Name and Exec of a "[Desktop Action
            // …]" group cannot overwrite the main ones.
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys must match in full, which is what leaves out "Name[de]"; when a key is repeated,
        // the last value stays.
        if (key == QLatin1String("Type")) {
            entry.type = value;
        } else if (key == QLatin1String("Name")) {
            entry.name = value;
        } else if (key == QLatin1String("Icon")) {
            entry.icon = value;
        } else if (key == QLatin1String("Exec")) {
            entry.exec = value;
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWMClass = value;
        } else if (key == QLatin1String("NoDisplay")) {
            entry.noDisplay = value == QLatin1String("true");
        } else if (key == QLatin1String("Hidden")) {
            entry.hidden = value == QLatin1String("true");
        }
    }
    if (!sawGroup) {
        return std::nullopt;
    }
    return entry;
}

} // namespace qv
