#include "core/cleanup/CleanupPolicy.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"

#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/RepositoryStores.hpp"
#include "core/platform/HomeLocations.hpp"
#include "core/platform/ProcFileSystem.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/platform/XdgUserDirs.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qv::CleanupPolicy {

namespace {

// A row relative to the home folder, or an absolute system location. A
// system row refuses what lies inside it only: what contains it is a system
// folder the protected tables refuse already, and a verdict on "/" must not
// hang on what this machine happens to have installed.
struct ManagedRow {
    QString relativePath;
    QString owner;
};

std::vector<ManagedRow> managedRows()
{
    std::vector<ManagedRow> rows = {
        {"Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", "Docker Desktop"},
        {"Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img.raw", "OrbStack"},
        {"Library/Developer/CoreSimulator", "Xcode"},
        {".ollama/models", "Ollama"},
        {".cache/huggingface/hub", "the Hugging Face CLI"},
        {".lmstudio/models", "LM Studio"},
        {".cache/lm-studio/models", "LM Studio"},
        {"Library/Android/sdk", "Android Studio"},
        {".android/avd", "Android Studio"},
        {"Library/Application Support/Cursor/User/globalStorage/state.vscdb", "Cursor"},
        {"Library/Application Support/Cursor/User/globalStorage/state.vscdb-wal", "Cursor"},
        {"Library/Application Support/Cursor/User/globalStorage/state.vscdb-shm", "Cursor"},
        {".codex/logs_1.sqlite", "Codex CLI"},
        {".codex/logs_1.sqlite-wal", "Codex CLI"},
        {".codex/logs_1.sqlite-shm", "Codex CLI"},
        {".codex/logs_2.sqlite", "Codex CLI"},
        {".codex/logs_2.sqlite-wal", "Codex CLI"},
        {".codex/logs_2.sqlite-shm", "Codex CLI"},
        {"Library/pnpm/store", "pnpm"},
        {".pnpm-store", "pnpm"},
    };
    // The conda installations the developer rule set knows, in its order.
    for (const char* root : {"miniconda3", "anaconda3", "miniforge3", "mambaforge", ".conda"}) {
        rows.push_back({QString(root) + "/envs", "Conda"});
    }
    // Each store also where its tool keeps it on this platform.
    std::vector<ManagedRow> all;
    for (const ManagedRow& row : rows) {
        for (const QString& form : HomeLocations::forms(row.relativePath)) {
            all.push_back({form, row.owner});
        }
    }
    // Installations and images that their own tools keep.
    all.insert(all.end(), {{".local/share/flatpak", "Flatpak"},
                           {"/var/lib/flatpak", "Flatpak"},
                           {"snap", "Snap"},
                           {"/snap", "Snap"},
                           {".local/share/containers", "Podman"},
                           {"/var/lib/containers", "Podman"},
                           {"/var/lib/docker", "Docker"}});
    return all;
}

QString appendPath(const QString& base, const QString& relative)
{
    return base.endsWith('/') ? base + relative : base + "/" + relative;
}

// [resolved form, standardised form]
std::array<QString, 2> candidates(const QString& path)
{
    return {CleanupPaths::resolvedForm(path), CleanupPaths::standardised(path)};
}

std::vector<QString> ownLocations(const QString& currentApp, const QString& dataDirectory, const QString& H,
                                  const Environment& env)
{
    std::vector<QString> locations;
    locations.push_back(dataDirectory);
    if (QFileInfo(currentApp).suffix().toLower() == "app") {
        locations.push_back(currentApp);
    }
    QStringList identifiers = {"com.tessmoor.app", "com.quorvane.app"};
    if (!env.ownBundleIdentifier.isEmpty() && !identifiers.contains(env.ownBundleIdentifier)) {
        identifiers.append(env.ownBundleIdentifier);
    }
    const QString library = H + "/Library/";
    for (const QString& id : identifiers) {
        locations.push_back(library + "Containers/" + id);
        locations.push_back(library + "Caches/" + id);
        locations.push_back(library + "Preferences/" + id + ".plist");
        locations.push_back(library + "Saved Application State/" + id + ".savedState");
    }
    for (const char* name : {"Tessmoor", "Quorvane"}) {
        for (const char* folder : {"Application Support", "Caches", "Logs"}) {
            locations.push_back(library + folder + "/" + name);
        }
    }
    // The running program and the programs installed beside it.
    if (env.executable.startsWith('/')) {
        locations.push_back(env.executable);
        const QString folder = QFileInfo(env.executable).absolutePath();
        for (const QString& place : {folder, folder + "/../libexec", folder + "/../bin"}) {
            for (const char* program : {"quorvane", "quorvane-app"}) {
                locations.push_back(QDir::cleanPath(place + "/" + program));
            }
        }
    }
    // Where the same files live on this platform: data, settings, caches and
    // logs, in the XDG folders and in their standard places below the home
    // folder (a session with other XDG values may have left ours there).
    QStringList bases = {env.dataHome, env.configHome, env.cacheHome, env.stateHome};
    if (H.startsWith('/')) {
        bases << H + "/.local/share" << H + "/.config" << H + "/.cache" << H + "/.local/state";
    }
    for (const char* name : {"Tessmoor", "Quorvane"}) {
        for (const QString& base : bases) {
            if (!base.isEmpty()) {
                locations.push_back(appendPath(base, name));
            }
        }
    }
    return locations;
}

QStringList protectedExactly(const QString& H, const Environment& env)
{
    QStringList exact = {"/",
            "/Applications",
            "/Library",
            "/Users",
            "/Volumes",
            "/private",
            "/private/var",
            "/private/tmp",
            H,
            H + "/Library",
            H + "/Desktop",
            H + "/Documents",
            H + "/Downloads",
            H + "/Pictures",
            H + "/Movies",
            H + "/Music",
            H + "/Library/Containers",
            H + "/Library/Group Containers",
            H + "/Library/Application Support",
            H + "/Library/Caches",
            H + "/Library/Preferences",
            // The users' homes and the mount folders of this platform.
            "/home",
            "/media",
            "/mnt",
            "/run/media"};
    // The user folders as the desktop names them, also through a linked home.
    for (const QString& folder : env.userFolders) {
        exact.append(folder);
        exact.append(CleanupPaths::resolvedForm(folder));
    }
    return exact;
}

QStringList protectedSubtrees(const QString& H, const Environment& env)
{
    QStringList subtrees = {"/System",
                            "/Library",
                            "/bin",
                            "/sbin",
                            "/usr",
                            "/private/etc",
                            "/private/var/db",
                            "/private/var/root",
                            "/etc",
                            "/var/db",
                            "/var/root",
                            "/dev",
                            "/Library/Apple",
                            "/Library/Extensions",
                            H + "/Library/Application Support/Tessmoor",
                            H + "/Library/Keychains",
                            H + "/.Trash",
                            H + "/.ssh",
                            H + "/.gnupg",
                            // The system folders and secret stores of this platform.
                            "/boot",
                            "/lib",
                            "/lib32",
                            "/lib64",
                            "/opt",
                            "/root",
                            "/srv",
                            "/var",
                            "/proc",
                            "/sys",
                            "/run",
                            H + "/.local/share/keyrings",
                            H + "/.pki",
                            H + "/.password-store"};
    if (!env.dataHome.isEmpty()) {
        subtrees.append(appendPath(resolvingSymlinks(env.dataHome), "keyrings"));
    }
    return subtrees;
}

// What lies below these is left to the location rule although a protected
// subtree holds it: the shared temporary folder under /var and the removable
// media under /run. Compared with case, so a case-only match stays refused.
bool isSubtreeException(const QString& path)
{
    return path.startsWith(QLatin1String("/var/tmp/")) || path.startsWith(QLatin1String("/run/media/"));
}

// Inside a mounted volume, never the volume or its mount folder itself (its
// Trash folders are refused before, with every Trash). Compared with case.
bool isInsideMountedVolume(const QStringList& components)
{
    // components[0] is "/".
    int minimum = 0;
    if (components.size() > 1 && components[1] == "mnt") {
        minimum = 4; // /mnt/<volume>/<item>
    } else if (components.size() > 1 && components[1] == "media") {
        minimum = 5; // /media/<user>/<volume>/<item>
    } else if (components.size() > 2 && components[1] == "run" && components[2] == "media") {
        minimum = 6; // /run/media/<user>/<volume>/<item>
    } else {
        return false;
    }
    return components.size() >= minimum;
}

QStringList componentsOf(const QString& path)
{
    QStringList parts = path.split('/', Qt::SkipEmptyParts);
    parts.prepend("/");
    return parts;
}

bool defaultExists(const QString& path)
{
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

} // namespace

bool isWithin(const QString& path, const QString& base) { return CleanupPaths::isWithin(path, base); }

namespace {

// The owners of the stores path is in or holds, in table order; the first only when first is set.
QStringList ownersOf(const QString& path, const QString& home, const std::function<bool(const QString&)>& exists,
                     bool first)
{
    const auto& test = exists ? exists : std::function<bool(const QString&)>(defaultExists);
    const auto items = candidates(path);
    QStringList owners;
    for (const ManagedRow& row : managedRows()) {
        if (owners.contains(row.owner)) {
            continue;
        }
        const bool system = row.relativePath.startsWith('/');
        const auto rowCandidates = candidates(system ? row.relativePath : appendPath(home, row.relativePath));
        bool found = false;
        for (const QString& item : items) {
            for (const QString& store : rowCandidates) {
                found = found || isWithin(item, store) || (!system && isWithin(store, item) && test(store));
            }
        }
        if (found) {
            owners << row.owner;
            if (first) {
                break;
            }
        }
    }
    return owners;
}

} // namespace

std::optional<QString> managedStorageOwner(const QString& path, const QString& home,
                                           const std::function<bool(const QString&)>& exists)
{
    const QStringList owners = ownersOf(path, home, exists, true);
    return owners.isEmpty() ? std::nullopt : std::optional<QString>(owners.front());
}

QStringList managedStorageOwners(const QString& path, const QString& home,
                                 const std::function<bool(const QString&)>& exists)
{
    return ownersOf(path, home, exists, false);
}

AttributeRead readItemAttributes(const QString& path, Attributes* out)
{
    const QByteArray name = FileNameCodec::encode(path);
    struct statx sx {};
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? AttributeRead::missing : AttributeRead::failed;
    }
    Attributes a;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
        a.isVolume = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    } else {
        // Older kernels: a different device than the parent's marks a mount.
        QString parent;
        if (CleanupPaths::split(path, &parent, nullptr)) {
            struct stat p {};
            if (::stat(FileNameCodec::encode(parent).constData(), &p) != 0) {
                return AttributeRead::failed;
            }
            a.isVolume = makedev(sx.stx_dev_major, sx.stx_dev_minor) != p.st_dev;
        } else {
            a.isVolume = true; // "/"
        }
    }
    a.systemImmutable = (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
    a.userImmutable = (sx.stx_attributes_mask & STATX_ATTR_APPEND) && (sx.stx_attributes & STATX_ATTR_APPEND);
    if (S_ISDIR(sx.stx_mode)) {
        const int fd = QuietOpen::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, sx.stx_uid);
        if (fd >= 0) {
            ::close(fd);
        } else {
            a.unreadableFolder = errno == EACCES || errno == EPERM;
        }
    }
    *out = a;
    return AttributeRead::ok;
}

