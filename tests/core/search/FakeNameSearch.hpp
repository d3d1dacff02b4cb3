#pragma once
// A scripted engine for the search model's tests: records every request and
// answers through a function; a gate can hold answers back until released.

#include "core/foundation/Cancellation.hpp"
#include "core/search/NameSearch.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qvtest {

class FakeNameSearch : public qv::NameSearch {
public:
    using Answer = std::function<std::vector<qv::SearchHit>(const qv::NameSearchRequest&)>;

    std::vector<qv::SearchHit> search(const qv::NameSearchRequest& request, std::stop_token stop) override
    {
        Answer answer;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(request);
            answer = answer_;
            if (holding_) {
                const std::size_t ticket = requests_.size();
                std::stop_callback wake(stop, [this] { released_.notify_all(); });
                released_.wait(lock, [&] { return releasedUpTo_ >= ticket || (honourStop_ && stop.stop_requested()); });
                if (honourStop_ && stop.stop_requested()) {
                    throw qv::CancellationError();
                }
            }
        }
        return answer ? answer(request) : std::vector<qv::SearchHit>{};
    }

    void setAnswer(Answer answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    // Holds every answer until release(); honourStop false makes a stopped
    // call still answer (an engine slow to notice the stop).
    void hold(bool honourStop = true)
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
        honourStop_ = honourStop;
    }
    // Lets the first n calls answer.
    void release(std::size_t n)
    {
        std::lock_guard lock(mutex_);
        releasedUpTo_ = n;
        released_.notify_all();
    }
    std::vector<qv::NameSearchRequest> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() { return requests().size(); }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<qv::NameSearchRequest> requests_;
    Answer answer_;
    bool holding_ = false;
    bool honourStop_ = true;
    std::size_t releasedUpTo_ = 0;
};

inline qv::SearchHit hit(const QString& path, std::int64_t size, bool directory = false)
{
    qv::SearchHit h;
    h.path = path;
    h.name = path.section(QLatin1Char('/'), -1);
    h.size = size;
    h.isDirectory = directory;
    return h;
}

} // namespace qvtest
