// A replay that stands on the title screen or the game-over screen for a long time, waiting for
// a key the demo gives much later, passes that wait without passing its edges one by one, and
// plays exactly as when every edge is passed: the same trace, the same pictures at every edge
// looked at, the same end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "game/run_game.h"
#include "game/trace.h"
#include "runtime/memory_record_store.h"
#include "runtime/surface.h"

namespace naj {
namespace {

// Counts the edges it is shown, and keeps the picture at the ticks asked for. With `everyEdge`
// it asks to see every edge, as a back end that watches the clock does.
class EdgeCounter : public HeadlessBackend {
  public:
    EdgeCounter(const Demo& demo, bool everyEdge, std::vector<int64_t> looks)
        : HeadlessBackend(demo.startNanosSinceMidnight), everyEdge_(everyEdge), looks_(looks) {}
    int64_t edges = 0;
    std::vector<ScreenSurface> pictures;  // at the looks

    void AtEdge(int64_t tick, const ScreenSurface& surface) override {
        ++edges;
        for (const int64_t t : looks_) {
            if (t == tick) pictures.push_back(surface);
        }
        HeadlessBackend::AtEdge(tick, surface);
    }
    int64_t NextWatchedEdge(int64_t tick) const override {
        if (everyEdge_) return tick + 1;
        for (const int64_t t : looks_) {
            if (t > tick) return t;
        }
        return HeadlessBackend::NextWatchedEdge(tick);
    }

  private:
    bool everyEdge_;
    std::vector<int64_t> looks_;
};

struct Replay {
    std::string trace;
    RunOutcome outcome;
    int64_t edges;
    std::vector<ScreenSurface> pictures;
};

Replay Play(const Demo& demo, bool everyEdge, const std::vector<int64_t>& looks,
            PlatformObserver* observer = nullptr) {
    EdgeCounter backend(demo, everyEdge, looks);
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    Replay run;
    {
        TraceWriter trace(out);
        RunSetup setup;
        setup.input = &demo;
        MemoryRecordStore record(std::string(4, '\0'));
        setup.store = &record;
        if (observer) setup.observers = {observer};
        run.outcome = RunGame(backend, setup, &trace);
        trace.Ended(run.outcome.ticks);
    }
    std::fclose(out);
    run.trace.assign(text, size);
    std::free(text);
    run.edges = backend.edges;
    run.pictures = std::move(backend.pictures);
    return run;
}

TEST(LongWaits, AScreenWaitingLongForAKeyPassesItsWaitAtOnceAndPlaysTheSame) {
    const int64_t kLong = 2000000;  // ticks: 30 hours on each screen
    struct Case {
        const char* what;
        std::vector<DemoKey> keys;
        std::optional<int64_t> breakTick;
        std::vector<DemoClock> clock;
        int64_t end;
        std::vector<int64_t> looks;  // pictures compared, inside the long waits
    };
    const Case cases[] = {
        {"the title screen until the end", {}, std::nullopt, {}, kLong, {kLong / 2, kLong / 2 + 9}},
        {"the title, a game, the rings, the next title",
         {{kLong, "t", 0}, {2 * kLong, "x", 0}},
         std::nullopt,
         {},
         3 * kLong,
         {kLong / 3, kLong + 5000, kLong + 5004, 2 * kLong + 77777}},
        {"a game steered, then Esc on the rings long after",
         {{30, "t", 0}, {50, "left", 0}, {kLong, "\x1B", 0}},
         std::nullopt,
         {},
         kLong + 100,
         {1000, kLong - 1}},
        {"Ctrl+Break long after", {{30, "t", 0}}, kLong, {}, kLong + 100, {}},
        {"the title screen, Esc at its end",
         {{kLong, "\x1B", 0}},
         std::nullopt,
         {},
         kLong + 50,
         {}},
        // The clock reading that a late line names must come at the same point of the run.
        {"a stall seen at a clock reading long after",
         {{kLong, "t", 0}},
         std::nullopt,
         {{DemoClock::Kind::Late, kLong * 3 / 4, kLong / 9, 0}},
         kLong + 200,
         {kLong * 3 / 4 + 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Demo demo;
        demo.startNanosSinceMidnight = TickEdgeNanos(1000000);
        demo.keys = c.keys;
        demo.breakTick = c.breakTick;
        demo.clock = c.clock;
        demo.endTick = c.end;
        const Replay every = Play(demo, true, c.looks);
        const Replay fast = Play(demo, false, c.looks);
        EXPECT_EQ(fast.trace, every.trace);
        EXPECT_EQ(fast.outcome.status, every.outcome.status);
        EXPECT_EQ(fast.outcome.ticks, every.outcome.ticks);
        EXPECT_EQ(every.edges, every.outcome.ticks + 1);  // tick 0 too
        EXPECT_LT(fast.edges, 20000) << "of " << fast.outcome.ticks << " ticks";
        ASSERT_EQ(fast.pictures.size(), c.looks.size());
        ASSERT_EQ(every.pictures.size(), c.looks.size());
        for (size_t i = 0; i < c.looks.size(); ++i) {
            EXPECT_TRUE(fast.pictures[i].pixels == every.pictures[i].pixels)
                << "the picture at tick " << c.looks[i];
        }
    }
}

// An observer that is shown every edge is shown every edge, however long the wait.
TEST(LongWaits, AnObserverOfEveryEdgeSeesThemAll) {
    struct Edges : PlatformObserver {
        int64_t seen = 0;
        void EdgePassed(int64_t, bool) override { ++seen; }
    } edges;
    Demo demo;
    demo.startNanosSinceMidnight = TickEdgeNanos(1000000);
    demo.endTick = 100000;
    const Replay run = Play(demo, false, {}, &edges);
    EXPECT_EQ(edges.seen, run.outcome.ticks);
}

}  // namespace
}  // namespace naj
