#pragma once
// Packed bubbles: the shown folder's children (the first 40 of positive
// size) as circles whose areas follow their size on disk, coloured by name,
// dimmed outside the name filter, outlined when selected and labelled when
// large enough. One level only; the chart depth does not apply. The packing
// and the filter result are cached until the size, the folder or the filter
// change.

#include "core/layout/CirclePacker.hpp"
#include "ui/charts/FilteredChart.hpp"

namespace qv {

class BubblesView : public FilteredChart {
    Q_OBJECT
public:
    explicit BubblesView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    const std::vector<PackedCircle>& circles()
    {
        ensureLayout();
        return circles_;
    }

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PackedCircle> circles_;
};

} // namespace qv
