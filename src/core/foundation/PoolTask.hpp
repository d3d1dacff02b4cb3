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
//
// whenFinished hands a result to an object's thread:
//
//   whenFinished<Row>(this, runTask(pool_, [path] { return readRow(path); }),
//                     [this](Row row) { show(std::move(row)); });

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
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

// Calls done with the future's result on context's thread, from its event
// loop (never inside this call), through a watcher that context owns: nothing
// arrives once context is gone. A future that holds an exception or no
// result calls nothing (work that can fail returns its outcome).
template <typename T>
void whenFinished(QObject* context, QFuture<T> future, std::function<void(T)> done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        QFuture<T> finished = watcher->future();
        try {
            finished.waitForFinished(); // rethrows what the work threw
        } catch (...) {
            return;
        }
        if (finished.resultCount() > 0) {
            done(finished.takeResult());
        }
    });
    watcher->setFuture(std::move(future));
}

// runTask on the pool, then whenFinished on context.
template <typename T, typename Function>
void whenFinished(QObject* context, QThreadPool& pool, Function function, std::function<void(T)> done)
{
    whenFinished<T>(context, runTask(pool, std::move(function)), std::move(done));
}

} // namespace qv
