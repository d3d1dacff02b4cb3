#pragma once
// The flame chart: the shown folder's subtree as rows of bands, depth from
// top to bottom, size on disk from left to right. The bands and the filter
// result are cached until the shown folder, the depth or the filter change.

#include "core/layout/FlameLayout.hpp"
#include "ui/charts/FilteredChart.hpp"

namespace qv {

class FlameView : public FilteredChart {
    Q_OBJECT
public:
    explicit FlameView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    const FlameRows& bands()
    {
        ensureLayout();
        return bands_;
    }
    qreal opacityOf(const DiskNode& node);
    // The band's rectangle in the current size.
    QRectF bandRect(const FlameBand& band) const;

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    FlameRows bands_;
};

} // namespace qv
