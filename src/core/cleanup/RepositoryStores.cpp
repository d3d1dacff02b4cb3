/*
 * Tells which Git repository, if any, a path lies in, without running git. holding() asks about
 * the parent folder first and considers the item's own name only after that. around() climbs to
 * the nearest folder whose answer is remembered in folders_, then works back down, recording an
 * answer for each folder passed. Since a folder inherits the answer from above, the outermost
 * repository wins over one nested in it.
 */
#include "core/cleanup/RepositoryStores.hpp"

#include "core/foundation/FileDescriptor.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a", while "/a" and "/" both give "/", so a climb always ends at the root.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool isGitName(const QString& path)
{
    // The slash is part of the match, so a folder named "project.git" is not taken for ".git".
    static const QString name = QStringLiteral("/.git");
    return path.endsWith(name);
}

bool isFolder(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Git's test of a HEAD: a link into "refs/", a "ref: refs/…" file, or a
// file that starts with a commit's hex name.
bool isHead(const QByteArray& path, const struct stat& st)
{
    char text[256];
    if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminating zero, so the view is built from the returned length; a
        // failure gives -1 and falls under the length test.
        const ssize_t length = ::readlink(path.constData(), text, sizeof text);
        return length >= 5 && std::string_view(text, size_t(length)).starts_with("refs/");
    }
    if (!S_ISREG(st.st_mode)) {
        return false;
    }
    // The type was checked by an earlier lstat. Should the file have been replaced since,
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a pipe from blocking the open.
    const FileDescriptor fd(QuietOpen::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, st.st_uid));
    if (!fd) {
        // A HEAD this user may not read still marks a repository its owner
        // opens: refs and objects lie beside it.
        return errno == EACCES || errno == EPERM;
    }
    ssize_t length = 0;
    for (ssize_t got = 0; length < ssize_t(sizeof text); length += got) {
        got = ::read(fd.get(), text + length, sizeof text - size_t(length));
        if (got < 0 && errno == EINTR) {
            // continue still runs the loop's "length += got", so the -1 of an interrupted read
            // must become 0 first.
            got = 0;
            continue;
        }
        if (got <= 0) {
            break;
        }
    }
    const std::string_view head(text, size_t(std::max<ssize_t>(length, 0)));
    if (head.starts_with("ref:")) {
        // For "ref: refs/heads/main", at starts at 4, skips the space to 5, and the rest starts
        // with "refs/".
        size_t at = 4;
        while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) {
            ++at;
        }
        return head.substr(at).starts_with("refs/");
    }
    if (head.size() < 40) {
        return false;
    }
    // Only the first 40 characters are tested, so a trailing newline or a longer SHA-256 name
    // passes as well.
    for (size_t i = 0; i < 40; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(head[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool RepositoryStores::opensAsRepository(const QString& folder)
{
    // The root becomes an empty base, which makes the path "/HEAD" and not "//HEAD".
    const QByteArray base = folder == QLatin1String("/") ? QByteArray() : FileNameCodec::encode(folder);
    // Most folders have no HEAD: one failing lstat each.
    const QByteArray head = base + "/HEAD";
    struct stat st {};
    if (::lstat(head.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        return false;
    }
    if (!isFolder(base + "/refs")) {
        return false;
    }
    // The Git folder of a linked worktree has no objects of its own; its "commondir" file points
    // to the shared ones.
    struct stat common {};
    if (!isFolder(base + "/objects") && ::stat((base + "/commondir").constData(), &common) != 0) {
        return false;
    }
    return isHead(head, st);
}

std::optional<Repository> RepositoryStores::around(const QString& folder)
{
    // The folders above not yet looked at, innermost first.
    std::vector<QString> chain;
    QString current = folder;
    bool reachedTop = false;
    while (!folders_.contains(current)) {
        chain.push_back(current);
        // The root is its own parent, so without this exit the climb would not end when nothing is
        // remembered yet.
        if (current == QLatin1String("/")) {
            reachedTop = true;
            break;
        }
        current = parentOf(current);
    }
    std::optional<Repository> above = reachedTop ? std::nullopt : folders_.value(current);
    // Outermost first, so each folder sees its parent's answer. For /w/.git/objects, /w has none,
    // /w/.git yields /w, and objects inherits that without a disk check.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::optional<Repository> inside = above;
        if (!inside) {
            if (isGitName(*it)) {
                inside = Repository{parentOf(*it), false};
            } else if (opensAsRepository(*it)) {
                inside = Repository{*it, true};
            }
        }
        // "No repository" is stored too, which spares the disk checks next time; a repository
        // created later goes unnoticed while that entry stays.
        folders_.insert(*it, inside);
        above = std::move(inside);
    }
    return above;
}

std::optional<Repository> RepositoryStores::holding(const QString& path)
{
    QString item = path;
    while (item.size() > 1 && item.endsWith('/')) {
        item.chop(1);
    }
    // around() climbs by slashes, so a relative path is turned away here, as is the root, which
    // has no parent to ask.
    if (!item.startsWith('/') || item == QLatin1String("/")) {
        return std::nullopt;
    }
    if (auto repository = around(parentOf(item))) {
        return repository;
    }
    // Reached only when nothing above holds the item: a ".git" entry itself then counts as part of
    // its parent's repository.
    if (isGitName(item)) {
        return Repository{parentOf(item), false};
    }
    return std::nullopt;
}

} // namespace qv
