/*
 * Finds files with equal content while reading as few as possible. The walk only groups candidate
 * paths by logical size; then each size with at least two files is hashed in path order and split
 * by digest, and every digest shared by two or more files becomes a group whose members are
 * inspected at once. A stop request ends the hashing, and the groups gathered so far are still
 * sorted and returned.
 */
#include "core/opportunities/DuplicateFinder.hpp"

#include "core/cleanup/RepositoryStores.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/platform/TrashLocations.hpp"

#include <QHash>

#include <algorithm>
#include <map>

namespace qv::DuplicateFinder {

std::optional<QString> hashFile(const QString& path, std::stop_token stop)
{
    return OpportunityReaders::contentDigest(path, stop);
}

std::vector<DuplicateGroup> find(const DiskNode& root, qint64 minSize, std::stop_token stop,
                                 const OpportunityReaders::FileHasher& hasher)
{
    // Sizes in first-seen order, each with its files in tree order.
    std::vector<qint64> sizes;
    QHash<qint64, QStringList> bySize;
    const TrashLocations trash = TrashLocations::current();
    RepositoryStores stores;
    root.walk([&](const DiskNode& node) {
        if (node.isDirectory || node.isPackage || node.isSynthetic || node.logicalSize < minSize ||
            node.allocatedSize <= 0 || trash.contains(node.path) || stores.holding(node.path)) {
            return;
        }
        if (!bySize.contains(node.logicalSize)) {
            sizes.push_back(node.logicalSize);
        }
        bySize[node.logicalSize] << node.path;
    });
    std::vector<DuplicateGroup> groups;
    for (qint64 size : sizes) {
        QStringList& files = bySize[size];
        if (files.size() < 2) {
            continue;
        }
        // Sorting before hashing puts the files of each digest in path order too, as they are
        // appended in turn.
        std::sort(files.begin(), files.end());
        std::vector<QString> digests;
        QHash<QString, QStringList> byDigest;
        bool stopped = false;
        for (const QString& file : files) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            const std::optional<QString> digest = hasher ? hasher(file, stop) : hashFile(file, stop);
            // Asked again because the hasher gets the same token: a missing digest may now mean a
            // stop rather than an unreadable file.
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            if (!digest) {
                continue;
            }
            if (!byDigest.contains(*digest)) {
                digests.push_back(*digest);
            }
            byDigest[*digest] << file;
        }
        // A stop keeps every digest already paid for, this size's too: the
        // copies found so far are duplicates whatever the rest hold.
        for (const QString& digest : digests) {
            const QStringList& copies = byDigest[digest];
            // If a and c share a digest and b has its own, only a and c form a group, and b is
            // dropped.
            if (copies.size() >= 2) {
                groups.push_back(DuplicateGroup{.id = QUuid::createUuid(), .hash = digest, .size = size, .files = copies, .memberFiles = {}, .cannotStay = {}});
                groups.back().inspectMembers();
            }
        }
        if (stopped) {
            break;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.wastedBytes() > b.wastedBytes();
    });
    return groups;
}

} // namespace qv::DuplicateFinder
