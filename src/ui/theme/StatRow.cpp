/*
 * Paints a label at the left and a value at the right of one line. The size hint measures both
 * texts with the fonts the painting uses, and its height is fixed once in the constructor; a new
 * value changes only the width asked for.
 */
#include "ui/theme/StatRow.hpp"

#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPainter>

namespace qv {
namespace {
QFont statValueFont() { return Fonts::system(13, QFont::Normal); }
} // namespace

StatRow::StatRow(const QString& label, const QString& value, std::optional<QColor> valueColor, QWidget* parent)
    : QWidget(parent), label_(label), value_(value), valueColor_(valueColor)
{
    // Must come before the sizeHint call below, which measures the label with this font.
    setFont(Fonts::qvBody());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void StatRow::setValue(const QString& value)
{
    value_ = value;
    updateGeometry();
    update();
}

// Looked up on each call, so a row without its own colour follows the theme.
QColor StatRow::effectiveValueColor() const { return valueColor_.value_or(ThemeEnvironment::theme(this).ink); }

QSize StatRow::sizeHint() const
{
    const QFontMetrics fm(font());
    const QFontMetrics vm(statValueFont());
    return QSize(fm.horizontalAdvance(label_) + 12 + vm.horizontalAdvance(value_), qMax(fm.height(), vm.height()) + 2);
}

void StatRow::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(theme.muted);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, label_);
    painter.setFont(statValueFont());
    painter.setPen(effectiveValueColor());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, value_);
}

} // namespace qv
