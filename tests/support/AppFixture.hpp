#pragma once
// A fixture computer under one folder for the application inventory: one app
// of every kind (a per-user Flatpak with its sandbox data, a snap with its own
// record, an AppImage, a packaged desktop entry with a name-matched config
// folder), look-alikes that must not count, the desktop's own folders and the
// data of removed apps. Used by the inventory tests and the screenshots.

#include "support/TestSupport.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <sys/time.h>

namespace qvtest {

// Sets a file's or folder's access and change times `days` back.
inline void age(const QString& path, int days)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86'400;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

inline const QByteArray& appFixtureBigFile()
{
    static const QByteArray big(3 * 1024 * 1024, 'x');
    return big;
}

// Builds the fixture below root, with the user's home at home (inside root).
inline void buildAppFixture(const QString& root, const QString& home)
{
    const QByteArray& kBig = appFixtureBigFile();
    // A per-user Flatpak with its sandbox data.
    const QString flatpak = home + "/.local/share/flatpak/app/org.example.Editor/current/active";
    writeFile(flatpak + "/export/share/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nIcon=org.example.Editor\nExec=editor %F\n");
    writeFile(flatpak + "/files/share/metainfo/org.example.Editor.metainfo.xml",
              "<component><releases><release version=\"2.1\" date=\"2026-01-01\"/></releases></component>");
    writeFile(flatpak + "/files/bin/editor", QByteArray(40000, 'e'));
    writeFile(home + "/.var/app/org.example.Editor/config/settings", kBig);
    age(home + "/.var/app/org.example.Editor", 120);
    // Sandbox data of a Flatpak that is gone.
    writeFile(home + "/.var/app/org.gone.Player/data/library.db", kBig);
    age(home + "/.var/app/org.gone.Player", 90);

    // A snap with its own record, and a folder that only looks like one.
    writeFile(root + "/snap/spotify/current/meta/snap.yaml", "name: spotify\nversion: '1.2.3'\n");
    writeFile(root + "/snap/spotify/current/usr/bin/spotify", QByteArray(30000, 's'));
    writeFile(home + "/snap/spotify/common/cache", "c");
    writeFile(root + "/snap/impostor/current/meta/snap.yaml", "name: someone-else\n");
    writeFile(root + "/snap/core22/current/meta/snap.yaml", "name: core22\n");

    // An AppImage.
    writeFile(home + "/Applications/Tool-1.4-x86_64.AppImage", QByteArray(20000, 't'));

    // A packaged desktop entry with a name-matched config folder.
    writeFile(root + "/usr/share/applications/notes-app.desktop",
              "[Desktop Entry]\nType=Application\nName=Notes\nExec=/usr/bin/notes %U\nIcon=notes\n");
    writeFile(root + "/usr/bin/notes", QByteArray(50000, 'n'));
    writeFile(root + "/var/lib/dpkg/info/notes.list",
              (root + "/usr/bin/notes\n" + root + "/usr/share/applications/notes-app.desktop\n").toUtf8());
    writeFile(root + "/var/lib/dpkg/status", "Package: other\nVersion: 9\n\nPackage: notes\nVersion: 3.0-1\n");
    writeFile(home + "/.config/Notes/notes.conf", "n");
    // Same-named but not this entry: another package lists a different path.
    writeFile(root + "/usr/local/share/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    writeFile(root + "/var/lib/dpkg/info/viewer.list", "/usr/share/applications/viewer.desktop\n");
    // Not a visible application.
    writeFile(root + "/usr/share/applications/helper.desktop",
              "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    // The user's own entry of an id shadows the system one: hidden, it hides it.
    writeFile(home + "/.local/share/applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\nHidden=true\n");
    writeFile(root + "/usr/share/applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\n");

    // The desktop's own folders and a removed tool's reverse-DNS folder.
    writeFile(home + "/.config/dconf/user", kBig);
    age(home + "/.config/dconf", 400);
    writeFile(home + "/.config/org.gnome.Maps/state", kBig);
    age(home + "/.config/org.gnome.Maps", 400);
    writeFile(home + "/.local/share/com.gone.widget/db", kBig);
    age(home + "/.local/share/com.gone.widget", 200);
}

} // namespace qvtest
