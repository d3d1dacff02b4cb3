/*
 * Paints a button of fixed size whose colours follow from the filled flag at each paint; clicks
 * and keys are left to QAbstractButton.
 */
#include "ui/theme/IconChipButton.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>

namespace qv {

IconChipButton::IconChipButton(const QString& systemImage, bool filled, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage), filled_(filled)
{
    setFixedSize(30, 28);
    // Tab reaches the button, but a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    // Matches the radius of the painted face.
    KeyboardFocus::setRingRadius(this, 8);
}

void IconChipButton::setFilled(bool filled)
{
    filled_ = filled;
    update();
}

void IconChipButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    // The transparent outline makes fillAndOutline skip the border.
    Drawing::fillAndOutline(painter, QRectF(rect()), 8, filled_ ? theme.ink : theme.card,
                            filled_ ? QColor(Qt::transparent) : theme.line);
    Symbols::paint(painter, systemImage_, QRectF(8, 7, 14, 14), filled_ ? theme.onAccent : theme.muted, 1.2);
}

} // namespace qv
