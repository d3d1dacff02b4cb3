// The menu items that reach the Review Queue, the comparison points, the
// preview panel and the updater: what they do and when they are enabled,
// followed live (no menu is reopened between the steps).

#include "ShellFixture.hpp"

#include "core/state/AppUpdateController.hpp"
#include "core/state/FileActions.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuitGuard.hpp"

#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>

#include <QTest>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

// An updater whose readiness the test sets.
class TestUpdater : public Updater {
public:
    bool ready = true;
    int checks = 0;
    void start() override {}
    bool canCheckForUpdates() const override { return ready; }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    // The delegate is asked first, and a refusal arrives as a thrown UpdateCheckRefusal. The count
    // is raised only after that call returns, so checks holds the checks that were let through;
    // both outcomes end in checkFinished, with "checked" or the refusal's text.
    void checkForUpdates() override
    {
        try {
            delegate_->mayPerformUpdateCheck();
            ++checks;
            emit checkFinished("checked");
        } catch (const UpdateCheckRefusal& refusal) {
            emit checkFinished(refusal.localizedDescription());
        }
    }
    void clearFeedURLFromUserDefaults() override {}
    void setReady(bool value)
    {
        // The value is stored before the signal goes out, so a slot that reads
        // canCheckForUpdates() in response already gets the new one.
        ready = value;
        emit canCheckForUpdatesChanged(value);
    }
};

// Stands in for the preview panel and counts how often it is brought to the front; a command that
// does nothing leaves the count as it was.
struct FakePanel : QuickLookPanel {
    int fronted = 0;
    void setDataSource(QuickLookBroker*) override {}
    void makeKeyAndOrderFront() override { ++fronted; }
};

// Builds the window, updater and menu commands anew for each test around one app state. The tests
// trigger the menu actions by name and read the effect from the state, the updater or the panel.
struct MenuBindingTest : ::testing::Test {
    qvtest::ShellModel model;
    QuitGuard guard;
    std::unique_ptr<MainWindow> window;
    // Not owned: it points into the updater that updates takes over in SetUp, so it is valid only
    // as long as updates lives.
    TestUpdater* updater = nullptr;
    std::unique_ptr<AppUpdateController> updates;
    std::unique_ptr<MenuCommands> menus;
    FakePanel panel;

