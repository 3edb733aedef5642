// The start-up test of the machine's speed: 1000 powers that take more than 0.6 s (11 ticks or
// more of the clock) switch the frame delay and the big clock off.
#include <gtest/gtest.h>

#include "game/game.h"
#include "support/slow_clock.h"

namespace naj {
namespace {

TEST(CalibrateFrameDelay, SwitchesTheFrameDelayOffOnlyAfterElevenTicks) {
    struct Case {
        int64_t nanosPerCall;  // the loop lies between two clock readings, one call apart
        double frameDelay;
    };
    // 0.55 s: the readings are 10 ticks apart (0.549 s); 0.6 s: 11 ticks (0.604 s).
    for (const Case c : {Case{0, 0.028}, Case{550000000, 0.028}, Case{600000000, 0.0}}) {
        testing::SlowClock backend(c.nanosPerCall);
        Platform p(backend, "/nonexistent/NAJ.CAS");
        Game g(p);
        g.s.frameDelay = 0.028;
        CalibrateFrameDelay(g);
        EXPECT_EQ(g.s.frameDelay, c.frameDelay) << c.nanosPerCall;
    }
}

TEST(SecondsSince, CountsAcrossMidnight) {
    const double day = static_cast<double>(kTicksPerDay) * kTickSeconds;
    EXPECT_DOUBLE_EQ(SecondsSince(10.0, 4.5), 5.5);
    EXPECT_NEAR(SecondsSince(1.0, day - 2.0), 3.0, 1e-9);
}

}  // namespace
}  // namespace naj
