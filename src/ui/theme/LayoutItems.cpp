/*
 * Empties a layout from the front, recursing into nested ones.
 */
#include "ui/theme/LayoutItems.hpp"

#include <QLayout>
#include <QWidget>

namespace qv {

void discardLayoutItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            discardLayoutItems(inner);
        }
        // takeAt gives up ownership; a nested layout is its own item, deleted here once emptied.
        delete item;
    }
}

} // namespace qv
