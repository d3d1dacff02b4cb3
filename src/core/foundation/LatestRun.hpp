#pragma once
// The newest run of one piece of background work, for an owner that shows
// only the latest result (a sheet, a panel, a preview). start() runs the
// work on this object's own pool (runTask) and hands its result to `done`
// from the owner's event loop (never inside start(), even when the work ends
// at once) while that run is still the current generation: a newer start()
// or stop() makes it stale (and asks it to stop through its token), and
// nothing arrives once the owner is gone. The destructor asks the running
// work to stop and waits for it, as every owner of a pool does, so no work
// outlives its owner: work should honour its token where it can.
//
//   LatestRun run_;   // a member of the owner, declared after what work reads
//   run_.start<Report>(this, [path](std::stop_token stop) { return read(path, stop); },
//                      [this](Report report) { show(std::move(report)); });
//
// Work returns its outcome and must not throw (catch inside: a thrown
// exception is dropped with the result). Owner's thread only.

#include "core/foundation/PoolTask.hpp"

#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace qv {

class LatestRun {
public:
    LatestRun() = default;
    LatestRun(const LatestRun&) = delete;
    LatestRun& operator=(const LatestRun&) = delete;
    ~LatestRun()
    {
        stop();
        pool_.waitForDone();
    }

    // Makes the running work stale and asks it to stop.
    void stop()
    {
        ++generation_;
        if (stop_) {
            stop_->request_stop();
        }
        running_ = false;
    }

    // Whether the current generation's work has not handed over its result yet.
    bool isRunning() const { return running_; }

    template <typename T>
    void start(QObject* owner, std::function<T(std::stop_token)> work, std::function<void(T)> done)
    {
        stop();
        stop_ = std::make_unique<std::stop_source>();
        running_ = true;
        const quint64 generation = generation_;
        const std::stop_token token = stop_->get_token();
        // Work that threw hands over nothing, but its run is over all the same.
        whenFinished<std::optional<T>>(
            owner,
            runTask(pool_,
                    [work = std::move(work), token]() -> std::optional<T> {
                        try {
                            return work(token);
                        } catch (...) {
                            return std::nullopt;
                        }
                    }),
            [this, generation, done](std::optional<T> result) {
                if (generation != generation_) {
                    return;
                }
                running_ = false;
                if (result) {
                    done(std::move(*result));
                }
            });
    }

private:
    QThreadPool pool_;
    std::unique_ptr<std::stop_source> stop_;
    quint64 generation_ = 0;
    bool running_ = false;
};

} // namespace qv