    AppState& state() { return *model.state; }
    // An unknown name is recorded as a failure and then answers false, so a mistyped item cannot
    // pass unnoticed where "disabled" is expected.
    bool enabled(const char* name)
    {
        QAction* a = menus->action(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }

    void SetUp() override
    {
        // Session records of earlier tests share this process's data folder.
        while (!state().cleanup().sessions().sessions().empty()) {
            state().cleanup().sessions().deleteSession(state().cleanup().sessions().sessions().front().id);
        }
        window = std::make_unique<MainWindow>(state(), guard);
        auto owned = std::make_unique<TestUpdater>();
        // The bare pointer has to be taken before the move below, which leaves owned empty.
        updater = owned.get();
        updates = std::make_unique<AppUpdateController>(std::move(owned));
        // Evaluated at each check rather than once here, so a scan started later in a test is
        // taken into account.
        updates->setCheckGuard([this] { return state().canSafelyRestart(); });
        MenuCommands::Hooks hooks{[] {}, {}, [] {}, updates.get()};
        menus = std::make_unique<MenuCommands>(state(), window->menuBar(), window.get(), hooks);
        // The provider is set through a static function and captures this fixture. TearDown has to
        // replace it with an empty one, or it would outlast the panel it points to.
        FileActions::setPanel([this] { return &panel; });
        QuickLookBroker::shared().paths.clear();
    }
    void TearDown() override
    {
        FileActions::setPanel({});
        QuickLookBroker::shared().paths.clear();
        // Message boxes opened by a test are children of the window. They are closed and their
        // pending events handled while the menus and the window still exist.
        for (auto* box : window->findChildren<QMessageBox*>()) {
            box->done(0);
        }
        QApplication::processEvents();
        // The menu commands were built on the window and its menu bar, and were given a bare
        // pointer to updates, so they go first.
        menus.reset();
        window.reset();
    }

    // Starts a scan, releases it through the model's counters and waits until a result is present
    // and scanning has ended. A fatal failure in here returns from this helper only, not from the
    // calling test.
    void finishAScan()
    {
        state().startScan(QDir::homePath());
        model.released = model.started + 1;
        ASSERT_TRUE(waitUntil([&] { return state().session().scan().has_value() && !state().session().isScanning(); }));
    }
};

TEST_F(MenuBindingTest, EnableRulesWithoutAScanAndAfterOne)
{
    // One row per menu item, with its expected state at three moments. "stage", for example, reads
    // false, true, false: off without a scan, on with a selection in Explore, off again on Home.
    struct Expect {
        const char* item;
        bool withoutScan;
        bool afterScanOnExplore;
        bool afterScanOnHome;
    };
    // After the scan the explorer's selection is a real item.
    const Expect table[] = {
        {"saveSnapshot", false, true, true},  {"reviewCleanup", true, true, true},
        {"stage", false, true, false},        {"quickLook", false, true, false},
        {"checkForUpdates", true, true, true}, {"cleanupResults", false, false, false},
    };
    for (const Expect& e : table) {
        EXPECT_EQ(enabled(e.item), e.withoutScan) << e.item << " without a scan";
    }
    finishAScan();
    state().setTab(AppTab::scan);
    // Needs a scanned root with at least one child, since front() on an empty list is undefined.
    state().select(state().session().scan()->root->children.front());
    for (const Expect& e : table) {
        EXPECT_EQ(enabled(e.item), e.afterScanOnExplore) << e.item << " on the Explore tab";
    }
    // Only the tab is changed between the two loops, so a row whose last two values differ, such
    // as "quickLook", shows that the item depends on the tab.
    state().setTab(AppTab::home);
    for (const Expect& e : table) {
        EXPECT_EQ(enabled(e.item), e.afterScanOnHome) << e.item << " on the Home tab";
    }

    // The first cleanup session enables "Cleanup Results…" at once.
    CleanupSession session;
    session.id = QUuid::createUuid();
    session.started = QDateTime::currentDateTimeUtc();
    session.state = CleanupSession::State::completed;
    ASSERT_TRUE(state().cleanup().sessions().save(session));
    EXPECT_TRUE(enabled("cleanupResults"));
    menus->action("cleanupResults")->trigger();
    ASSERT_TRUE(state().cleanupModel().presentedSession().has_value());
    EXPECT_EQ(state().cleanupModel().presentedSession()->id, session.id);
    state().cleanup().sessions().deleteSession(session.id);
}

// A menu shows "&" only when doubled; a single one would underline the next
// letter and vanish ("Release Notes _Updates…").
TEST_F(MenuBindingTest, TitlesWithAnAmpersandShowIt)
{
    QAction* notes = menus->action("releaseNotes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), "Release Notes && Updates…");
    // Qt derives iconText from text when none is set, dropping mnemonic marks, so "&&" comes out
    // as a single "&".
    EXPECT_EQ(notes->iconText(), "Release Notes & Updates…");
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->menu()) {
            continue; // "&File" and the other menu titles keep their mnemonic
        }
        // With the doubled pairs taken out, any "&" left is a single one: "A && B" passes, "A & B"
        // would fail. text() returns a copy, so the action itself is unchanged.
        EXPECT_FALSE(action->text().remove("&&").contains('&')) << action->text().toStdString();
    }
}

TEST_F(MenuBindingTest, CheckForUpdatesFollowsWorkInProgressAndTheUpdatersReadiness)
{
    EXPECT_TRUE(enabled("checkForUpdates"));
    updater->setReady(false);
    EXPECT_FALSE(enabled("checkForUpdates")) << "the updater cannot check now";
    updater->setReady(true);
    EXPECT_TRUE(enabled("checkForUpdates"));

    state().startScan(QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return state().session().isScanning(); }));
    EXPECT_FALSE(enabled("checkForUpdates")) << "a scan runs";
    // A check that fires anyway (an automatic one) is refused by the guard.
    updates->requestCheck();
    // Still 0 because the count goes up only once the delegate has let a check pass. The check was
    // requested on the controller directly, as a disabled action ignores trigger().
    EXPECT_EQ(updater->checks, 0);
    ASSERT_TRUE(updates->lastCheckMessage().has_value());
    EXPECT_EQ(*updates->lastCheckMessage(),
              "Finish your scan, copy, export or cleanup and review queue before checking for updates.");

    model.released = model.started + 1;
    ASSERT_TRUE(waitUntil([&] { return !state().session().isScanning(); }));
    EXPECT_TRUE(enabled("checkForUpdates"));
    menus->action("checkForUpdates")->trigger();
    // Exactly 1: the refused request above did not count, this one did.
    EXPECT_EQ(updater->checks, 1);
    auto* box = window->findChild<QMessageBox*>("updateCheckMessage");
    ASSERT_NE(box, nullptr) << "the updater's answer is shown";
}

