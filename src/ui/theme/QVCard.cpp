/*
 * Paints a rounded, outlined background behind a vertical layout whose margins keep the content
 * off the edge.
 */
#include "ui/theme/QVCard.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>
#include <QtMath>

namespace qv {

QVCard::QVCard(qreal padding, std::optional<qreal> radius, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius), layout_(new QVBoxLayout(this))
{
    // Layout margins are whole numbers: a padding of 12.4 gives margins of 12, while padding()
    // still returns 12.4.
    const int p = qRound(padding);
    layout_->setContentsMargins(p, p, p, p);
    layout_->setSpacing(8);
}

// Looked up at each call, so a card without its own radius uses the current theme's.
qreal QVCard::effectiveRadius() const { return radius_.value_or(ThemeEnvironment::theme(this).cornerCard); }

void QVCard::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    Drawing::fillAndOutline(painter, QRectF(rect()), effectiveRadius(), theme.card, theme.line);
}

} // namespace qv
