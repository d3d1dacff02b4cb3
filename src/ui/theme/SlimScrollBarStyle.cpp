#include "ui/theme/SlimScrollBarStyle.hpp"

namespace qv {

int SlimScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* data) const
{
    // A transient bar shows only while the column moves: at rest nothing
    // would tell that rows lie below.
    if (hint == SH_ScrollBar_Transient) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, data);
}

int SlimScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent) {
        return kExtent;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace qv
