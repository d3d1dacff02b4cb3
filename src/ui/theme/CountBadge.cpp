/*
 * Paints a text centred on a capsule and takes its fixed size from the font's measure of that
 * text. The theme is looked up at each paint, so its colours are never stored here.
 */
#include "ui/theme/CountBadge.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>

namespace qv {

CountBadge::CountBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setFont(Fonts::system(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountBadge::setText(const QString& text)
{
    text_ = text;
    // The size hint depends on the text: without this the layout would keep the old width.
    updateGeometry();
    update();
}

QSize CountBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text_) + 14, fm.height() + 4);
}

void CountBadge::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    Drawing::fillAndOutline(painter, QRectF(rect()), theme.cornerPill, theme.cardAlt, Qt::transparent);
    painter.setPen(theme.muted);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace qv
