/*
 * Carries the updater's checkFinished message to an alert over the window that asked. ask() finds
 * or creates one Answers child of the controller, stores the asker in it and requests the check;
 * answer() takes the asker out again when the message arrives.
 */
#include "ui/settings/UpdateCheckAnswer.hpp"

#include "core/state/AppUpdateController.hpp"
#include "ui/theme/Alert.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace qv::UpdateCheckAnswer {

namespace {

// Lives with the controller and remembers who asked last.
class Answers : public QObject {
public:
    explicit Answers(AppUpdateController& updates) : QObject(&updates)
    {
        setObjectName(QStringLiteral("qv.updateCheckAnswers"));
        connect(&updates.updater(), &Updater::checkFinished, this, &Answers::answer);
    }

    void expectFor(QWidget* asker) { asker_ = asker; }

private:
    void answer(const QString& message)
    {
        // An answer nobody asked for (an automatic check) shows no alert.
        QWidget* asker = asker_;
        // Forgotten before the alert, so one request gives one alert. An asker destroyed meanwhile
        // reads as null through the QPointer.
        asker_ = nullptr;
        if (!asker) {
            return;
        }
        QMessageBox* box =
            Alert::create({QStringLiteral("Check for Updates"), message, {}, QMessageBox::Information}, asker->window());
        box->setObjectName(QStringLiteral("updateCheckMessage"));
        box->addButton(QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

    QPointer<QWidget> asker_;
};

} // namespace

void ask(AppUpdateController& updates, QWidget* asker)
{
    // Answers has no Q_OBJECT, so the name set in its constructor is what identifies it here.
    auto* answers = updates.findChild<Answers*>(QStringLiteral("qv.updateCheckAnswers"), Qt::FindDirectChildrenOnly);
    if (!answers) {
        answers = new Answers(updates);
    }
    // Stored first, so an answer given during requestCheck() finds its asker.
    answers->expectFor(asker);
    updates.requestCheck();
}

} // namespace qv::UpdateCheckAnswer
