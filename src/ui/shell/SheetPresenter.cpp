#include "ui/shell/SheetPresenter.hpp"

namespace qv {

SheetPresenter::SheetPresenter(QWidget* host, std::function<bool()> isPresented, Factory factory,
                               std::function<void()> onClosed, std::function<void()> afterClose, QObject* parent)
    : QObject(parent), host_(host), isPresented_(std::move(isPresented)), factory_(std::move(factory)),
      onClosed_(std::move(onClosed)), afterClose_(std::move(afterClose))
{
}

void SheetPresenter::sync()
{
    if (syncing_) {
        return;
    }
    syncing_ = true;
    const bool wanted = isPresented_();
    if (wanted && !sheet_) {
        QDialog* sheet = factory_ ? factory_(host_) : nullptr;
        if (!sheet) {
            syncing_ = false;
            closed();
            return;
        }
        sheet_ = sheet;
        sheet->setWindowModality(Qt::WindowModal);
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (sheet_ == sheet) {
                sheet_ = nullptr;
                sheet->deleteLater();
                closed();
            }
        });
        sheet->open();
    } else if (!wanted && sheet_) {
        // Closing emits finished, which runs the close steps.
        sheet_->done(QDialog::Rejected);
    }
    syncing_ = false;
    // A step of this pass (a close step, or a sheet that closed as it
    // opened) may have changed the condition, and a sync asked for meanwhile
    // returned at once: look again once this event is over.
    if (isPresented_() != (sheet_ != nullptr) && factory_) {
        QMetaObject::invokeMethod(this, &SheetPresenter::sync, Qt::QueuedConnection);
    }
}

void SheetPresenter::closed()
{
    if (onClosed_) {
        onClosed_();
    }
    if (afterClose_) {
        afterClose_();
    }
}

} // namespace qv
