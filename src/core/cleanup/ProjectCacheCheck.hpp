#pragma once
// Proves, with git itself, that a project cache folder (".build" beside
// "Package.swift", "node_modules" beside "package.json") is only that cache
// before it is moved: it sits beside its manifest inside the stated project
// root, is not reached through a symbolic link, belongs to the checkout whose
// top level is that root, is ignored by git, holds no tracked file and holds
// no repository data of its own. Any doubt refuses; nothing on disk changes.
//
//   ProjectCacheCheck::validate(root + "/web/node_modules", root, stopToken);
//
// git runs by absolute path through the bounded command reader (8 s, 8,192
// bytes), with a clean environment (PATH=/usr/bin:/bin, no prompt), optional
// locks off, the file-system monitor off and hooks pointed at /dev/null, so
// a checkout's own configuration cannot make it run a command.
//
// Throws: ProjectCacheCheck (the reasons below), CleanupPolicyError
// unavailable (an item cannot be identified or the folder cannot be listed),
// the command reader's errors from the top-level question, std::system_error
// for a folder that cannot be read during the walk, CancellationError.
// Blocking; any thread.
//
// Which staged items it applies to is decided here too, once for every road
// (the review guide, the opportunities strip, Developer Storage, the Projects
// sheet, an agent's proposal, the Review Queue and the mover): projectRoot()
// names the checkout of an item staged as a project cache, and check() runs
// validate() against it.

#include "core/cleanup/CleanupItem.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace qv {

class ProjectCacheCheck : public std::exception {
public:
    static constexpr const char* kNotVerified = "The checkout, directory or project manifest could not be verified.";
    static constexpr const char* kGitUnverified = "Git could not verify this checkout.";
    static constexpr const char* kNotIgnored = "Git could not confirm that this directory is ignored.";
    static constexpr const char* kTracked = "The directory contains tracked paths or its index could not be read.";

    explicit ProjectCacheCheck(QString reason);
    // "Repository data at <path> may contain local commits or edits."
    static ProjectCacheCheck repositoryData(const QString& path);

    const QString& reason() const { return reason_; }
    QString errorDescription() const { return reason_; }
    const char* what() const noexcept override { return text_.constData(); }

    // gitExecutable empty: the first of /usr/bin/git and /usr/local/bin/git that exists.
    static void validate(const QString& cache, const QString& root, std::stop_token stop = {},
                         const QString& gitExecutable = {});

    // git rev-parse --path-format=absolute <option> in folder; the absolute path it prints.
    static QString gitPath(const QString& folder, const QString& option, std::stop_token stop = {},
                           const QString& gitExecutable = {});

    static QString defaultGitExecutable();

    // The checkout an item staged for cleanup is a project cache of: its
    // projectRoot when it carries one; else, for an item staged as a finding
    // (kind quickWin: an opportunity, a Developer Storage finding, an agent's
    // proposal), a ".build" or "node_modules" folder (named exactly so) inside
    // a Git checkout, the nearest folder above it that holds ".git". None for
    // anything else: an item the user picked by hand (file, folder) stays the
    // user's choice. Reads the disk (lstat); any thread.
    static std::optional<QString> projectRoot(const CleanupItem& item);

    // Is this a project cache, and may it go: validate() against
    // projectRoot(item), nothing when it has none. validator stands in for
    // validate (the mover's and the queue's seam); empty: validate itself.
    using Validator = std::function<void(const QString& cache, const QString& root, std::stop_token stop)>;
    static void check(const CleanupItem& item, std::stop_token stop = {}, const Validator& validator = {});

    // What a refusal of check() or validate() says to the user, the same on
    // every road (CleanupFailure::description).
    static QString refusalText(const std::exception_ptr& error);

    // The nearest folder at or above the folder's parent that holds a ".git"
    // entry; none when there is none.
    static std::optional<QString> enclosingCheckout(const QString& folder);

private:
    static QByteArray git(const QString& folder, const QStringList& arguments, std::stop_token stop,
                          const QString& gitExecutable);

    QString reason_;
    QByteArray text_;
};

} // namespace qv
