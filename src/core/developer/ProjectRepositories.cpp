#include "core/developer/ProjectRepositories.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/FileIdentity.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/Cancellation.hpp"

#include <QFile>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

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
            throw;
        } catch (...) {
            return QStringLiteral("Unverified checkout · ") + checkout.root;
        }
    }
    const QString marker = checkout.root + QStringLiteral("/.git");
    char buffer[PATH_MAX];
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
    if (checkout.allocated < caches) {
        return std::nullopt;
    }
    return checkout.allocated - caches;
}

CleanupItem examine(const ProjectCheckout::Location& cache, const QString& root, const Examination& setup,
                    std::stop_token stop)
{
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

std::optional<QString> enclosingCheckout(const QString& folder)
{
    QString current = folder.section(QLatin1Char('/'), 0, -2);
    while (!current.isEmpty()) {
        struct stat st {};
        if (::lstat(FileNameCodec::encode(current + QStringLiteral("/.git")).constData(), &st) == 0) {
            return current;
        }
        current = current.section(QLatin1Char('/'), 0, -2);
    }
    return std::nullopt;
}

QString refusalText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProjectCacheCheck& e) {
        return e.reason();
    } catch (const CleanupPolicyError& e) {
        return e.errorDescription();
    } catch (const CommandRunner::DiscoveryError& e) {
        switch (e.kind()) {
        case CommandRunner::DiscoveryError::Kind::timedOut:
            return QStringLiteral("Git did not answer in time, so this folder was not checked.");
        case CommandRunner::DiscoveryError::Kind::oversized:
            return QStringLiteral("Git gave an unexpectedly long answer, so this folder was not checked.");
        default:
            return QString::fromUtf8(ProjectCacheCheck::kGitUnverified);
        }
    } catch (const CommandRunner::LaunchError&) {
        return QStringLiteral("Git could not be started, so this folder was not checked.");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString::fromUtf8(ProjectCacheCheck::kNotVerified);
    }
}

} // namespace qv::ProjectRepositories
