/*
 * Gives the four margins between a window's frame and its inside, measured or estimated from the
 * style.
 */
#include "ui/shell/WindowDecoration.hpp"

#include <QStyle>
#include <QWidget>

namespace qv {

QMargins decoration(const QWidget* window)
{
    const QRect inside = window->geometry();
    const QRect frame = window->frameGeometry();
    // An inside starting at y 130 in a frame starting at y 100 gives a top margin of 30.
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

QMargins estimatedDecoration(const QWidget* window)
{
    const int border = 4;
    return QMargins(border, border + window->style()->pixelMetric(QStyle::PM_TitleBarHeight), border, border);
}

} // namespace qv
