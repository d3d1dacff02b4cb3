#pragma once
// Emptying a layout whose content is rebuilt from a model. GUI thread only.

class QLayout;

namespace qv {

// Takes every item out of the layout, nested layouts included. Widgets go
// with deleteLater (a button of the old content may be the one whose click
// led here), so they are hidden at once, or they would paint over the new
// content until then, and lose their object name, so a lookup by name finds
// only the new content.
void discardLayoutItems(QLayout* layout);

} // namespace qv
