/*
 * Draws a folder's subtree as coloured ring slices around a disc that carries the folder's name
 * and size. relayout() fills slices_ and then label_, and paintEvent() calls ensureLayout() before
 * it reads either, so a change that affects them has only to invalidate the layout. Hit testing
 * and the item list work from the same slices_, which keeps them in step with the picture.
 * Selection and theme are read at paint time and need no new layout.
 */
#include "ui/charts/SunburstView.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/layout/ChartHitTest.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontInfo>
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
    // Last, since centreLabel() takes the disc's diameter from slices_; run earlier, it would
    // measure against the previous slices.
    label_ = centreLabel(root);
}

bool SunburstView::event(QEvent* event)
{
    // The centre label's fonts follow the application's.
    if (event->type() == QEvent::ApplicationFontChange) {
        invalidateLayout();
    }
    return FilteredChart::event(event);
}

DiskNodePtr SunburstView::hitTest(const QPointF& point) const
{
    // Const, so it takes slices_ as they stand; the widget size is the one paintEvent() derives
    // its rings from.
    return ChartHitTest::sunburst(point, QSizeF(size()), slices_);
}

std::vector<DiskNodePtr> SunburstView::layoutItems() const
{
    std::vector<DiskNodePtr> items;
    for (const SunburstSlice& slice : slices_) {
        // A slice of depth 0 gets no ring in paintEvent() and so is not listed here either.
        if (slice.depth >= 1) {
            items.push_back(slice.node);
        }
    }
    return items;
}

qreal SunburstView::opacityOf(const DiskNode& node)
{
    // 0.8 is the fill of a slice that is neither selected nor dimmed; keep it equal to the value
    // in paintEvent().
    return fillOpacity(node, 0.8);
}

QPainterPath SunburstView::sliceShape(const SunburstSlice& slice) const
{
    // Works out the rings on each call. paintEvent() does that once and uses the other overload
    // for its loop.
    return sliceShape(slice, SunburstLayout::rings(QSizeF(size()), slices_));
}

QPainterPath SunburstView::sliceShape(const SunburstSlice& slice, const SunburstRings& rings) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal outer = rings.outer(slice.depth);
    const qreal inner = rings.inner(slice.depth);
    // Screen angles grow clockwise from 12 o'clock; Qt's grow counter-clockwise from 3 o'clock.
    const qreal startDeg = -(slice.start * 360.0 - 90.0);
    // Negative, to run clockwise. A slice from 0 to 0.25 starts at 90 degrees (12 o'clock) and
    // sweeps -90, ending at 3 o'clock.
    const qreal sweep = -(slice.end - slice.start) * 360.0;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    QPainterPath path;
    path.arcMoveTo(outerRect, startDeg);
    path.arcTo(outerRect, startDeg, sweep);
    // arcTo() first draws a straight line from the end of the outer arc, which makes one radial
    // edge. The inner arc runs backwards to end below the starting point, and closeSubpath() adds
    // the other edge; run forwards, the outline would cross itself.
    path.arcTo(innerRect, startDeg + sweep, -sweep);
    path.closeSubpath();
    return path;
}

namespace {

// Below this pixel size a centre label is no longer read at a glance.
constexpr qreal kLegiblePixels = 10;

QFont scaled(QFont font, qreal scale)
{
    // QFontInfo gives a pixel size for a font set in points too, where QFont::pixelSize() is -1. A
    // font of 13 pixels at scale 0.7 comes to 9.1 and is raised to 10.
    const qreal pixels = QFontInfo(font).pixelSize() * scale;
    font.setPixelSize(std::max(int(std::lround(std::max(pixels, kLegiblePixels))), 1));
    return font;
}

} // namespace

