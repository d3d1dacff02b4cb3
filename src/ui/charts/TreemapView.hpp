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
#include "ui/charts/ChartCanvas.hpp"

#include <QSet>

namespace qv {

class TreemapView : public ChartCanvas {
    Q_OBJECT
public:
    explicit TreemapView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    const std::vector<TreemapTile>& tiles()
    {
        ensureLayout();
        return tiles_;
    }
    // Whether a drawn item is dimmed by the name filter.
    bool isDimmed(const QUuid& id)
    {
        ensureLayout();
        return dimmed_.contains(id);
    }

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TreemapTile> tiles_;
    QSet<QUuid> dimmed_;
    const DiskNode* shownRoot_ = nullptr;
    int shownDepth_ = -1;
    QString shownQuery_;
};

} // namespace qv
