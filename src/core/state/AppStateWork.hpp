#pragma once
// What AppState's own sources share (AppState.cpp and AppState*.cpp, which
// split the model's operations by what they run: navigation, the scan road,
// analyses, applications): the one way the model runs blocking work, and the
// small rules more than one of them applies. Nothing else includes it.

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/scan/GonePaths.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/state/AppState.hpp"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <functional>
#include <stop_token>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

namespace appstate {

// True for a CancellationError: cancelled work is never shown as a failure.
bool isCancellation(const std::exception_ptr& error);
// The home folder, cleaned.
QString homePath();
// The opportunities without the items that left; one that lost all goes.
std::vector<QuickWin> withoutGone(std::vector<QuickWin> wins, const GonePaths& gone);
// Visits every file and package below folder as the index holds them, what left the disk since taken out and what moved within the
// scan shown where it is now: the members Explore's By type and By age and
// the sidebar's file types read, so they give one figure.
void indexedFilesBelow(ScanIndexReaders::OpenIndex& index, const QString& folder, const GonePaths& gone,
                       const std::function<void(const DiskNodePtr&)>& visit, std::stop_token token);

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
    // The outcome is the value or what the work threw, handed over whole.
    using Outcome = std::pair<std::optional<R>, std::exception_ptr>;
    whenFinished<Outcome>(
        this, pool_,
        [this, work = std::move(work), token]() -> Outcome {
            try {
                // Work cancelled while it waited for a thread never begins:
                // what it was handed may be gone by now.
                if (token.stop_requested() || shutDown_) {
                    throw CancellationError();
                }
                return {std::optional<R>(work(token)), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        },
        // Dropped with this object if the model is gone first.
        [this, onMain = std::move(onMain)](Outcome outcome) {
            if (!shutDown_) {
                onMain(std::move(outcome.first), outcome.second);
            }
        });
}

template <class R>
void AppState::readUnwaited(std::function<R()> work, std::function<void(std::optional<R>)> onMain)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (shutDown_) {
        return;
    }
    using Outcome = std::optional<R>;
    whenFinished<Outcome>(this, runUnwaited([work = std::move(work)]() -> Outcome {
                              try {
                                  return work();
                              } catch (...) {
                                  return std::nullopt;
                              }
                          }),
                          std::function<void(Outcome)>([this, onMain = std::move(onMain)](Outcome outcome) {
                              if (!shutDown_) {
                                  onMain(std::move(outcome));
                              }
                          }));
}

} // namespace qv
