#pragma once
// The review sheet of the Review Queue: the staged items with their paths,
// reasons and failure texts, the journal's recent operations, the
// confirmation before anything moves, the controls of a running cleanup
// ("Stop After Current Item") and, once the run it started has ended, that
// run's session results inside the sheet.
//
// The move button freezes the staged list; the confirmed "Move to Trash"
// hands exactly that list to the model, so a queue changed in between moves
// nothing ("The item changed since it was staged…" shows in red). The run
// goes on off the GUI thread; "Done" and Escape close the sheet without
// stopping it. A sheet opened again during a run is not awaiting that run's
// session and stays on the review layout when it ends.
//
// Bound to the queue's showReview: it closes itself when that turns false
// (a deferred action wants the window), and closing it by any means turns it
// false and calls the model's cleanupReviewDidDismiss(). The confirmed list,
// the session shown and the waiting flag live for one presentation only.
// Window-modal; GUI thread only.

#include "core/cleanup/CleanupItem.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <optional>
#include <vector>

class QLabel;
#include <QMessageBox>
class QProgressBar;
#include <QPushButton>
class QStackedWidget;
class QVBoxLayout;

namespace qv {

class CleanupModel;
class CleanupSessionResultsView;
class StorageGoalCard;

class CleanupReview : public QDialog {
    Q_OBJECT
public:
    explicit CleanupReview(CleanupModel& model, QWidget* parent = nullptr);

    bool showsResults() const;
    const std::vector<CleanupItem>& reviewedItems() const { return reviewedItems_; }
    const std::optional<QUuid>& runSessionID() const { return runSessionID_; }
    bool awaitingSession() const { return awaitingSession_; }

    // Re-reads the model (also done after every model change).
    void refresh();

    QPushButton* moveButton() const { return move_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* backButton() const { return back_; }
    QLabel* errorLabel() const { return error_; }
    // The confirmation while it is shown; null otherwise.
    QMessageBox* confirmation() const { return confirm_; }
    QPushButton* confirmMoveButton() const { return confirmMove_; }
    CleanupSessionResultsView* resultsView() const;
    StorageGoalCard* goalCard() const { return goal_; }
    // Row of a staged item by its id; null when not listed.
    QWidget* itemRow(const QUuid& id) const;
    QStringList receiptRowTexts() const;

    // ---- texts ----
    static QString moveButtonText(qsizetype count);
    static QString confirmationTitle(qsizetype count);
    static QString itemSizeText(qint64 allocatedSize);
    static QString captionText(const CleanupItem& item);
    static QString receiptStatusText(const QString& status);
    static constexpr int kShownReceipts = 20;

protected:
    void done(int result) override;

private:
    void scheduleRefresh();
    void rebuildList();
    void askToMove();
    void showResults(bool on);

    CleanupModel& model_;
    std::vector<CleanupItem> reviewedItems_;
    std::optional<QUuid> runSessionID_;
    bool awaitingSession_ = false;
    // The queue's message when the run's results were first shown: the
    // results give each item's reason, so the sheet's close takes it along.
    std::optional<QString> messageBesideResults_;
    QueuedCall refreshLater_{this, [this] { refresh(); }};
    bool dismissed_ = false;

    QStackedWidget* pages_;
    QPushButton* done_;
    QWidget* goalHost_;
    StorageGoalCard* goal_;
    QLabel* error_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QPushButton* clear_;
    QProgressBar* spinner_;
    QPushButton* stop_;
    QPushButton* move_;
    QPointer<QMessageBox> confirm_;
    QPointer<QPushButton> confirmMove_;

    QVBoxLayout* resultsLayout_;
    QPointer<CleanupSessionResultsView> results_;
    QPushButton* back_;
    QPushButton* resultsDone_;
};

} // namespace qv
