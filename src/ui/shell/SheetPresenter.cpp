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
    // A close step may have raised the condition again while this ran.
    if (isPresented_() && !sheet_ && factory_ && wanted == false) {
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
