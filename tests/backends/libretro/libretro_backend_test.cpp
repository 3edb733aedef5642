// The core's back end on its own: what the game's program throws and does not catch itself is
// thrown on the frontend's side of the coroutine, where the frame was asked for, and the game has
// ended; nothing of it is lost on the way. And how its frames cut the run's time.
#include "backends/libretro/libretro_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/clock.h"

namespace naj::libretro {
namespace {

TEST(LibretroBackend, WhatTheGameThrowsReachesTheFrontendsSide) {
    LibretroBackend backend(0);
    backend.Start([&] {
        backend.WaitUntil(FrameEnd(2));
        throw std::runtime_error("the game's own failure");
    });
    backend.RunUntil(FrameEnd(1));
    EXPECT_FALSE(backend.ended());
    try {
        backend.RunUntil(FrameEnd(2));
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the game's own failure");
    }
    EXPECT_TRUE(backend.ended());
    backend.RunUntil(FrameEnd(3));
}

// At four frames a tick every edge of the game's clock after the start ends a frame, with three
// frames between two edges, from any time of day the run starts at: midnight, on an edge, a
// nanosecond either side of one, the day's last tick; at 60 frames a second a frame is a sixtieth.
TEST(FramePacing, FourFramesATickEndOneFrameOnEveryEdge) {
    const int64_t edge = TickEdgeNanos(654321);
    for (const int64_t start : {int64_t{0}, edge, edge - 1, edge + 1,
                                TickEdgeNanos(kTicksPerDay - 1), kNanosPerDay - 1}) {
        SCOPED_TRACE(start);
        const FramePacing frames(Pacing::FourATick, start);
        const TickClock clock(start);
        EXPECT_EQ(frames.End(0), 0);
        int64_t n = 1;
        for (int64_t t = 1; t <= 400; ++t) {
            int64_t between = 0;
            while (frames.End(n) < clock.EdgeTime(t)) {
                ASSERT_GT(frames.End(n), n > 1 ? frames.End(n - 1) : 0);
                ++between;
                ++n;
            }
            ASSERT_EQ(frames.End(n), clock.EdgeTime(t)) << "edge " << t;
            if (t > 1) {
                ASSERT_EQ(between, 3) << "edge " << t;
            }
            ++n;
        }
        EXPECT_DOUBLE_EQ(frames.framesPerSecond(), 4 * 1193180.0 / 65536);
        const FramePacing sixty(Pacing::Sixty, start);
        EXPECT_EQ(sixty.End(60), kNanosPerSecond);
        EXPECT_EQ(sixty.framesPerSecond(), 60.0);
    }
}

}  // namespace
}  // namespace naj::libretro
