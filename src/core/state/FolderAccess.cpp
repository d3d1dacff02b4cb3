/*
 * Keeps a table in the user defaults from the path a folder was chosen under to the place it
 * resolved to. remember reads the table, changes one entry and writes it all back; resolve looks a
 * path up and checks the disk again before answering. The overloads without a defaults argument
 * run the preference migration first, then open the defaults and forward.
 */
#include "core/state/FolderAccess.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace qv {

namespace {

// A bookmark is the folder's resolved path; reading it back gives that path
// while it still names a folder.
QByteArray makeBookmark(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        return {};
    }
    // Follows links, and is empty when the path cannot be resolved.
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? QByteArray() : resolved.toUtf8();
}

void store(const QMap<QString, QByteArray>& table, UserDefaults& defaults)
{
    // The stored map is replaced as a whole, so the table passed in must hold the entries to keep.
    QVariantMap map;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        map.insert(it.key(), it.value());
    }
    defaults.setValue(FolderAccess::kDefaultsKey, map);
    defaults.sync();
}

} // namespace

QString FolderAccess::standardizedPath(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    // An empty path stays empty and is not made absolute.
    if (path.isEmpty()) {
        return path;
    }
    return FileNameCodec::absolutePath(path);
}

QMap<QString, QByteArray> FolderAccess::bookmarks(UserDefaults& defaults)
{
    QMap<QString, QByteArray> table;
    const QVariant value = defaults.value(kDefaultsKey);
    // Tested by exact type, so a value of another type is not converted.
    if (value.typeId() != QMetaType::QVariantMap) {
        return table;
    }
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // One malformed entry must not cost the user every other folder.
        if (it.value().typeId() != QMetaType::QByteArray) {
            continue;
        }
        const QByteArray bytes = it.value().toByteArray();
        if (bytes.isEmpty()) {
            continue;
        }
        table.insert(it.key(), bytes);
    }
    return table;
}

QMap<QString, QByteArray> FolderAccess::bookmarks()
{
    // Comes before the defaults are opened; callers that pass their own defaults do not get this
    // step.
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    return bookmarks(defaults);
}

void FolderAccess::remember(const QString& folder, UserDefaults& defaults)
{
    QMap<QString, QByteArray> table = bookmarks(defaults);
    const QByteArray bookmark = makeBookmark(folder);
    if (bookmark.isEmpty()) {
        return;
    }
    // Key and value may differ: if /home/ann/pics is a link to /data/photos, choosing
    // /home/ann/pics/ stores /data/photos under /home/ann/pics.
    table.insert(standardizedPath(folder), bookmark);
    store(table, defaults);
}

void FolderAccess::remember(const QString& folder)
{
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    remember(folder, defaults);
}

std::optional<QString> FolderAccess::resolve(const QString& path, UserDefaults& defaults)
{
    const QMap<QString, QByteArray> table = bookmarks(defaults);
    // The path is not cleaned here, so "/a/b/" misses an entry stored under "/a/b".
    const auto it = table.constFind(path);
    if (it == table.constEnd()) {
        return std::nullopt;
    }
    const QString target = QString::fromUtf8(it.value());
    // A relative target would depend on the current directory, so it is refused, as is one that is
    // gone or is not a folder.
    if (!QDir::isAbsolutePath(target) || !QFileInfo(target).isDir()) {
        return std::nullopt;
    }
    const QString resolved = QFileInfo(target).canonicalFilePath();
    // The folder can vanish between the check above and this call.
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    // They differ when, say, /data/old has since become a link to /mnt/new.
    if (resolved != target) {
        // The stored target was reached through a link that changed: refresh it.
        remember(resolved, defaults);
    }
    return resolved;
}

std::optional<QString> FolderAccess::resolve(const QString& path)
{
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    return resolve(path, defaults);
}

} // namespace qv
