// Long games, played by the autoplayer and replayed by the real program: the level table, the
// grid's step from level 3 on, and the clock's minute rollover.
#include <gtest/gtest.h>

#include "replay/demo_text.h"
#include "scenarios/scenario_support.h"
#include "support/autoplay.h"

namespace naj::testing {
namespace {

// The level reached after n periods of the one-second event: 30, 25, 20, 15, then 10 each.
int LevelAfterPeriods(int64_t n) {
    if (n < 30) return 1;
    if (n < 55) return 2;
    if (n < 75) return 3;
    if (n < 90) return 4;
    return 5 + static_cast<int>((n - 90) / 10);
}

// A first game that lasts at least `ticks` ticks, found by letting the autoplayer dodge from a
// few start times; the demo ends the program with Esc after that game.
Demo LongFirstGame(int64_t ticks) {
    ScratchDir scratch;
    for (int64_t start = 900000; start < 900400; start += 7) {
        AutoplayPlan plan;
        plan.startTick = start;
        plan.games = 1;
        Demo demo = Autoplay(plan, scratch.path() + "/NAJ.CAS");
        RunResult probe = RunDemo(FormatDemo(demo));
        const auto play = probe.events("play");
        const auto over = probe.events("gameover");
        if (!play.empty() && !over.empty() && over[0].num("tick") - play[0].num("tick") >= ticks) {
            return demo;
        }
    }
    ADD_FAILURE() << "the autoplayer lasted no game of " << ticks << " ticks";
    return Demo{};
}

class LongGame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // 1200 ticks: past the first minute (1092 ticks) and into level 3 (55 periods of 18).
        const Demo demo = LongFirstGame(1200);
        run_ = new RunResult(RunDemo(FormatDemo(demo), {"--shot-every", "1"}));
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static RunResult* run_;
};
RunResult* LongGame::run_ = nullptr;

TEST_F(LongGame, LevelsFollowThePeriodsOfTheOneSecondEvent) {
    const RunResult& r = *run_;
    ASSERT_EQ(r.status, 0) << r.err;
    const int64_t play = r.events("play").at(0).num("tick");
    int highest = 0;
    int64_t levelBefore = 1, velocityBefore = 0;
    for (const auto& f : r.frames()) {
        // The event runs every 18 ticks from the moment play begins (its first period is whole
        // in the first game); its change shows in the frame whose wait it ran in.
        const int64_t periods = (f.num("tick") - play) / 18;
        const int level = LevelAfterPeriods(periods);
        ASSERT_EQ(f.num("level"), level) << "tick " << f.num("tick");
        EXPECT_EQ(f.num("fallSpeed"), 4 * level + 4);
        EXPECT_EQ(f.num("levelLength"), std::max(10, 35 - 5 * level));
        // The grid speeds up in the first step of a frame that starts at level 3.
        EXPECT_EQ(f.num("gridStep"), levelBefore >= 3 ? 6 : 4) << "tick " << f.num("tick");
        // A slide starts at 9 + level pixels a frame and keeps its speed to the wall.
        const int64_t v = f.num("faceVelocity");
        if (velocityBefore == 0 && v != 0) {
            EXPECT_EQ(std::abs(v), 9 + level);
        }
        if (velocityBefore != 0 && v != 0) {
            EXPECT_EQ(v, velocityBefore);
        }
        velocityBefore = v;
        levelBefore = level;
        highest = std::max(highest, level);
    }
    EXPECT_GE(highest, 3);
}

TEST_F(LongGame, TheMinuteRollsOverAt1092Ticks) {
    const RunResult& r = *run_;
    const int64_t play = r.events("play").at(0).num("tick");
    bool before = false, at = false;
    for (const auto& f : r.frames()) {
        // The frame's clock was read one tick before it returned.
        const int64_t elapsed = f.num("tick") - 1 - play;
        if (elapsed == 1091) {
            EXPECT_EQ(f.at("secondsText"), "59.9");
            EXPECT_EQ(f.num("clockMinutes"), 0);
            before = true;
        }
        if (elapsed == 1092) {
            EXPECT_EQ(f.at("secondsText"), "00.0");
            EXPECT_EQ(f.num("clockMinutes"), 1);
            at = true;
            // The small clock: " 1:" at x 315 and "00.0" at 341, yellow, size 16.
            const PngImage img = r.Shot(f.num("tick") + 1);
            EXPECT_TRUE(TextAt(img, " 1:", 315, 448, 14, 16));
            EXPECT_TRUE(TextAt(img, "00.0", 341, 448, 14, 16));
            // The big clock " 1:00.0" in light red.
            EXPECT_TRUE(TextAt(img, " 1:00.0", 32, 207, 12, 32));
        }
        if (elapsed < 1092) {
            EXPECT_EQ(f.num("clockMinutes"), 0);
        }
    }
    EXPECT_TRUE(before);
    EXPECT_TRUE(at);
}

TEST_F(LongGame, TheSmallClockShowsNoMinutesInTheFirstMinute) {
    const RunResult& r = *run_;
    const int64_t play = r.events("play").at(0).num("tick");
    const PngImage img = r.Shot(play + 500);
    for (int y = 448; y < 464; ++y)
        for (int x = 315; x < 339; ++x) EXPECT_NE(Pixel(img, x, y), 14) << x << "," << y;
}

}  // namespace
}  // namespace naj::testing
