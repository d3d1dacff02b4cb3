/*
 * Places checkouts under the repository they belong to, derives the small facts shown about them,
 * and examines a cache folder before staging. group() asks repositoryKey() for each checkout, and
 * only linked ones need Git for that; examine() stands apart and reports a refusal by throwing.
 */
#include "core/developer/ProjectRepositories.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/FileIdentity.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/Cancellation.hpp"

#include <QFile>

#include <climits>
#include <cstdlib>

namespace qv::ProjectRepositories {

GitPath defaultGitPath()
{
    return [](const QString& folder, const QString& option, std::stop_token stop) {
        return ProjectCacheCheck::gitPath(folder, option, stop);
    };
}

QString repositoryKey(const ProjectCheckout& checkout, const GitPath& gitPath, std::stop_token stop)
{
    if (checkout.linkedMarker) {
        try {
            return gitPath(checkout.root, QStringLiteral("--git-common-dir"), stop);
        } catch (const CancellationError&) {
            // Passed on before the general handler, which would otherwise turn a stop into an
            // "Unverified checkout" key.
            throw;
        } catch (...) {
            return QStringLiteral("Unverified checkout · ") + checkout.root;
        }
    }
    const QString marker = checkout.root + QStringLiteral("/.git");
    char buffer[PATH_MAX];
    // Resolving symbolic links gives one repository the same key whichever way it was reached. If
    // that fails, for instance because the folder is gone, the unresolved path serves as the key.
    if (::realpath(FileNameCodec::encode(marker).constData(), buffer)) {
        return FileNameCodec::decode(buffer);
    }
    return CleanupPaths::standardised(marker);
}

std::map<QString, std::vector<ProjectCheckout>> group(const std::vector<ProjectCheckout>& checkouts,
                                                      const GitPath& gitPath, std::stop_token stop)
{
    std::map<QString, std::vector<ProjectCheckout>> groups;
    for (const ProjectCheckout& checkout : checkouts) {
        checkCancellation(stop);
        groups[repositoryKey(checkout, gitPath, stop)].push_back(checkout);
    }
    return groups;
}

bool coverageIsLimited(const ScanResult& scan)
{
    return scan.summaryOnly || scan.unmeasuredCount() > 0 || !scan.indexPath;
}

// Expects `cache` to lie below `root`, and `root` to have no trailing slash. With "/w/app" the
// first 7 characters go, so "/w/app/web/node_modules" gives "web/node_modules".
QString relativePath(const QString& cache, const QString& root) { return cache.mid(root.size() + 1); }

QString manifestName(const QString& cache)
{
    const QString name = cache.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".build")) {
        return QStringLiteral("Package.swift");
    }
    if (name == QLatin1String("node_modules")) {
        return QStringLiteral("package.json");
    }
    return {};
}

std::optional<qint64> otherContents(const ProjectCheckout& checkout)
{
    qint64 caches = 0;
    for (const ProjectCheckout::Location& cache : checkout.caches) {
        caches += cache.allocated;
    }
    // Avoids a negative rest: 500 with caches of 300 and 150 leaves 50, but with 300 and 250 there
    // is no answer.
    if (checkout.allocated < caches) {
        return std::nullopt;
    }
    return checkout.allocated - caches;
}

CleanupItem examine(const ProjectCheckout::Location& cache, const QString& root, const Examination& setup,
                    std::stop_token stop)
{
    // Made before the checks, so that its identity dates from before them. The comparison at the
    // end then notices a folder replaced while Git and the policy were being asked; making the
    // item later would lose that.
    CleanupItem item = CleanupItem::make(cache.path, cache.path.section(QLatin1Char('/'), -1), cache.allocated,
                                         CleanupItem::Kind::quickWin,
                                         QStringLiteral("Reviewed project cache in ") + root, root);
    ProjectCacheCheck::validate(cache.path, root, stop, setup.gitExecutable);
    CleanupPolicy::validate(item.path, setup.currentApp, setup.dataDirectory);
    if (!item.identity) {
        throw CleanupPolicyError::unavailable();
    }
    if (FileIdentity::read(item.path) != *item.identity) {
        throw CleanupPolicyError::changed();
    }
    return item;
}

} // namespace qv::ProjectRepositories
