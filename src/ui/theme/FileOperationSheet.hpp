#pragma once
// Ties a sheet whose controller runs file operations (the verified copy, the
// scan export) to the application model: each run is one of the model's
// active file operations while it runs, so quitting is refused meanwhile, and
// however the sheet ends, the model's flag for it goes down. The hooks hold
// the model weakly: a sheet that outlives it changes nothing. GUI thread only.
//
//   FileOperationSheet::tie(this, *controller_, app, ShellSheet::archive);

#include "core/state/AppState.hpp"

#include <QDialog>
#include <QPointer>
#include <QUuid>

namespace qv::FileOperationSheet {

template <class Controller>
void tie(QDialog* sheet, Controller& controller, AppState& app, ShellSheet flag)
{
    const QPointer<AppState> model(&app);
    controller.setOperationHooks(
        [model](const QUuid& operation) {
            if (model) {
                model->beginFileOperation(operation);
            }
        },
        [model](const QUuid& operation) {
            if (model) {
                model->endFileOperation(operation);
            }
        });
    QObject::connect(sheet, &QDialog::finished, &app, [model, flag] {
        if (model) {
            model->closeSheet(flag);
        }
    });
}

} // namespace qv::FileOperationSheet
