// The newest run of background work: only the current generation's result
// arrives, on the owner's thread; a replaced or stopped run is asked to stop;
// nothing arrives once the owner is gone; the destructor waits for the work.

#include "core/foundation/LatestRun.hpp"

#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace qv;

namespace {

// Work that holds until released or asked to stop, then says which it saw.
struct RunGate {
    std::atomic<bool> open{false};
    std::atomic<int> stopped{0};
    std::atomic<int> ended{0};

    std::function<int(std::stop_token)> work(int value)
    {
        return [this, value](std::stop_token stop) {
            while (!open && !stop.stop_requested()) {
                QThread::yieldCurrentThread();
            }
            stopped += stop.stop_requested() ? 1 : 0;
            ++ended;
            return value;
        };
    }
};

} // namespace

TEST(LatestRun, OnlyTheNewestRunHandsOverItsResult)
{
    QObject owner;
    RunGate gate;
    LatestRun run;
    std::vector<int> received;
    const QThread* deliveredOn = nullptr;
    const auto done = [&](int value) {
        received.push_back(value);
        deliveredOn = QThread::currentThread();
    };
    run.start<int>(&owner, gate.work(1), done);
    run.start<int>(&owner, gate.work(2), done);
    EXPECT_TRUE(run.isRunning());
    gate.open = true;
    ASSERT_TRUE(qvtest::waitUntil([&] { return !received.empty(); }));
    ASSERT_TRUE(qvtest::waitUntil([&] { return gate.ended == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<int>{2}) << "the replaced run's result is dropped";
    EXPECT_EQ(gate.stopped.load(), 1) << "the replaced run was asked to stop";
    EXPECT_EQ(deliveredOn, owner.thread());
    EXPECT_FALSE(run.isRunning());

    // A stopped run hands over nothing; one that throws hands over nothing.
    run.start<int>(&owner, gate.work(3), done);
    run.stop();
    EXPECT_FALSE(run.isRunning());
    run.start<int>(&owner, [](std::stop_token) -> int { throw std::runtime_error("broken"); }, done);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !run.isRunning(); }));
    run.start<int>(&owner, gate.work(4), done);
    ASSERT_TRUE(qvtest::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<int>{2, 4}));
}

TEST(LatestRun, NothingArrivesOnceTheOwnerIsGoneAndTheDestructorWaits)
{
    RunGate gate;
    bool delivered = false;
    {
        auto owner = std::make_unique<QObject>();
        LatestRun run;
        run.start<int>(owner.get(), gate.work(1), [&](int) { delivered = true; });
        owner.reset();
        gate.open = true;
        ASSERT_TRUE(qvtest::waitUntil([&] { return gate.ended == 1; }));
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(delivered);

    RunGate held;
    {
        QObject owner;
        LatestRun run;
        run.start<int>(&owner, held.work(1), [&](int) { delivered = true; });
        // Leaving the scope asks the held work to stop and waits for it.
    }
    EXPECT_EQ(held.ended.load(), 1);
    EXPECT_EQ(held.stopped.load(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// Work that ends at once: its result still arrives from the event loop,
// never inside start() (where the owner is still setting itself up), and
// not at all once the owner is gone. Many rounds, so that work often ends
// before start() returns.
TEST(LatestRun, AResultArrivesFromTheEventLoopNeverInsideStart)
{
    int delivered = 0;
    int last = -1;
    bool afterOwner = false;
    for (int round = 0; round < 200; ++round) {
        QObject owner;
        LatestRun run;
        for (int i = 0; i < 5; ++i) {
            const int before = delivered;
            run.start<int>(&owner, [i](std::stop_token) { return i; }, [&](int value) {
                ++delivered;
                last = value;
            });
            ASSERT_EQ(delivered, before) << "delivered inside start()";
            if (i % 2 == 1) {
                QCoreApplication::processEvents();
            }
        }
        ASSERT_TRUE(qvtest::waitUntil([&] { return !run.isRunning(); }));
        EXPECT_EQ(last, 4) << "only the newest run";
        last = -1;
        if (round % 3 == 0) {
            // Left running when the owner goes.
            run.start<int>(&owner, [](std::stop_token) { return 9; }, [&](int) { afterOwner = true; });
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(afterOwner);
}
