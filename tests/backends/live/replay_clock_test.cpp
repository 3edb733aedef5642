#include "backends/live/replay_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/clock.h"

namespace naj {
namespace {

constexpr int64_t kMs = 1000000;

// A replay's waits one after the other, each to a run time and ended at a real time, and where
// the wait after them ends on the real clock. A wait that ends a little late is made up by the
// next ones; one that ends far too late (a stall) starts the pace afresh from there, and the
// replay then lags the real clock by the stall.
TEST(ReplayPace, WaitsEndOnTheDemosPaceAndAStallDelaysWhatFollows) {
    struct Wait {
        int64_t deadline;
        int64_t realEnd;
    };
    struct Case {
        const char* name;
        std::vector<Wait> waits;
        int64_t next;         // the next wait's run time
        int64_t nextRealEnd;  // the real time it ends at
        int64_t lag;          // real time less run time, after the waits
    } cases[] = {
        {"on time", {{10 * kMs, 10 * kMs}, {20 * kMs, 20 * kMs}}, 30 * kMs, 30 * kMs, 0},
        {"a wait that woke a little late", {{10 * kMs, 12 * kMs}}, 30 * kMs, 30 * kMs, 0},
        {"a frame longer than a tick", {{10 * kMs, 80 * kMs}}, 30 * kMs, 30 * kMs, 0},
        {"late by the most that is made up",
         {{10 * kMs, 10 * kMs + ReplayPace::kLongestCatchUp}},
         30 * kMs,
         30 * kMs,
         0},
        {"a stall", {{10 * kMs, 310 * kMs}}, 30 * kMs, 330 * kMs, 300 * kMs},
        {"two stalls add up",
         {{10 * kMs, 310 * kMs}, {20 * kMs, 520 * kMs}},
         30 * kMs,
         530 * kMs,
         500 * kMs},
        {"a stall, then a wait a little late",
         {{10 * kMs, 310 * kMs}, {20 * kMs, 350 * kMs}},
         30 * kMs,
         330 * kMs,
         300 * kMs},
        // The game waits for a run time it has passed: the replay stands where it is.
        {"a wait to the past", {{50 * kMs, 50 * kMs}, {40 * kMs, 55 * kMs}}, 60 * kMs, 60 * kMs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayPace pace;
        for (const Wait& w : c.waits) {
            ASSERT_GE(w.realEnd, pace.RealDeadline(w.deadline));
            pace.Reached(w.deadline, w.realEnd);
        }
        int64_t furthest = 0;
        for (const Wait& w : c.waits) furthest = std::max(furthest, w.deadline);
        EXPECT_EQ(pace.now(), furthest);
        EXPECT_EQ(pace.RealDeadline(c.next), c.nextRealEnd);
        EXPECT_EQ(pace.lag(), c.lag);
    }
}

// Fast forward (the page's): run time goes `speed` times as fast from where the replay stands,
// a wait ending on the first real nanosecond that reaches its run time; back at real time the
// pace goes on from there. A speed below 1 is refused.
TEST(ReplayPace, ASpeedCountsFromWhereTheReplayStands) {
    ReplayPace pace;
    pace.Reached(10 * kMs, 10 * kMs);
    pace.SetSpeed(8, 12 * kMs);
    EXPECT_EQ(pace.speed(), 8);
    EXPECT_EQ(pace.RealDeadline(90 * kMs), 22 * kMs);
    EXPECT_EQ(pace.RealDeadline(10 * kMs + 1), 12 * kMs + 1);
    EXPECT_EQ(pace.RealDeadline(10 * kMs + 9), 12 * kMs + 2);
    pace.Reached(90 * kMs, 22 * kMs);
    pace.SetSpeed(0, 30 * kMs);
    pace.SetSpeed(-1, 30 * kMs);
    EXPECT_EQ(pace.speed(), 8);
    pace.SetSpeed(1, 30 * kMs);
    EXPECT_EQ(pace.RealDeadline(100 * kMs), 40 * kMs);
    EXPECT_EQ(pace.lag(), 30 * kMs - 90 * kMs);
}

// A device that counts its events and may end the wait, or change the speed in it.
struct Device : EventWaiter {
    bool quit = false;
    std::function<void()> inWait;
    bool HandleEvents() override { return quit; }
    void WaitForEvents(int millis) override {
        if (inWait) {
            inWait();
            inWait = nullptr;
        }
        const timespec ts{0, static_cast<long>(millis) * kMs};
        nanosleep(&ts, nullptr);
    }
};

// The waits of a replay on the real clock: each ends at its very run time once the real clock is
// there; a device that is to end the program ends the wait at once, and run time stays; a speed
// lowered during a wait carries it on to its deadline at the new speed.
TEST(ReplayClock, WaitsEndAtTheirRunTimeWhenTheRealClockIsThere) {
    RealClock real;
    real.Start(0);
    ReplayClock replay(real);
    Device device;

    replay.WaitUntil(20 * kMs, device);
    EXPECT_EQ(replay.Now(), 20 * kMs);
    EXPECT_GE(real.Now(), 20 * kMs);

    device.quit = true;
    replay.WaitUntil(3600 * kNanosPerSecond, device);
    EXPECT_EQ(replay.Now(), 20 * kMs);
    device.quit = false;

    replay.SetSpeed(8);
    const int64_t from = real.Now();
    device.inWait = [&] { replay.SetSpeed(1); };
    replay.WaitUntil(220 * kMs, device);
    EXPECT_EQ(replay.Now(), 220 * kMs);
    EXPECT_GE(real.Now() - from, 200 * kMs);
}

// The sound plays by the real clock, at the lag the pace has: a stall that delays the replay
// delays its sound as much. Where the clock's keeping of its schedule is measured, the wait the
// stall made late shows late.
TEST(ReplayClock, TheSoundIsHeardOnTheReplaysTimeLineAndAStallIsMeasuredAtItsEdge) {
    RealClock real;
    real.Start(0);
    ReplayClock replay(real);
    Device device;
    replay.WaitUntil(10 * kMs, device);
    EXPECT_GE(replay.Heard(), 10 * kMs);
    const timespec stall{0, static_cast<long>(200 * kMs)};
    nanosleep(&stall, nullptr);
    replay.WaitUntil(20 * kMs, device);
    EXPECT_GE(replay.lag(), 180 * kMs);
    EXPECT_GE(replay.Heard(), 20 * kMs);
    EXPECT_LE(replay.Heard(), real.Now() - 180 * kMs);
    EXPECT_GE(replay.Measured(), 200 * kMs);
}

}  // namespace
}  // namespace naj
