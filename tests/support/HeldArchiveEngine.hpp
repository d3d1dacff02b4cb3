#pragma once
// A stand-in for the verified-archive copy engine that holds the worker until
// the test lets it go (or the run is cancelled), then returns the result the
// test chose, or throws what it throws.

#include "core/cleanup/VerifiedArchive.hpp"
#include "core/foundation/Cancellation.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

namespace qvtest {

struct HeldArchiveEngine {
    explicit HeldArchiveEngine(qv::VerifiedArchive::Result result)
        : outcome([result] { return result; })
    {
    }

    std::mutex mutex;
    std::condition_variable_any opened;
    bool released = false;
    std::function<qv::VerifiedArchive::Result()> outcome;
    std::atomic<int> calls = 0;

    qv::VerifiedArchiveController::Engine engine()
    {
        return [this](const QString&, const QString&, std::stop_token stop) {
            ++calls;
            std::unique_lock lock(mutex);
            opened.wait(lock, stop, [this] { return released; });
            qv::checkCancellation(stop);
            return outcome();
        };
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        opened.notify_all();
    }
};

} // namespace qvtest
