#pragma once
// A slim scroll bar, 8 points wide, always shown while its area has more to
// scroll, so a column that holds more than fits says so. Set it on the
// scroll bar itself (QScrollBar::setStyle); it must outlive the bar, so its
// owner creates it after the scroll area. GUI thread only.

#include <QProxyStyle>

namespace qv {

class SlimScrollBarStyle : public QProxyStyle {
public:
    static constexpr int kExtent = 8;

    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace qv
