/*
 * Decides whether a dependency or build folder can be moved as a mere cache, and throws at the
 * first doubt. projectRoot() picks the checkout an item must be checked against, check() passes
 * that pair to validate() or a substitute, and refusalText() turns what was thrown into words.
 * validate() runs its path comparisons first, then file-system queries, then git, and last a walk
 * of the whole folder, so the costliest step runs only when the others have passed.
 */
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/cleanup/CleanupFailure.hpp"
#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/FileIdentity.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/FileDescriptor.hpp"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qv {

// reason_ is declared before text_, so text_ is built from the stored string after the parameter
// has been moved from.
ProjectCacheCheck::ProjectCacheCheck(QString reason) : reason_(std::move(reason)), text_(reason_.toUtf8()) {}

ProjectCacheCheck ProjectCacheCheck::repositoryData(const QString& path)
{
    return ProjectCacheCheck("Repository data at " + FileNameCodec::displayable(path) +
                             " may contain local commits or edits.");
}

QString ProjectCacheCheck::defaultGitExecutable()
{
    for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git"}) {
        if (QFileInfo(candidate).isExecutable()) {
            return candidate;
        }
    }
    // With neither candidate executable a path is still returned; this function reports no failure
    // itself.
    return "/usr/bin/git";
}

QByteArray ProjectCacheCheck::git(const QString& folder, const QStringList& arguments, std::stop_token stop,
                                  const QString& gitExecutable)
{
    // These options belong to git itself and must come before the subcommand in arguments. -C
    // makes git resolve a bare name such as "node_modules" from folder.
    QStringList all = {"--no-optional-locks", "-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null",
                       "-C", folder};
    all += arguments;
    const QMap<QString, QString> environment = {{"PATH", "/usr/bin:/bin"}, {"GIT_TERMINAL_PROMPT", "0"}};
    return CommandRunner::readCommand(gitExecutable.isEmpty() ? defaultGitExecutable() : gitExecutable, all, 8.0,
                                         8192, environment, stop);
}

QString ProjectCacheCheck::gitPath(const QString& folder, const QString& option, std::stop_token stop,
                                   const QString& gitExecutable)
{
    QByteArray out = git(folder, {"rev-parse", "--path-format=absolute", option}, stop, gitExecutable);
    // rev-parse ends its answer with a newline, so output without one is empty or incomplete and
    // is not used as a path.
    if (!out.endsWith('\n')) {
        throw ProjectCacheCheck(kGitUnverified);
    }
    // Only that one newline is removed. Trimming all white space would damage a folder name that
    // itself ends in a space or newline.
    out.chop(1);
    // A path's bytes, which need not be UTF-8.
    const QString path = FileNameCodec::decode(out);
    if (!path.startsWith('/')) {
        throw ProjectCacheCheck(kGitUnverified);
    }
    return path;
}

namespace {

QString realOrStandardised(const QString& path)
{
    char buffer[PATH_MAX];
    // realpath needs an existing path; when it fails, the textual form stands in, and the
    // comparisons in validate() then decide.
    if (::realpath(FileNameCodec::encode(path).constData(), buffer)) {
        return FileNameCodec::decode(buffer);
    }
    return CleanupPaths::standardised(path);
}

[[noreturn]] void listingFailed(int error, const QString& path)
{
    throw std::system_error(error, std::generic_category(),
                            ("The folder " + FileNameCodec::displayable(path) + " could not be read.").toStdString());
}

bool existsAt(int dirFd, const char* name)
{
    // Links are not followed, so a dangling link named "objects" counts as present too.
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Pre-order walk that never follows links; stops at the first error.
void walk(int dirFd, const QString& dirPath, const std::stop_token& stop)
{
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
    // dirFd open for the lookups relative to it below, and with the caller, who owns it.
    FileDescriptor listFd(::dup(dirFd));
    DIR* dir = listFd ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir) {
        listingFailed(errno, dirPath);
    }
    listFd.release(); // the stream owns it now
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                listingFailed(errno, dirPath);
            }
            return;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        checkCancellation(stop);
        const QString name = FileNameCodec::decode(entry->d_name);
        const QString path = dirPath + "/" + name;
        // Without regard to case: it only refuses more, and on a volume that
        // ignores case git opens ".GIT" as ".git".
        const QString lower = name.toLower();
        if (lower == ".git") {
            throw ProjectCacheCheck::repositoryData(path);
        }
        // A bare repository has no ".git" entry; HEAD beside "objects" gives it away. A lone file
        // named "head" does not refuse the cache.
        if (lower == "head" && existsAt(dirFd, "objects")) {
            throw ProjectCacheCheck::repositoryData(path);
        }
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not report a type in the listing, so the entry is queried. Without
        // this, its subfolders would be skipped and a repository inside them missed.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                listingFailed(errno, path);
            }
            isDirectory = S_ISDIR(st.st_mode);
        }
        if (isDirectory) {
            // Opening relative to dirFd with O_NOFOLLOW makes the walk fail, not leave the cache,
            // if the entry has become a link since it was listed.
            const int child = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                listingFailed(errno, path);
            }
            const FileDescriptor childCloser(child);
            walk(child, path, stop);
        }
    }
}

} // namespace

