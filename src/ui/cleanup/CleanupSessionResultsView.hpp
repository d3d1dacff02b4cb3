#pragma once
// The results of one cleanup session record: summary, stop reason, the
// store's last error, the measurements (each figure in its own block, never
// added together), one row per reviewed item, and the actions "Retry Failed
// Items…", "Rescan", "Save Comparison Point" and "Delete Record…".
//
// The record is never copied: every refresh looks it up again in the session
// store, so a deleted or pruned record shows "This session record is no
// longer available." with no actions. Embedded (inside the review sheet)
// there is no "Done" and no margin; as its own sheet (CleanupSessionResultsSheet)
// "Done" and Escape close the sheet, and so does deleting the record.
//
// Retry message and delete confirmation are this view's own state. GUI
// thread only.

#include "core/cleanup/CleanupSession.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
#include <QMessageBox>
#include <QPushButton>
class QVBoxLayout;

namespace qv {

class CleanupModel;

class CleanupSessionResultsView : public QWidget {
    Q_OBJECT
public:
    CleanupSessionResultsView(CleanupModel& model, QUuid sessionID, bool embedded, QWidget* parent = nullptr);

    QUuid sessionID() const { return sessionID_; }
    bool embedded() const { return embedded_; }
    const std::optional<QString>& retryMessage() const { return retryMessage_; }

    // Re-reads the record from the store (also done on every model change).
    void refresh();

    // Widgets of the current content, for the host and tests; null when absent.
    QPushButton* doneButton() const { return done_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* rescanButton() const { return rescan_; }
    QPushButton* saveComparisonButton() const { return save_; }
    QPushButton* deleteButton() const { return delete_; }
    QMessageBox* deleteConfirmation() const { return confirmDelete_; }
    // Every text the view shows now, top to bottom (tests, accessibility checks).
    QStringList visibleTexts() const;

    // ---- texts ----
    static QString summaryLine(const CleanupSession& session);
    // "+1.2 GB", "−3 MB" (U+2212), or "Unavailable".
    static QString changeText(const VolumeChangeObservation& observation);
    static QString observationNote(const VolumeChangeObservation& observation);
    static QString reviewedNote(int unmeasured);
    static QString statusText(const std::optional<CleanupSession::ItemResult>& result);
    static QString statusSymbol(const std::optional<CleanupSession::ItemResult>& result);
    static QString sizePart(qint64 allocatedSize);
    static QString startTime(const QDateTime& date);
    static QString readingTime(const QDateTime& date);

signals:
    // "Done", Escape, or the record deleted from the sheet.
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRefresh();
    void build(const CleanupSession* session);
    void retry(const CleanupSession& session);
    void askDelete();

    CleanupModel& model_;
    QUuid sessionID_;
    bool embedded_;
    std::optional<QString> retryMessage_;
    bool retrying_ = false; // a retry's items are being checked
    QueuedCall refreshLater_{this, [this] { refresh(); }};

    QVBoxLayout* layout_;
    QPointer<QPushButton> done_;
    QPointer<QWidget> content_;
    QPointer<QPushButton> retry_;
    QPointer<QPushButton> rescan_;
    QPointer<QPushButton> save_;
    QPointer<QPushButton> delete_;
    QPointer<QMessageBox> confirmDelete_;
};

// The results view as a window-modal sheet of its own. Closing it by any
// means clears the model's presented session; the host then runs the
// model's kept action (takeAfterSessionDismissal) once.
class CleanupSessionResultsSheet : public QDialog {
    Q_OBJECT
public:
    CleanupSessionResultsSheet(CleanupModel& model, QUuid sessionID, QWidget* parent = nullptr);
    CleanupSessionResultsView* view() const { return view_; }

protected:
    void done(int result) override;

private:
    CleanupModel& model_;
    CleanupSessionResultsView* view_;
};

} // namespace qv
