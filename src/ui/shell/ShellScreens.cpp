#include "ui/shell/ShellScreens.hpp"

#include "core/state/AppState.hpp"
#include "ui/charts/ChartServices.hpp"
#include "ui/cleanup/VerifiedArchiveView.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/DesktopActions.hpp"
#include "ui/shell/HomeView.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/shell/TopBar.hpp"

namespace qv::ShellScreens {

QWidget* makeTabScreen(AppTab tab, AppState& state, QWidget* parent)
{
    switch (tab) {
    case AppTab::scan: {
        ChartServices services;
        services.reveal = [](const QString& path) { DesktopActions::revealInFileManager(path); };
        services.stage = [&state](const DiskNodePtr& node, const QString& reason) {
            if (node) {
                state.cleanup().stage(*node, reason);
            }
        };
        return new ExploreTab(state, services, parent);
    }
    case AppTab::search: {
        SearchTabActions actions;
        actions.reveal = [](const QString& path) { DesktopActions::revealInFileManager(path); };
        actions.stage = [&state](const CleanupItem& item) { state.cleanup().stage(item); };
        return new SearchTab(state, actions, parent);
    }
    case AppTab::home:
        return new HomeView(state, parent);
    case AppTab::developer:
    case AppTab::duplicates:
    case AppTab::apps:
    case AppTab::monitor:
    case AppTab::snapshots:
        break;
    }
    return new QWidget(parent);
}

QWidget* makeTopBar(AppState& state, QWidget* parent) { return new TopBar(state, parent); }
QWidget* makeSidebar(AppState& state, QWidget* parent) { return new Sidebar(state, parent); }
QWidget* makeCleanupBar(AppState&, QWidget*) { return nullptr; }

QDialog* makeSheet(Sheet sheet, AppState& state, QWidget* parent)
{
    switch (sheet) {
    case Sheet::archive:
        return new VerifiedArchiveView(state, parent);
    case Sheet::snapshotInventory:
    case Sheet::scanExport:
    case Sheet::storageExplanation:
    case Sheet::recommendationManager:
    case Sheet::simulatorStorage:
    case Sheet::scanHistory:
        break;
    }
    return nullptr;
}

} // namespace qv::ShellScreens
