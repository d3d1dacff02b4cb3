#pragma once
// Runs a function on a thread pool and hands back its future: the value, or
// the very exception it threw (not wrapped), so a caller can show the
// message the failing code raised.
//
//   QFuture<int> f = runTask(pool_, [] { return slowCount(); });
//   f.then(this, [](QFuture<int> done) { try { use(done.result()); } catch (...) { … } });

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace qv {

template <typename F>
auto runTask(QThreadPool& pool, F function) -> QFuture<std::invoke_result_t<F&>>
{
    using T = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, function = std::move(function)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                function();
            } else {
                promise->addResult(function());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace qv
