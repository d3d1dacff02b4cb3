/*
 * Settles which folders a search covers and whether a path lies in one of them, comparing paths as
 * text.
 */
#include "core/search/NameSearch.hpp"

#include <QDir>
#include <QFileInfo>

namespace qv {

bool pathIsWithin(const QString& path, const QString& root)
{
    if (root == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    if (!path.startsWith(root)) {
        return false;
    }
    // The slash test keeps siblings out: for root /data/a, the path /data/ab has 'b' at index 7.
    // Testing equal sizes first keeps at() within range.
    return path.size() == root.size() || path.at(root.size()) == QLatin1Char('/');
}

QStringList scopeRoots(const NameSearchRequest& request)
{
    if (request.scope == SearchScope::everywhere) {
        return {};
    }
    QString home = QDir::cleanPath(request.homePath);
    if (home.isEmpty()) {
        home = QDir::cleanPath(QDir::homePath());
    }
    QStringList roots{home};
    const QString resolved = QFileInfo(home).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != home) {
        roots << resolved;
    }
    return roots;
}

} // namespace qv
