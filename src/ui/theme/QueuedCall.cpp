/*
 * Merges repeated requests into one event queued to the context object.
 */
#include "ui/theme/QueuedCall.hpp"

#include <utility>

namespace qv {

QueuedCall::QueuedCall(QObject* context, std::function<void()> call) : context_(context), call_(std::move(call)) {}

void QueuedCall::request()
{
    if (pending_) {
        return;
    }
    pending_ = true;
    QMetaObject::invokeMethod(context_, [this] {
        // Cleared before the call, so a request made during it queues another run.
        pending_ = false;
        call_();
    }, Qt::QueuedConnection);
}

} // namespace qv
