#pragma once
// Value records of one scan: the finished result, live progress, what a scan
// left unmeasured, and (from the platform) one mounted volume. Copied freely
// between threads.

#include "core/platform/VolumeInfo.hpp"
#include "core/scan/DiskNode.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace qv {

class ScanIndexRetentionToken; // defined by the scan index

struct ScanCoverage {
    // safetyLimit: a folder whose measuring stopped at the scan's safety
    // limit; it counts among the other exclusions as well.
    enum class Reason { mountedVolume, unreadable, otherExclusion, safetyLimit };
    static constexpr int kMaxMountedVolumePaths = 40;
    static constexpr int kMaxUnreadablePaths = 40;

    qint64 mountedVolumeCount = 0;
    qint64 unreadableCount = 0;
    qint64 otherExcludedCount = 0;
    QStringList mountedVolumePaths;
    // The first unreadable items, so the user can be told which they are.
    QStringList unreadablePaths;
    // Of the other exclusions, the folders cut at the safety limit.
    qint64 safetyLimitCount = 0;

    void record(const QString& path, Reason reason);
    // What the scan left unmeasured that may hold data: what it could not
    // read, other volumes and folders cut at the safety limit. The other
    // exclusions (symbolic links, the other names of a hard-linked file,
    // sockets, FIFOs, devices, names never measured) are the same in every
    // scan of a tree.
    qint64 unmeasuredCount() const { return mountedVolumeCount + unreadableCount + safetyLimitCount; }
    // Adds another part of the same scan's counts and paths (within the caps).
    void merge(const ScanCoverage& other);

    // JSON with the four keys, and the unreadable paths and "safetyLimitCount"
    // when there are any; decoding needs the four with the right types (no
    // defaults), takes the other two when present (an older record has
    // neither) and ignores extra keys.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static std::optional<ScanCoverage> fromJson(const QJsonObject& object);
    static std::optional<ScanCoverage> fromJsonBytes(const QByteArray& bytes);

    bool operator==(const ScanCoverage&) const = default;
};

struct ScanResult {
    QUuid id;
    DiskNodePtr root;
    QDateTime startedAt;
    QDateTime finishedAt;
    qint64 filesWalked = 0;
    qint64 foldersWalked = 0;
    QStringList skippedPaths;
    qint64 skippedCount = 0;
    QString volumeName;
    qint64 volumeCapacity = 0;
    qint64 volumeFree = 0;
    std::optional<QString> indexPath;
    std::shared_ptr<ScanIndexRetentionToken> indexRetention;
    bool summaryOnly = false;
    std::optional<ScanCoverage> coverage;

    // What the scan could not read or measure (ScanCoverage::unmeasuredCount);
    // every skipped entry for a saved scan recorded without its coverage.
    qint64 unmeasuredCount() const { return coverage ? coverage->unmeasuredCount() : skippedCount; }
};

struct ScanPreview {
    QString name;
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
    bool operator==(const ScanPreview&) const = default;
};

struct ScanProgress {
    std::vector<ScanPreview> preview;
    qint64 filesWalked = 0;
    qint64 bytesSeen = 0;
    QString currentPath;
    QDateTime startedAt;
    std::optional<QDateTime> stoppedAt;
    qint64 estimatedTotalBytes = 0;
    bool operator==(const ScanProgress&) const = default;
};

} // namespace qv
