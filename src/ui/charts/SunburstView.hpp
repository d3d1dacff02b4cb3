#pragma once
// The sunburst: the shown folder's subtree as rings around a centre label,
// one ring per depth, each slice's angle proportional to its size on disk.
// The slices, the filter result and the centre label are cached until the
// shown folder, the depth, the filter, the size or the application font
// change; a paint only draws them.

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

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the centre label shows at the current size: the name over the
    // size, or both on one line when two lines do not fit; the name cut in
    // the middle, the size whole; fonts shrink to a legible floor first.
    struct CentreLabel {
        QRectF disc;
        QStringList lines;
        QFont nameFont;
        QFont sizeFont;
    };
    CentreLabel centreLabel(const DiskNodePtr& root) const;
    QPainterPath sliceShape(const SunburstSlice& slice, const SunburstRings& rings) const;

    std::vector<SunburstSlice> slices_;
    CentreLabel label_;
};

} // namespace qv
