// The named operations views call to change the model: each changes its own
// field, announces it once on the part's own signal and leaves the rest alone.

#include "ModelFixture.hpp"
#include "support/ModelTestAccess.hpp"

#include <QSignalSpy>

#include <array>
#include <functional>
#include <memory>

using namespace qv;
using namespace qvtest;

using ViewOperations = ModelTest;

namespace {

using Spy = std::function<std::unique_ptr<QSignalSpy>(const AppState&)>;

template <class Part>
Spy spyOn(const Part& (AppState::*part)() const, void (Part::*signal)())
{
    return [part, signal](const AppState& model) { return std::make_unique<QSignalSpy>(&(model.*part)(), signal); };
}

QuickWin win(const QString& title)
{
    QuickWin made;
    made.id = QUuid::createUuid();
    made.title = title;
    return made;
}

InstalledApp app(const QString& name)
{
    InstalledApp made;
    made.id = QUuid::createUuid();
    made.name = name;
    return made;
}

ScanSnapshot baseline()
{
    ScanSnapshot made;
    made.id = QUuid::createUuid();
    made.rootPath = "/home/someone";
    return made;
}

ScanProgress progress()
{
    ScanProgress made;
    made.filesWalked = 12;
    made.currentPath = "/home/someone/Music";
    return made;
}

} // namespace

