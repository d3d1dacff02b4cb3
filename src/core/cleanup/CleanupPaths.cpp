/*
 * Takes absolute paths apart, normalises them and compares them as text. Only resolvedForm() goes
 * beyond the text: it resolves links in the parent and leaves the last component alone.
 */
#include "core/cleanup/CleanupPaths.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"

#include <QDir>

namespace qv::CleanupPaths {

QString standardised(const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    return QDir::cleanPath(path);
}

// "/a/b//" gives "/a" and "b", and "/tmp" gives "/" and "tmp". Either output pointer may be null,
// and neither is written on failure.
bool split(const QString& path, QString* parent, QString* name)
{
    if (!path.startsWith('/')) {
        return false;
    }
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) {
        trimmed.chop(1);
    }
    const int slash = trimmed.lastIndexOf('/');
    const QString last = trimmed.mid(slash + 1);
    if (last.isEmpty() || last == "." || last == "..") {
        return false;
    }
    if (parent) {
        *parent = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    }
    if (name) {
        *name = last;
    }
    return true;
}

QString resolvedForm(const QString& path)
{
    QString parent;
    QString name;
    if (!split(path, &parent, &name)) {
        // "/" or a path ending in "." or "..": resolve it whole.
        return resolvingSymlinks(path);
    }
    const QString resolvedParent = resolvingSymlinks(parent);
    // A parent of "/" already ends in a slash, so adding another would give "//name".
    return standardised(resolvedParent == "/" ? "/" + name : resolvedParent + "/" + name);
}

bool isWithin(const QString& path, const QString& base)
{
    if (path == base) {
        return true;
    }
    // The added slash keeps "/a/bc" out of "/a/b".
    const QString prefix = base == "/" ? QStringLiteral("/") : base + "/";
    return path.startsWith(prefix, Qt::CaseSensitive);
}

} // namespace qv::CleanupPaths
