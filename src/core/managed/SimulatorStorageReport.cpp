/*
 * Turns the property list of a disk-image tool into a report of the simulator images and the disk
 * space behind them. discover runs the tool and hands its output to parse, which works out which
 * image's mount holds each image file and follows that chain to the outermost backing file. Images
 * that end at the same file form one entry, so its space counts once. Where a chain cannot be
 * resolved the entry has no size and the report carries an issue text. discover turns failures
 * into an empty report with an issue.
 */
#include "core/managed/SimulatorStorageReport.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/platform/PropertyList.hpp"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>

namespace qv {
namespace SimulatorStorage {

using CommandRunner::DiscoveryError;
using CommandRunner::readCommand;

const QString unavailableIssue = QStringLiteral("Simulator disk-image information is unavailable. Try refreshing.");
const QString noToolIssue = QStringLiteral(
    "Simulator disk images cannot be listed here: the disk-image tool (hdiutil) that Xcode's runtimes need is not "
    "available on this system.");
const QString incompleteIssue =
    QStringLiteral("Some disk-image relationships could not be resolved. The measured total may be incomplete.");

namespace {

const QString simulatorFolder = QStringLiteral("/Library/Developer/CoreSimulator");

struct Image {
    QString path;
    QStringList mounts;
};

// "." and ".." resolved lexically, no trailing slash; links not followed.
QString standardised(const QString& path)
{
    return QDir::cleanPath(path);
}

// The slash is added before comparing so that "/a/bc" does not count as under "/a/b". The root
// needs its own case, since "//" would match no clean path.
bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || folder == QLatin1String("/") || path.startsWith(folder + '/');
}

// Either sign is enough: a mount point in the simulator folder, or an image file stored there or
// in one of the runtime asset folders.
bool isSimulator(const Image& image)
{
    for (const QString& m : image.mounts) {
        if (isUnder(m, simulatorFolder)) {
            return true;
        }
    }
    if (isUnder(image.path, simulatorFolder)) {
        return true;
    }
    for (const char* kind : {"iOS", "tvOS", "watchOS", "visionOS"}) {
        if (image.path.startsWith(QStringLiteral("/System/Library/AssetsV2/com_apple_MobileAsset_") +
                                  QLatin1String(kind) + QStringLiteral("SimulatorRuntime/"))) {
            return true;
        }
    }
    return false;
}

} // namespace

qint64 Report::measuredAllocatedBytes() const
{
    qint64 total = 0;
    for (const Entry& e : entries) {
        if (e.allocatedBytes) {
            // Compares before adding, because signed overflow is undefined; the total stops at the
            // largest qint64 instead.
            if (*e.allocatedBytes > std::numeric_limits<qint64>::max() - total) {
                return std::numeric_limits<qint64>::max();
            }
            total += *e.allocatedBytes;
        }
    }
    return total;
}

int Report::unreadableImageCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const Entry& e) { return !e.allocatedBytes; }));
}

std::optional<Allocation> allocation(const QString& path)
{
    // lstat does not follow links, so a symbolic link is refused as not being a regular file.
    struct stat st{};
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Blocks are units of 512 bytes, and 2^54 * 512 = 2^63 is one more than a qint64 holds.
    if (st.st_blocks < 0 || quint64(st.st_blocks) >= (quint64(1) << 54)) {
        return std::nullopt;
    }
    // Device and inode identify the file, so two hard links to it get the same identity. The size
    // is the space allocated, not the length: 8 blocks give 4096 bytes, however long a sparse file
    // claims to be.
    return Allocation{QString::number(qint32(st.st_dev)) + ':' + QString::number(quint64(st.st_ino)),
                      qint64(st.st_blocks) * 512};
}

