#include "core/platform/TrashLocations.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QDir>

#include <climits>
#include <cstdlib>

namespace qv {

namespace {

// Links resolved as far as the path exists; the rest appended unchanged.
QString resolved(const QString& path)
{
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && existing != "/") {
        char buffer[PATH_MAX];
        if (::realpath(FileNameCodec::encode(existing).constData(), buffer)) {
            const QString real = FileNameCodec::decode(QByteArray(buffer));
            return QDir::cleanPath(rest.isEmpty() ? real : real + "/" + rest);
        }
        const int slash = existing.lastIndexOf('/');
        rest = rest.isEmpty() ? existing.mid(slash + 1) : existing.mid(slash + 1) + "/" + rest;
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }
    return QDir::cleanPath(path);
}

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
        for (const QString& form : {root, resolved(root)}) {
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
