#include "ui/cleanup/CleanupPresenter.hpp"

#include "ui/theme/Alert.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"

#include <QEvent>

#include <utility>
#include <QMessageBox>

namespace qv {

CleanupPresenter::CleanupPresenter(CleanupModel& model, QWidget* window)
    : QObject(window), model_(model), window_(window)
{
    connect(&model_, &CleanupModel::changed, this, &CleanupPresenter::refresh);
    connect(&model_.queue(), &CleanupQueue::alreadyStaged, this, [this](const QString& message) {
        // Said once the staging's own steps are over: a road that opens the
        // review right after shows the item there instead.
        notice_ = message;
        QMetaObject::invokeMethod(this, &CleanupPresenter::showNotice, Qt::QueuedConnection);
    });
    refresh();
}

void CleanupPresenter::showNotice()
{
    const QString message = std::exchange(notice_, QString());
    const CleanupQueue& queue = model_.queue();
    if (message.isEmpty() || queue.showReview() || review_ || (alert_ && alert_->isVisible())) {
        return;
    }
    const Alert::Texts texts{tr("Already in the Review Queue"), {}, message, QMessageBox::Information};
    if (alreadyStaged_ && Alert::shows(alreadyStaged_, texts)) {
        return;
    }
    if (alreadyStaged_) {
        QMessageBox* old = alreadyStaged_;
        alreadyStaged_ = nullptr;
        old->close();
    }
    openAlert(texts, QStringLiteral("alreadyStagedNotice"), alreadyStaged_, {});
}

void CleanupPresenter::openAlert(const Alert::Texts& texts, const QString& name, QPointer<QMessageBox>& slot,
                                 std::function<void()> closed)
{
    QMessageBox* box = Alert::create(texts, window_);
    box->setObjectName(name);
    box->addButton(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Gone the moment it closes, as the sheets.
    connect(box, &QMessageBox::finished, this, [&slot, box, closed = std::move(closed)] {
        if (slot == box) {
            slot = nullptr;
        }
        if (closed) {
            closed();
        }
    });
    slot = box;
    box->open();
}

CleanupReview* CleanupPresenter::reviewSheet() const { return review_.data(); }
CleanupSessionResultsSheet* CleanupPresenter::resultsSheet() const { return results_.data(); }

bool CleanupPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // A sheet hidden without being closed (its window taken away) would
    // leave the model asking for a sheet nobody sees: it is closed instead,
    // which tells the model. A sheet that closes hides first and reports
    // its closing right after, so this looks once the event is over.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        if (auto* sheet = qobject_cast<QDialog*>(watched); sheet && isTracked(sheet)) {
            QMetaObject::invokeMethod(
                sheet,
                [this, sheet] {
                    if (isTracked(sheet) && sheet->isHidden()) {
                        sheet->reject();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool CleanupPresenter::isTracked(const QDialog* sheet) const
{
    return sheet && (sheet == review_.data() || sheet == results_.data());
}

void CleanupPresenter::track(QDialog* sheet)
{
    // The sheet counts as gone the moment it closes, not when it is deleted
    // later: a request between the two gets a new sheet.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (review_.data() == sheet) {
            review_ = nullptr;
        }
        if (results_.data() == sheet) {
            results_ = nullptr;
        }
        sheet->removeEventFilter(this);
    });
    connect(sheet, &QObject::destroyed, this, &CleanupPresenter::refreshLater);
    sheet->installEventFilter(this);
}

void CleanupPresenter::refreshLater()
{
    QMetaObject::invokeMethod(this, &CleanupPresenter::refresh, Qt::QueuedConnection);
}

void CleanupPresenter::refresh()
{
    // Closing an alert or a sheet changes the model, which asks again; that
    // request is answered once this pass is over, from what the model says
    // then.
    if (refreshing_) {
        again_ = true;
        return;
    }
    refreshing_ = true;
    do {
        again_ = false;
        present();
    } while (again_);
    refreshing_ = false;
}

void CleanupPresenter::present()
{
    CleanupQueue& queue = model_.queue();
    if (queue.showReview() && !review_) {
        if (alert_) {
            // Put away, not answered: its message waits until the sheet closes.
            QMessageBox* shown = alert_;
            alert_ = nullptr;
            shown->disconnect(this);
            shown->close();
        }
        if (alreadyStaged_) {
            QMessageBox* shown = alreadyStaged_;
            alreadyStaged_ = nullptr;
            shown->close();
        }
        auto* sheet = new CleanupReview(model_, window_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        review_ = sheet;
        track(sheet);
        sheet->open();
    }

    const auto& presented = model_.presentedSession();
    if (presented && (!results_ || results_->view()->sessionID() != presented->id)) {
        if (results_) {
            QDialog* old = results_;
            results_ = nullptr;
            old->disconnect(this);
            old->removeEventFilter(this);
            old->close();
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
        track(sheet);
        sheet->open();
    } else if (!presented && results_) {
        results_->close();
    }

    const bool reviewShown = review_ && review_->isVisible();
    if (queue.lastError() && !reviewShown && !queue.showReview()) {
        // One alert for a refused staging and for a cleanup that failed.
        const Alert::Texts texts{tr("Could not stage item"), {}, *queue.lastError()};
        if (alert_ && !Alert::shows(alert_, texts)) {
            // A new message gets an alert laid out for it; this one goes
            // without clearing the message.
            QMessageBox* old = alert_;
            alert_ = nullptr;
            old->disconnect(this);
            old->close();
        }
        if (!alert_) {
            openAlert(texts, QStringLiteral("stagingRefusedAlert"), alert_, [this] { model_.queue().dismissError(); });
        }
    } else if (!queue.lastError() && alert_) {
        QMessageBox* shown = alert_;
        alert_ = nullptr;
        shown->close();
    }
}

} // namespace qv
