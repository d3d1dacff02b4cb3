/*
 * Paints a folder's subtree as rows of coloured bands and finds the band under a point. relayout
 * fills bands_, which painting, hit testing and layoutItems then read. Band rectangles are worked
 * out from the current widget size at each use instead of being stored with the bands.
 */
#include "ui/charts/FlameView.hpp"

#include "core/layout/ChartHitTest.hpp"
#include "core/layout/ExploreRules.hpp"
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

FlameView::FlameView(ChartActions& actions, QWidget* parent) : FilteredChart(actions, MenuStyle::canvas, parent)
{
    setAccessibleName(QStringLiteral("Flame"));
}

void FlameView::refresh()
{
    refreshFor(state().navigation().renderDepth());
}

void FlameView::relayout()
{
    // takeShown has to come first: it notes the depth that shownDepth returns and the query that
    // dimOutsideFilter reads.
    const DiskNodePtr root = takeShown(state().navigation().renderDepth());
    bands_ = FlameLayout::bands(root, shownDepth());
    dimOutsideFilter(bands_.rows);
}

DiskNodePtr FlameView::hitTest(const QPointF& point) const
{
    if (bands_.rows.empty()) {
        return nullptr;
    }
    return ChartHitTest::flame(point, QSizeF(size()), bands_.rows, bands_.depth);
}

std::vector<DiskNodePtr> FlameView::layoutItems() const
{
    return nodesOf(bands_.rows);
}

qreal FlameView::opacityOf(const DiskNode& node)
{
    return fillOpacity(node, 0.85);
}

QRectF FlameView::bandRect(const FlameBand& band) const
{
    return FlameLayout::bandRect(band, width(), FlameLayout::rowHeight(height(), bands_.depth));
}

void FlameView::paintEvent(QPaintEvent*)
{
    ensureLayout();
    if (bands_.rows.empty()) {
        return;
    }
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DiskNodePtr selection = state().navigation().selection();
    const QFont font = Fonts::system(10);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const FlameBand& band : bands_.rows) {
        const QRectF r = bandRect(band);
        const bool dimmed = isDimmed(band.id);
        const bool selected = selection && selection->id == band.node->id;
        // The same order as in fillOpacity: dimmed, then selected, then the usual 0.85.
        const QColor fill =
            Drawing::withOpacity(Palette::itemColor(band.node->name), dimmed ? 0.2 : (selected ? 1.0 : 0.85));
        painter.fillPath(Drawing::roundedRect(r, 3), fill);
        // Narrow bands stay without a label; at 44 wide the insets of 5 would leave 34 for the
        // text.
        if (r.width() > 44) {
            const QRectF text = r.adjusted(5, 2, -5, -2);
            // The fill is translucent, so the ink is chosen against the fill as it looks over the
            // card colour.
            painter.setPen(LabelInk::on(theme, {LabelInk::over(fill, theme.card)}, 0.8));
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             PlainText::cutName(band.node->name, metrics, text.width()));
        }
    }
}

} // namespace qv
