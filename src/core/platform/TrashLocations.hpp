#pragma once
// Where the desktop's Trash folders are, and whether a path is one or lies
// inside one: the home Trash (${XDG_DATA_HOME:-~/.local/share}/Trash, as
// given and with its links resolved, and the older ~/.Trash) and the Trash
// folders at the top of a volume ("$topdir/.Trash-$uid", "$topdir/.Trash/$uid",
// and ".Trashes" of volumes written by other systems). What lies there is
// already on its way out: it is never a copy worth keeping, never a finding,
// and never staged.
//
//   const TrashLocations trash = TrashLocations::current();
//   if (trash.contains(path)) { … }
//
// contains() reads only the path (compared with case); current() resolves
// the home Trash's links once. Any thread.

#include <QString>
#include <QStringList>

namespace qv {

class TrashLocations {
public:
    // The home Trash of this home and data folder.
    TrashLocations(const QString& home, const QString& dataHome);
    // From $HOME and $XDG_DATA_HOME.
    static TrashLocations current();

    // path is a Trash folder or lies inside one.
    bool contains(const QString& path) const;

private:
    // A path component that names a volume's Trash folder.
    static bool isTrashFolderName(const QString& component);

    QStringList homeTrashes_;
};

} // namespace qv
