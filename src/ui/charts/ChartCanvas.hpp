#pragma once
// The base of the charts drawn on one widget: it keeps the chart's layout
// until the size or the data change, and gives every chart the same pointer,
// key, tooltip, menu and accessibility behaviour over the items it draws.
//
// Layout: a chart computes its geometry in relayout(), which runs lazily
// before the next paint or hit test after invalidateLayout() or a resize.
// Paints and pointer moves only read the cached geometry.
//
// Clicks: a single click selects the item under the pointer once the
// double-click interval has passed without a second click; a double click
// opens it (and never also selects first). A click on a gap changes nothing.
// Keys: Space previews and Return opens the selected item when the chart
// draws it; otherwise the key passes on. The arrow keys select the next
// (Right, Down) or previous (Left, Up) drawn item, the first when none is
// selected, so every item is reached without a pointer. While the chart holds
// the keyboard focus a ring goes round it (focusArea). The context menu acts on the item
// under the pointer, else the selected drawn item; with neither no menu opens.
//
// GUI thread only. The model and the actions outlive the canvas.

#include "core/scan/DiskNode.hpp"
#include "ui/charts/ChartAccessibility.hpp"

#include <QTimer>
#include <QWidget>

#include <vector>

namespace qv {

class AppState;
class ChartActions;

class ChartCanvas : public QWidget, public AccessibleItemSource {
    Q_OBJECT
public:
    enum class MenuStyle { tile, canvas };

    ChartCanvas(ChartActions& actions, MenuStyle menuStyle, QWidget* parent = nullptr);

    AppState& state() const;
    ChartActions& actions() const { return actions_; }

    // Marks the geometry stale; the next paint or hit test lays out again.
    void invalidateLayout();
    // The item drawn under a point in widget coordinates, or null.
    DiskNodePtr itemAt(const QPointF& point);
    // The items drawn, in the chart's order (actions, keys, accessibility).
    const std::vector<DiskNodePtr>& drawnItems();
    DiskNodePtr hovered() const { return hovered_; }
    // How many times the geometry was computed (tests check it is cached).
    int layoutCount() const { return layoutCount_; }
    // A single click waiting out the double-click interval before it selects.
    bool clickPending() const { return clickTimer_.isActive(); }

    // The tooltip text at a point: the item's "name · size", else the
    // chart's fallback text.
    QString toolTipAt(const QPointF& point);

    // A canvas-style chart presents its drawn items (at most 200) with the
    // actions Open, Quick Look and Reveal; a tile-style chart leaves that
    // to the stage.
    bool presentsItems() const override { return menuStyle_ == MenuStyle::canvas; }
    std::vector<DiskNodePtr> accessibleItems() override;
    QStringList accessibleItemActions() const override;
    void runAccessibleItemAction(const DiskNodePtr& node, const QString& action) override;
    bool isAccessibleItemSelected(const DiskNode& node) const override;

protected:
    // Computes the geometry for the current size and data.
    virtual void relayout() = 0;
    // Hit test against the cached geometry.
    virtual DiskNodePtr hitTest(const QPointF& point) const = 0;
    // The items the cached geometry draws.
    virtual std::vector<DiskNodePtr> layoutItems() const = 0;
    // The tooltip over a gap (empty for none).
    virtual QString fallbackToolTip() const;
    // Where the focus ring goes, in widget coordinates: the whole chart.
    virtual QRectF focusArea();
    // Brings the focus area into view, when the chart is taller than the
    // page shows (after the focus came or the keys moved it).
    virtual void revealFocusArea();

    void ensureLayout();

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DiskNodePtr selectedDrawnItem();

    ChartActions& actions_;
    MenuStyle menuStyle_;
    bool layoutDirty_ = true;
    int layoutCount_ = 0;
    std::vector<DiskNodePtr> items_;
    DiskNodePtr hovered_;
    DiskNodePtr pendingClick_;
    bool afterDoubleClick_ = false;
    QTimer clickTimer_;
};

} // namespace qv
