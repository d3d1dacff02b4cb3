/*
 * Pins the thickness to 1 and leaves the length to the layout, so painting only has to fill the
 * whole widget.
 */
#include "ui/theme/Divider.hpp"

#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>

namespace qv {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    if (orientation_ == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

// The length of 1 is only a starting point: the Expanding policy stretches it.
QSize Divider::sizeHint() const { return {1, 1}; }

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).line);
}

} // namespace qv