QString runningExecutable()
{
    // Every policy check asks; the program's place does not change while it runs.
    static const QString path = FileNameCodec::decode(ProcFileSystem::ownExecutable().value_or(QByteArray()));
    return path;
}

Environment Environment::current()
{
    Environment env;
    env.home = QDir::homePath();
    if (QCoreApplication::instance()) {
        env.ownBundleIdentifier = QCoreApplication::instance()->property("bundleIdentifier").toString();
    }
    env.dataHome = RuntimePaths::xdgDataHome(env.home);
    env.configHome = RuntimePaths::xdgConfigHome(env.home);
    env.stateHome = RuntimePaths::xdgStateHome(env.home);
    env.cacheHome = RuntimePaths::xdgCacheHome(env.home);
    env.userFolders = XdgUserDirs::folders(env.home, env.configHome);
    env.readAttributes = readItemAttributes;
    env.executable = runningExecutable();
    return env;
}

std::optional<QString> refusalByPath(const QString& path, const QString& currentApp, const QString& dataDirectory)
{
    Environment env = Environment::current();
    env.readAttributes = [](const QString&, Attributes*) { return AttributeRead::missing; };
    try {
        validate(path, currentApp, dataDirectory, env);
    } catch (const CleanupPolicyError& error) {
        return error.errorDescription();
    }
    return std::nullopt;
}

