#pragma once
// What the scan measured for one item and what it can vouch for: sizes,
// whether the allocation was reported or estimated, dates, the scan's
// coverage and the cleanup policy's verdict, with the texts the inspector
// shows for each. Building one touches no file; assessProtection asks the
// cleanup policy and reads the item's identity, so it runs off the GUI
// thread.

#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanModels.hpp"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

struct StorageEvidence {
    enum class Allocation { reported, estimated };
    enum class Protection { checking, reviewable, protected_, unavailable, summary, managed, unreadable };

    struct Coverage {
        enum class Kind { partial, noExclusionsReported, unknown };
        Kind kind = Kind::unknown;
        qint64 excludedLocations = 0;  // partial only
        bool operator==(const Coverage&) const = default;
        QString explanation() const;
    };

    qint64 logicalBytes = 0;
    qint64 allocatedBytes = 0;
    Allocation allocation = Allocation::reported;
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> scanStartedAt;
    std::optional<QDateTime> scanFinishedAt;
    Coverage coverage;
    Protection protection = Protection::checking;
    bool isPackage = false;

    StorageEvidence() = default;
    StorageEvidence(const DiskNode& node, const ScanResult* scan, Protection verdict);

    static QString rawValue(Protection protection);
    static std::optional<Protection> protectionFromRawValue(const QString& text);
    static QString title(Protection protection);
    static QString detail(Protection protection);

    // Whether a path lies in the scan rooted at root (exact, with case).
    static bool belongsToScan(const QString& path, const QString& root);

    // What the verdict rests on; the defaults ask the running system.
    struct Checks {
        std::function<void(const QString& path)> validatePolicy;  // throws CleanupPolicyError
        std::function<void(const QString& path)> readIdentity;    // throws when unreadable
    };
    // A folder the scan could not read, or that cannot be listed now, is
    // unreadable: what it holds cannot be reviewed.
    static Protection assessProtection(const DiskNode& node, const Checks& checks = {});
};

} // namespace qv
