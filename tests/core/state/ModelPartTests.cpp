// The parts are read without locks, so a change from another thread must stop
// the program where the asserts are on (the sanitizer build every test runs in).

#include "core/state/ModelPart.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A part as publishPart sees it: its signals are only called.
struct CountingPart : QObject {
    int count = 0;
    void countChanged() {}
    void changed() {}
};

} // namespace

TEST(ModelPartDeathTest, AChangeFromAnotherThreadStopsTheProgram)
{
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    GTEST_SKIP() << "this build compiles the asserts out";
#endif
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            CountingPart part;
            std::thread other([&] { qv::publishPart(&part, part.count, 3, &CountingPart::countChanged); });
            other.join();
        },
        "currentThread\\(\\) == part->thread\\(\\)");
}
