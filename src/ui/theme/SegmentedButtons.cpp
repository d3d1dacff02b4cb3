/*
 * Gives a row of buttons the look of one joined control. Each button is tagged with its place, and
 * a single style sheet on the row, written anew from the theme's colours, uses the tag to choose
 * rounded corners and borders. The rules match QPushButton only, and only inside the row.
 */
#include "ui/theme/SegmentedButtons.hpp"

#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

namespace qv::SegmentedButtons {
namespace {

// A colour with its alpha, as a style sheet reads it.
QString css(const QColor& color)
{
    // Each part is a whole number from 0 to 255, alpha included: opaque black gives "rgba(0, 0, 0,
    // 255)".
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

void style(QWidget* row, const QList<QAbstractButton*>& segments)
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // The order of the list must be the order on screen, left to right. A lone segment is
        // tested first, since it is both first and last and needs all four corners rounded.
        const char* place = segments.size() == 1 ? "only" : i == 0 ? "first" : i == segments.size() - 1 ? "last" : "middle";
        segments[i]->setProperty("segment", QString::fromLatin1(place));
    }
    // Middle and last segments drop their left border, so neighbours share one line instead of
    // showing two.
    ThemeEnvironment::follow(row, "qv.segmentedButtons", [row](const Theme& theme) {
        row->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 5px 14px; }"
                           "QPushButton:hover:!checked { background: %4; }"
                           "QPushButton:checked { background: %5; color: %6; border-color: %5; }"
                           "QPushButton:disabled { color: %7; }"
                           "QPushButton[segment=\"first\"], QPushButton[segment=\"only\"] {"
                           " border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"
                           "QPushButton[segment=\"last\"], QPushButton[segment=\"only\"] {"
                           " border-top-right-radius: 8px; border-bottom-right-radius: 8px; }"
                           "QPushButton[segment=\"middle\"], QPushButton[segment=\"last\"] { border-left: none; }")
                .arg(css(theme.cardAlt), css(theme.ink), css(theme.line), css(theme.card), css(theme.accentText),
                     css(theme.onAccent), css(theme.faint)));
    });
}

} // namespace qv::SegmentedButtons
