/*
 * Lays out and paints one row from its title, value, fraction and selection. The geometry is
 * derived afresh from the widget's current size: the content rectangle gives the track and title
 * areas, and the track gives the fill. Painting uses those same rectangles, so what the accessors
 * report is what is drawn. The size hint adds up the same constants, which keeps the text line and
 * the bar from overlapping at the hinted height.
 */
#include "ui/theme/MiniBarRow.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Meters.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>

namespace qv {
namespace {
constexpr qreal kDot = 7;
constexpr qreal kItemGap = 7;
constexpr qreal kMinValueGap = 8;
constexpr qreal kLineGap = 5;
constexpr qreal kBar = 3;

QFont valueFont() { return Fonts::system(12, QFont::Normal); }
} // namespace

MiniBarRow::MiniBarRow(const QString& title, const QString& value, double fraction, const QColor& color, bool selected,
                       QWidget* parent)
    : QWidget(parent), title_(title), value_(value), fraction_(fraction), color_(color), selected_(selected)
{
    setFont(Fonts::qvBody());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QString());
}

void MiniBarRow::setSelected(bool selected)
{
    // A repaint is enough: the size hint does not depend on the selection.
    selected_ = selected;
    update();
}

QSize MiniBarRow::sizeHint() const
{
    const QFontMetrics fm(font());
    const int line = qMax(fm.height(), QFontMetrics(valueFont()).height());
    // The last 12 is the selected side inset, 6 on both sides, counted even when unselected so
    // that selecting a row does not change its hint.
    const int width = int(kDot + kItemGap + fm.horizontalAdvance(title_) + kMinValueGap
                          + QFontMetrics(valueFont()).horizontalAdvance(value_) + 12);
    // The final 6 is the inset of 3 above and 3 below.
    return QSize(width, int(line + kLineGap + kBar + 6));
}

// The width may drop well below the hint because the title can be elided; the height may not.
QSize MiniBarRow::minimumSizeHint() const { return QSize(80, sizeHint().height()); }

QRectF MiniBarRow::contentRect() const
{
    const qreal side = selected_ ? 6 : 0;
    return QRectF(rect()).adjusted(side, 3, -side, -3);
}

QRectF MiniBarRow::trackRect() const
{
    const QRectF c = contentRect();
    return QRectF(c.left(), c.bottom() - kBar, c.width(), kBar);
}

QRectF MiniBarRow::fillRect() const
{
    const QRectF track = trackRect();
    // The fill starts at the track's left edge; with a track 200 wide, a fraction of 0.01 gives 2,
    // raised to 3.
    return QRectF(track.left(), track.top(), Meters::miniFillWidth(track.width(), fraction_), kBar);
}

QRectF MiniBarRow::titleRect() const
{
    const QRectF c = contentRect();
    const qreal valueWidth = QFontMetricsF(valueFont()).horizontalAdvance(value_);
    const qreal left = c.left() + kDot + kItemGap;
    const qreal right = c.right() - valueWidth - kMinValueGap;
    // Width left once the dot and the value are reserved: in an unselected row 200 wide with a
    // value 40 wide, the title runs from 14 to 152. A row too narrow for both gives 0 rather than
    // a negative width.
    return QRectF(left, c.top(), qMax<qreal>(0, right - left), c.height() - kBar - kLineGap);
}

QString MiniBarRow::displayedTitle() const
{
    return QFontMetrics(font()).elidedText(FileNameCodec::displayable(title_), Qt::ElideMiddle, int(titleRect().width()));
}

void MiniBarRow::paintEvent(QPaintEvent*)
{
    // Looked up at each paint, so a repaint picks up the current theme.
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        painter.fillPath(Drawing::roundedRect(QRectF(rect()), 6), Drawing::withOpacity(theme.accent, 0.1));
    }
    const QRectF c = contentRect();
    const QRectF titleArea = titleRect();
    const qreal midY = titleArea.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(c.left(), midY - kDot / 2, kDot, kDot));

    painter.setFont(font());
    painter.setPen(theme.ink);
    painter.drawText(titleArea, Qt::AlignVCenter | Qt::AlignLeft, displayedTitle());
    painter.setFont(valueFont());
    painter.setPen(theme.muted);
    // Spans the whole content width, right-aligned; the title area already stops short of the
    // value.
    painter.drawText(QRectF(c.left(), titleArea.top(), c.width(), titleArea.height()), Qt::AlignVCenter | Qt::AlignRight,
                     value_);

    painter.fillPath(Drawing::roundedRect(trackRect(), 999), theme.cardAlt);
    painter.fillPath(Drawing::roundedRect(fillRect(), 999), color_);
}

} // namespace qv
