#pragma once
// Presents the cleanup sheets over a window, as the model asks:
// - the review sheet (a new CleanupReview) while the queue's showReview is
//   true; the sheet reports its own closing to the model;
// - the results sheet while the model's presentedSession is set; once it has
//   closed, the model's kept action (takeAfterSessionDismissal) runs once;
// - the queue's lastError in an alert while the review sheet is not shown;
//   closing the alert clears the message.
// The tray (CleanupBar) is placed by the window itself, shown while
// CleanupBar::shouldShow(). GUI thread only; the model must outlive it.

#include <QObject>
#include <QPointer>

#include <QMessageBox>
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

    void refresh();

private:
    CleanupModel& model_;
    QPointer<QWidget> window_;
    QPointer<CleanupReview> review_;
    QPointer<CleanupSessionResultsSheet> results_;
    QPointer<QMessageBox> alert_;
};

} // namespace qv
