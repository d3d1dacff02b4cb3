#pragma once
// The treemap of the shown folder: nested levels of tiles sized by bytes on
// disk, coloured by name, dimmed when outside the name filter, outlined when
// selected and labelled where there is room. The geometry is the cached
// TreemapScene; the filter result is cached with it per query.
//
// Call refresh() after the model changed: it lays out again only when the
// shown folder, the chart depth or the filter changed, and only repaints for
// anything else (a new selection, say).

#include "core/layout/TreemapScene.hpp"
#include "ui/charts/FilteredChart.hpp"

namespace qv {

class TreemapView : public FilteredChart {
    Q_OBJECT
public:
    explicit TreemapView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    const std::vector<TreemapTile>& tiles()
    {
        ensureLayout();
        return tiles_;
    }

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TreemapTile> tiles_;
};

} // namespace qv
