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

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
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

private:
    static QByteArray git(const QString& folder, const QStringList& arguments, std::stop_token stop,
                          const QString& gitExecutable);

    QString reason_;
    QByteArray text_;
};

} // namespace qv
