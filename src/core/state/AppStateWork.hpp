#pragma once
// What AppState's own sources share (AppState.cpp and AppState*.cpp, which
// split the model's operations by what they run: navigation, the scan road,
// analyses, applications): the one way the model runs blocking work, and the
// small rules more than one of them applies. Nothing else includes it.

#include "core/foundation/Cancellation.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/scan/GonePaths.hpp"
#include "core/state/AppState.hpp"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <exception>
#include <vector>

namespace qv {

namespace appstate {

// True for a CancellationError: cancelled work is never shown as a failure.
bool isCancellation(const std::exception_ptr& error);
// The home folder, cleaned.
QString homePath();
// The opportunities without the items that left; one that lost all goes.
std::vector<QuickWin> withoutGone(std::vector<QuickWin> wins, const GonePaths& gone);

} // namespace appstate

template <class R>
void AppState::runDetached(std::function<R(std::stop_token)> work, std::stop_token token,
                           std::function<void(std::optional<R>, std::exception_ptr)> onMain)
{
    // The outcome is queued to this object's thread: the caller's, whose
    // state the onMain callbacks read and write without locks.
    Q_ASSERT(QThread::currentThread() == thread());
    if (shutDown_) {
        return;
    }
    pool_.start([this, work = std::move(work), token, onMain = std::move(onMain)] {
        std::optional<R> value;
        std::exception_ptr error;
        try {
            // Work cancelled while it waited for a thread never begins: what
            // it was handed may be gone by now.
            if (token.stop_requested() || shutDown_) {
                throw CancellationError();
            }
            value.emplace(work(token));
        } catch (...) {
            error = std::current_exception();
        }
        // Queued to this object: dropped with it if the model is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, onMain, value = std::move(value), error]() mutable {
                if (!shutDown_) {
                    onMain(std::move(value), error);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace qv
