#pragma once
// Where a repository keeps its history: its store. On Linux that is
// - a ".git" folder, or the ".git" file of a linked worktree or a submodule
//   (the submodule's store lies in its superproject's ".git/modules/…");
// - a folder git itself would open as a repository: a bare clone, a
//   `cp -r` copy of one, a store kept apart from its work files. Git's own
//   test: "HEAD" is a symbolic ref (a link or a "ref: refs/…" file) or a
//   commit's hex name, "refs" is a folder, and so is "objects" (a linked
//   worktree's store has "commondir" instead).
// Everything inside a store belongs to it. Names compare as the disk stores
// them: ".Git" is an ordinary folder, unless git would open it.
//
//   RepositoryStores stores;                 // one per operation
//   if (const auto repo = stores.holding(path)) refuse(repo->folder, repo->bare);
//
// The project folder holding ".git", and a bare repository as a whole, are
// not inside a store: they may go whole. Blocking (a few stat calls per
// folder, each folder looked at once per instance); one instance is used by
// one thread.

#include <QHash>
#include <QString>

#include <optional>

namespace qv {

struct Repository {
    // The project folder holding ".git", or the bare repository's folder.
    QString folder;
    // The folder is the store itself.
    bool bare = false;

    bool operator==(const Repository&) const = default;
};

class RepositoryStores {
public:
    // The repository whose store path is or lies in (absolute, standardised;
    // a trailing slash is ignored). The outermost store wins, so what lies in
    // a submodule's store names the superproject, as the whole project is
    // what may go.
    std::optional<Repository> holding(const QString& path);

    // Whether git would open folder as a repository (see above).
    static bool opensAsRepository(const QString& folder);

private:
    // The repository whose store holds what lies inside folder.
    std::optional<Repository> around(const QString& folder);

    QHash<QString, std::optional<Repository>> folders_;
};

} // namespace qv
