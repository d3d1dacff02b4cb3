/*
 * Answers quit requests by calling the stored question; on a no, it blocks in a modal alert and
 * then returns false. exec() runs its own event loop, so another request can arrive meanwhile;
 * shown_ lets that nested call find the open alert instead of stacking a second one.
 */
#include "ui/shell/QuitGuard.hpp"

#include "ui/theme/Alert.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace qv {

QuitGuard::QuitGuard(QObject* parent) : QObject(parent), canTerminate_([] { return true; }) {}

void QuitGuard::setCanTerminate(std::function<bool()> canTerminate)
{
    // An empty function brings back the default yes, so canTerminate_ can be called without a
    // check.
    canTerminate_ = canTerminate ? std::move(canTerminate) : [] { return true; };
}

QString QuitGuard::alertTitle() { return QStringLiteral("Quorvane"); }
QString QuitGuard::alertMessage() { return QStringLiteral("Finish your current work first"); }
QString QuitGuard::alertInformativeText()
{
    return QStringLiteral("Finish or cancel scans, copies and exports, wait for cleanup to complete, and finish or clear "
                          "the review queue before quitting or installing an update.");
}
QString QuitGuard::alertButton() { return QStringLiteral("Return to Quorvane"); }

bool QuitGuard::shouldTerminate(QWidget* parent)
{
    if (canTerminate_()) {
        return true;
    }
    if (shown_) {
        // Asked again while the alert is up: it already says why.
        shown_->raise();
        shown_->activateWindow();
        return false;
    }
    std::unique_ptr<QMessageBox> alert(
        Alert::create({alertTitle(), alertMessage(), alertInformativeText(), QMessageBox::Warning}, parent));
    alert->setObjectName(QStringLiteral("quitGuardAlert"));
    alert->addButton(alertButton(), QMessageBox::AcceptRole);
    // Needs no reset: the QPointer clears itself when the unique_ptr deletes the alert on return.
    shown_ = alert.get();
    alert->exec();
    return false;
}

} // namespace qv
