#pragma once
// The Projects & Worktrees sheet's data: the scan's Git checkouts grouped by
// the repository they belong to, the texts of a checkout and of a cache
// folder inside it, and the examination that must pass before such a folder
// is staged as a project cache.
//
// Grouping key: a linked checkout (".git" is a file) is placed by Git
// (`rev-parse --git-common-dir`), else it stands alone as "Unverified
// checkout · <root>"; a main checkout is the real path of its ".git" folder.
// So a main checkout and its worktrees share one key.
//
// Blocking (Git and file-system reads); any thread. Git runs only through
// ProjectCacheCheck (absolute path, no shell, bounded, clean environment).

#include "core/cleanup/CleanupItem.hpp"
#include "core/scan/ProjectCheckout.hpp"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv::ProjectRepositories {

// The absolute path Git prints for `rev-parse <option>` in a folder; throws
// when Git fails or prints something else.
using GitPath = std::function<QString(const QString& folder, const QString& option, std::stop_token stop)>;
GitPath defaultGitPath();

QString repositoryKey(const ProjectCheckout& checkout, const GitPath& gitPath, std::stop_token stop = {});

// Checkouts by repository key (keys in plain text order), each list in the
// given order. Throws CancellationError when stopped between checkouts.
std::map<QString, std::vector<ProjectCheckout>> group(const std::vector<ProjectCheckout>& checkouts,
                                                      const GitPath& gitPath, std::stop_token stop = {});

// A summary-only scan, locations it could not read or measure (not the
// links, FIFOs and sockets no scan measures), or no index file.
bool coverageIsLimited(const ScanResult& scan);

// The folder's path below the checkout ("packages/web/node_modules").
QString relativePath(const QString& cache, const QString& root);
// "package.json" beside node_modules, "Package.swift" beside .build, else empty.
QString manifestName(const QString& cache);
// What the checkout holds beyond its cache folders; none when those add up
// to more than the checkout.
std::optional<qint64> otherContents(const ProjectCheckout& checkout);

// The Git-backed examination of one cache folder before staging, in order:
// the project-cache check, the cleanup policy, a readable identity, and an
// unchanged identity. Returns the item to stage; throws the first refusal
// (ProjectCacheCheck, CleanupPolicyError, the command reader's errors), whose
// text is ProjectCacheCheck::refusalText.
struct Examination {
    QString currentApp;
    QString dataDirectory;
    QString gitExecutable; // empty: the default one
};
CleanupItem examine(const ProjectCheckout::Location& cache, const QString& root, const Examination& setup,
                    std::stop_token stop = {});
// examine, as views take it (tests may replace it).
using Examine = std::function<CleanupItem(const ProjectCheckout::Location& cache, const QString& root,
                                          const Examination& setup, std::stop_token stop)>;

inline const QString kExaminedMessage = QStringLiteral(
    "Git ignores this folder. Rebuilding may require downloads. Review any local files you saved inside before "
    "moving it to Trash.");

} // namespace qv::ProjectRepositories
