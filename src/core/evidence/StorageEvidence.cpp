/*
 * Combines what a scan measured for one node with a cleanup verdict, and words the result. The
 * work is split: assessProtection does the file-system checks and returns a Verdict, and the
 * constructor folds a finished or default Verdict into the evidence. rawValue, title and detail
 * switch over the same enum, so a new Protection needs a case in each and an entry in the list of
 * protectionFromRawValue.
 */
#include "core/evidence/StorageEvidence.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/FileIdentity.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace qv {

QString StorageEvidence::Coverage::explanation() const
{
    switch (kind) {
    case Kind::partial:
        return QStringLiteral("This scan excluded ") +
               CountFormat::counted(excludedLocations, QStringLiteral("location"), QStringLiteral("locations")) +
               QStringLiteral(". This is scan-wide coverage, not proof that this item is incomplete.");
    case Kind::noExclusionsReported:
        return QStringLiteral("No exclusions were reported by this scan. Files can still change after they are "
                              "measured.");
    // Applies when the evidence was built without a scan, or for a path outside the scan's root.
    case Kind::unknown: return QStringLiteral("There is no matching scan coverage record for this selection.");
    }
    return {};
}

bool StorageEvidence::belongsToScan(const QString& path, const QString& root)
{
    // The root directory needs its own case: appending a slash would give "//", which an ordinary
    // absolute path does not start with.
    if (root == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    // The added slash keeps a scan of "/data/a" from claiming "/data/ab".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// Members are initialised in the order the struct declares them, so protection must stay declared
// before managedBy and protectedBecause, which read it. A synthetic node becomes a summary
// whatever verdict is passed, and so carries neither owners nor reason. Owners are kept for
// managed alone and the reason for protected_ alone. An unreadable node has unknown allocation
// even if it is also marked as estimated.
StorageEvidence::StorageEvidence(const DiskNode& node, const ScanResult* scan, const Verdict& verdict)
    : logicalBytes(node.logicalSize),
      allocatedBytes(node.allocatedSize),
      allocation(node.isUnreadable            ? Allocation::unknown
                 : node.allocationIsEstimated ? Allocation::estimated
                                              : Allocation::reported),
      modifiedAt(node.modified),
      protection(node.isSynthetic ? Protection::summary : verdict.protection),
      managedBy(protection == Protection::managed ? verdict.owners : QStringList()),
      protectedBecause(protection == Protection::protected_ ? verdict.reason : QString()),
      isPackage(node.isPackage)
{
    // Otherwise the scan dates stay empty and the coverage stays unknown, so a scan of another
    // folder cannot vouch for this node.
    if (scan && scan->root && belongsToScan(node.path, scan->root->path)) {
        scanStartedAt = scan->startedAt;
        scanFinishedAt = scan->finishedAt;
        // A skippedCount of 3 gives partial with 3 locations; 0 gives noExclusionsReported.
        coverage = scan->skippedCount >= 1 ? Coverage{Coverage::Kind::partial, scan->skippedCount}
                                           : Coverage{Coverage::Kind::noExclusionsReported, 0};
    }
}

QString StorageEvidence::rawValue(Protection protection)
{
    switch (protection) {
    case Protection::checking: return QStringLiteral("checking");
    case Protection::reviewable: return QStringLiteral("reviewable");
    case Protection::protected_: return QStringLiteral("protected");
    case Protection::unavailable: return QStringLiteral("unavailable");
    case Protection::summary: return QStringLiteral("summary");
    case Protection::managed: return QStringLiteral("managed");
    case Protection::unreadable: return QStringLiteral("unreadable");
    }
    return {};
}

std::optional<StorageEvidence::Protection> StorageEvidence::protectionFromRawValue(const QString& text)
{
    // Compares with the texts of rawValue, so "protected" comes back as protected_. Unrecognised
    // text gives nothing instead of a default.
    for (Protection p : {Protection::checking, Protection::reviewable, Protection::protected_, Protection::unavailable,
                         Protection::summary, Protection::managed, Protection::unreadable}) {
        if (rawValue(p) == text) {
            return p;
        }
    }
    return std::nullopt;
}

QString StorageEvidence::title(Protection protection)
{
    switch (protection) {
    case Protection::checking: return QStringLiteral("Checking current location…");
    case Protection::reviewable: return QStringLiteral("Can be added to review");
    case Protection::protected_: return QStringLiteral("Protected from cleanup");
    case Protection::unavailable: return QStringLiteral("Current item could not be verified");
    case Protection::summary: return QStringLiteral("Summary only");
    case Protection::managed: return QStringLiteral("Managed by another app");
    case Protection::unreadable: return QStringLiteral("Unreadable folder");
    }
    return {};
}

namespace {

// "A", "A or B", "A, B or C".
QString alternatives(const QStringList& names)
{
    // value(0) returns an empty string for an empty list, where first or last would need an
    // element.
    if (names.size() <= 1) {
        return names.value(0);
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.last();
}

} // namespace

QString StorageEvidence::detail(Protection protection, const QStringList& owners)
{
    switch (protection) {
    case Protection::checking:
        return QStringLiteral("Checking the cleanup policy and whether the item is accessible.");
    case Protection::reviewable:
        return QStringLiteral("The current location passes the staging policy. This is not a recommendation to "
                              "delete it. Identity is checked again before Move to Trash.");
    case Protection::protected_:
        return QStringLiteral("The cleanup policy excludes this location. Inspect individual personal files "
                              "instead.");
    case Protection::unavailable:
        return QStringLiteral("The item may have moved, become inaccessible or be on a disconnected drive. Reconnect "
                              "or rescan before reviewing it.");
    case Protection::summary:
        return QStringLiteral("This represents grouped measurements, not a file that can be moved to Trash.");
    case Protection::managed:
        // The parentheses appear only when there are owners to name, so an empty list still gives
        // a complete sentence.
        return QStringLiteral("Use the owning app") +
               (owners.isEmpty() ? QString() : QStringLiteral(" (") + alternatives(owners) + ')') +
               QStringLiteral(" to manage this storage. It cannot be added to the Review Queue.");
    // Takes the wording from the cleanup error, so the text is kept in one place.
    case Protection::unreadable: return CleanupPolicyError::unreadable().errorDescription();
    }
    return {};
}

// Settles what the node's own flags decide first, without touching the file system. After that the
// policy and then the identity are checked, and an exception from either chooses the verdict. The
// returns of a bare Protection rely on Verdict's constructor not being explicit.
StorageEvidence::Verdict StorageEvidence::assessProtection(const DiskNode& node, const Checks& checks)
{
    if (node.isSynthetic) {
        return Protection::summary;
    }
    if (node.isUnreadable) {
        return Protection::unreadable;
    }
    try {
        if (checks.validatePolicy) {
            checks.validatePolicy(node.path);
        } else {
            CleanupPolicy::validate(node.path, QCoreApplication::applicationDirPath(),
                                    RuntimePaths::persistedDataDirectory());
        }
        // Runs after the policy has passed, so a policy refusal takes precedence over a missing or
        // inaccessible item. Only whether the read throws matters; the identity itself is not
        // kept.
        if (checks.readIdentity) {
            checks.readIdentity(node.path);
        } else {
            (void)FileIdentity::read(node.path);
        }
        return Protection::reviewable;
    } catch (const CleanupPolicyError& error) {
        switch (error.kind()) {
        case CleanupPolicyError::Kind::toolManaged: {
            // The home holds every tool's store; it is not one.
            const QString home = resolvingSymlinks(QDir::homePath());
            // Asks whether the home lies within the node's path, not the reverse: with the home
            // "/home/u", the node "/home" is protected, while "/home/u/store" goes on to the
            // owners. Both paths are resolved so that a symbolic link on either side does not hide
            // the match.
            if (CleanupPaths::isWithin(home, resolvingSymlinks(node.path))) {
                return Protection::protected_;
            }
            QStringList owners = CleanupPolicy::managedStorageOwners(node.path, QDir::homePath());
            // The owner that made the policy refuse is put first when the table did not list it: a
            // table answer of A, B with the error's owner C gives C, A, B. An empty name is
            // skipped, as it would leave a blank in the text.
            if (!owners.contains(error.owner()) && !error.owner().isEmpty()) {
                owners.prepend(error.owner());
            }
            return Verdict(Protection::managed, owners);
        }
        case CleanupPolicyError::Kind::protected_: return Protection::protected_;
        // The error's own text becomes the reason, which detail() shows in place of the general
        // protected text.
        case CleanupPolicyError::Kind::repositoryStore:
            return Verdict(Protection::protected_, {}, error.errorDescription());
        case CleanupPolicyError::Kind::unreadable: return Protection::unreadable;
        // Kinds not named above count as an item that could not be verified.
        default: return Protection::unavailable;
        }
    } catch (...) {
        // Catches what else the checks may throw, so the caller gets a verdict and no exception,
        // also when this runs on a worker thread.
        return Protection::unavailable;
    }
}

} // namespace qv
