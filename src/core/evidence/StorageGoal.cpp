/*
 * Measures how far one volume's free space has grown past a baseline frozen when the goal starts.
 * start() captures the volume's id and free bytes; readGoal() lets progress() decide whether a
 * later volume is comparable at all, and only then calls gain(), which itself checks neither the
 * id nor the sign.
 */
#include "core/evidence/StorageGoal.hpp"

#include <algorithm>
#include <limits>

namespace qv {

std::optional<StorageGoal> StorageGoal::start(const std::optional<VolumeInfo>& volume, qint64 targetIncrease,
                                              const QDateTime& now)
{
    if (!volume || !volume->measurementAvailable) {
        return std::nullopt;
    }
    return StorageGoal{volume->id, volume->free, targetIncrease, now};
}

qint64 StorageGoal::gain(const VolumeInfo& volume) const
{
    // Saturating: readings near the ends of the range must not overflow.
    qint64 difference = 0;
    if (__builtin_sub_overflow(volume.free, baselineFree, &difference)) {
        // Overflow needs operands of opposite sign, so comparing them gives the direction: a huge
        // gain saturates, a huge loss counts as 0.
        difference = volume.free > baselineFree ? std::numeric_limits<qint64>::max() : 0;
    }
    return difference < 1 ? 0 : difference;
}

std::optional<double> StorageGoal::progress(const VolumeInfo& volume) const
{
    if (targetIncrease < 1 || volume.id != this->volume || !volume.measurementAvailable) {
        return std::nullopt;
    }
    if (baselineFree < 0 || volume.free < 0) {
        return std::nullopt;
    }
    return std::min(double(gain(volume)) / double(targetIncrease), 1.0);
}

std::optional<StorageGoalReading> readGoal(const StorageGoal& goal, const std::optional<VolumeInfo>& volume)
{
    if (!volume) {
        return std::nullopt;
    }
    const std::optional<double> p = goal.progress(*volume);
    if (!p) {
        return std::nullopt;
    }
    StorageGoalReading reading;
    reading.fraction = *p;
    reading.gain = goal.gain(*volume);
    reading.reached = *p >= 1.0;
    // Whole bytes, not the double: 2.9 of 10 GB must read 29, not 28.
    const qint64 reached = std::min(reading.gain, goal.targetIncrease);
    // 128 bits because reached * 100 can exceed qint64; the divisor is at least 1, since
    // progress() refused smaller targets.
    reading.percent = int((static_cast<unsigned __int128>(reached) * 100u) /
                          static_cast<unsigned __int128>(goal.targetIncrease));
    return reading;
}

} // namespace qv
