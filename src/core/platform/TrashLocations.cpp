#include "core/platform/TrashLocations.hpp"

#include "core/foundation/ResolvingSymlinks.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QDir>

namespace qv {

namespace {

bool within(const QString& path, const QString& base)
{
    return path == base || (path.startsWith(base) && path.size() > base.size() && path[base.size()] == '/');
}

} // namespace

TrashLocations::TrashLocations(const QString& home, const QString& dataHome)
{
    QStringList roots;
    if (dataHome.startsWith('/')) {
        roots << QDir::cleanPath(dataHome + "/Trash");
    }
    if (home.startsWith('/') && QDir::cleanPath(home) != "/") {
        roots << QDir::cleanPath(home + "/.Trash");
    }
    for (const QString& root : roots) {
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

} // namespace qv
