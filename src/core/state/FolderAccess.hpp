#pragma once
// Folders the user chose to scan, remembered so a later scan of the same
// folder (a recent entry, a retry, a rescan after cleanup) finds it again.
//
// Linux has no sandbox bookmarks: the "bookmark" of a folder is its resolved
// absolute path as UTF-8 bytes, and access needs no start or stop. The table
// lives in the user defaults under "folderBookmarks.v1": a map from the
// folder's clean path (no trailing slash) to its bookmark bytes. Entries are
// added or replaced, never removed.
//
// Main thread only. Nothing here throws or reports an error.

#include "core/foundation/UserDefaults.hpp"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace qv {

class FolderAccess {
public:
    static constexpr const char* kDefaultsKey = "folderBookmarks.v1";

    // The stored table. An entry whose value is not bookmark bytes is skipped
    // on its own; the others are kept. Missing or non-map: empty.
    static QMap<QString, QByteArray> bookmarks(UserDefaults& defaults);
    static QMap<QString, QByteArray> bookmarks();

    // Stores (or replaces) the bookmark of a folder under its clean path and
    // writes the table back. A folder that cannot be resolved leaves the
    // table as it was.
    static void remember(const QString& folder, UserDefaults& defaults);
    static void remember(const QString& folder);

    // The folder stored under exactly this path, when its bookmark still
    // names an existing folder; a bookmark that moved (stale) is stored again
    // under its resolved path. Absent when nothing usable is stored.
    static std::optional<QString> resolve(const QString& path, UserDefaults& defaults);
    static std::optional<QString> resolve(const QString& path);

    // The clean path a folder is stored under ("/a/b/" → "/a/b").
    static QString standardizedPath(const QString& folder);
};

} // namespace qv
