#include "ui/theme/DestructiveConfirmation.hpp"

#include "ui/theme/AlertSizing.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QPushButton>

#include <memory>

namespace qv::DestructiveConfirmation {

QMessageBox* create(const Texts& texts, QWidget* parent, QPushButton** action)
{
    auto* box = PlainText::box(new QMessageBox(texts.icon, texts.title, texts.text, QMessageBox::NoButton, parent));
    if (!texts.informative.isEmpty()) {
        PlainText::setInformativeText(box, texts.informative);
    }
    box->setWindowModality(Qt::WindowModal);
    ThemeEnvironment::followPalette(box);
    QPushButton* act = box->addButton(texts.action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    act->setAutoDefault(false);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    AlertSizing::fitToText(box);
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
    return box->clickedButton() == action;
}

} // namespace qv::DestructiveConfirmation
