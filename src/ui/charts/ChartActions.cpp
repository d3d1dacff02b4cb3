/*
 * Carries out what the user asks of an item: selecting and focusing go to the model, previewing,
 * revealing and staging to the service functions. The guards for synthetic nodes and absent
 * services sit in the actions themselves, and the menu entries call those same methods, so the
 * rules hold whichever way an action is reached. The methods are const because they change the
 * model and the services' targets, not this object.
 */
#include "ui/charts/ChartActions.hpp"

#include "core/state/AppState.hpp"
#include "ui/theme/DesktopActions.hpp"

#include <QMenu>

namespace qv {

ChartActions::ChartActions(AppState& state, ChartServices services)
    : state_(state), services_(services.withDefaults())
{
}

void ChartActions::select(DiskNodePtr node) const
{
    state_.select(node);
}

void ChartActions::open(DiskNodePtr node) const
{
    if (!node) {
        return;
    }
    // Tested before isSynthetic, so a synthetic folder is still focused, while a synthetic node
    // that is neither folder nor package does nothing.
    if (node->isDirectory || node->isPackage) {
        focus(node);
    } else if (!node->isSynthetic) {
        preview(node);
    }
}

void ChartActions::focus(DiskNodePtr node) const
{
    if (node) {
        state_.navigate(node, true);
    }
}

void ChartActions::preview(DiskNodePtr node) const
{
    if (node && !node->isSynthetic && services_.quickLook) {
        services_.quickLook({node->path});
    }
}

void ChartActions::reveal(DiskNodePtr node) const
{
    if (node && !node->isSynthetic && services_.reveal) {
        services_.reveal(node->path);
    }
}

void ChartActions::copyPath(DiskNodePtr node) const
{
    if (!node || node->isSynthetic) {
        return;
    }
    DesktopActions::copyPath(node->path);
}

void ChartActions::stage(DiskNodePtr node, const QString& reason) const
{
    // canStage() also proves that services_.stage is set; calling an empty std::function would
    // throw.
    if (canStage(node)) {
        services_.stage(node, reason);
    }
}

void ChartActions::stageAll(const std::vector<DiskNodePtr>& nodes, const QString& reason) const
{
    std::vector<DiskNodePtr> stageable;
    for (const DiskNodePtr& node : nodes) {
        // Filtered one by one, so unsuitable nodes do not block the rest: of five nodes with one
        // null and two synthetic, two go out in a single call. During a scan none pass and no
        // request is made.
        if (canStage(node)) {
            stageable.push_back(node);
        }
    }
    if (!stageable.empty() && services_.stageAll) {
        services_.stageAll(stageable, reason);
    }
}

bool ChartActions::canStage(DiskNodePtr node) const
{
    // The null test comes first because the next one dereferences the node.
    return node && !node->isSynthetic && !state_.session().isScanning() && bool(services_.stage);
}

std::optional<QString> ChartActions::stagingRefusal(const DiskNodePtr& node) const
{
    if (!node || !services_.stagingRefusal) {
        // No value means only that no refusal is known in advance, not that staging will succeed.
        return std::nullopt;
    }
    return services_.stagingRefusal(node);
}

QMenu* ChartActions::tileMenu(const DiskNodePtr& node, QWidget* parent) const
{
    return menu(node, parent, true);
}

QMenu* ChartActions::canvasMenu(const DiskNodePtr& node, QWidget* parent) const
{
    return menu(node, parent, false);
}

QMenu* ChartActions::menu(const DiskNodePtr& node, QWidget* parent, bool tile) const
{
    auto* menu = new QMenu(parent);
    // The entries capture this and a copy of the node, so the actions object must outlive the
    // menu.
    menu->addAction(QStringLiteral("Reveal in File Manager"), [this, node] { reveal(node); });
    menu->addAction(QStringLiteral("Quick Look"), [this, node] { preview(node); });
    // A canvas menu needs a non-null node, as its flags are read here.
    if (tile || node->isDirectory || node->isPackage) {
        menu->addAction(QStringLiteral("Focus"), [this, node] { focus(node); });
    }
    menu->addAction(QStringLiteral("Copy Path"), [this, node] { copyPath(node); });
    if (tile) {
        menu->addSeparator();
    }
    QAction* stageAction = menu->addAction(QStringLiteral("Add to Cleanup"), [this, node] { stage(node); });
    // Fixed when the menu is built. If a scan starts while it is open the entry stays enabled, but
    // stage() checks again and then does nothing.
    stageAction->setEnabled(canStage(node));
    return menu;
}

} // namespace qv
