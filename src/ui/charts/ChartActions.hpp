#pragma once
// The one way every chart acts on an item: select, open, focus, preview,
// reveal, copy path and stage, and the two context menus built from them.
//
// Synthetic nodes (roll-ups and groups) stand for no single file: preview,
// reveal and copy path do nothing for them, focus only selects them, and
// staging is disabled. GUI thread only; the model outlives the actions.

#include "core/scan/DiskNode.hpp"
#include "ui/charts/ChartServices.hpp"

#include <QString>

#include <vector>

class QMenu;
class QWidget;

namespace qv {

class AppState;

class ChartActions {
public:
    ChartActions(AppState& state, ChartServices services);

    AppState& state() const { return state_; }
    const ChartServices& services() const { return services_; }

    void select(DiskNodePtr node) const;
    // A folder or package: focus; otherwise, unless synthetic: preview.
    void open(DiskNodePtr node) const;
    void focus(DiskNodePtr node) const;
    void preview(DiskNodePtr node) const;
    void reveal(DiskNodePtr node) const;
    void copyPath(DiskNodePtr node) const;
    void stage(DiskNodePtr node, const QString& reason = QStringLiteral("Reviewed in Explore")) const;
    // The nodes that can be staged, as one request (the queue reports every
    // refusal); nothing without a multi-item road.
    void stageAll(const std::vector<DiskNodePtr>& nodes, const QString& reason) const;
    // Not for synthetic nodes, not while a scan runs, not without a queue.
    bool canStage(DiskNodePtr node) const;
    // Why the cleanup policy will refuse the node (by its path), if it will.
    std::optional<QString> stagingRefusal(const DiskNodePtr& node) const;

    // The menu of a tile: Reveal, Quick Look, Focus, Copy Path, a divider,
    // Add to Cleanup. Owned by the caller.
    QMenu* tileMenu(const DiskNodePtr& node, QWidget* parent) const;
    // The menu of a canvas target: as above without the divider, and Focus
    // only for folders and packages.
    QMenu* canvasMenu(const DiskNodePtr& node, QWidget* parent) const;

private:
    QMenu* menu(const DiskNodePtr& node, QWidget* parent, bool tile) const;

    AppState& state_;
    ChartServices services_;
};

} // namespace qv
