#include "ui/cleanup/CleanupPresenter.hpp"

#include "ui/theme/Alert.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"

#include <QMessageBox>

namespace qv {

CleanupPresenter::CleanupPresenter(CleanupModel& model, QWidget* window)
    : QObject(window), model_(model), window_(window)
{
    connect(&model_, &CleanupModel::changed, this, &CleanupPresenter::refresh);
    refresh();
}

CleanupReview* CleanupPresenter::reviewSheet() const { return review_.data(); }
CleanupSessionResultsSheet* CleanupPresenter::resultsSheet() const { return results_.data(); }

void CleanupPresenter::refresh()
{
    CleanupQueue& queue = model_.queue();
    if (queue.showReview() && !review_) {
        if (alert_) {
            // Put away, not answered: its message waits until the sheet closes.
            alert_->disconnect(this);
            alert_->close();
            alert_ = nullptr;
        }
        auto* sheet = new CleanupReview(model_, window_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        review_ = sheet;
        sheet->open();
    }

    const auto& presented = model_.presentedSession();
    if (presented && (!results_ || results_->view()->sessionID() != presented->id)) {
        if (results_) {
            results_->disconnect(this);
            results_->close();
        }
        auto* sheet = new CleanupSessionResultsSheet(model_, presented->id, window_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this] {
            // The model cleared presentedSession in the sheet's done(); run
            // whatever waited for the sheet to go, once.
            if (std::function<void()> action = model_.takeAfterSessionDismissal()) {
                action();
            }
        });
        results_ = sheet;
        sheet->open();
    } else if (!presented && results_ && results_->isVisible()) {
        results_->close();
    }

    const bool reviewShown = review_ && review_->isVisible();
    if (queue.lastError() && !reviewShown && !queue.showReview()) {
        // One alert for a refused staging and for a cleanup that failed.
        const Alert::Texts texts{tr("Could not stage item"), {}, *queue.lastError()};
        if (alert_ && !Alert::shows(alert_, texts)) {
            // A new message gets an alert laid out for it; this one goes
            // without clearing the message.
            alert_->disconnect(this);
            alert_->close();
            alert_ = nullptr;
        }
        if (!alert_) {
            QMessageBox* box = Alert::create(texts, window_);
            box->setObjectName(QStringLiteral("stagingRefusedAlert"));
            box->addButton(QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(box, &QMessageBox::finished, this, [this] { model_.queue().dismissError(); });
            alert_ = box;
            box->open();
        }
    } else if (!queue.lastError() && alert_) {
        alert_->close();
    }
}

} // namespace qv
