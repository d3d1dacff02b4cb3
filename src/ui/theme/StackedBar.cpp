/*
 * Paints coloured parts side by side in proportion to their values. segmentRects turns the values
 * into widths for the current widget width and sets them out left to right; paintEvent fills them
 * under one rounded clip, so a resize needs no stored layout.
 */
#include "ui/theme/StackedBar.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/Meters.hpp"

#include <QPainter>
#include <QtMath>

namespace qv {

StackedBar::StackedBar(std::vector<BarSegment> segments, qreal height, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), barHeight_(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qCeil(height));
}

void StackedBar::setSegments(std::vector<BarSegment> segments)
{
    segments_ = std::move(segments);
    update();
}

QSize StackedBar::sizeHint() const { return QSize(120, qCeil(barHeight_)); }

std::vector<QRectF> StackedBar::segmentRects() const
{
    std::vector<double> values;
    values.reserve(segments_.size());
    for (const auto& s : segments_) {
        values.push_back(s.value);
    }
    const auto widths = Meters::stackedWidths(values, width());
    std::vector<QRectF> rects;
    double x = 0;
    for (const double w : widths) {
        rects.emplace_back(x, 0, w, barHeight_);
        // Widths of 30 and 60 give parts at x 0 and 31.5.
        x += w + Meters::kStackedGap;
    }
    return rects;
}

void StackedBar::paintEvent(QPaintEvent*)
{
    if (segments_.empty()) {
        return;
    }
    const auto rects = segmentRects();
    // The clip ends where the last part ends, not at the widget's edge, so a row that fits is
    // rounded there too.
    const qreal rowWidth = rects.back().right();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(Drawing::roundedRect(QRectF(0, 0, rowWidth, barHeight_), 999));
    for (size_t i = 0; i < rects.size(); ++i) {
        painter.fillRect(rects[i], segments_[i].color);
    }
}

} // namespace qv
