#pragma once
// Background work on an owner's pool, with Qt Core only (the core library
// links no QtConcurrent). whenFinished runs a function on the pool and hands
// its result whole to the owner's thread:
//
//   whenFinished<Row>(this, pool_, [path] { return readRow(path); },
//                     [this](Row row) { show(std::move(row)); });
//
// The owner applies the result only while it is still current (its own
// generation or request). Work that can fail returns its outcome: a thrown
// exception hands over nothing. The pool must outlive the work (owners wait
// for their pool in their destructor). runTask is the primitive beneath
// whenFinished and LatestRun; nothing else chains its future. runUnwaited
// is its form for work that may never return.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace qv {

namespace pooltask {

// Runs function and settles promise with its result or what it threw.
template <typename Result, typename Function>
void settle(QPromise<Result>& promise, Function& function)
{
    try {
        if constexpr (std::is_void_v<Result>) {
            function();
        } else {
            promise.addResult(function());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

} // namespace pooltask

template <typename Function>
auto runTask(QThreadPool& pool, Function function) -> QFuture<std::invoke_result_t<Function&>>
{
    using Result = std::invoke_result_t<Function&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, function = std::move(function)]() mutable { pooltask::settle(*promise, function); });
    return future;
}

// Work that may never return (a read of a hung network mount), on a thread of
// its own that nothing waits for: it holds no pool thread other work needs,
// and an owner waiting for its pool never waits on it. What it captures must
// be its own (copies, shared pointers): it may outlive its owner. Hand the
// future to whenFinished; the owner keeps how many such reads run.
template <typename Function>
auto runUnwaited(Function function) -> QFuture<std::invoke_result_t<Function&>>
{
    using Result = std::invoke_result_t<Function&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    std::thread([promise, function = std::move(function)]() mutable { pooltask::settle(*promise, function); }).detach();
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

// Work that hands nothing back (a clean-up): done, when given, is called on
// context's thread once the work is over, thrown or not.
template <typename Function>
    requires std::is_void_v<std::invoke_result_t<Function&>>
void whenFinished(QObject* context, QThreadPool& pool, Function function, std::function<void()> done)
{
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (done) {
            done();
        }
    });
    watcher->setFuture(runTask(pool, std::move(function)));
}

} // namespace qv
