/*
 * Fits a dialog's height to the window it belongs to; without a parent the preferred size is used
 * as it is.
 */
#include "ui/theme/SheetSizing.hpp"

#include <QDialog>

#include <algorithm>

namespace qv::SheetSizing {

void resizeWithin(QDialog* sheet, QSize preferred)
{
    if (const QWidget* parent = sheet->parentWidget()) {
        const int room = parent->window()->height() - kWindowRoom;
        preferred.setHeight(std::max(sheet->minimumHeight(), std::min(preferred.height(), room)));
    }
    sheet->resize(preferred);
}

} // namespace qv::SheetSizing
