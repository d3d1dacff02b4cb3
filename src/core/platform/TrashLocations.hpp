#pragma once
// Where the desktop's Trash folders are, and whether a path is one or lies
// inside one: the home Trash ($XDG_DATA_HOME/Trash and ~/.local/share/Trash,
// as given and with their links resolved, and the older ~/.Trash) and the Trash
// folders at the top of a volume ("$topdir/.Trash-$uid", "$topdir/.Trash/$uid",
// and ".Trashes" of volumes written by other systems). What lies there is
// already on its way out: it is never a copy worth keeping, never a finding,
// and never staged.
//
//   const TrashLocations trash = TrashLocations::current();
//   if (trash.contains(path)) { … }
//
// contains() reads only the path (compared with case); current() resolves
// the home Trash's links once; holdsItemFrom() reads the Trash. Any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class TrashLocations {
public:
    // The home Trash of this home and data folder.
    TrashLocations(const QString& home, const QString& dataHome);
    // From $HOME and $XDG_DATA_HOME.
    static TrashLocations current();

    // path is a Trash folder or lies inside one.
    bool contains(const QString& path) const;

    // Whether a home Trash holds what was at path: a ".trashinfo" in its
    // "info" folder whose Path names it. Reads at most kInfoFilesRead of
    // them; a Trash that cannot be read holds nothing. Reads the disk.
    bool holdsItemFrom(const QString& path) const;
    static constexpr int kInfoFilesRead = 10'000;

    // One ".trashinfo" of an "info" folder: its Path, percent-decoded to the
    // bytes it names, and its DeletionDate as written.
    struct InfoRecord {
        QByteArray path;
        QByteArray deletionDate;
    };
    // Reads the record name in the open "info" folder infoDir (never through
    // a link); nothing when it cannot be read.
    static std::optional<InfoRecord> readInfo(int infoDir, const char* name);

private:
    // A path component that names a volume's Trash folder.
    static bool isTrashFolderName(const QString& component);

    QStringList homeTrashes_;
};

} // namespace qv
