/*
 * Draws a push button's face itself and sizes it from the same measurements. The size methods and
 * paintEvent share padding(), the symbol's side (one line height) and kSymbolGap, so a change to
 * one of these must reach them all. lines() decides the wrapping for both heightForWidth and
 * paintEvent, which is why the drawn lines fit the height the layout was asked for. Colours are
 * looked up again at each paint, while the font is set on construction and again on each
 * environment event.
 */
#include "ui/theme/QVButton.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>

namespace qv {
namespace {
constexpr int kSymbolGap = 6;
}

QVButton::QVButton(Kind kind, const QString& text, bool fullWidth, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), fullWidth_(fullWidth)
{
    setFlat(true);
    // Tab reaches the button, but a click does not take the focus away from, say, a text field.
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::setRingRadius(this, kind == Kind::primary ? 999 : 10);
    setCursor(Qt::ArrowCursor);
    if (fullWidth) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth only when the size policy carries this flag; without it a
        // wrapped label would not get its extra lines of height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    applyFont();
}

void QVButton::setSymbol(const QString& name)
{
    symbol_ = name;
    // The symbol widens the size hint, so the layout must measure again; a repaint alone would
    // squeeze the label into the old width.
    updateGeometry();
    update();
}

// Pure function of its arguments, so a face can be computed without a button. The pressed state
// counts only while enabled: both disabled branches ignore it.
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
        look.border = theme.line;
        // A disabled button that looks enabled invites clicks that do nothing.
        if (enabled) {
            look.background = Drawing::withOpacity(theme.card, pressed ? 0.6 : 1.0);
            look.label = theme.ink;
        } else {
            look.background = theme.cardAlt;
            look.label = theme.faint;
        }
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

// The width of the unwrapped label. With a line height of 16 and a text 100 wide, a primary button
// with a symbol asks for 100 + 16 + 6 + 36 = 158 by 16 + 22 = 38.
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

// Only the width is relaxed, the height staying that of one line. The smaller of the two widths is
// taken, so a label narrower than an ellipsis keeps its own hint as the minimum.
QSize QVButton::minimumSizeHint() const
{
    QSize size = sizeHint();
    if (fullWidth_) {
        const QFontMetrics fm(font());
        const QMargins pad = padding(kind_);
        const int symbol = symbol_.isEmpty() ? 0 : fm.height() + kSymbolGap;
        // At the least an ellipsis: a word that does not fit is cut.
        size.setWidth(qMin(size.width(), pad.left() + pad.right() + symbol + fm.horizontalAdvance(QChar(0x2026))));
    }
    return size;
}

// The reverse of sizeHint's width sum: a primary button 158 wide with a symbol and a line height
// of 16 leaves 158 - 36 - 22 = 100 for the text. Never negative, so lines() can compare against it
// directly.
int QVButton::textRoom(int width) const
{
    const QFontMetrics fm(font());
    const QMargins pad = padding(kind_);
    const int symbol = symbol_.isEmpty() ? 0 : fm.height() + kSymbolGap;
    return qMax(0, width - pad.left() - pad.right() - symbol);
}

QStringList QVButton::lines(int room) const
{
    const QFontMetrics fm(font());
    // A label that fits is returned untouched, repeated spaces included. An empty text also ends
    // here and gives one empty line, so the button keeps the height of a line.
    if (fm.horizontalAdvance(text()) <= room) {
        return {text()};
    }
    // Greedy word wrap; a word wider than the room is cut.
    QStringList result;
    QString line;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The first word of a line is taken even when it is too wide, so the loop never emits an
        // empty line; the pass below shortens it. In a room of 100, words of 60 and 50 do not fit
        // together and go on two lines.
        if (line.isEmpty() || fm.horizontalAdvance(candidate) <= room) {
            line = candidate;
        } else {
            result << line;
            line = word;
        }
    }
    if (!line.isEmpty()) {
        result << line;
    }
    for (QString& l : result) {
        if (fm.horizontalAdvance(l) > room) {
            l = fm.elidedText(l, Qt::ElideRight, room);
        }
    }
    return result;
}

// Two lines of 16 in a primary button give 32 + 22 = 54. A button without fullWidth never wraps,
// so its height does not depend on the width.
int QVButton::heightForWidth(int width) const
{
    if (!fullWidth_) {
        return sizeHint().height();
    }
    const QFontMetrics fm(font());
    const QMargins pad = padding(kind_);
    return int(lines(textRoom(width)).size()) * fm.height() + pad.top() + pad.bottom();
}

void QVButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    const Look face = look(kind_, theme, isEnabled(), isDown());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    Drawing::fillAndOutline(painter, bounds, face.radius, face.background, face.border);

    const QFontMetrics fm(font());
    const int symbolSide = symbol_.isEmpty() ? 0 : fm.height();
    // Must be the same call as in heightForWidth, or the number of lines drawn could differ from
    // the height reserved.
    const QStringList label = lines(textRoom(width()));
    int textWidth = 0;
    for (const QString& line : label) {
        textWidth = qMax(textWidth, fm.horizontalAdvance(line));
    }
    const int textHeight = int(label.size()) * fm.height();
    const int contentWidth = textWidth + (symbolSide ? symbolSide + kSymbolGap : 0);
    // Symbol and text are centred as one block, using the widest line; shorter lines are then
    // centred within that width, beside the symbol.
    qreal x = (width() - contentWidth) / 2.0;
    if (symbolSide) {
        Symbols::paint(painter, symbol_, QRectF(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide), face.label);
        x += symbolSide + kSymbolGap;
    }
    painter.setPen(face.label);
    painter.setFont(font());
    const qreal top = (height() - textHeight) / 2.0;
    for (int i = 0; i < label.size(); ++i) {
        painter.drawText(QRectF(x, top + i * fm.height(), textWidth + 1, fm.height()),
                         Qt::AlignVCenter | Qt::AlignHCenter, label.at(i));
    }
}

} // namespace qv
