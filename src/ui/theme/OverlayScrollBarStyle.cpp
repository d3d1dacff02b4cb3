/*
 * Answers two style queries itself, transience and scroll bar extent, and forwards the others to
 * the proxied style.
 */
#include "ui/theme/OverlayScrollBarStyle.hpp"

namespace qv {

int OverlayScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                     QStyleHintReturn* data) const
{
    if (hint == SH_ScrollBar_Transient) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, data);
}

int OverlayScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent) {
        // Applies to whichever widget asks, as neither option nor widget is examined.
        return 8;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace qv
