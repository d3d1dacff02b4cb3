#pragma once
// Alerts sized to their text: a message box otherwise settles at its
// style's narrow minimum and wraps a long explanation into a tall column.

class QMessageBox;

namespace qv::AlertSizing {

// Widens the box so its informative text (else its text) takes about three
// lines, between 360 and 520 wide. Call once the texts are set.
void fitToText(QMessageBox* box);

} // namespace qv::AlertSizing
