/*
 * Lays out the shown folder as nested tiles and paints them in one pass. The tiles relayout()
 * stores are what painting, hit testing and layoutItems() read; painting makes sure of the layout
 * first, while hitTest() and layoutItems() take the stored tiles as they are. The order of the
 * tiles matters, because label colours are worked out from the holders painted before.
 */
#include "ui/charts/TreemapView.hpp"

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
#include <QPainterPath>

#include <algorithm>

namespace qv {

namespace {
constexpr qreal kTileRadius = 5;
constexpr qreal kViewRadius = 20;
} // namespace

TreemapView::TreemapView(ChartActions& actions, QWidget* parent) : FilteredChart(actions, MenuStyle::tile, parent)
{
    setAccessibleName(QStringLiteral("Treemap"));
}

// Clamps the depth the same way as relayout(), so that the depth compared for a change is also the
// depth laid out.
void TreemapView::refresh()
{
    refreshFor(TreemapScene::clampDepth(state().navigation().renderDepth()));
}

void TreemapView::relayout()
{
    const DiskNodePtr root = takeShown(TreemapScene::clampDepth(state().navigation().renderDepth()));
    // The list is replaced as a whole, so references taken from tiles() do not outlive a new
    // layout. Dimming needs the finished list and comes after.
    tiles_ = TreemapScene::build(root, QSizeF(size()), shownDepth());
    dimOutsideFilter(tiles_);
}

DiskNodePtr TreemapView::hitTest(const QPointF& point) const
{
    const TreemapTile* tile = TreemapScene::hitTest(tiles_, point);
    return tile ? tile->node : nullptr;
}

std::vector<DiskNodePtr> TreemapView::layoutItems() const
{
    return nodesOf(tiles_);
}

void TreemapView::paintEvent(QPaintEvent*)
{
    ensureLayout();
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(Drawing::roundedRect(QRectF(rect()), kViewRadius));

    const DiskNodePtr selection = state().navigation().selection();
    const QUuid selectedID = selection ? selection->id : QUuid();

    const QFont headerName = Fonts::system(10, QFont::DemiBold);
    QFont headerSize = Fonts::system(9);
    const QFont labelName = Fonts::system(10.5, QFont::DemiBold);
    QFont labelSize = Fonts::system(9.5);

    // What each level's tiles lie on: the card, then the tile holding them
    // (tiles come in pre-order, each holder before its own level), so a
    // label's ink is chosen against the colour the eye sees.
    std::vector<QColor> holders;
    for (const TreemapTile& tile : tiles_) {
        const DiskNode& node = *tile.node;
        const bool dimmed = isDimmed(node.id);
        // Without a selection the id is null; testing for that first keeps a node with a null id
        // from being outlined.
        const bool selected = !selectedID.isNull() && node.id == selectedID;
        const QPainterPath shape = Drawing::roundedRect(tile.rect, kTileRadius);
        // Opacity grows with depth up to 3: 0.5, 0.59, 0.68, then 0.77 from there on. A dimmed
        // tile gets 0.22 at any depth.
        const qreal opacity = dimmed ? 0.22 : 0.5 + 0.09 * std::min(tile.depth, 3);
        const QColor fill = Drawing::withOpacity(Palette::itemColor(node.name), opacity);
        painter.fillPath(shape, fill);
        const QColor under = tile.depth == 0 || holders.size() < size_t(tile.depth) ? theme.card
                                                                                    : holders[size_t(tile.depth - 1)];
        const std::vector<QColor> seen{LabelInk::over(fill, under)};
        if (tile.nests) {
            // Cuts off what an earlier branch left at deeper levels: after a holder at depth 2, a
            // new one at depth 1 leaves only entries 0 and 1, and entry 1 is overwritten.
            holders.resize(size_t(tile.depth) + 1);
            holders[size_t(tile.depth)] = seen.front();
        }

        painter.save();
        // Intersecting keeps the view's rounded clip in force too. The restore below returns to
        // that clip alone, so the border is not cut by the tile's shape.
        painter.setClipPath(shape, Qt::IntersectClip);
        if (tile.nests) {
            const QRectF header(tile.rect.x() + 6, tile.rect.y(), tile.rect.width() - 12,
                                TreemapScene::kHeaderHeight);
            painter.setPen(LabelInk::on(theme, seen, 0.8));
            painter.setFont(headerName);
            const QString sizeText = ChartText::size(node.allocatedSize);
            const qreal sizeWidth = QFontMetricsF(headerSize).horizontalAdvance(sizeText);
            const QFontMetricsF nameMetrics(headerName);
            // The size is measured first and the name gets the rest: a tile 200 wide has a header
            // of 188, and a size 40 wide leaves 144.
            const QString name =
                PlainText::cutName(node.name, nameMetrics, header.width() - sizeWidth - 4);
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, name);
            const qreal nameWidth = nameMetrics.horizontalAdvance(name);
            painter.setFont(headerSize);
            painter.setPen(LabelInk::on(theme, seen, 0.8 * 0.55));
            painter.drawText(header.adjusted(nameWidth + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, sizeText);
        } else if (tile.label != TreemapTile::Label::none) {
            const QRectF inner = tile.rect.adjusted(5, 5, -5, -5);
            painter.setPen(LabelInk::on(theme, seen, 0.85));
            painter.setFont(labelName);
            const QFontMetricsF nameMetrics(labelName);
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                             PlainText::cutName(node.name, nameMetrics, inner.width()));
            if (tile.label == TreemapTile::Label::nameAndSize) {
                painter.setFont(labelSize);
                painter.setPen(LabelInk::on(theme, seen, 0.85 * 0.65));
                painter.drawText(inner.adjusted(0, nameMetrics.height() + 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                                 ChartText::size(node.allocatedSize));
            }
        }
        painter.restore();

        // The border lies inside the tile's edge.
        const qreal line = selected ? 2 : 0.75;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(selected ? theme.ink : Drawing::withOpacity(Qt::white, 0.45), line));
        // A stroke is centred on its path, so the path moves in by half the line: 1 with radius 4
        // when selected, otherwise 0.375 with radius 4.625.
        painter.drawPath(Drawing::roundedRect(tile.rect.adjusted(line / 2, line / 2, -line / 2, -line / 2),
                                              std::max<qreal>(kTileRadius - line / 2, 0)));
    }
}

} // namespace qv
