#pragma once
// A horizontal bar split into coloured parts in proportion to their values,
// left to right, 1.5 apart, cut to a capsule; no track behind. Each part is
// at least 1 wide; the widths are not reduced for the gaps, so the row can
// be wider than the bar (the widget clips it). An empty bar draws nothing
// but keeps its height.

#include <QColor>
#include <QUuid>
#include <QWidget>

#include <vector>

namespace qv {

struct BarSegment {
    QUuid id = QUuid::createUuid();
    double value = 0;
    QColor color;
};

class StackedBar : public QWidget {
    Q_OBJECT
public:
    StackedBar(std::vector<BarSegment> segments, qreal height, QWidget* parent = nullptr);

    void setSegments(std::vector<BarSegment> segments);
    const std::vector<BarSegment>& segments() const { return segments_; }
    // Left edges and widths of the parts at the current width.
    std::vector<QRectF> segmentRects() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<BarSegment> segments_;
    qreal barHeight_;
};

} // namespace qv