Report parse(const QByteArray& output, const AllocationLookup& lookup, std::stop_token stop)
{
    using Kind = CommandRunner::DiscoveryError::Kind;
    const QVariant root = PropertyList::parse(output);
    if (root.typeId() != QMetaType::QVariantMap || root.toMap().isEmpty()) {
        throw CommandRunner::DiscoveryError(Kind::invalidOutput);
    }
    const QVariant imagesValue = root.toMap().value(QStringLiteral("images"));
    if (imagesValue.typeId() != QMetaType::QVariantList) {
        throw CommandRunner::DiscoveryError(Kind::invalidOutput);
    }
    const QVariantList list = imagesValue.toList();
    // One element that is not a dictionary rejects the whole output, while a dictionary without an
    // absolute image path is only skipped further down and marks the report incomplete.
    for (const QVariant& v : list) {
        if (v.typeId() != QMetaType::QVariantMap) {
            throw CommandRunner::DiscoveryError(Kind::invalidOutput);
        }
    }
    // At most 512 images and, below, 2048 mount points are accepted, which bounds the containment
    // search at about a million comparisons.
    if (list.size() >= 513) {
        throw CommandRunner::DiscoveryError(Kind::oversized);
    }

    bool incomplete = false;
    QList<Image> images;
    qsizetype mountTotal = 0;
    for (const QVariant& v : list) {
        const QVariantMap dict = v.toMap();
        const QVariant path = dict.value(QStringLiteral("image-path"));
        if (path.typeId() != QMetaType::QString || !path.toString().startsWith('/')) {
            incomplete = true;
            continue;
        }
        QStringList mounts;
        const QVariant entities = dict.value(QStringLiteral("system-entities"));
        if (entities.typeId() == QMetaType::QVariantList) {
            for (const QVariant& e : entities.toList()) {
                const QVariant point = e.toMap().value(QStringLiteral("mount-point"));
                if (e.typeId() == QMetaType::QVariantMap && point.typeId() == QMetaType::QString &&
                    point.toString().startsWith('/')) {
                    mounts << standardised(point.toString());
                }
            }
        }
        mountTotal += mounts.size();
        images << Image{standardised(path.toString()), mounts};
    }
    if (mountTotal >= 2049) {
        throw CommandRunner::DiscoveryError(Kind::oversized);
    }

    // Containment: the image whose deepest mount point holds each image's file.
    QHash<QString, Image> container;
    QSet<QString> ambiguous;
    for (const Image& x : images) {
        checkCancellation(stop);
        // Mount points that hold the same file are all prefixes of its path, so the longest is the
        // deepest: for "/a/b/x.dmg", "/a/b" with 4 characters beats "/a" with 2.
        qsizetype deepest = -1;
        // Image paths that share the deepest mount point. As a set it counts a repeated path once,
        // so only different images make the holder ambiguous.
        QSet<QString> holders;
        const Image* first = nullptr;
        for (const Image& y : images) {
            for (const QString& m : y.mounts) {
                if (!isUnder(x.path, m)) {
                    continue;
                }
                if (m.size() > deepest) {
                    deepest = m.size();
                    holders = {y.path};
                    first = &y;
                } else if (m.size() == deepest) {
                    holders.insert(y.path);
                }
            }
        }
        if (!first) {
            continue;
        }
        if (holders.size() > 1) {
            ambiguous.insert(x.path);
        } else {
            container.insert(x.path, *first);
        }
    }

    struct Group {
        QString backingPath;
        std::set<QString> mounts;
        // Empty when the chain was not resolved or the lookup found nothing.
        std::optional<qint64> size;
    };
    std::map<QString, Group> groups;
    for (const Image& s : images) {
        if (!isSimulator(s)) {
            continue;
        }
        checkCancellation(stop);
        Image current = s;
        // Stops a cycle, such as image A stored on B's mount and B on A's, which would otherwise
        // loop forever. The chain then counts as unresolved.
        QSet<QString> visited;
        bool resolved = false;
        for (;;) {
            if (visited.contains(current.path) || ambiguous.contains(current.path)) {
                break;
            }
            visited.insert(current.path);
            const auto it = container.constFind(current.path);
            // No listed image holds this file, so it is the outermost one.
            if (it == container.cend()) {
                resolved = true;
                break;
            }
            current = *it;
            checkCancellation(stop);
        }
        const QString rootPath = current.path;
        // The path serves as key until a lookup gives an identity. Paths here start with a slash
        // and the identities from allocation() do not, so the two kinds cannot collide.
        QString key = rootPath;
        std::optional<qint64> size;
        // A chain that ends in one of these two folders is treated like an unresolved one: no
        // lookup, no size, and the report is marked incomplete.
        if (!resolved || isUnder(rootPath, simulatorFolder + "/Volumes") ||
            isUnder(rootPath, simulatorFolder + "/Cryptex/Images")) {
            incomplete = true;
        } else if (const auto found = lookup(rootPath)) {
            key = found->identity;
            size = found->allocatedBytes;
        }
        // An existing group keeps its first path and size and only gains mounts: two images backed
        // by one file of 4096 bytes give one entry of 4096, not 8192.
        auto [group, created] = groups.try_emplace(key, Group{rootPath, {}, size});
        group->second.mounts.insert(s.mounts.cbegin(), s.mounts.cend());
    }

    Report report;
    for (const auto& [key, group] : groups) {
        report.entries << Entry{group.backingPath, QStringList(group.mounts.cbegin(), group.mounts.cend()), group.size};
    }
    // The groups come out ordered by key, which may be a device and inode, so the entries are put
    // in path order for a steady list.
    std::stable_sort(report.entries.begin(), report.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.backingPath < b.backingPath; });
    if (incomplete) {
        report.issue = incompleteIssue;
    }
    return report;
}

Report discover(const QString& tool, std::stop_token stop)
{
    try {
        // Allows 8 seconds and 4 MiB of output; going over either ends in the general issue text
        // below.
        const QByteArray output = CommandRunner::readCommand(tool, {"info", "-plist"}, 8.0, 4194304, std::nullopt, stop);
        return parse(output, allocation, stop);
    } catch (const CommandRunner::LaunchError&) {
        // The tool could not be started at all, which gets its own text, apart from a tool that
        // ran and failed or gave unusable output.
        return Report{{}, noToolIssue};
    } catch (...) {
        return Report{{}, unavailableIssue};
    }
}

bool isWithinScan(const QString& path, const QString& root)
{
    // Only root is cleaned; path is compared as given, so it must already be clean. The case of
    // "/" is separate because base + '/' would be "//".
    const QString base = standardised(root);
    return base == QLatin1String("/") || path == base || path.startsWith(base + '/');
}

} // namespace SimulatorStorage
} // namespace qv
