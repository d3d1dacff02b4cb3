#pragma once
// The one way to build an alert (a message box): its texts shown exactly as
// given, in its theme's palette, window-modal over its parent's window and
// centred on it, laid out once at the size its texts need before it is
// shown, and kept at that size while it is shown. Escape (and the title bar's
// close) dismisses every alert: by its Cancel or rejecting button, its only
// button, else its OK. GUI thread only.
//
//   auto* box = Alert::create({QStringLiteral("Could not stage item"), {}, message}, window);
//   box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
//   box->setAttribute(Qt::WA_DeleteOnClose);
//   box->open();
//
// A message box lays itself out anew whenever a text, its icon or the style
// changes (the model publishing the same message again, a theme switch), and
// then keeps only what its labels and button row ask for: the widths are kept
// there, so every such layout comes back to the first size. A shown alert
// never takes other texts: a new message gets a new alert (shows() tells).

#include <QMessageBox>
#include <QString>

class QWidget;

namespace qv::Alert {

struct Texts {
    QString title;       // the window title; also the bold first line when text is empty
    QString text;        // the bold first line, when it differs from the title
    QString informative; // the message below it; may be empty
    QMessageBox::Icon icon = QMessageBox::Warning;
};

// A new box with no buttons, owned by the caller (or by parent), not yet shown.
// Its message wraps to about three lines, 360 to 520 wide, a name or path
// longer than a line broken anywhere (put a text that names one there); a
// first line with no message below wraps as the box decides. The box is
// never narrower than a window manager's title bar needs to show the title
// whole.
QMessageBox* create(const Texts& texts, QWidget* parent);

// Whether the box shows exactly these texts.
bool shows(const QMessageBox* box, const Texts& texts);

} // namespace qv::Alert