TEST_F(MenuBindingTest, SelectionItemsStageQuickLookAndOpenTheReview)
{
    QTemporaryDir dir(QDir::homePath() + "/menu-XXXXXX");
    finishAScan();
    state().setTab(AppTab::scan);
    // A real file to stage, as the explorer's selection.
    const QString path = dir.filePath("old.log");
    ASSERT_TRUE(qvtest::writeFile(path, QByteArray(4096, 'x')));
    auto file = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = "old.log", .logicalSize = 4096,
                                  .allocatedSize = 4096, .fileCount = 1});
    // The selected node is made by hand and need not be part of the scan result; what ties it to
    // the disk is its path.
    state().select(file);

    menus->action("quickLook")->trigger();
    EXPECT_EQ(QuickLookBroker::shared().paths, QStringList{path});
    EXPECT_EQ(panel.fronted, 1);

    menus->action("stage")->trigger();
    ASSERT_EQ(state().cleanup().items().size(), 1u) << state().cleanup().lastError().value_or("").toStdString();

    // A synthetic selection: Quick Look is enabled and does nothing.
    auto group = DiskNode::create({.id = QUuid::createUuid(), .path = path + "-group", .name = "Other",
                                   .logicalSize = 1, .allocatedSize = 1, .fileCount = 1, .isSynthetic = true});
    state().select(group);
    EXPECT_TRUE(enabled("quickLook"));
    menus->action("quickLook")->trigger();
    // Still 1 from the real file above, so the synthetic node did not bring the panel forward.
    EXPECT_EQ(panel.fronted, 1);

    EXPECT_FALSE(state().cleanup().showReview());
    menus->action("reviewCleanup")->trigger();
    EXPECT_TRUE(state().cleanup().showReview());
    state().cleanup().closeReview();
    state().cleanup().clear();
}

TEST_F(MenuBindingTest, BackAndForwardAnswerAltArrowsAndTheMouseSideButtons)
{
    finishAScan();
    state().setTab(AppTab::scan);
    window->show();
    window->activateWindow();
    // Keyboard shortcuts tied to a window fire only while it is active, so the Alt+arrow clicks
    // below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const DiskNodePtr root = state().session().scan()->root;
    const QString folder = root->path + "/b";
    // Sends a press straight to the central widget, without a release, so navigation has to happen
    // on the press. sendEvent returns after delivery, which lets the focus be checked at once.
    auto side = [this](Qt::MouseButton button) {
        QWidget* target = window->centralWidget();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    struct Input {
        const char* name;
        std::function<void()> back;
        std::function<void()> forward;
    };
    const std::vector<Input> inputs{
        {"Alt+Left and Alt+Right", [&] { QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier); },
         [&] { QTest::keyClick(window.get(), Qt::Key_Right, Qt::AltModifier); }},
        {"mouse back and forward buttons", [&] { side(Qt::BackButton); }, [&] { side(Qt::ForwardButton); }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // Each round visits the root and then "b", whatever the previous round left behind. Back
        // must therefore lead from "b" to the root, and forward to "b" again.
        state().navigate(root, true);
        DiskNodePtr b;
        for (const DiskNodePtr& child : state().navigation().focus()->children) {
            if (child->path == folder) {
                b = child;
            }
        }
        // Stays null when the root has no child with that path; stopping here avoids navigating to
        // nothing.
        ASSERT_TRUE(b);
        state().navigate(b, true);
        ASSERT_EQ(state().navigation().focus()->path, folder);
        input.back();
        EXPECT_EQ(state().navigation().focus()->path, root->path);
        input.forward();
        EXPECT_EQ(state().navigation().focus()->path, folder);
    }
}

TEST_F(MenuBindingTest, SaveSnapshotSavesTheShownScanAsAComparisonPoint)
{
    finishAScan();
    ASSERT_TRUE(enabled("saveSnapshot"));
    menus->action("saveSnapshot")->trigger();
    EXPECT_EQ(state().shell().tab(), AppTab::snapshots);
    // The tab has already changed when trigger() returns, while the saved point may appear later
    // and is waited for.
    EXPECT_TRUE(waitUntil([&] { return !state().snapshots().snapshots().empty(); }));
}

} // namespace
