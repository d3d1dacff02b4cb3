/*
 * Takes one goal card through the life of a goal: no volume, a volume that can't be measured,
 * start, progress and end. Each step changes the session's volume or clicks a button and then
 * reads the card, which must follow the session by itself. The steps share one card and one model
 * and build on each other, since progress is measured from the free space at the start. A review
 * sheet over the same model is checked before and after the goal ends.
 */
#include "core/foundation/Formatters.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/StorageGoalCard.hpp"

#include "CleanupUiSupport.hpp"
#include "support/GoalVolume.hpp"

#include <QButtonGroup>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace qv;
using namespace cleanupui;
using qvtest::goalVolume;

TEST(StorageGoalCardTest, StartMeasureReachAndEndAGoal)
{
    Fixture f;
    StorageGoalCard card(*f.model);
    card.show();
    EXPECT_EQ(card.target(), 10'000'000'000);
    EXPECT_FALSE(card.startButton()->isEnabled()) << "no storage volume";
    card.targetChoice()->buttons()[2]->click();
    EXPECT_EQ(card.target(), 20'000'000'000) << "the choice still works";
    // click() on a disabled button does nothing, so no goal may come of it.
    card.startButton()->click();
    EXPECT_FALSE(f.model->storageGoal().has_value());

    // A volume alone isn't enough: with the last argument false the start button stays off.
    f.session.setStorageVolume(goalVolume("/", 40'000'000'000, false));
    EXPECT_FALSE(card.startButton()->isEnabled()) << "not measurable";
    f.session.setStorageVolume(goalVolume("/", 40'000'000'000));
    EXPECT_TRUE(card.startButton()->isEnabled());
    // Goes back from 20 GB to 10 GB, the target all the percentages below are based on.
    card.targetChoice()->buttons()[1]->click();
    card.startButton()->click();
    ASSERT_TRUE(f.model->storageGoal().has_value());
    EXPECT_EQ(f.model->storageGoal()->baselineFree, 40'000'000'000);
    EXPECT_EQ(card.aimLabel()->text(), QStringLiteral("Aim for 10 GB more free space"));

    // The bar runs to 1000. From a baseline of 40 GB and a target of 10 GB, 45 GB free is 5/10, so
    // 500. 39 GB is held at 0, and 52 GB at 1000 while the text still says 12 GB. At 49.99 GB the
    // gain is 9.99/10, so 999, and the percentage is cut to 99, not rounded up to a goal not yet
    // reached.
    struct Step {
        const char* name;
        VolumeInfo now;
        bool measured;
        int bar;
        const char* percent;
        bool reached;
        const char* gainPrefix;
    } const steps[] = {
        {"half way", goalVolume("/", 45'000'000'000), true, 500, "50 percent", false, "5 GB net free-space increase since "},
        {"less free", goalVolume("/", 39'000'000'000), true, 0, "0 percent", false, "Zero KB net free-space increase since "},
        {"beyond", goalVolume("/", 52'000'000'000), true, 1000, "100 percent", true, "12 GB net free-space increase since "},
        {"another volume", goalVolume("/media/usb", 52'000'000'000), false, 0, "", false, ""},
        {"back on its volume, almost", goalVolume("/", 49'990'000'000), true, 999, "99 percent", false, "9.99 GB"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        f.session.setStorageVolume(s.now);
        EXPECT_EQ(card.progressBar()->isVisibleTo(&card), s.measured);
        EXPECT_EQ(card.unmeasurableLabel()->isVisibleTo(&card), !s.measured);
        EXPECT_EQ(card.reachedLabel()->isVisibleTo(&card), s.reached);
        if (s.measured) {
            EXPECT_EQ(card.progressBar()->value(), s.bar);
            EXPECT_EQ(card.progressBar()->accessibleDescription(), QString::fromUtf8(s.percent));
            EXPECT_TRUE(card.gainLabel()->text().startsWith(QString::fromUtf8(s.gainPrefix)))
                << card.gainLabel()->text().toStdString();
            EXPECT_TRUE(card.gainLabel()->text().endsWith(" since " + DateFormat::shortTime(f.model->storageGoal()->started)))
                << "the short time of day, no seconds, no zone: " << card.gainLabel()->text().toStdString();
        } else {
            EXPECT_EQ(card.unmeasurableLabel()->text(),
                      QStringLiteral("Select or reconnect the goal’s volume to measure progress."));
        }
    }

    // The review sheet shows the card only while a goal exists.
    CleanupReview sheet(*f.model);
    sheet.show();
    EXPECT_TRUE(sheet.goalCard()->isVisibleTo(&sheet));

    card.endButton()->click();
    // Lets the sheet handle the end of the goal before its card is checked.
    settle();
    EXPECT_FALSE(f.model->storageGoal().has_value());
    EXPECT_TRUE(card.startButton()->isVisibleTo(&card));
    EXPECT_EQ(card.target(), 10'000'000'000) << "the last choice stays while the card is on screen";
    EXPECT_FALSE(sheet.goalCard()->isVisibleTo(&sheet));
}