TEST_F(ViewOperations, EachOperationChangesItsFieldAndAnnouncesItOnce)
{
    const QuickWin guide = win("Caches");
    const InstalledApp chosenApp = app("Editor");
    const ScanSnapshot point = baseline();
    const struct {
        const char* name;
        std::function<void(ModelTestAccess)> before;
        std::function<void(AppState&)> operation;
        std::function<bool(const AppState&)> after;
        Spy spy;
    } cases[] = {
        {"show the inspector", [](ModelTestAccess m) { m.shell().setInspectorVisible(false); },
         [](AppState& m) { m.showInspector(); }, [](const AppState& m) { return m.shell().inspectorVisible(); },
         spyOn(&AppState::shell, &ShellState::inspectorVisibleChanged)},
        {"hide the inspector", [](ModelTestAccess m) { m.shell().setInspectorVisible(true); },
         [](AppState& m) { m.toggleInspector(); }, [](const AppState& m) { return !m.shell().inspectorVisible(); },
         spyOn(&AppState::shell, &ShellState::inspectorVisibleChanged)},
        {"show the inspector again", [](ModelTestAccess m) { m.shell().setInspectorVisible(false); },
         [](AppState& m) { m.toggleInspector(); }, [](const AppState& m) { return m.shell().inspectorVisible(); },
         spyOn(&AppState::shell, &ShellState::inspectorVisibleChanged)},
        {"answer full disk access", [](ModelTestAccess m) { m.shell().setNeedsFullDiskAccess(true); },
         [](AppState& m) { m.dismissFullDiskAccess(); },
         [](const AppState& m) { return !m.shell().needsFullDiskAccess(); },
         spyOn(&AppState::shell, &ShellState::needsFullDiskAccessChanged)},
        {"choose a chart", [](ModelTestAccess) {}, [](AppState& m) { m.chooseChart(Visualization::sunburst); },
         [](const AppState& m) { return m.navigation().visualization() == Visualization::sunburst; },
         spyOn(&AppState::navigation, &NavigationState::visualizationChanged)},
        {"choose a grouping", [](ModelTestAccess) {}, [](AppState& m) { m.chooseGroupMode(GroupMode::byAge); },
         [](const AppState& m) { return m.navigation().groupMode() == GroupMode::byAge; },
         spyOn(&AppState::navigation, &NavigationState::groupModeChanged)},
        {"choose a depth", [](ModelTestAccess) {}, [](AppState& m) { m.chooseRenderDepth(3); },
         [](const AppState& m) { return m.navigation().renderDepth() == 3; },
         spyOn(&AppState::navigation, &NavigationState::renderDepthChanged)},
        {"filter by name", [](ModelTestAccess) {}, [](AppState& m) { m.filterByName("cache"); },
         [](const AppState& m) { return m.navigation().searchQuery() == "cache"; },
         spyOn(&AppState::navigation, &NavigationState::searchQueryChanged)},
        {"clear the name filter", [](ModelTestAccess m) { m.navigation().setSearchQuery("cache"); },
         [](AppState& m) { m.filterByName(""); }, [](const AppState& m) { return m.navigation().searchQuery().isEmpty(); },
         spyOn(&AppState::navigation, &NavigationState::searchQueryChanged)},
        {"dismiss a cancelled scan", [](ModelTestAccess m) { m.session().setCancelledProgress(progress()); },
         [](AppState& m) { m.dismissCancelledScan(); },
         [](const AppState& m) { return !m.session().cancelledProgress().has_value(); },
         spyOn(&AppState::session, &ScanSession::cancelledProgressChanged)},
        {"dismiss a scan error", [](ModelTestAccess m) { m.session().setScanError(QString("Could not read")); },
         [](AppState& m) { m.dismissScanError(); },
         [](const AppState& m) { return !m.session().scanError().has_value(); },
         spyOn(&AppState::session, &ScanSession::scanErrorChanged)},
        {"review an opportunity", [](ModelTestAccess) {}, [guide](AppState& m) { m.reviewOpportunity(guide); },
         [guide](const AppState& m) {
             return m.analyses().reviewingOpportunity() && m.analyses().reviewingOpportunity()->id == guide.id;
         },
         spyOn(&AppState::analyses, &ScanAnalyses::reviewingOpportunityChanged)},
        {"close the review guide", [guide](ModelTestAccess m) { m.analyses().setReviewingOpportunity(guide); },
         [](AppState& m) { m.closeReviewGuide(); },
         [](const AppState& m) { return !m.analyses().reviewingOpportunity().has_value(); },
         spyOn(&AppState::analyses, &ScanAnalyses::reviewingOpportunityChanged)},
        {"choose a baseline", [](ModelTestAccess) {}, [point](AppState& m) { m.chooseBaseline(point); },
         [point](const AppState& m) {
             return m.analyses().compareAgainst() && m.analyses().compareAgainst()->id == point.id;
         },
         spyOn(&AppState::analyses, &ScanAnalyses::compareAgainstChanged)},
        {"clear the baseline", [point](ModelTestAccess m) { m.analyses().setCompareAgainst(point); },
         [](AppState& m) { m.chooseBaseline(std::nullopt); },
         [](const AppState& m) { return !m.analyses().compareAgainst().has_value(); },
         spyOn(&AppState::analyses, &ScanAnalyses::compareAgainstChanged)},
        {"select an application", [](ModelTestAccess) {}, [chosenApp](AppState& m) { m.selectApp(chosenApp); },
         [chosenApp](const AppState& m) { return m.applications().selectedApp() == chosenApp; },
         spyOn(&AppState::applications, &ApplicationsState::selectedAppChanged)},
        {"clear the application", [chosenApp](ModelTestAccess m) { m.applications().setSelectedApp(chosenApp); },
         [](AppState& m) { m.selectApp(std::nullopt); },
         [](const AppState& m) { return !m.applications().selectedApp().has_value(); },
         spyOn(&AppState::applications, &ApplicationsState::selectedAppChanged)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState model;
        c.before(writable(model));
        const auto own = c.spy(model);
        QSignalSpy shell(&model.shell(), &ShellState::changed);
        QSignalSpy navigation(&model.navigation(), &NavigationState::changed);
        QSignalSpy session(&model.session(), &ScanSession::changed);
        QSignalSpy analyses(&model.analyses(), &ScanAnalyses::changed);
        QSignalSpy applications(&model.applications(), &ApplicationsState::changed);
        c.operation(model);
        EXPECT_TRUE(c.after(model));
        EXPECT_EQ(own->count(), 1);
        EXPECT_EQ(shell.count() + navigation.count() + session.count() + analyses.count() + applications.count(), 1)
            << "only the operation's own part changes";
    }
}

TEST_F(ViewOperations, EachSheetOpensAndClosesOnItsOwnFlag)
{
    constexpr std::array sheets{ShellSheet::simulatorStorage, ShellSheet::snapshotInventory,
                                ShellSheet::scanExport,       ShellSheet::archive,
                                ShellSheet::recommendationManager, ShellSheet::storageExplanation};
    for (const ShellSheet sheet : sheets) {
        SCOPED_TRACE(int(sheet));
        AppState model;
        QSignalSpy changed(&model.shell(), &ShellState::changed);
        model.showSheet(sheet);
        for (const ShellSheet other : sheets) {
            EXPECT_EQ(model.shell().isShown(other), other == sheet) << int(other);
        }
        model.closeSheet(sheet);
        for (const ShellSheet other : sheets) {
            EXPECT_FALSE(model.shell().isShown(other)) << int(other);
        }
        EXPECT_EQ(changed.count(), 2);
    }
    AppState model;
    model.showSheet(ShellSheet::archive);
    EXPECT_TRUE(model.shell().showArchive());
    model.showSheet(ShellSheet::scanExport);
    EXPECT_TRUE(model.shell().showScanExport());
    EXPECT_TRUE(model.shell().showArchive()) << "another sheet's flag stays up";
}

TEST_F(ViewOperations, StorageSheetDismissalsClearWhatEachPromises)
{
    const struct {
        const char* name;
        std::function<void(AppState&)> dismiss;
        bool keepsHeldBackFolder;
    } cases[] = {
        {"the sheet closed", [](AppState& m) { m.dismissStorageMessages(); }, true},
        {"the check turned down", [](AppState& m) { m.dismissStorageCheck(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState model;
        ModelTestAccess parts = writable(model);
        parts.session().setScanStorageError(ScanIndex::StorageError(ScanIndex::StorageError::Kind::budget));
        parts.session().setScanPreflightMessage(QString("Low storage"));
        parts.session().setPendingScanPath(QString("/home/someone"));
        c.dismiss(model);
        EXPECT_FALSE(model.session().scanStorageError().has_value());
        EXPECT_FALSE(model.session().scanPreflightMessage().has_value());
        EXPECT_EQ(model.session().pendingScanPath().has_value(), c.keepsHeldBackFolder);
    }
}

TEST_F(ViewOperations, KeepingACopyInsteadFollowsTheGroupAndAStagedRemoval)
{
    DuplicateGroup group;
    group.id = QUuid::createUuid();
    group.hash = "aa";
    group.size = 10;
    group.files = {"/d/a.bin", "/d/b.bin", "/d/c.bin"};
    DuplicateGroup other = group;
    other.hash = "bb";
    other.files = {"/e/x.bin", "/e/y.bin"};
    const struct {
        const char* name;
        QString chosen;
        QString expected;
        int announced;
    } cases[] = {
        {"another copy of the group", "/d/b.bin", "/d/b.bin", 1},
        {"the last copy", "/d/c.bin", "/d/c.bin", 1},
        {"a file outside the group", "/d/elsewhere.bin", "/d/a.bin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState model;
        model.keepDuplicate(other, "/e/y.bin");
        QSignalSpy keepers(&model.analyses(), &ScanAnalyses::duplicateKeepersChanged);
        model.keepDuplicate(group, c.chosen);
        EXPECT_EQ(model.duplicateKeeper(group), c.expected);
        EXPECT_EQ(model.duplicateKeeper(other), "/e/y.bin") << "another group's choice stays";
        EXPECT_EQ(keepers.count(), c.announced);
    }

    // A staged removal that keeps one copy wins over a later choice.
    AppState model;
    const QString kept = QDir::homePath() + "/d/c.bin";
    const QString extra = QDir::homePath() + "/d/a.bin";
    ASSERT_TRUE(writeFile(kept, QByteArray(10, 'x')));
    ASSERT_TRUE(writeFile(extra, QByteArray(10, 'x')));
    DuplicateGroup onDisk = group;
    onDisk.files = {extra, kept};
    ASSERT_TRUE(model.cleanup().stage(CleanupItem::make(extra, "a.bin", 4096, CleanupItem::Kind::duplicate,
                                                        "Duplicate of " + kept, std::nullopt, kept)));
    model.keepDuplicate(onDisk, extra);
    EXPECT_EQ(model.duplicateKeeper(onDisk), kept);
}

TEST_F(ViewOperations, TheGoalAndTheResultsSheetChangeThroughTheirOperations)
{
    AppState model;
    CleanupModel& cleanup = model.cleanupModel();
    QSignalSpy goal(&cleanup, &CleanupModel::storageGoalChanged);
    QSignalSpy presented(&cleanup, &CleanupModel::presentedSessionChanged);

    StorageGoal chosen;
    chosen.targetIncrease = 5'000'000'000;
    cleanup.chooseStorageGoal(chosen);
    cleanup.chooseStorageGoal(chosen);
    EXPECT_EQ(cleanup.storageGoal(), chosen);
    EXPECT_EQ(goal.count(), 1) << "the same goal again announces nothing";
    cleanup.endStorageGoal();
    EXPECT_FALSE(cleanup.storageGoal().has_value());
    EXPECT_EQ(goal.count(), 2);

    const CleanupSessionRef run{QUuid::createUuid()};
    cleanup.presentSession(run);
    EXPECT_EQ(cleanup.presentedSession(), run);
    cleanup.closeResultsSheet();
    EXPECT_FALSE(cleanup.presentedSession().has_value());
    cleanup.closeResultsSheet();
    EXPECT_EQ(presented.count(), 2) << "closing a closed sheet announces nothing";
}