// Tries name over size at four font scales, largest first, and falls back to a single line.
// Without a root the label has no lines, which makes paintEvent() stop before the disc.
SunburstView::CentreLabel SunburstView::centreLabel(const DiskNodePtr& root) const
{
    CentreLabel label;
    if (!root) {
        return label;
    }
    // The name as drawn on one line.
    const QString rootName = FileNameCodec::displayable(root->name);
    const QString sizeText = ChartText::size(root->allocatedSize);
    const QFont baseName = Fonts::qvHeadline();
    const QFont baseSize = Fonts::monospaced(Fonts::designSize(Fonts::qvCaption()));
    const QFontMetricsF baseNameMetrics(baseName);
    const QFontMetricsF baseSizeMetrics(baseSize);
    const qreal naturalWidth =
        std::max(baseNameMetrics.horizontalAdvance(rootName), baseSizeMetrics.horizontalAdvance(sizeText));
    const qreal naturalHeight = baseNameMetrics.height() + 2 + baseSizeMetrics.height();
    // A circle around a box has the box's diagonal as its diameter. Text of 100 by 40 with 12 of
    // padding on each side is 124 by 64 and asks for about 139.5.
    const qreal diameter = SunburstLayout::centreDiameter(QSizeF(size()), slices_,
                                                          std::hypot(naturalWidth + 24, naturalHeight + 24));
    const QPointF centre(width() / 2.0, height() / 2.0);
    label.disc = QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    // The widest chord a band of `height` can use, 4 points in from the edge.
    const qreal radius = diameter / 2 - 4;
    const auto chord = [radius](qreal height) {
        const qreal half = height / 2;
        // Half the chord is the other leg of a right triangle: radius 50 and a band 28 high give 2
        // * sqrt(2500 - 196) = 96. A band as high as the circle has no room at all.
        return radius > half ? 2 * std::sqrt(radius * radius - half * half) : 0.0;
    };
    // At most two characters of a name and the ellipsis do not name a folder.
    const auto readable = [&rootName](const QString& shown) {
        // A long name cut to three characters fails and one cut to four passes; a name shorter
        // than four needs its own length.
        return shown == rootName || shown.size() >= std::min<qsizetype>(rootName.size(), 4);
    };
    for (qreal scale : {1.0, 0.9, 0.8, 0.7}) {
        const QFont nameFont = scaled(baseName, scale);
        const QFont sizeFont = scaled(baseSize, scale);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF sizeMetrics(sizeFont);
        const qreal room = chord(nameMetrics.height() + 2 + sizeMetrics.height());
        // The size is not cut, so a scale at which it is wider than the chord is passed over. If
        // that holds for the last scale too, the one-line form below takes over.
        if (room < sizeMetrics.horizontalAdvance(sizeText)) {
            continue;
        }
        const QString name = PlainText::cutName(root->name, nameMetrics, room);
        // A whole name is taken at the largest scale where it fits. A cut one is accepted at 0.7
        // alone, so shrinking comes before cutting.
        if (name == rootName || (scale < 0.75 && readable(name))) {
            label.lines = {name, sizeText};
            label.nameFont = nameFont;
            label.sizeFont = sizeFont;
            return label;
        }
    }
    // One line: the name cut to what the size leaves, else the size alone.
    const QFont font = scaled(baseSize, 0.8);
    const QFontMetricsF metrics(font);
    const qreal room = chord(metrics.height());
    const QString separator = QStringLiteral(" · ");
    // With a room of 80 and 60 for separator and size, the name gets 20. At zero or less it is
    // dropped and the size stands alone.
    const qreal nameRoom = room - metrics.horizontalAdvance(sizeText + separator);
    const QString name = nameRoom > 0 ? PlainText::cutName(root->name, metrics, nameRoom) : QString();
    label.lines = {!name.isEmpty() && readable(name) ? name + separator + sizeText : sizeText};
    label.nameFont = font;
    label.sizeFont = font;
    return label;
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
    const SunburstRings rings = SunburstLayout::rings(QSizeF(size()), slices_);
    // Without ring width no slice is drawn, but the centre label below still is.
    if (rings.width > 0) {
        const DiskNodePtr selection = state().navigation().selection();
        for (const SunburstSlice& slice : slices_) {
            if (slice.depth < 1) {
                continue;
            }
            const QPainterPath shape = sliceShape(slice, rings);
            const bool dimmed = isDimmed(slice.id);
            const bool selected = selection && selection->id == slice.node->id;
            // Dimming is tested first: a selected slice outside the filter is filled at 0.2 and
            // still gets its outline.
            painter.fillPath(shape, Drawing::withOpacity(Palette::itemColor(slice.node->name),
                                                         dimmed ? 0.2 : (selected ? 1.0 : 0.8)));
            if (selected) {
                painter.strokePath(shape, QPen(Drawing::withOpacity(theme.ink, 0.6), 1.5));
            }
        }
    }

    // Centre label on a card-filled circle that stays inside the centre
    // disc, with a hairline border.
    const CentreLabel& label = label_;
    if (label.disc.width() < 8 || label.lines.isEmpty()) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.card);
    painter.drawEllipse(label.disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme.line, 1));
    // A pen of width 1 straddles its path, so half a unit of inset keeps the border inside the
    // disc.
    painter.drawEllipse(label.disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // Replaces the rounded clip set above; the text is now held to the square around the disc.
    painter.setClipRect(label.disc);
    const QPointF centre = label.disc.center();
    const qreal span = label.disc.width();
    if (label.lines.size() == 2) {
        const QFontMetricsF nameMetrics(label.nameFont);
        const QFontMetricsF sizeMetrics(label.sizeFont);
        // The two lines and the gap of 2 are centred as one block: heights of 18 and 14 make 34,
        // so the name starts 17 above the centre.
        const qreal top = centre.y() - (nameMetrics.height() + 2 + sizeMetrics.height()) / 2;
        painter.setFont(label.nameFont);
        painter.setPen(theme.ink);
        painter.drawText(QRectF(centre.x() - span / 2, top, span, nameMetrics.height()), Qt::AlignCenter,
                         label.lines[0]);
        painter.setFont(label.sizeFont);
        painter.setPen(theme.muted);
        painter.drawText(QRectF(centre.x() - span / 2, top + nameMetrics.height() + 2, span, sizeMetrics.height()),
                         Qt::AlignCenter, label.lines[1]);
    } else {
        const QFontMetricsF metrics(label.sizeFont);
        painter.setFont(label.sizeFont);
        painter.setPen(theme.ink);
        painter.drawText(QRectF(centre.x() - span / 2, centre.y() - metrics.height() / 2, span, metrics.height()),
                         Qt::AlignCenter, label.lines[0]);
    }
}

} // namespace qv
