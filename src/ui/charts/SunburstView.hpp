#pragma once
// The sunburst: the shown folder's subtree as rings around a centre label,
// one ring per depth, each slice's angle proportional to its size on disk.
// The slices and the filter result are cached until the shown folder, the
// depth or the filter change; the geometry follows the size when painting.

#include "core/layout/SunburstLayout.hpp"
#include "ui/charts/FilteredChart.hpp"

#include <QPainterPath>

namespace qv {

class SunburstView : public FilteredChart {
    Q_OBJECT
public:
    explicit SunburstView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    const std::vector<SunburstSlice>& slices()
    {
        ensureLayout();
        return slices_;
    }
    // The fill opacity of a drawn node under the highlight rule.
    qreal opacityOf(const DiskNode& node);
    // The outline of a slice in the current size.
    QPainterPath sliceShape(const SunburstSlice& slice) const;

    // What the centre label shows at the current size: the name over the
    // size, or both on one line when two lines do not fit; the name cut in
    // the middle, the size whole; fonts shrink to a legible floor first.
    struct CentreLabel {
        QRectF disc;
        QStringList lines;
        QFont nameFont;
        QFont sizeFont;
    };
    CentreLabel centreLabel();

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SunburstSlice> slices_;
};

} // namespace qv
