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
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

struct StorageEvidence {
    // unknown: a folder the scan could not read, whose size nobody measured.
    enum class Allocation { reported, estimated, unknown };
    enum class Protection { checking, reviewable, protected_, unavailable, summary, managed, unreadable };

    struct Coverage {
        enum class Kind { partial, noExclusionsReported, unknown };
        Kind kind = Kind::unknown;
        qint64 excludedLocations = 0;  // partial only
        bool operator==(const Coverage&) const = default;
        QString explanation() const;
    };

    // A verdict and, for `managed`, the tools that own the storage.
    struct Verdict {
        Protection protection = Protection::checking;
        // The owners of the tool-managed stores the item lies in or holds,
        // in the order of the cleanup policy's store table.
        QStringList owners;
        // For `protected_`, the policy's own words when they name what
        // protects the item (a repository); empty for the general text.
        QString reason;
        Verdict(Protection p = Protection::checking, QStringList managedBy = {}, QString why = {})
            : protection(p), owners(std::move(managedBy)), reason(std::move(why))
        {
        }
        bool operator==(const Verdict&) const = default;
    };

    qint64 logicalBytes = 0;
    qint64 allocatedBytes = 0;
    Allocation allocation = Allocation::reported;
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> scanStartedAt;
    std::optional<QDateTime> scanFinishedAt;
    Coverage coverage;
    Protection protection = Protection::checking;
    QStringList managedBy; // the verdict's owners
    QString protectedBecause; // the verdict's reason
    bool isPackage = false;

    StorageEvidence() = default;
    StorageEvidence(const DiskNode& node, const ScanResult* scan, const Verdict& verdict);

    static QString rawValue(Protection protection);
    static std::optional<Protection> protectionFromRawValue(const QString& text);
    static QString title(Protection protection);
    // The verdict's explanation; `managed` names the owners given ("Use the
    // owning app (Docker Desktop or Ollama) …").
    static QString detail(Protection protection, const QStringList& owners = {});
    QString detail() const
    {
        return protection == Protection::protected_ && !protectedBecause.isEmpty() ? protectedBecause
                                                                                   : detail(protection, managedBy);
    }

    // Whether a path lies in the scan rooted at root (exact, with case).
    static bool belongsToScan(const QString& path, const QString& root);

    // What the verdict rests on; the defaults ask the running system.
    struct Checks {
        std::function<void(const QString& path)> validatePolicy;  // throws CleanupPolicyError
        std::function<void(const QString& path)> readIdentity;    // throws when unreadable
    };
    // A tool-managed item's owners are read from the policy's store table
    // for the user's home. Only what lies inside the home is tool-managed:
    // the home, and a folder that holds it, take the policy's own reason. A folder the scan could not read, or that cannot
    // be listed now, is unreadable: what it holds cannot be reviewed.
    static Verdict assessProtection(const DiskNode& node, const Checks& checks = {});
};

} // namespace qv
