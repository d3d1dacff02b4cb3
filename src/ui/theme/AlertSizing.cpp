/*
 * Widens a message box by adding an empty spacer row to its grid layout, since the layout then
 * can't be narrower than the spacer.
 */
#include "ui/theme/AlertSizing.hpp"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace qv::AlertSizing {

void fitToText(QMessageBox* box)
{
    const QString longest = box->informativeText().isEmpty() ? box->text() : box->informativeText();
    // Text 1200 wide on one line gives 400; 600 gives 360, 3000 gives 520.
    const int wanted = std::clamp(QFontMetrics(box->font()).horizontalAdvance(longest) / 3, 360, 520);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

} // namespace qv::AlertSizing
