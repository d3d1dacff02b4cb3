#pragma once
// The record of one cleanup run: the items reviewed, what became of each,
// and readings of their volumes before the first item and after the last.
// Plain values; copied between threads freely.
//
// JSON (one object per file, keys = field names, compact): dates are seconds
// since 2001 with fraction, UUIDs upper-case text (read in either case),
// `state`/`outcome` their raw values; optional fields are left out (absent
// or null on reading). Every other key is required; a wrong type or an
// unknown state/outcome makes the whole record unreadable.
//
// A record left "running" (the application stopped during the run) is
// settled in memory by reconciled(): each open item from the journal receipt
// bearing its id, whichever session wrote it, else as not attempted.

#include "core/cleanup/CleanupReceipt.hpp"
#include "core/platform/VolumeCapacity.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

struct VolumeSample {
    std::optional<QString> volumeUUID;
    QString volumeName;
    QString mountPath;
    std::optional<qint64> total;
    std::optional<qint64> free;
    std::optional<qint64> availableForImportantUsage;
    QDateTime date;
    // Root-only free blocks; read live, not kept in session records.
    std::optional<qint64> reserved;

    // The volume that holds a path, as far as it can be found.
    struct Volume {
        QString mountPath;
        std::optional<QString> uuid;
        QString name; // may be empty
    };
    using VolumeLookup = std::function<std::optional<Volume>(const QString& path)>;
    // Mount table, file-system UUID and label of the running system.
    static std::optional<Volume> lookUpVolume(const QString& path);

    // At most one sample per volume, in the order the volumes are first met;
    // a path whose volume cannot be found is left out. Blocking: call off
    // the GUI thread.
    static std::vector<VolumeSample> read(const QStringList& paths, const QDateTime& now,
                                          const VolumeLookup& lookup = {}, const CapacityReader& capacity = {});

    bool operator==(const VolumeSample&) const = default;
};

struct VolumeChangeObservation {
    VolumeSample baseline;
    std::optional<VolumeSample> result;

    // The baseline's UUID, else its mount path.
    QString id() const { return baseline.volumeUUID.value_or(baseline.mountPath); }
    // result free − baseline free, only for a pair with equal UUIDs and both
    // free readings (saturating; never overflows).
    std::optional<qint64> signedFreeChange() const;
};

struct CleanupSessionRef {
    QUuid id;
    bool operator==(const CleanupSessionRef&) const = default;
};

struct CleanupSession {
    enum class State { running, completed };
    enum class Outcome { moved, movedRecordIncomplete, failed, notAttempted, unresolved };

    struct ReviewedItem {
        QUuid id;
        QString name;
        QString path;
        qint64 allocatedSize = 0;
        QString kind;
        std::optional<QString> volumeUUID;
        // CleanupItem::fileKey when staged: the names of one file share it
        // (the measured totals count them once). Older records lack it.
        std::optional<QString> file;
        bool operator==(const ReviewedItem&) const = default;
    };

    struct ItemResult {
        QUuid itemID;
        Outcome outcome = Outcome::notAttempted;
        std::optional<QString> message;
        std::optional<QString> destinationPath;
        bool operator==(const ItemResult&) const = default;
    };

    static constexpr const char* kInterruptedBefore = "The session was interrupted before this item.";
    static constexpr const char* kStoppedDuring =
        "Quorvane stopped during this item. Check File Manager and the Trash before trying again.";
    static constexpr const char* kQuitStopReason = "Quorvane quit or stopped before this session finished.";

    int version = 1;
    QUuid id;
    QDateTime started;
    std::optional<QDateTime> finished;
    State state = State::running;
    std::vector<ReviewedItem> items;
    std::vector<ItemResult> results;
    std::vector<VolumeSample> baselines;
    std::vector<VolumeSample> resultSamples;
    std::optional<QString> stopReason;

    std::optional<ItemResult> outcome(const ReviewedItem& item) const;
    int count(Outcome outcome) const;
    // The measured bytes of the reviewed (and of the moved) items, the names
    // of one file counted once.
    qint64 reviewedMeasuredAllocation() const;
    int unmeasuredReviewedCount() const;
    qint64 movedMeasuredAllocation() const;
    std::vector<VolumeChangeObservation> observations() const;
    CleanupSession reconciled(const std::vector<CleanupReceipt>& receipts) const;

    static QString rawValue(State state);
    static QString rawValue(Outcome outcome);
    static std::optional<State> stateFromRawValue(const QString& raw);
    static std::optional<Outcome> outcomeFromRawValue(const QString& raw);

    // Compact JSON with sorted keys.
    QByteArray toJson() const;
    static std::optional<CleanupSession> fromJson(const QByteArray& bytes);

    bool operator==(const CleanupSession&) const = default;
};

} // namespace qv
