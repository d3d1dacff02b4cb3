/*
 * Decides by text alone whether a path lies in a Trash folder, and by reading ".trashinfo" records
 * whether a home Trash holds an item that came from a path. The constructor settles the list of
 * home Trash folders, which both questions then walk; nothing changes it later. Trash folders on
 * other volumes are recognised only by the name of a path component, so holdsItemFrom() does not
 * search them.
 */
#include "core/platform/TrashLocations.hpp"

#include "core/foundation/FileDescriptor.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QDir>

#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace qv {

namespace {

bool within(const QString& path, const QString& base)
{
    // The slash check keeps siblings out: "/h/.Trash-old" starts with "/h/.Trash" but does not lie
    // within it.
    return path == base || (path.startsWith(base) && path.size() > base.size() && path[base.size()] == '/');
}

} // namespace

TrashLocations::TrashLocations(const QString& home, const QString& dataHome)
{
    QStringList roots;
    if (dataHome.startsWith('/')) {
        roots << QDir::cleanPath(dataHome + "/Trash");
    }
    // The standard place too: XDG_DATA_HOME may point elsewhere while the
    // desktop's file manager keeps using the home folder's Trash.
    if (home.startsWith('/') && QDir::cleanPath(home) != "/") {
        roots << QDir::cleanPath(home + "/.local/share/Trash") << QDir::cleanPath(home + "/.Trash");
    }
    for (const QString& root : roots) {
        // Both spellings are kept because contains() compares text and resolves no links; without
        // links the two are equal and only one is stored.
        for (const QString& form : {root, resolvingSymlinks(root)}) {
            if (!homeTrashes_.contains(form)) {
                homeTrashes_ << form;
            }
        }
    }
}

TrashLocations TrashLocations::current()
{
    const QString home = QDir::homePath();
    return TrashLocations(home, RuntimePaths::xdgDataHome(home));
}

bool TrashLocations::isTrashFolderName(const QString& component)
{
    return component == QLatin1String(".Trash") || component == QLatin1String(".Trashes")
           || component.startsWith(QLatin1String(".Trash-"));
}

bool TrashLocations::contains(const QString& path) const
{
    if (!path.startsWith('/')) {
        return false;
    }
    const QString clean = QDir::cleanPath(path);
    for (const QString& root : homeTrashes_) {
        if (within(clean, root)) {
            return true;
        }
    }
    // A quick way out before the path is split: each name isTrashFolderName() accepts starts with
    // ".Trash", and in a clean absolute path a slash precedes it.
    if (!clean.contains(QLatin1String("/.Trash"))) {
        return false;
    }
    for (const QStringView component : QStringView(clean).split('/', Qt::SkipEmptyParts)) {
        if (isTrashFolderName(component.toString())) {
            return true;
        }
    }
    return false;
}

std::optional<TrashLocations::InfoRecord> TrashLocations::readInfo(int infoDir, const char* name)
{
    // O_NONBLOCK keeps the open from waiting when the name belongs to a FIFO, and O_NOFOLLOW
    // refuses a symbolic link.
    const FileDescriptor info(QuietOpen::openAt(infoDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (info.get() < 0) {
        return std::nullopt;
    }
    char buffer[8192];
    const ssize_t length = ::read(info.get(), buffer, sizeof buffer);
    if (length <= 0) {
        return std::nullopt;
    }
    InfoRecord record;
    for (const QByteArray& line : QByteArray(buffer, int(length)).split('\n')) {
        if (line.startsWith("Path=")) {
            record.path = QByteArray::fromPercentEncoding(line.mid(5).trimmed());
        } else if (line.startsWith("DeletionDate=")) {
            record.deletionDate = line.mid(13).trimmed();
        }
    }
    return record;
}

bool TrashLocations::holdsItemFrom(const QString& path) const
{
    if (!path.startsWith('/')) {
        return false;
    }
    // Compared as bytes, since readInfo() turns a line such as "Path=/a%20b" into the bytes "/a
    // b".
    const QByteArray wanted = FileNameCodec::encode(QDir::cleanPath(path));
    int read = 0;
    for (const QString& root : homeTrashes_) {
        DIR* listing = QuietOpen::openDirectory(root + "/info");
        if (!listing) {
            continue;
        }
        bool found = false;
        while (!found && read < kInfoFilesRead) {
            const dirent* entry = ::readdir(listing);
            if (!entry) {
                break;
            }
            const QByteArray name(entry->d_name);
            if (!name.endsWith(".trashinfo")) {
                continue;
            }
            // Counted before the read, so unreadable records use up the limit too; the count runs
            // on across all the home Trashes.
            ++read;
            const std::optional<InfoRecord> info = readInfo(::dirfd(listing), entry->d_name);
            found = info && info->path == wanted;
        }
        ::closedir(listing);
        if (found) {
            return true;
        }
    }
    return false;
}

} // namespace qv