void ProjectCacheCheck::validate(const QString& cache, const QString& root, std::stop_token stop,
                                 const QString& gitExecutable)
{
    // 1. A known cache kind.
    QString parent;
    QString name;
    if (!CleanupPaths::split(cache, &parent, &name)) {
        throw ProjectCacheCheck(kNotVerified);
    }
    QString manifest;
    if (name == ".build") {
        manifest = "Package.swift";
    } else if (name == "node_modules") {
        manifest = "package.json";
    } else {
        throw ProjectCacheCheck(kNotVerified);
    }
    // 2. Inside the root, with a "/" at the boundary.
    if (root.isEmpty() || !cache.startsWith(root + "/")) {
        throw ProjectCacheCheck(kNotVerified);
    }
    // 3. A real folder (a link is refused).
    if (!FileIdentity::read(cache).isDirectory()) {
        // A missing cache makes read() throw CleanupPolicyError itself; kNotVerified here means
        // that something exists but is not a folder.
        throw ProjectCacheCheck(kNotVerified);
    }
    // 4. Its manifest beside it, a regular file.
    if (!FileIdentity::read(parent + "/" + manifest).isRegularFile()) {
        throw ProjectCacheCheck(kNotVerified);
    }
    // 5. No link between the root and the cache.
    const QString realCache = realOrStandardised(cache);
    QString realRoot = realOrStandardised(root);
    // Links above the root are accepted, links below it are not. With /r linked to /data,
    // /r/app/web/node_modules must resolve to /data/app/web/node_modules; if web is a link
    // elsewhere, the two differ.
    if (realCache != realRoot + cache.mid(root.size())) {
        throw ProjectCacheCheck(kNotVerified);
    }
    // 6. The checkout's top level is the root.
    const QString topLevel = gitPath(parent, "--show-toplevel", stop, gitExecutable);
    realRoot = realOrStandardised(root);
    // A checkout nested inside the root, such as one at web, answers with its own top level and is
    // refused here.
    if (topLevel != realRoot) {
        throw ProjectCacheCheck(kNotVerified);
    }
    // 7. Ignored.
    try {
        // With -q git prints nothing, so the answer is whether git() throws. The "--" keeps the
        // name from being read as an option.
        git(parent, {"check-ignore", "-q", "--", name}, stop, gitExecutable);
    } catch (const CancellationError&) {
        // Passed on before the catch-all, so a cancelled check is not reported as a folder that
        // git does not ignore.
        throw;
    } catch (...) {
        throw ProjectCacheCheck(kNotIgnored);
    }
    // 8. Nothing tracked inside.
    QByteArray tracked;
    try {
        // An ignore rule does not untrack files already in the index, so step 7 alone proves too
        // little. Any output means a tracked path, and a failed listing is refused with the same
        // reason.
        tracked = git(parent, {"ls-files", "--cached", "-z", "--", name}, stop, gitExecutable);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw ProjectCacheCheck(kTracked);
    }
    if (!tracked.isEmpty()) {
        throw ProjectCacheCheck(kTracked);
    }
    // 9. No repository data of its own.
    const int cacheFd = ::open(FileNameCodec::encode(cache).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cacheFd < 0) {
        throw CleanupPolicyError::unavailable();
    }
    const FileDescriptor closer(cacheFd);
    walk(cacheFd, cache, stop);
}

std::optional<QString> ProjectCacheCheck::enclosingCheckout(const QString& folder)
{
    // Drops the last component, so the folder itself is not examined: /r/app/web/node_modules
    // starts at /r/app/web, then /r/app, then /r, and an empty string ends the loop.
    QString current = folder.section(QLatin1Char('/'), 0, -2);
    while (!current.isEmpty()) {
        struct stat st {};
        // Any kind of entry counts, because linked worktrees and submodules have a ".git" file
        // instead of a folder.
        if (::lstat(FileNameCodec::encode(current + QStringLiteral("/.git")).constData(), &st) == 0) {
            return current;
        }
        current = current.section(QLatin1Char('/'), 0, -2);
    }
    return std::nullopt;
}

std::optional<QString> ProjectCacheCheck::projectRoot(const CleanupItem& item)
{
    if (item.projectRoot) {
        return item.projectRoot;
    }
    if (item.kind != CleanupItem::Kind::quickWin) {
        return std::nullopt;
    }
    const QString name = item.path.section(QLatin1Char('/'), -1);
    // These are the two names validate() accepts; a new cache kind has to be added in both places.
    if (name != QLatin1String(".build") && name != QLatin1String("node_modules")) {
        return std::nullopt;
    }
    return enclosingCheckout(item.path);
}

void ProjectCacheCheck::check(const CleanupItem& item, std::stop_token stop, const Validator& validator)
{
    // No root means the item is not treated as a project cache, and check() returns without having
    // verified anything.
    const std::optional<QString> root = projectRoot(item);
    if (!root) {
        return;
    }
    if (validator) {
        validator(item.path, *root, stop);
    } else {
        validate(item.path, *root, stop);
    }
}

QString ProjectCacheCheck::refusalText(const std::exception_ptr& error)
{
    try {
        // Rethrowing is the way to recover the type behind an exception_ptr. error must not be
        // null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return CleanupFailure::description(e);
    } catch (...) {
        return QString::fromUtf8(kNotVerified);
    }
}

} // namespace qv
