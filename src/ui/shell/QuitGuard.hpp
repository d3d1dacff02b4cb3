#pragma once
// The answer to "may the application quit now?". Until the main window
// binds it to the model, quitting is always allowed. When the bound question
// answers false, a modal alert explains why and quitting is refused; the
// application then keeps running with its state unchanged.
//
// The quit action (from any window, also while a sheet is up) and the main
// window's close both ask shouldTerminate().

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace qv {

class QuitGuard : public QObject {
    Q_OBJECT
public:
    explicit QuitGuard(QObject* parent = nullptr);

    // Asked at the moment of each quit request (a live answer).
    void setCanTerminate(std::function<bool()> canTerminate);

    // True: quit now. False: the alert was shown (modal over parent) and
    // the request is refused.
    bool shouldTerminate(QWidget* parent);

    static QString alertTitle();
    static QString alertMessage();
    static QString alertInformativeText();
    static QString alertButton();

private:
    std::function<bool()> canTerminate_;
    QPointer<QMessageBox> shown_; // the alert while it is up
};

} // namespace qv
