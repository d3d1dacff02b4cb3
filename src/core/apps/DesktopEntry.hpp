#pragma once
// The [Desktop Entry] group of one freedesktop ".desktop" file: the keys the
// application inventory uses. Unlocalised values only ("Name", not
// "Name[de]").

#include <QString>

#include <optional>

namespace qv {

struct DesktopEntry {
    QString type;
    QString name;
    QString icon;
    QString exec;
    QString startupWMClass;
    bool noDisplay = false;
    bool hidden = false;

    // Whether the entry is an application a user would see in a menu.
    bool isVisibleApplication() const;
    // The program of Exec as written: its first word without quotes, past an
    // "env VAR=x" prefix ("" when none).
    QString execPath() const;
    // execPath() without its folder.
    QString execProgram() const;

    // None when the file cannot be read or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> read(const QString& path);
};

} // namespace qv
