#include "ui/theme/QVButton.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace qv {
namespace {
constexpr int kSymbolGap = 6;
}

QVButton::QVButton(Kind kind, const QString& text, bool fullWidth, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), fullWidth_(fullWidth)
{
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyFont();
}

void QVButton::setSymbol(const QString& name)
{
    symbol_ = name;
    updateGeometry();
    update();
}

QVButton::Look QVButton::look(Kind kind, const Theme& theme, bool enabled, bool pressed)
{
    Look look;
    if (kind == Kind::primary) {
        look.radius = theme.cornerPill;
        if (enabled) {
            look.background = Drawing::withOpacity(theme.ink, pressed ? 0.82 : 1.0);
            look.label = theme.card;
            look.border = Qt::transparent;
        } else {
            look.background = theme.cardAlt;
            look.label = theme.muted;
            look.border = theme.line;
        }
    } else {
        look.radius = theme.cornerControl;
        look.background = Drawing::withOpacity(theme.card, pressed ? 0.6 : 1.0);
        look.label = theme.ink;
        look.border = theme.line;
    }
    return look;
}

QMargins QVButton::padding(Kind kind) { return kind == Kind::primary ? QMargins(18, 11, 18, 11) : QMargins(12, 9, 12, 9); }

void QVButton::applyFont() { setFont(kind_ == Kind::primary ? Fonts::qvHeadline() : Fonts::qvBodyMedium()); }

bool QVButton::event(QEvent* e)
{
    if (ThemeEnvironment::isEnvironmentEvent(e)) {
        applyFont();
    }
    return QPushButton::event(e);
}

QSize QVButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins pad = padding(kind_);
    int width = fm.horizontalAdvance(text());
    if (!symbol_.isEmpty()) {
        width += fm.height() + kSymbolGap;
    }
    return QSize(width + pad.left() + pad.right(), fm.height() + pad.top() + pad.bottom());
}

QSize QVButton::minimumSizeHint() const
{
    QSize size = sizeHint();
    if (fullWidth_) {
        const QFontMetrics fm(font());
        const QMargins pad = padding(kind_);
        const int symbol = symbol_.isEmpty() ? 0 : fm.height() + kSymbolGap;
        size.setWidth(qMin(size.width(), pad.left() + pad.right() + symbol + fm.horizontalAdvance(QChar(0x2026))));
    }
    return size;
}

void QVButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    const Look face = look(kind_, theme, isEnabled(), isDown());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    Drawing::fillAndOutline(painter, bounds, face.radius, face.background, face.border);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(Drawing::withOpacity(theme.accent, 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Drawing::roundedRect(bounds.adjusted(1, 1, -1, -1), face.radius - 1));
    }

    const QFontMetrics fm(font());
    const int symbolSide = symbol_.isEmpty() ? 0 : fm.height();
    const QMargins pad = padding(kind_);
    const int room = width() - pad.left() - pad.right() - (symbolSide ? symbolSide + kSymbolGap : 0);
    const QString label = fm.horizontalAdvance(text()) > room ? fm.elidedText(text(), Qt::ElideRight, qMax(0, room))
                                                             : text();
    const int textWidth = fm.horizontalAdvance(label);
    const int contentWidth = textWidth + (symbolSide ? symbolSide + kSymbolGap : 0);
    qreal x = (width() - contentWidth) / 2.0;
    if (symbolSide) {
        Symbols::paint(painter, symbol_, QRectF(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide), face.label);
        x += symbolSide + kSymbolGap;
    }
    painter.setPen(face.label);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace qv
