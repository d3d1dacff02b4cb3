#pragma once
// Moving an item to the desktop's Trash (the freedesktop.org Trash layout),
// so file managers list it and can put it back. Nothing is ever deleted and
// the Trash is never emptied.
//
//   FreedesktopTrash trash;                       // home Trash from XDG_DATA_HOME
//   auto moved = trash.moveToTrash(path, verify); // throws TrashError
//
// Where an item goes: the home Trash (${XDG_DATA_HOME:-~/.local/share}/Trash)
// when the item is on the same file system; otherwise the Trash at the top
// of the item's mount: "$topdir/.Trash/$uid" when "$topdir/.Trash" is a real
// folder with the sticky bit, else "$topdir/.Trash-$uid". The ".trashinfo"
// (Path, DeletionDate) is created first with O_EXCL, then the item is renamed
// into "files/" with RENAME_NOREPLACE. An item that cannot be renamed there
// (another file system, no usable Trash folder) is refused with a clear reason
// and left in place: never copy-and-delete.
//
// The move is relative to an open descriptor of the item's parent folder:
// the verifier sees the folder and the item as they are right before the
// rename, and after the rename the moved object must be the one verified
// (same device and inode); otherwise it is put back and the move refused.
// Blocking; call from background work.

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <sys/types.h>

namespace qv {

// A refused or failed move. code() is the errno of the failing call
// (EXDEV for another file system); what() is the user text.
class TrashError : public std::system_error {
public:
    TrashError(int error, const QString& message);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

class FreedesktopTrash {
public:
    using RenameAt = std::function<int(int fromDir, const char* from, int toDir, const char* to, unsigned flags)>;

    struct Options {
        QString homeTrash;                                      // the home Trash folder
        std::function<QString(const QString&)> mountPointOf;    // real path → its mount's top folder
        uid_t uid = 0;
        std::function<QDateTime()> now;                         // DeletionDate
        RenameAt renameAt;                                      // renameat2; tests inject failures
    };
    static Options defaultOptions();

    explicit FreedesktopTrash(Options options = defaultOptions());

    struct Moved {
        QString trashedPath; // the item inside "files/"
        QString infoPath;    // its ".trashinfo"
    };

    // Throws to refuse; nothing has been moved then.
    using Verifier = std::function<void(const struct stat& parent, const struct stat& item)>;

    Moved moveToTrash(const QString& path, const Verifier& verify = {}) const;

    // Removes the ".trashinfo" records that a move of path interrupted
    // between writing the record and the rename left behind: those whose Path
    // names path, whose DeletionDate is not before notBefore (seconds) and
    // whose item is missing from "files/". File managers list such a record
    // as a broken entry. Call only while the item is known to be in place.
    // Returns how many were removed.
    int removeRecordsOfUnmovedItem(const QString& path, const QDateTime& notBefore) const;

    // The top folder of the mount that holds realPath, from /proc/self/mountinfo.
    static QString mountPointFromMountInfo(const QString& realPath);

    // Percent-encoded Path value of a .trashinfo (RFC 2396; "/" kept).
    static QByteArray encodeInfoPath(const QString& path);
    // The ".trashinfo" of an item inside a Trash's "files/" folder:
    // "<trash>/info/<name>.trashinfo".
    static QString infoPathFor(const QString& trashedPath);

private:
    Options options_;
};

} // namespace qv
