#pragma once
// Git made slow, for the roads that stage a project's cache: each check
// waits at a gate until the test opens it (or the check is asked to stop,
// or 30 s pass), then asks Git itself. The test sees how many checks wait
// now and on which threads they ran.
//
//   auto held = std::make_shared<qvtest::HeldGit>();
//   services.projectCacheCheck = held->check();   // AppServices
//   …                                              // start a road
//   waitUntil([&] { return held->held() == 1; });
//   held->release();                              // close() holds the next ones

#include "core/cleanup/ProjectCacheCheck.hpp"

#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace qvtest {

struct HeldGit : std::enable_shared_from_this<HeldGit> {
    std::function<void(const QString& cache, const QString& root, std::stop_token stop)> check()
    {
        std::shared_ptr<HeldGit> self = shared_from_this();
        return [self](const QString& cache, const QString& root, std::stop_token stop) {
            {
                std::unique_lock lock(self->mutex_);
                self->threads_.push_back(QThread::currentThread());
                ++self->waiting_;
                self->changed_.wait_for(lock, stop, std::chrono::seconds(30), [&] { return self->open_; });
                --self->waiting_;
            }
            qv::ProjectCacheCheck::validate(cache, root, stop);
        };
    }

    // Checks waiting at the gate now.
    int held()
    {
        std::lock_guard lock(mutex_);
        return open_ ? 0 : waiting_;
    }

    // The threads the checks ran on, in order.
    std::vector<QThread*> checkedOn()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

    // Lets every check through, now and later.
    void release()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Closes the gate again for the checks that come next.
    void close()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        threads_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int waiting_ = 0;
    std::vector<QThread*> threads_;
};

} // namespace qvtest
