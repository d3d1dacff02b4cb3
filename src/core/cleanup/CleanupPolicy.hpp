#pragma once
// The one rule set that decides whether a path may enter the Review Queue and
// whether it may still be moved to the Trash. It never changes the disk: it
// returns normally (stageable) or throws CleanupPolicyError (toolManaged,
// protected_ or unreadable), whose text is shown verbatim.
//
//   CleanupPolicy::validate(path, QCoreApplication::applicationDirPath(),
//                           RuntimePaths::persistedDataDirectory());
//
// Order of checks: not an absolute path; tool-managed stores (relative to the
// home folder, or system locations such as /var/lib/docker, which refuse only
// what lies inside them); the application's own locations (equal, inside or
// containing: the data folders, "Quorvane" and "Tessmoor" in the XDG data,
// settings, cache and state folders and in their standard places below the
// home folder, the running program and the quorvane and quorvane-app
// programs in its folder, ../libexec and ../bin); every Trash
// (TrashLocations); protected paths and subtrees (the user folders of
// XdgUserDirs count like Desktop; below /var/tmp and /run/media the location
// rule alone decides); the location rule (inside the home folder, an
// application bundle, or inside a mounted volume under /mnt, /media or
// /run/media); a repository's own store (RepositoryStores: its
// reason names the project folder or the bare repository, which itself may
// be staged); last, the item's own flags: a mount point, an
// immutable or append-only item is protected, and so is an existing item
// whose flags cannot be read; a folder whose contents cannot be listed is
// unreadable (what it holds cannot be reviewed, and moving it is refused
// too). A missing item passes unless a path rule refuses it; its identity
// read then fails.
//
// Every path and name is compared exactly as the disk stores it: on Linux
// ~/documents is not ~/Documents nor ~/.SSH ~/.ssh, so a case-only match
// neither refuses an ordinary item nor grants a protected one.
//
// Stateless, any thread; it reads the home folder and the disk at each call.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv::CleanupPolicy {

struct Attributes {
    bool isVolume = false;        // a mount point
    bool systemImmutable = false; // immutable flag
    bool userImmutable = false;   // append-only flag: cannot be renamed either
    bool unreadableFolder = false; // a folder this user may not list
};

enum class AttributeRead { ok, missing, failed };
// Reads the flags of the item itself (a final link is not followed).
using AttributeReader = std::function<AttributeRead(const QString& path, Attributes* out)>;

// What the policy reads from its surroundings; tests build their own.
struct Environment {
    QString home;                     // the user's home folder as reported ($HOME)
    QString ownBundleIdentifier;      // the running application's, may be empty
    QString dataHome;                 // ${XDG_DATA_HOME:-~/.local/share}
    QString configHome;               // ${XDG_CONFIG_HOME:-~/.config}
    QString stateHome;                // ${XDG_STATE_HOME:-~/.local/state}
    QString cacheHome;                // ${XDG_CACHE_HOME:-~/.cache}
    QStringList userFolders;          // XdgUserDirs::folders: protected like Desktop and Documents
    QString executable;               // the running program, links resolved (runningExecutable)
    AttributeReader readAttributes;   // default: readItemAttributes

    static Environment current();
};

void validate(const QString& path, const QString& currentApp, const QString& dataDirectory);
void validate(const QString& path, const QString& currentApp, const QString& dataDirectory, const Environment& env);

// validate with this program's folder and the data directory, as the stagers
// and the mover ask it; both are read here, on the calling thread.
std::function<void(const QString& path)> standardValidator();

// The owner of the first tool-managed store that path lies in, or (for a
// store under home) that it contains while the store exists; nothing otherwise.
std::optional<QString> managedStorageOwner(const QString& path, const QString& home,
                                           const std::function<bool(const QString&)>& exists = {});
// The owners of every such store, each once, in the order of the store table:
// the one path lies in, or all it contains ("Docker Desktop", "Ollama" for a
// home holding both).
QStringList managedStorageOwners(const QString& path, const QString& home,
                                 const std::function<bool(const QString&)>& exists = {});

// The refusal the path rules and a repository's store give (the folders
// above the item are read for the latter; the item's own flags are not
// looked at); none when the path passes them.
std::optional<QString> refusalByPath(const QString& path, const QString& currentApp, const QString& dataDirectory);

// Equal or below base (CleanupPaths::isWithin: names compared exactly).
bool isWithin(const QString& path, const QString& base);

// The running program's file (/proc/self/exe, read once); empty when unreadable.
QString runningExecutable();

// statx of path without following a final link.
AttributeRead readItemAttributes(const QString& path, Attributes* out);

} // namespace qv::CleanupPolicy
