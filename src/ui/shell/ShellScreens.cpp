/*
 * Builds the main window's tabs, bars and sheets and joins them to the application state. The
 * screens take plain callbacks for actions such as staging, revealing or reopening, and this is
 * where those callbacks are tied to the models. Many of the callbacks hold the state or one of its
 * models by reference, so the state must outlive the widgets made here. Where a widget has to be
 * rebuilt to pick up its callbacks, that step comes after they are set.
 */
#include "ui/shell/ShellScreens.hpp"

#include "core/cleanup/CleanupPolicy.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/state/AppState.hpp"
#include "ui/apps/ApplicationsTab.hpp"
#include "core/state/FileActions.hpp"
#include "ui/charts/ChartServices.hpp"
#include "ui/cleanup/CleanupBar.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "ui/cleanup/CleanupSessionHistoryList.hpp"
#include "ui/cleanup/StorageGoalCard.hpp"
#include "ui/cleanup/VerifiedArchiveView.hpp"
#include "ui/comparison/HomeGrowthCard.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/duplicates/DuplicatesTab.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/evidence/StorageExplanationView.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/managed/SimulatorStorageView.hpp"
#include "ui/managed/SnapshotInventoryView.hpp"
#include "ui/monitor/MonitorTab.hpp"
#include "ui/opportunities/RecommendationManagerView.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/shell/HomeView.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/shell/TopBar.hpp"

#include <QCoreApplication>

