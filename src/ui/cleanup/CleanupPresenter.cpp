#include "ui/cleanup/CleanupPresenter.hpp"

#include "ui/theme/AlertSizing.hpp"
#include "ui/theme/PlainText.hpp"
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
            alert_->close();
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
        const QString title = queue.lastErrorKind() == CleanupQueue::ErrorKind::moving
                                  ? tr("Could not move to Trash")
                                  : tr("Could not stage item");
        if (alert_ && alert_->text() != title) {
            alert_->setWindowTitle(title);
            alert_->setText(title);
        }
        if (!alert_) {
            auto* box = PlainText::box(new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, window_));
            box->setObjectName(QStringLiteral("stagingRefusedAlert"));
            PlainText::setInformativeText(box, *queue.lastError());
            box->setWindowModality(Qt::WindowModal);
            box->setAttribute(Qt::WA_DeleteOnClose);
            AlertSizing::fitToText(box);
            connect(box, &QMessageBox::finished, this, [this] { model_.queue().dismissError(); });
            alert_ = box;
            box->open();
        } else {
            PlainText::setInformativeText(alert_, *queue.lastError());
        }
    } else if (!queue.lastError() && alert_) {
        alert_->close();
    }
}

} // namespace qv
