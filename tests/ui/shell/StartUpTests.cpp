// The application entry: the crash reporter only when asked for, the guards
// that refuse update checks until the main window appears and then follow
// the model's work in progress, and the updater started once.

#include "ShellFixture.hpp"

#include "core/diagnostics/CrashReporter.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/state/AppUpdateController.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "support/ModelTestAccess.hpp"

#include <atomic>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

const QString kRefused = "Finish your scan, copy, export or cleanup and review queue before checking for updates.";
const QString kNoSource = UnconfiguredUpdater::kNoSourceMessage;

TEST(StartUpTest, TheCrashReporterIsInstalledOnlyWhenTheUserAskedForReports)
{
    UserDefaults defaults;
    defaults.remove(CrashReporter::kDefaultsKey);
    defaults.sync();
    {
        QuorvaneApp app;
        EXPECT_FALSE(CrashReporter::isInstalled()) << "absent reads as off";
    }
    defaults.setValue(CrashReporter::kDefaultsKey, false);
    defaults.sync();
    {
        QuorvaneApp app;
        EXPECT_FALSE(CrashReporter::isInstalled());
    }
    defaults.setValue(CrashReporter::kDefaultsKey, true);
    defaults.sync();
    {
        QuorvaneApp app;
        EXPECT_TRUE(CrashReporter::isInstalled());
    }
    defaults.remove(CrashReporter::kDefaultsKey);
    defaults.sync();
}

TEST(StartUpTest, GuardsFollowTheModelFromTheFirstAppearanceAndTheUpdaterStartsOnce)
{
    QuorvaneApp app;
    AppState& state = app.state();
    std::atomic<int> volumeListings = 0; // read on the model's pool
    state.services().volumeProvider = [&volumeListings] {
        ++volumeListings;
        return std::vector<VolumeInfo>{};
    };
    auto& updater = static_cast<UnconfiguredUpdater&>(app.updates().updater());

    // Before the main window: checks refused, quitting allowed, nothing
    // started.
    app.updates().requestCheck();
    EXPECT_EQ(app.updates().lastCheckMessage(), std::optional<QString>(kRefused));
    EXPECT_TRUE(app.quitGuard().shouldTerminate(nullptr));
    EXPECT_FALSE(updater.isStarted());
    EXPECT_EQ(volumeListings, 0);

    app.start();
    ASSERT_TRUE(waitUntil([&] { return updater.isStarted(); }));
    ASSERT_TRUE(waitUntil([&] { return !state.isReadingVolumes(); }));
    EXPECT_EQ(volumeListings, 1);
    app.updates().requestCheck();
    EXPECT_EQ(app.updates().lastCheckMessage(), std::optional<QString>(kNoSource));

    // Work in progress: the same check is refused, live.
    qvtest::writable(state).session().setActiveFileOperations({QUuid::createUuid()});
    app.updates().requestCheck();
    EXPECT_EQ(app.updates().lastCheckMessage(), std::optional<QString>(kRefused));
    qvtest::writable(state).session().setActiveFileOperations({});
    app.updates().requestCheck();
    EXPECT_EQ(app.updates().lastCheckMessage(), std::optional<QString>(kNoSource));

    // A new appearance lists the volumes again; the updater stays started.
    app.mainWindow()->hide();
    app.start();
    ASSERT_TRUE(waitUntil([&] { return volumeListings == 2; }));
    EXPECT_TRUE(updater.isStarted());
    app.mainWindow()->hide();
}

} // namespace
