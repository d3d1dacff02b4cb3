/*
 * Builds a label whose colour is either set explicitly or left to the palette.
 */
#include "ui/cleanup/CleanupLabels.hpp"

#include "ui/theme/Theme.hpp"

#include <QLabel>

namespace qv {

QLabel* plainLabel(const QString& text, const QFont& font, const std::optional<QColor>& color, QWidget* parent,
                   bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    // QLabel's default would guess the format and render text containing tags as rich text.
    label->setTextFormat(Qt::PlainText);
    if (color) {
        styleLabel(label, font, *color);
    } else {
        label->setFont(font);
    }
    return label;
}

} // namespace qv
