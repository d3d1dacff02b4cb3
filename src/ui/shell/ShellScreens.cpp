#include "ui/shell/ShellScreens.hpp"

#include "ui/shell/ScanStatesView.hpp"

namespace qv::ShellScreens {

QWidget* makeTabScreen(AppTab tab, AppState& state, QWidget* parent)
{
    switch (tab) {
    case AppTab::scan:
        return new ScanStatesView(state, parent);
    case AppTab::home:
    case AppTab::developer:
    case AppTab::search:
    case AppTab::duplicates:
    case AppTab::apps:
    case AppTab::monitor:
    case AppTab::snapshots:
        break;
    }
    return new QWidget(parent);
}

QWidget* makeTopBar(AppState&, QWidget*) { return nullptr; }
QWidget* makeSidebar(AppState&, QWidget*) { return nullptr; }
QWidget* makeCleanupBar(AppState&, QWidget*) { return nullptr; }

QDialog* makeSheet(Sheet, AppState&, QWidget*) { return nullptr; }

} // namespace qv::ShellScreens
