// The update-check guard and the stand-in updater.

#include "ModelFixture.hpp"

#include "core/state/AppUpdateController.hpp"

#include <QSignalSpy>
#include <QThread>

using namespace qv;
using namespace qvtest;

namespace {

// Records what the controller asks of it.
class RecordingUpdater : public Updater {
public:
    // The counters record how often a call arrives; the two flags are the updater's state, which
    // the controller is expected to mirror.
    int starts = 0;
    int feedClears = 0;
    bool canCheckValue = false;
    bool automatic = true;
    void start() override { ++starts; }
    bool canCheckForUpdates() const override { return canCheckValue; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    // Emitting the change is what lets the controller pick up the new value from the updater.
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        automatic = on;
        emit automaticallyChecksForUpdatesChanged(on);
    }
    void checkForUpdates() override {}
    void clearFeedURLFromUserDefaults() override { ++feedClears; }
    // Stores the value before emitting, so a slot that reads canCheckForUpdates() back already
    // gets the new one.
    void report(bool canCheck)
    {
        canCheckValue = canCheck;
        emit canCheckForUpdatesChanged(canCheck);
    }
    // Exposes the pointer inherited from Updater, so a test can see that the controller has set
    // it.
    const UpdateCheckDelegate* delegate() const { return delegate_; }
};

} // namespace

using UpdateGuard = ModelTest;

// A missing guard counts as a refusal at both levels: the controller keeps a message, while the
// delegate throws.
TEST_F(UpdateGuard, ChecksAreRefusedUntilTheGuardIsInstalled)
{
    AppUpdateController updates;
    updates.requestCheck();
    ASSERT_TRUE(updates.lastCheckMessage());
    EXPECT_EQ(*updates.lastCheckMessage(), UpdateCheckRefusal::kDescription);

    UpdateCheckDelegate delegate;
    try {
        delegate.mayPerformUpdateCheck();
        FAIL() << "a delegate without a guard refuses";
    } catch (const UpdateCheckRefusal& refusal) {
        EXPECT_EQ(refusal.domain(), "com.quorvane.update");
        EXPECT_EQ(refusal.code(), 1);
        EXPECT_EQ(refusal.localizedDescription(),
                  "Finish your scan, copy, export or cleanup and review queue before checking for updates.");
    }
}

TEST_F(UpdateGuard, EachBusyStateRefusesTheCheckAndIdleReachesTheUpdater)
{
    for (const auto& c : busyStates()) {
        AppState model;
        AppUpdateController updates;
        // The guard is asked at each request, so it can be installed before the work begins. It
        // holds a reference to the model, which is declared first and so outlives the controller.
        updates.setCheckGuard([&model] { return model.canSafelyRestart(); });
        c.begin(model);
        updates.requestCheck();
        EXPECT_EQ(updates.lastCheckMessage(), std::optional<QString>(UpdateCheckRefusal::kDescription)) << c.name;
        EXPECT_FALSE(model.canSafelyRestart()) << c.name << ": the quit guard's answer";
    }
    AppState model;
    AppUpdateController updates;
    updates.setCheckGuard([&model] { return model.canSafelyRestart(); });
    // Discovering review opportunities is not work that blocks quitting.
    model.apply(qvtest::resultFor(qvtest::folder("/data/shown", {})), false);
    EXPECT_TRUE(model.canSafelyRestart());
    updates.requestCheck();
    EXPECT_EQ(updates.lastCheckMessage(), std::optional<QString>(UnconfiguredUpdater::kNoSourceMessage));
}

TEST_F(UpdateGuard, ControllerStartsOnceAndFollowsTheUpdatersValues)
{
    auto owned = std::make_unique<RecordingUpdater>();
    // Taken before the move: the controller then owns the updater, so this pointer is valid only
    // as long as updates lives.
    RecordingUpdater* updater = owned.get();
    AppUpdateController updates(std::move(owned));
    EXPECT_EQ(updater->feedClears, 1) << "a stored feed address is removed on creation";
    EXPECT_EQ(updater->starts, 0) << "creation does not start the updater";
    EXPECT_FALSE(updates.canCheck());
    updates.startIfNeeded();
    updates.startIfNeeded();
    EXPECT_EQ(updater->starts, 1);

    updater->report(true);
    EXPECT_TRUE(updates.canCheck());
    // The recording updater starts with automatic checks on, so the switch to off is a visible
    // change.
    updates.setAutomaticChecks(false);
    EXPECT_FALSE(updates.automaticallyChecks()) << "the value comes back from the updater";
    EXPECT_EQ(updater->delegate() != nullptr, true);
}

TEST_F(UpdateGuard, WithoutAnUpdateSourceAutomaticChecksStartOff)
{
    AppUpdateController updates;
    EXPECT_FALSE(updates.automaticallyChecks()) << "nothing to check automatically";
    updates.setAutomaticChecks(true);
    EXPECT_TRUE(updates.automaticallyChecks()) << "the user's choice still holds";
}
