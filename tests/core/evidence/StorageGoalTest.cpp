/*
 * Checks how a storage goal turns a later free-space reading into bytes gained, a fraction and a
 * whole percent. A goal holds its volume, the free space at its start and the increase wanted;
 * each reading is compared with these stored values, so no step depends on an earlier reading. The
 * gain is a plain byte difference, whereas progress is null when the reading or the goal can't be
 * used. The percent is checked apart from the fraction because it has to be exact at its edges.
 */
#include "core/evidence/StorageGoal.hpp"

#include "support/GoalVolume.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using qv::StorageGoal;
using qv::VolumeInfo;
using qvtest::goalVolume;

// The volume is always "/", so a reading with another path belongs to another volume.
StorageGoal goal(qint64 baseline, qint64 target)
{
    return StorageGoal{QStringLiteral("/"), baseline, target, QDateTime::currentDateTimeUtc()};
}

struct ProgressCase {
    const char* name;
    qint64 baseline;
    qint64 target;
    VolumeInfo now;
    // Null where no fraction makes sense. The gain is still checked in those rows, since it is
    // worked out without regard to the volume's path or whether it is measurable.
    std::optional<double> expected;
    qint64 expectedGain;
};

TEST(StorageGoalTest, ProgressIsGainOverTargetCappedAtOne)
{
    const qint64 gb = 1'000'000'000;
    // Half way: 45 - 40 = 5 GB of 10 gives 0.5. At 52 GB the fraction stops at 1.0 but the gain
    // stays 12 GB. A loss counts as 0 in both. In the last row the true difference is larger than
    // a qint64, so the gain stops at the largest value.
    const ProgressCase cases[] = {
        {"half way", 40 * gb, 10 * gb, goalVolume("/", 45 * gb), 0.5, 5 * gb},
        {"nothing gained", 40 * gb, 10 * gb, goalVolume("/", 40 * gb), 0.0, 0},
        {"free space fell", 40 * gb, 10 * gb, goalVolume("/", 30 * gb), 0.0, 0},
        {"beyond the target is capped", 40 * gb, 10 * gb, goalVolume("/", 52 * gb), 1.0, 12 * gb},
        {"exactly reached", 40 * gb, 5 * gb, goalVolume("/", 45 * gb), 1.0, 5 * gb},
        {"one byte is counted", 0, 4, goalVolume("/", 1), 0.25, 1},
        {"another volume", 40 * gb, 10 * gb, goalVolume("/media/usb", 45 * gb), std::nullopt, 5 * gb},
        {"not measurable", 40 * gb, 10 * gb, goalVolume("/", 45 * gb, false), std::nullopt, 5 * gb},
        {"negative baseline", -1, 10 * gb, goalVolume("/", 45 * gb), std::nullopt, 45 * gb + 1},
        {"negative reading", 40 * gb, 10 * gb, goalVolume("/", -5), std::nullopt, 0},
        {"zero target", 40 * gb, 0, goalVolume("/", 45 * gb), std::nullopt, 5 * gb},
        {"negative target", 40 * gb, -10, goalVolume("/", 45 * gb), std::nullopt, 5 * gb},
        {"extreme readings do not overflow", std::numeric_limits<qint64>::min() + 1, 10,
         goalVolume("/", std::numeric_limits<qint64>::max()), std::nullopt, std::numeric_limits<qint64>::max()},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageGoal g = goal(c.baseline, c.target);
        const std::optional<double> p = g.progress(c.now);
        // ASSERT, because the comparison below reads both optionals.
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (p) {
            EXPECT_DOUBLE_EQ(*p, *c.expected);
        }
        EXPECT_EQ(g.gain(c.now), c.expectedGain);
    }
}

TEST(StorageGoalTest, ReadingCutsThePercentTowardZeroAndMarksReached)
{
    struct Case {
        qint64 free;
        int percent;
        bool reached;
    } const cases[] = {
        {1'000 + 999, 99, false}, // 0.999 never rounds up to 100
        {1'000 + 500, 50, false},
        {1'000 + 1'000, 100, true},
        {1'000 + 5'000, 100, true},
        {500, 0, false},
    };
    // Start and target are both 1000, so 1999 free is 999 of 1000 and shows 99, while 500 free is
    // a loss and shows 0.
    const StorageGoal g = goal(1'000, 1'000);
    // 2.9 of 10 GB: the double 0.29 * 100 is 28.999…, the bytes say 29.
    const auto decimal = qv::readGoal(goal(0, 10'000'000'000), goalVolume("/", 2'900'000'000));
    ASSERT_TRUE(decimal.has_value());
    EXPECT_EQ(decimal->percent, 29);
    // Half of INT64_MAX, rounded down, is just under 50 percent, so 49 is right. Multiplying such
    // a gain by 100 in 64 bits would overflow.
    const auto huge = qv::readGoal(goal(0, INT64_MAX), goalVolume("/", INT64_MAX / 2));
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->percent, 49);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        const auto reading = qv::readGoal(g, goalVolume("/", c.free));
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->percent, c.percent);
        EXPECT_EQ(reading->reached, c.reached);
    }
    EXPECT_FALSE(qv::readGoal(g, std::nullopt).has_value());
}

// The reading's free space, 123, becomes the baseline. Without a measurable reading there is no
// baseline, so no goal is made.
TEST(StorageGoalTest, StartTakesTheHeldFreeSpaceOfAMeasurableVolumeOnly)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto started = StorageGoal::start(goalVolume("/home", 123), 5'000'000'000, now);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->volume, QStringLiteral("/home"));
    EXPECT_EQ(started->baselineFree, 123);
    EXPECT_EQ(started->targetIncrease, 5'000'000'000);
    EXPECT_EQ(started->started, now);

    EXPECT_FALSE(StorageGoal::start(std::nullopt, 5'000'000'000, now).has_value());
    EXPECT_FALSE(StorageGoal::start(goalVolume("/home", 123, false), 5'000'000'000, now).has_value());
}

// Reading another volume in between leaves the goal as it was: back on "/", 10500 - 10000 = 500 of
// 1000 is again 0.5.
TEST(StorageGoalTest, ReturningToTheGoalsVolumeResumesAgainstTheOriginalBaseline)
{
    const StorageGoal g = goal(10'000, 1'000);
    EXPECT_FALSE(g.progress(goalVolume("/media/other", 10'500)).has_value());
    EXPECT_DOUBLE_EQ(*g.progress(goalVolume("/", 10'500)), 0.5);
}

} // namespace
