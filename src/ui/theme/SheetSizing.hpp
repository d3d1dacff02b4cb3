#pragma once
// Sheets open at their preferred size, but no taller than the window they
// cover has room for: at the window's smallest size a taller sheet would put
// its own title bar above the window's.

#include <QSize>

class QDialog;

namespace qv::SheetSizing {

// Room kept above and below the sheet inside its window, in all.
inline constexpr int kWindowRoom = 80;

// Resizes the sheet to preferred, its height capped at its parent window's
// height less kWindowRoom and never below the sheet's minimum height.
void resizeWithin(QDialog* sheet, QSize preferred);

} // namespace qv::SheetSizing
