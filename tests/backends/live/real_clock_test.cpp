#include "backends/live/real_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "runtime/clock.h"

namespace naj {
namespace {

constexpr int64_t kMs = 1000000;

void Sleep(int64_t nanos) {
    const timespec ts{0, static_cast<long>(nanos)};
    nanosleep(&ts, nullptr);
}

// A pause stops run time and takes nothing from it: after the pause the run is as far as it was
// when the pause began, however long the pause lasted.
TEST(RealClock, RunTimeStandsStillWhilePausedAndGoesOnFromThere) {
    RealClock clock;
    clock.Start(36000 * kNanosPerSecond);
    const int64_t startOfDay = clock.startNanosSinceMidnight();
    EXPECT_FALSE(clock.paused());

    const int64_t wallBefore = MonotonicNanos();
    const int64_t runBefore = clock.Now();
    clock.Pause();
    EXPECT_TRUE(clock.paused());
    const int64_t frozen = clock.Now();
    Sleep(30 * kMs);
    EXPECT_EQ(clock.Now(), frozen);
    clock.Pause();  // a second pause changes nothing
    Sleep(10 * kMs);
    EXPECT_EQ(clock.Now(), frozen);
    clock.Resume();
    EXPECT_FALSE(clock.paused());
    const int64_t runAfter = clock.Now();
    const int64_t wallAfter = MonotonicNanos();

    // Run time went on by the time outside the pause only: at least 40 ms of the wall clock's
    // time are missing from it.
    EXPECT_GE(runAfter, frozen);
    EXPECT_LE(runAfter - runBefore, wallAfter - wallBefore - 40 * kMs);
    // A deadline in run time lies later on the monotonic clock by the pause.
    EXPECT_GE(clock.Monotonic(runAfter), wallBefore + 40 * kMs);
    EXPECT_EQ(clock.startNanosSinceMidnight(), startOfDay);
    clock.Resume();  // not paused: nothing happens
    EXPECT_GE(clock.Now(), runAfter);
}

}  // namespace
}  // namespace naj