namespace qv::ShellScreens {

// Makes a new widget on each call and keeps no copy, so a caller that switches tabs must dispose
// of the old one. What a screen should remember has to live in the state.
QWidget* makeTabScreen(AppTab tab, AppState& state, QWidget* parent)
{
    switch (tab) {
    case AppTab::scan: {
        ChartServices services;
        services.quickLook = [](const QStringList& paths) { FileActions::quickLook(paths); };
        services.reveal = [](const QString& path) { DesktopActions::revealInFileManager(path); };
        // A null node is ignored here, since the queue's stage() takes the node itself and not the
        // pointer.
        services.stage = [&state](const DiskNodePtr& node, const QString& reason) {
            if (node) {
                state.cleanup().stage(*node, reason);
            }
        };
        services.stageAll = [&state](const std::vector<DiskNodePtr>& nodes, const QString& reason) {
            state.cleanup().stageNodes(nodes, reason);
        };
        // Returns the reason a node may not be staged, or nothing when it may. The program's own
        // folder and its data folder go into the check along with the path. The node must not be
        // null.
        services.stagingRefusal = [](const DiskNodePtr& node) -> std::optional<QString> {
            return CleanupPolicy::refusalByPath(node->path, QCoreApplication::applicationDirPath(),
                                                RuntimePaths::persistedDataDirectory());
        };
        auto* explore = new ExploreTab(state, services, parent);
        // The inspector takes the explorer's own actions, so the explorer has to exist first and
        // is given its inspector afterwards.
        explore->setInspector(new InspectorPanel(state, explore->actions()));
        return explore;
    }
    case AppTab::search: {
        SearchTabActions actions;
        actions.quickLook = [](const QStringList& paths) { FileActions::quickLook(paths); };
        actions.reveal = [](const QString& path) { DesktopActions::revealInFileManager(path); };
        actions.stage = [&state](const CleanupItem& item) { state.cleanup().stage(item); };
        return new SearchTab(state, actions, parent);
    }
    case AppTab::home: {
        auto* home = new HomeView(state, parent);
        home->setCleanupQueue(&state.cleanup());
        home->visibleQuickWins = [&state] { return state.analyses().visibleQuickWins(); };
        home->hasHiddenRecommendations = [&state] { return !state.analyses().hiddenRecommendations().empty(); };
        // The card callbacks below capture the model this reference names, not a local copy, so
        // they stay usable after this function returns for as long as the model lives.
        CleanupModel& cleanup = state.cleanupModel();
        home->recentCleanupResults = [&cleanup](QWidget* host) -> QWidget* {
            return new CleanupSessionHistoryList(cleanup, 3, host);
        };
        home->goalCard = [&cleanup](QWidget* host) -> QWidget* { return new StorageGoalCard(cleanup, host); };
        home->growthCard = [&state](QWidget* host) -> QWidget* {
            return new HomeGrowthCard(state, HomeGrowthCard::growthOf(state), host);
        };
        // Runs after the queue and the callbacks are set, so that the home screen is built with
        // them in place.
        home->rebuild();
        return home;
    }
    case AppTab::snapshots:
        return new SavedComparisonsTab(state, parent);
    case AppTab::monitor:
        return new MonitorTab(state, parent);
    case AppTab::developer:
        return new DeveloperStorageView(state, parent);
    case AppTab::duplicates:
        return new DuplicatesTab(state, parent);
    case AppTab::apps:
        return new ApplicationsTab(state, parent);
    }
    // Reached only by a value outside the cases above; an empty widget keeps the result non-null.
    return new QWidget(parent);
}

QWidget* makeTopBar(AppState& state, QWidget* parent)
{
    auto* bar = new TopBar(state, parent);
    bar->setCleanupQueue(&state.cleanup());
    return bar;
}

QWidget* makeSidebar(AppState& state, QWidget* parent)
{
    auto* sidebar = new Sidebar(state, parent);
    sidebar->savedScanLookup = [&state](const QString& path) { return state.scanStore().mostRecent(path); };
    sidebar->reopenSavedScan = [&state](const PersistedScan& scan) { state.reopen(scan); };
    sidebar->deleteSavedScan = [&state](const PersistedScan& scan) { state.deleteSavedScan(scan); };
    sidebar->reviewCandidates = [&state] { return state.analyses().visibleQuickWins(); };
    // Must stay last: it rebuilds the sidebar at once. Setting the callbacks above rebuilds
    // nothing, and the build in the constructor ran without them, so this call is what brings in
    // the saved-scan icons and the review candidates.
    sidebar->setCleanupQueue(&state.cleanup());
    return sidebar;
}
QWidget* makeCleanupBar(AppState& state, QWidget* parent)
{
    // The presenter lives with the window, so its sheets stay up while the
    // host hides the empty bar.
    CleanupModel* model = &state.cleanupModel();
    auto* bar = new CleanupBar(*model, parent);
    // Falls back to the parent itself when there is no window to own the presenter.
    QWidget* window = parent ? parent->window() : nullptr;
    new CleanupPresenter(*model, window ? window : parent);
    if (parent) {
        // Shows or hides the host around the bar, not the bar itself, so an empty bar leaves no
        // gap. The bar is the connection's context, so the updates end when it is destroyed. The
        // direct call sets the first state without waiting for a change.
        auto sync = [bar, parent] { parent->setVisible(bar->shouldShow()); };
        QObject::connect(model, &CleanupModel::changed, bar, sync);
        sync();
    }
    return bar;
}

// Makes a new sheet on each call. A null result means there is nothing to show, and the caller has
// to expect it.
QDialog* makeSheet(Sheet sheet, AppState& state, QWidget* parent)
{
    switch (sheet) {
    case Sheet::archive:
        return new VerifiedArchiveView(state, parent);
    case Sheet::recommendationManager:
        return new RecommendationManagerView(state, parent);
    case Sheet::storageExplanation:
        return new StorageExplanationView(state, {}, parent);
    case Sheet::snapshotInventory:
        return new SnapshotInventoryView(parent);
    // The root path is passed only when a scan is loaded and has a root node; otherwise the view
    // gets no path and must do without.
    case Sheet::simulatorStorage: {
        std::optional<QString> root;
        if (state.session().scan() && state.session().scan()->root) {
            root = state.session().scan()->root->path;
        }
        return new SimulatorStorageView(root, parent);
    }
    case Sheet::scanExport:
        // With no scan loaded the sheet shows nothing.
        return state.session().scan() ? new ScanExportSheet(state, *state.session().scan(), parent) : nullptr;
    case Sheet::scanHistory:
        return new ScanHistoryView(state, parent);
    }
    return nullptr;
}

} // namespace qv::ShellScreens
