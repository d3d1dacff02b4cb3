/*
 * Gives labels a font and a colour that follow the theme. The label keeps the rule for its colour,
 * not the colour itself, and works it out again on each environment event.
 */
#include "ui/shell/ShellText.hpp"

#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

namespace qv {

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent)
    : QLabel(text, parent), font_(font), color_(std::move(color))
{
    // Plain text keeps a file name that looks like markup from being rendered as such.
    setTextFormat(Qt::PlainText);
    apply();
}

bool ThemedLabel::event(QEvent* e)
{
    if (ThemeEnvironment::isEnvironmentEvent(e)) {
        apply();
    }
    return QLabel::event(e);
}

void ThemedLabel::apply()
{
    setFont(font_);
    // Without a colour rule the palette is left alone.
    if (color_) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color_(ThemeEnvironment::theme(this)));
        setPalette(p);
    }
}

ThemedLabel* wrappingLabel(const QString& text, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, font, std::move(color), parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

} // namespace qv
