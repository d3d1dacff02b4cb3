#include "ui/charts/SunburstView.hpp"

#include "core/layout/ChartHitTest.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

SunburstView::SunburstView(ChartActions& actions, QWidget* parent) : FilteredChart(actions, MenuStyle::canvas, parent)
{
    setAccessibleName(QStringLiteral("Sunburst"));
}

void SunburstView::refresh()
{
    refreshFor(state().navigation().renderDepth());
}

void SunburstView::relayout()
{
    const DiskNodePtr root = takeShown(state().navigation().renderDepth());
    slices_ = SunburstLayout::slices(root, shownDepth());
    dimOutsideFilter(slices_);
}

DiskNodePtr SunburstView::hitTest(const QPointF& point) const
{
    return ChartHitTest::sunburst(point, QSizeF(size()), slices_);
}

std::vector<DiskNodePtr> SunburstView::layoutItems() const
{
    std::vector<DiskNodePtr> items;
    for (const SunburstSlice& slice : slices_) {
        if (slice.depth >= 1) {
            items.push_back(slice.node);
        }
    }
    return items;
}

qreal SunburstView::opacityOf(const DiskNode& node)
{
    return fillOpacity(node, 0.8);
}

QPainterPath SunburstView::sliceShape(const SunburstSlice& slice) const
{
    const qreal w = SunburstLayout::ringWidth(QSizeF(size()), slices_);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal outer = (slice.depth + 1) * w - 1.5;
    const qreal inner = std::max<qreal>(slice.depth * w, 6);
    // Screen angles grow clockwise from 12 o'clock; Qt's grow counter-clockwise from 3 o'clock.
    const qreal startDeg = -(slice.start * 360.0 - 90.0);
    const qreal sweep = -(slice.end - slice.start) * 360.0;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    QPainterPath path;
    path.arcMoveTo(outerRect, startDeg);
    path.arcTo(outerRect, startDeg, sweep);
    path.arcTo(innerRect, startDeg + sweep, -sweep);
    path.closeSubpath();
    return path;
}

void SunburstView::paintEvent(QPaintEvent*)
{
    ensureLayout();
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(Drawing::roundedRect(QRectF(rect()), 20));
    const DiskNodePtr root = state().displayedRoot();
    if (!root) {
        return;
    }
    if (SunburstLayout::ringWidth(QSizeF(size()), slices_) > 0) {
        const DiskNodePtr selection = state().navigation().selection();
        for (const SunburstSlice& slice : slices_) {
            if (slice.depth < 1) {
                continue;
            }
            const QPainterPath shape = sliceShape(slice);
            const bool dimmed = isDimmed(slice.id);
            const bool selected = selection && selection->id == slice.node->id;
            painter.fillPath(shape, Drawing::withOpacity(Palette::itemColor(slice.node->name),
                                                         dimmed ? 0.2 : (selected ? 1.0 : 0.8)));
            if (selected) {
                painter.strokePath(shape, QPen(Drawing::withOpacity(theme.ink, 0.6), 1.5));
            }
        }
    }

    // Centre label: name over size, padded 12, on a card-filled circle that
    // stays inside the centre disc; the texts are elided to the circle.
    const QFont nameFont = Fonts::qvHeadline();
    const QFont sizeFont = Fonts::qvCaption();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(sizeFont);
    const QString sizeText = ChartText::size(root->allocatedSize);
    const qreal naturalWidth =
        std::max(nameMetrics.horizontalAdvance(root->name), sizeMetrics.horizontalAdvance(sizeText));
    const qreal textHeight = nameMetrics.height() + 2 + sizeMetrics.height();
    const qreal diameter = SunburstLayout::centreDiameter(QSizeF(size()), slices_,
                                                          std::hypot(naturalWidth + 24, textHeight + 24));
    if (diameter < 8) {
        return;
    }
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF circle(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.card);
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme.line, 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    // The widest chord the two lines can use, 4 points in from the edge.
    const qreal radius = diameter / 2 - 4;
    const bool both = textHeight <= 2 * radius;
    const qreal half = (both ? textHeight : sizeMetrics.height()) / 2;
    const qreal chord = radius > half ? 2 * std::sqrt(radius * radius - half * half) : 0;
    if (chord < 12) {
        return;
    }
    painter.setClipRect(circle);
    const qreal top = centre.y() - half;
    if (both) {
        painter.setFont(nameFont);
        painter.setPen(theme.ink);
        painter.drawText(QRectF(centre.x() - chord / 2, top, chord, nameMetrics.height()), Qt::AlignCenter,
                         nameMetrics.elidedText(root->name, Qt::ElideRight, chord));
    }
    painter.setFont(sizeFont);
    painter.setPen(theme.muted);
    painter.drawText(QRectF(centre.x() - chord / 2, both ? top + nameMetrics.height() + 2 : top, chord,
                            sizeMetrics.height()),
                     Qt::AlignCenter, sizeMetrics.elidedText(sizeText, Qt::ElideRight, chord));
}

} // namespace qv
