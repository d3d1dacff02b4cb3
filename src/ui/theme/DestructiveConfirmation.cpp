/*
 * Builds an alert with a destructive action beside a Cancel that answers both Enter and Escape,
 * and can run it modally for a yes or no.
 */
#include "ui/theme/DestructiveConfirmation.hpp"

#include "ui/theme/Alert.hpp"

#include <QPushButton>

#include <memory>

namespace qv::DestructiveConfirmation {

QMessageBox* create(const Texts& texts, QWidget* parent, QPushButton** action)
{
    QMessageBox* box = Alert::create({texts.title, texts.text, texts.informative, texts.icon}, parent);
    QPushButton* act = box->addButton(texts.action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // An auto-default button becomes the default once focused, and Enter would then press it.
    act->setAutoDefault(false);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    if (action) {
        *action = act;
    }
    return box;
}

bool ask(const Texts& texts, QWidget* parent)
{
    QPushButton* action = nullptr;
    std::unique_ptr<QMessageBox> box(create(texts, parent, &action));
    box->exec();
    // Compared by pointer while the box still exists; Escape counts as Cancel, giving false.
    return box->clickedButton() == action;
}

} // namespace qv::DestructiveConfirmation
