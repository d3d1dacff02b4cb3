#pragma once
// A scroll bar that floats over its area's right padding instead of
// narrowing the content, as overlay scroll bars do: transient and 8 points
// wide. Set it on the scroll bar itself (QScrollBar::setStyle); it must
// outlive the bar, so its owner creates it after the scroll area. GUI thread
// only.

#include <QProxyStyle>

namespace qv {

class OverlayScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace qv
