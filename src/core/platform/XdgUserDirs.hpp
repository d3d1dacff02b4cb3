#pragma once
// The user's named folders (desktop, documents, downloads, music, pictures,
// public share, templates, videos) as the desktop names them in
// ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, a shell fragment of lines
//
//   XDG_PICTURES_DIR="$HOME/Bilder"
//   XDG_DOWNLOAD_DIR="/data/downloads"
//
// A value is "$HOME/…" or an absolute path, in double quotes, with "\" as
// the escape. A folder the file does not name, or names in another form,
// keeps its English default ("Desktop", "Documents", …) under home. A value
// of "$HOME" alone turns the folder off (it then names the home folder, which
// is not a user folder). Names are bytes: the file is decoded through
// FileNameCodec, so a folder named in another encoding round-trips.
//
// Stateless, any thread; reads the file at each call.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv::XdgUserDirs {

// The absolute paths of the user folders, in a fixed order (desktop,
// download, templates, public share, documents, music, pictures, videos),
// without the ones turned off. configHome empty → home + "/.config".
QStringList folders(const QString& home, const QString& configHome);

// The documents folder as folders() resolves it; home when it is turned off.
QString documents(const QString& home, const QString& configHome);

// The download folder as folders() resolves it; empty when it is turned off.
QString download(const QString& home, const QString& configHome);

// The same from a file's contents, for callers that already hold them.
QStringList parse(const QByteArray& contents, const QString& home);

} // namespace qv::XdgUserDirs