void validate(const QString& path, const QString& currentApp, const QString& dataDirectory)
{
    validate(path, currentApp, dataDirectory, Environment::current());
}

std::function<void(const QString& path)> standardValidator()
{
    const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QString data = RuntimePaths::persistedDataDirectory();
    return [app, data](const QString& path) { validate(path, app, data); };
}

void validate(const QString& path, const QString& currentApp, const QString& dataDirectory, const Environment& env)
{
    // 1. Only absolute paths name a local item.
    if (path.isEmpty() || !path.startsWith('/') || path.contains(QChar(0))) {
        throw CleanupPolicyError::protected_();
    }
    // 2. Storage another tool manages.
    if (const auto owner = managedStorageOwner(path, env.home)) {
        throw CleanupPolicyError::toolManaged(*owner);
    }
    // 3.
    const auto items = candidates(path);
    const QString& C1 = items[0];
    const QString H = resolvingSymlinks(env.home);

    // 4. The application's own files, and anything that would hold them.
    for (const QString& location : ownLocations(currentApp, dataDirectory, H, env)) {
        if (!location.startsWith('/')) {
            continue;
        }
        const auto own = candidates(location);
        for (const QString& item : items) {
            for (const QString& l : own) {
                if (isWithin(item, l) || isWithin(l, item)) {
                    throw CleanupPolicyError::protected_();
                }
            }
        }
    }
    // 5. Protected paths and subtrees, and every Trash: moving it, or
    // anything in it, would empty it.
    const QStringList exact = protectedExactly(H, env);
    const QStringList subtrees = protectedSubtrees(H, env);
    const TrashLocations trash(env.home, env.dataHome);
    for (const QString& item : items) {
        if (trash.contains(item)) {
            throw CleanupPolicyError::protected_();
        }
        for (const QString& p : exact) {
            if (item == p) {
                throw CleanupPolicyError::protected_();
            }
        }
        for (const QString& s : subtrees) {
            if (isWithin(item, s) && !isSubtreeException(item)) {
                throw CleanupPolicyError::protected_();
            }
        }
    }
    // 6. Location rule, on the resolved form. A home of "/" (or
    // one that is not absolute) grants nothing.
    const QStringList parts = componentsOf(C1);
    const bool homeUsable = H.startsWith('/') && componentsOf(H).size() >= 2;
    const bool inHome = homeUsable && C1 != H && isWithin(C1, H);
    const bool appBundle = parts.size() == 3 && parts[1] == "Applications" && parts[2].endsWith(".app");
    if (!inHome && !appBundle && !isInsideMountedVolume(parts)) {
        throw CleanupPolicyError::protected_();
    }
    // A repository's history: whatever the store holds may be the only
    // copy of a commit, so none of it goes alone.
    RepositoryStores stores;
    for (const QString& item : items) {
        if (const auto repository = stores.holding(item)) {
            throw CleanupPolicyError::repositoryStore(repository->folder, repository->bare);
        }
    }
    // 7. The item's own flags. A missing item passes; an existing one whose
    // flags cannot be read does not.
    Attributes attributes;
    const AttributeRead read = env.readAttributes ? env.readAttributes(C1, &attributes)
                                                  : readItemAttributes(C1, &attributes);
    switch (read) {
    case AttributeRead::missing: return;
    case AttributeRead::failed: throw CleanupPolicyError::protected_();
    case AttributeRead::ok: break;
    }
    if (attributes.isVolume || attributes.systemImmutable || attributes.userImmutable) {
        throw CleanupPolicyError::protected_();
    }
    if (attributes.unreadableFolder) {
        throw CleanupPolicyError::unreadable();
    }
}

} // namespace qv::CleanupPolicy
