#pragma once
// Runs a function on a thread pool and hands its result back as a QFuture,
// with Qt Core only (the core library links no QtConcurrent).
//
//   QFuture<Row> row = runTask(pool_, [path] { return readRow(path); });
//   row.then(this, [](QFuture<Row> done) { try { use(done.result()); } catch (...) { … } });
//
// An exception thrown by the function is stored in the future as it was
// thrown: result() rethrows that same exception. The pool must outlive the
// task (owners wait for their pool in their destructor).

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

template <typename Function>
auto runTask(QThreadPool& pool, Function function) -> QFuture<std::invoke_result_t<Function&>>
{
    using Result = std::invoke_result_t<Function&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, function = std::move(function)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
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
