#include "core/state/FileActions.hpp"

namespace qv {
namespace {

FileActions::PanelProvider& panelProvider()
{
    static FileActions::PanelProvider provider;
    return provider;
}

} // namespace

QuickLookBroker& QuickLookBroker::shared()
{
    static QuickLookBroker broker;
    return broker;
}

std::optional<QString> QuickLookBroker::previewItemAt(int index) const
{
    if (index < 0 || index >= paths.size()) {
        return std::nullopt;
    }
    return paths.at(index);
}

void FileActions::setPanel(PanelProvider provider) { panelProvider() = std::move(provider); }

void FileActions::quickLook(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    QuickLookPanel* panel = panelProvider() ? panelProvider()() : nullptr;
    QuickLookBroker& broker = QuickLookBroker::shared();
    broker.paths = paths;
    if (panel) {
        panel->setDataSource(&broker);
        panel->makeKeyAndOrderFront();
    }
}

bool FileActions::requestFullDiskAccess()
{
    // No such settings page exists here; every readable location is read
    // already, and the caller explains that to the user.
    return false;
}

} // namespace qv
