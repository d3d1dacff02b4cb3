/*
 * Packs the shown folder's children into circles, paints them and finds the one under a point.
 * relayout() fills circles_, and hitTest(), layoutItems() and paintEvent() read that one vector,
 * so what is drawn, clicked and listed stays in step. The const readers never pack, so the layout
 * has to be brought up to date before they run; paintEvent() does this itself.
 */
#include "ui/charts/BubblesView.hpp"

#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/LabelInk.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontMetricsF>
#include <QPainter>

namespace qv {

BubblesView::BubblesView(ChartActions& actions, QWidget* parent) : FilteredChart(actions, MenuStyle::tile, parent)
{
    setAccessibleName(QStringLiteral("Bubbles"));
}

void BubblesView::refresh()
{
    refreshFor(noDepth);
}

void BubblesView::relayout()
{
    // Uses the same noDepth as refresh(), so both steps ask the base class about the same view.
    const DiskNodePtr root = takeShown(noDepth);
    // The area starts at (0, 0) with the widget's size, which puts the circles in widget
    // coordinates that hitTest() can compare directly with a pointer position. Without a root the
    // vector is emptied, so no old circle can still be hit.
    circles_ = root ? CirclePacker::pack(root->children, QRectF(QPointF(0, 0), QSizeF(size())))
                    : std::vector<PackedCircle>{};
    dimOutsideFilter(circles_);
}

DiskNodePtr BubblesView::hitTest(const QPointF& point) const
{
    // Runs against the paint order, so where two circles touch the one painted later wins.
    for (auto it = circles_.rbegin(); it != circles_.rend(); ++it) {
        const QPointF d = point - it->center;
        // Compares squared lengths, which saves a square root; the rim counts as inside. With
        // radius 10, an offset of (6, 8) gives 100 <= 100 and hits, while (8, 8) gives 128 and
        // misses.
        if (QPointF::dotProduct(d, d) <= it->radius * it->radius) {
            return it->node;
        }
    }
    return nullptr;
}

std::vector<DiskNodePtr> BubblesView::layoutItems() const
{
    return nodesOf(circles_);
}

void BubblesView::paintEvent(QPaintEvent*)
{
    ensureLayout();
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(Drawing::roundedRect(QRectF(rect()), 20));
    const DiskNodePtr selection = state().navigation().selection();
    const QFont nameFont = Fonts::system(11, QFont::DemiBold);
    const QFont sizeFont = Fonts::system(9.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(sizeFont);
    for (const PackedCircle& circle : circles_) {
        const DiskNode& node = *circle.node;
        // Compared by id, so another node object for the same item still counts as selected.
        const bool selected = selection && selection->id == node.id;
        const QRectF box(circle.center.x() - circle.radius, circle.center.y() - circle.radius, 2 * circle.radius,
                         2 * circle.radius);
        const QColor fill = Drawing::withOpacity(Palette::itemColor(node.name), isDimmed(node.id) ? 0.2 : 0.7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box);
        // A pen is centred on its path, so the ellipse is inset by half the line width to keep the
        // outline inside the circle: a 2 pixel line is inset by 1.
        const qreal line = selected ? 2 : 1;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(selected ? theme.ink : Drawing::withOpacity(Qt::white, 0.5), line));
        painter.drawEllipse(box.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        // The label gets the diameter less 4 pixels on each side: radius 30 leaves 52. At exactly
        // 26 no label is drawn.
        if (circle.radius > 26) {
            const QRectF inner = box.adjusted(4, 4, -4, -4);
            const qreal block = nameMetrics.height() + 1 + sizeMetrics.height();
            // Centres both lines and their 1 pixel gap as one block. Heights of 14 and 12 make 27,
            // so around y = 100 the name starts at 86.5 and the size at 101.5.
            const qreal top = circle.center.y() - block / 2;
            // Circles never overlap: each lies on the card alone.
            const std::vector<QColor> seen{LabelInk::over(fill, theme.card)};
            painter.setFont(nameFont);
            painter.setPen(LabelInk::on(theme, seen, 0.85));
            painter.drawText(QRectF(inner.left(), top, inner.width(), nameMetrics.height()), Qt::AlignCenter,
                             PlainText::cutName(node.name, nameMetrics, inner.width()));
            painter.setFont(sizeFont);
            painter.setPen(LabelInk::on(theme, seen, 0.85 * 0.7));
            painter.drawText(QRectF(inner.left(), top + nameMetrics.height() + 1, inner.width(), sizeMetrics.height()),
                             Qt::AlignCenter, ChartText::size(node.allocatedSize));
        }
    }
}

} // namespace qv
