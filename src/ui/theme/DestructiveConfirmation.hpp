#pragma once
// The one way to ask before an action that loses data (deleting a record, a
// saved scan or a comparison point, resetting hidden suggestions, moving to
// the Trash, uninstalling): a window-modal warning whose Cancel is both the
// default button and the Escape button, so Return or Escape never confirms.
// Only a click on the action button does.
//
//   QPushButton* remove = nullptr;
//   auto* box = DestructiveConfirmation::create({title, text, detail, "Delete Record"}, this, &remove);
//   box->setAttribute(Qt::WA_DeleteOnClose);
//   connect(box, &QMessageBox::buttonClicked, this, [remove](QAbstractButton* b) { if (b == remove) … });
//   box->open();
//
// GUI thread only.

#include <QMessageBox>
#include <QString>

class QPushButton;
class QWidget;

namespace qv::DestructiveConfirmation {

struct Texts {
    QString title;       // the window title
    QString text;        // the question
    QString informative; // may be empty
    QString action;      // the label of the button that does it
    QMessageBox::Icon icon = QMessageBox::Warning;
};

// A new box, owned by the caller, not yet shown; *action (when given) is the
// action button.
QMessageBox* create(const Texts& texts, QWidget* parent, QPushButton** action = nullptr);

// Shows the box and waits: true only when the action button was pressed.
bool ask(const Texts& texts, QWidget* parent);

} // namespace qv::DestructiveConfirmation
