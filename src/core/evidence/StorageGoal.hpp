#pragma once
// The one free-space goal: how much more free space the user wants on the
// storage volume, measured against that volume's free space when the goal
// started. It only measures; it selects, stages and removes nothing, and it
// is never written to disk (the model holds it in memory).
//
//   StorageGoal goal = StorageGoal::start(volume, 10'000'000'000, now);
//   std::optional<double> p = goal.progress(volumeNow);   // 0…1, or nothing
//
// A plain value; pure computations.

#include "core/scan/ScanModels.hpp"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace qv {

struct StorageGoal {
    QString volume;           // VolumeInfo::id of the volume it was started on
    qint64 baselineFree = 0;  // that volume's free bytes at the start
    qint64 targetIncrease = 0;
    QDateTime started;

    // The choices the card offers, in decimal gigabytes.
    static constexpr std::array<qint64, 4> kTargets{5'000'000'000, 10'000'000'000, 20'000'000'000,
                                                    50'000'000'000};
    static constexpr qint64 kInitialTarget = 10'000'000'000;

    // A goal on a measurable volume, from the free space the model holds
    // (no fresh reading); nothing when the volume cannot be measured.
    static std::optional<StorageGoal> start(const std::optional<VolumeInfo>& volume, qint64 targetIncrease,
                                            const QDateTime& now);

    // Fraction of the target reached on this volume, capped at 1; nothing
    // when the volume is another one, is not measurable, a reading is
    // negative or the target is below 1 byte. A loss of free space is 0.
    std::optional<double> progress(const VolumeInfo& volume) const;
    // free − baselineFree, 0 when below 1; not capped at the target.
    qint64 gain(const VolumeInfo& volume) const;

    bool operator==(const StorageGoal&) const = default;
};

// What the goal card shows for a goal against the current storage volume.
struct StorageGoalReading {
    double fraction = 0;   // 0…1
    qint64 gain = 0;       // uncapped
    bool reached = false;
    int percent = 0;       // whole percent, cut toward zero
};
// Nothing when the goal cannot be measured on that volume.
std::optional<StorageGoalReading> readGoal(const StorageGoal& goal, const std::optional<VolumeInfo>& volume);

} // namespace qv
