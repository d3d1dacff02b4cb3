#pragma once
// Presents the cleanup sheets over a window, as the model asks:
// - the review sheet (a new CleanupReview) while the queue's showReview is
//   true; the sheet reports its own closing to the model;
// - the results sheet while the model's presentedSession is set; once it has
//   closed, the model's kept action (takeAfterSessionDismissal) runs once;
// - the queue's lastError in an alert while the review sheet is not shown;
//   closing the alert clears the message;
// - a staging that added nothing because a staged item already holds it, in
//   an alert of its own, unless the review sheet comes up to show it.
// A sheet or alert counts as gone from the moment it closes (not when it is
// deleted later), and one that is hidden without closing is closed, so the
// model is never left asking for a sheet nobody sees: every request after a
// close gets a new one. The tray (CleanupBar) is placed by the window itself,
// shown while CleanupBar::shouldShow(). GUI thread only; the model must
// outlive it.

#include "ui/theme/Alert.hpp"

#include <QObject>
#include <QPointer>

#include <functional>

#include <QMessageBox>
class QDialog;
class QWidget;

namespace qv {

class CleanupModel;
class CleanupReview;
class CleanupSessionResultsSheet;

class CleanupPresenter : public QObject {
    Q_OBJECT
public:
    CleanupPresenter(CleanupModel& model, QWidget* window);

    CleanupReview* reviewSheet() const;
    CleanupSessionResultsSheet* resultsSheet() const;
    QMessageBox* errorAlert() const { return alert_; }
    QMessageBox* alreadyStagedNotice() const { return alreadyStaged_; }

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    void showNotice();
    // A one-button alert over the window, held in slot until it closes;
    // closed (optional) runs then.
    void openAlert(const Alert::Texts& texts, const QString& name, QPointer<QMessageBox>& slot,
                   std::function<void()> closed);
    void refreshLater();
    void track(QDialog* sheet);
    bool isTracked(const QDialog* sheet) const;

    CleanupModel& model_;
    QPointer<QWidget> window_;
    QPointer<CleanupReview> review_;
    QPointer<CleanupSessionResultsSheet> results_;
    QPointer<QMessageBox> alert_;
    QPointer<QMessageBox> alreadyStaged_;
    QString notice_;
    bool refreshing_ = false;
    bool again_ = false;
};

} // namespace qv
