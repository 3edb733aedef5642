// Whole sessions played by the real program from demos, checked through their shots, traces and
// record files against the game's own figures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "scenarios/scenario_support.h"

namespace naj::testing {
namespace {

const std::string kRight = std::string("\0M", 2);
const std::string kLeft = std::string("\0K", 2);

// A start whose first ball falls at column 332 (the first random number is at least 0.5).
int64_t StartWithFirstBallAt332() {
    return FindStart(700000, [](RandomFall& f) { return f.Next() >= 0.5; });
}

// The tick of the game-over event of a game in which nothing is pressed after the title key, for
// timing keys against the rings. `record`: NAJ.CAS at start (none: no file).
int64_t UntouchedGameOverTick(int64_t start, const std::optional<std::string>& record = {}) {
    const RunResult first =
        RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 300\n"), {}, record);
    return first.events("gameover").at(0).num("tick");
}

TEST(FirstTitleScreen, FreshRunCreatesTheRecordAndShowsTheZeroRecord) {
    RunResult r = RunDemo(DemoText("10:00:00", "none", "end 30\n"), {"--shot-at", "5,14,30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Record(), std::string(4, '\0'));
    EXPECT_EQ(r.out, "ended at tick 30\n");
    ASSERT_EQ(r.events("title").size(), 1u);
    EXPECT_TRUE(r.events("play").empty());
    EXPECT_TRUE(r.events("saved").empty());

    const PngImage up = r.Shot(5);
    // The panel: "NAJ ČAS" in red, the zero record " 0:00.0" in black, at size 32.
    EXPECT_TRUE(GlyphAt(up, '^', 102, 109, 4, 32));
    EXPECT_TRUE(TextAt(up, " 0:00.0", 32, 155, 0, 32));
    // The level indicator shows 1: both right bars lit, the left ones dark, the dot lit.
    for (int x = 550; x <= 556; ++x) {
        EXPECT_EQ(Pixel(up, x, 210), 12) << x;
        EXPECT_EQ(Pixel(up, x, 250), 12) << x;
    }
    struct Expected {
        const PngImage* shot;
        int x, y, colour;
        const char* what;
    };
    const PngImage right = r.Shot(30);
    const Expected pixels[] = {
        {&up, 520, 210, 0, "no upper-left bar"},
        {&up, 498, 210, 0, "no tens one"},
        {&up, 570, 273, 12, "the level dot"},
        // The credit line's first letter N in black on the last band (small rows C6 E6).
        {&up, 165, 470, 0, "N"},
        {&up, 166, 470, 0, "N"},
        {&up, 167, 470, 1, "between the strokes of N"},
        {&up, 170, 470, 0, "N"},
        // The face at (287,350) first looks up: its pupil ring passes (12,11) of the sprite.
        {&up, 287 + 12, 350 + 11, 0, "pupil looking up"},
        {&up, 287 + 16, 350 + 14, 14, "eye"},
        // Half a second later left, then up, then right (pupil centre (14,14), ring (16,14)).
        {&right, 287 + 16, 350 + 14, 0, "pupil looking right"},
        {&right, 287 + 12, 350 + 11, 14, "eye"},
        // The background: bands from 14 down, the field black, walls and floor blue, the grid.
        {&up, 5, 0, 14, "first band"},
        {&up, 5, 35, 13, "second band"},
        {&up, 5, 479, 1, "last band"},
        {&up, 200, 20, 0, "play field"},
        {&up, 180, 200, 1, "left wall"},
        {&up, 300, 420, 1, "floor"},
        {&up, 200, 40, 7, "horizontal grid line"},
        {&up, 250, 100, 7, "vertical grid line"},
        {&up, 474, 200, 1, "the level indicator's blue frame"},
    };
    for (const Expected& e : pixels) {
        EXPECT_EQ(Pixel(*e.shot, e.x, e.y), e.colour) << e.what << " at " << e.x << "," << e.y;
    }
}

TEST(Play, APlayerWhoPressesNothingIsHitByTheFirstBall) {
    const int64_t start = StartWithFirstBallAt332();
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 300\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto frames = r.frames();
    ASSERT_FALSE(frames.empty());
    const TraceLine& last = frames.back();
    EXPECT_EQ(last.at("result"), "Hit");
    EXPECT_EQ(last.num("ballX"), 332);
    EXPECT_EQ(last.num("faceX"), 287);
    EXPECT_EQ(last.num("ballY"), 296);  // 37 frames of 8 pixels: the first in the hit zone
    EXPECT_EQ(frames.size(), 37u);
    for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i].at("result"), "Continue");
    ASSERT_EQ(r.events("gameover").size(), 1u);
    // (332 + 287) / 2 + 22 = 331.5 and (296 + 320) / 2 + 20 = 328: the half goes to the even 332.
    EXPECT_EQ(r.events("gameover")[0].num("hitX"), 332);
    EXPECT_EQ(r.events("gameover")[0].num("hitY"), 328);
    EXPECT_EQ(last.at("secondsText"), "02.0");
    EXPECT_EQ(r.out, "game 1: 0:02.0 level 1 new best time\nended at tick 300\n");
}

TEST(Play, FramesAdvanceOneTickAndTheClockCountsTicks) {
    const int64_t start = StartWithFirstBallAt332();
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 300\n"));
    const auto frames = r.frames();
    ASSERT_GT(frames.size(), 10u);
    const int64_t play = r.events("play").at(0).num("tick");
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each frame waits for the next edge; its clock was read one tick before it returned.
        EXPECT_EQ(frames[i].num("tick"), play + 1 + static_cast<int64_t>(i));
        const double expect = std::nearbyint(static_cast<double>(i) * kTickSeconds * 10) / 10;
        EXPECT_DOUBLE_EQ(std::stod(frames[i].at("clockSeconds")), expect) << i;
        EXPECT_EQ(frames[i].num("ballY"), 8 * static_cast<int64_t>(i + 1));
        EXPECT_EQ(frames[i].num("gridOffset"), (4 * static_cast<int64_t>(i + 1)) % 40);
    }
    // k ticks show 0.0549254932 k rounded: 0.0, 0.1, 0.1, 0.2, 0.2, 0.3.
    EXPECT_EQ(frames[0].at("secondsText"), "00.0");
    EXPECT_EQ(frames[1].at("secondsText"), "00.1");
    EXPECT_EQ(frames[2].at("secondsText"), "00.1");
    EXPECT_EQ(frames[5].at("secondsText"), "00.3");
}

TEST(Play, SteeringSlidesToEachWallAndAKeyDuringASlideIsLost) {
    // The first ball at 243, which the face can cross on its way left after the first ball.
    const int64_t start = FindStart(700000, [](RandomFall& f) { return f.Next() < 0.5; });
    // Right early; left while still sliding right (lost); left again at rest at the right wall,
    // once the first ball has passed below the face.
    const std::string items = "key 5 space\nkey 30 right\nkey 34 left\nkey 66 left\nend 200\n";
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", items));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto frames = r.frames();
    size_t readRight = 0;
    while (readRight < frames.size() && frames[readRight].at("keyText") != kRight) ++readRight;
    ASSERT_LT(readRight + 2, frames.size());
    // Read at the end of one frame, a velocity in the next, a move in the one after.
    EXPECT_EQ(frames[readRight + 1].num("faceVelocity"), 10);
    EXPECT_EQ(frames[readRight + 1].num("faceX"), 287);
    EXPECT_EQ(frames[readRight + 2].num("faceX"), 297);
    int64_t x = 287;
    bool sawLostKey = false, reachedRight = false, reachedLeft = false;
    for (size_t i = readRight + 2; i < frames.size(); ++i) {
        const int64_t fx = frames[i].num("faceX");
        if (!reachedRight) {
            EXPECT_EQ(fx, std::min<int64_t>(x + 10, 382)) << i;
            x = fx;
            if (frames[i].at("keyText") == kLeft && frames[i].num("faceVelocity") == 10)
                sawLostKey = true;
            if (fx == 382) {
                reachedRight = true;
                EXPECT_EQ(frames[i].num("faceVelocity"), 0);
            }
        } else if (fx == 191) {
            reachedLeft = true;
            EXPECT_EQ(frames[i].num("faceVelocity"), 0);
            break;
        }
    }
    EXPECT_TRUE(sawLostKey);
    EXPECT_TRUE(reachedRight);
    EXPECT_TRUE(reachedLeft);
}

TEST(Play, AtLevelOneABallThatGrazesTheFaceAtTheLeftWallPassesUntilTheFloor) {
    // The first launch (random numbers 2 to 4) puts the ball in column 232 = 192 + 10 x 4.
    const int64_t start = FindStart(800000, [](RandomFall& f) {
        f.Next();
        f.Next();
        return static_cast<int>(19 * f.Next()) == 4;
    });
    RunResult r =
        RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nkey 16 left\nend 400\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    bool passed = false;
    for (const auto& f : r.frames()) {
        if (f.num("ballX") != 232 || f.num("faceX") != 191) continue;
        const int64_t y = f.num("ballY");
        if (y >= 297 && y <= 361) {
            EXPECT_EQ(f.at("result"), "Continue") << y;
            passed = true;
        }
        if (y == 369) {
            EXPECT_EQ(f.at("result"), "Hit");
        }
    }
    EXPECT_TRUE(passed);
    ASSERT_FALSE(r.frames().empty());
    EXPECT_EQ(r.frames().back().num("ballY"), 369);
    EXPECT_EQ(r.frames().back().at("result"), "Hit");
}

TEST(GameOver, TheBurstTheDotAndTheFinalTimeInYellow) {
    const int64_t start = StartWithFirstBallAt332();
    const int64_t hit = UntouchedGameOverTick(start);
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 300\n"),
                          {"--shot-at", std::to_string(hit + 3) + "," + std::to_string(hit + 30)});
    const PngImage img = r.Shot(hit + 3);
    // The fifteen spokes end at these offsets from the hit point (332,328).
    const int dx[] = {14, 13, 9, 4, -2, -7, -12, -14, -14, -11, -6, -1, 5, 10, 13};
    const int dy[] = {0, -6, -10, -13, -14, -12, -8, -2, 3, 9, 12, 14, 13, 10, 5};
    // The grid is drawn again over the burst: the end of spoke 5 lies on the line at x 330.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(Pixel(img, 332 + dx[i], 328 + dy[i]), i == 4 ? 7 : 14) << i;
    }
    // The light-red dot shows between the spokes, and nothing light red lies outside it.
    int dot = 0;
    for (int y = 310; y <= 346; ++y) {
        for (int x = 314; x <= 350; ++x) {
            if (Pixel(img, x, y) != 12) continue;
            EXPECT_LT((x - 332) * (x - 332) + (y - 328) * (y - 328), 25) << x << "," << y;
            ++dot;
        }
    }
    EXPECT_GT(dot, 8);
    // The final time in yellow where the big clock stood.
    EXPECT_TRUE(TextAt(img, " 0:02.0", 32, 207, 14, 32));
    // The face with its pupils raised is back on the field.
    EXPECT_EQ(Pixel(img, 287 + 12, 320 + 11), 0);
    // The rings about the hit point: radius 2i in colour i, or all light blue.
    const PngImage later = r.Shot(hit + 30);
    const int ring = Pixel(later, 332 + 16, 328);
    EXPECT_TRUE(ring == 8 || ring == 9) << ring;
}

TEST(BestTime, ALongerGameIsSavedWithTheBeepAndShownOnTheNextTitleScreen) {
    const int64_t start = StartWithFirstBallAt332();
    const std::string items = "key 5 space\nkey 150 x\nend 260\n";
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", items),
                          {"--audio-out", "speaker.wav", "--shot-every", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 0 minutes and 20 tenths, little-endian.
    EXPECT_EQ(r.Record(), std::string("\0\0\x14\0", 4));
    ASSERT_EQ(r.events("saved").size(), 1u);
    EXPECT_EQ(r.events("saved")[0].num("minutes"), 0);
    EXPECT_EQ(r.events("saved")[0].num("tenths"), 20);
    const int64_t hit = r.events("gameover").at(0).num("tick");
    // The game-over panel still shows the old record.
    EXPECT_TRUE(TextAt(r.Shot(hit + 12), " 0:00.0", 32, 155, 0, 32));
    // The beep holds the game for 8 edges after its tone is queued: the rings start after it.
    const auto titles = r.events("title");
    ASSERT_EQ(titles.size(), 2u);
    // The shot of the edge after the title screen was drawn.
    EXPECT_TRUE(TextAt(r.Shot(titles[1].num("tick") + 1), " 0:02.0", 32, 155, 0, 32));
}

TEST(BestTime, AnEqualTimeSavesNothing) {
    const int64_t start = StartWithFirstBallAt332();
    const std::string record("\0\0\x14\0", 4);
    RunResult r =
        RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 300\n"), {}, record);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Record(), record);
    EXPECT_TRUE(r.events("saved").empty());
    EXPECT_EQ(r.out, "game 1: 0:02.0 level 1\nended at tick 300\n");
}

TEST(BestTime, LongRecordsNegativeRecordsAndLongerFiles) {
    struct Case {
        const char* name;
        std::string record;
        std::string shown;  // the value text on the first title screen
        bool savedAtTitle;
        std::string after;  // the file at the end
    };
    const Case cases[] = {
        // 100 minutes no longer fit "##:": a percent sign and the number in full.
        {"hundred minutes", std::string("\x64\0\0\0", 4), "%100:00.0", false,
         std::string("\x64\0\0\0", 4)},
        // Values taken as they stand: 700 tenths show as 70.0 seconds.
        {"out of range tenths", std::string("\0\0\xbc\x02", 4), " 0:70.0", false,
         std::string("\0\0\xbc\x02", 4)},
        // Bytes after the fourth are never changed, even by a new best time.
        {"longer file", std::string("\0\0\0\0\xab\xcd", 6), " 0:00.0", false,
         std::string("\0\0\x14\0\xab\xcd", 6)},
        // A negative record is beaten even by the first title screen's 0:00.0.
        {"negative minutes", std::string("\xff\xff\0\0", 4), "", true,
         std::string("\0\0\x14\0", 4)},
        // A short file counts as empty and is given the zero record.
        {"three bytes", std::string("\x05\x06\x07", 3), " 0:00.0", false,
         std::string("\0\0\x14\0", 4)},
    };
    const int64_t start = StartWithFirstBallAt332();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key comes after a beep on the first title screen would have ended (keys waiting
        // when the screen is drawn are dropped); Esc after the game, so only one is played.
        RunResult r =
            RunDemo(DemoText(std::to_string(start), "none", "key 30 space\nkey 130 esc\nend 300\n"),
                    {"--shot-at", "4"}, c.record);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.Record(), c.after);
        if (!c.shown.empty()) {
            EXPECT_TRUE(TextAt(r.Shot(4), c.shown, 32, 155, 0, 32));
        }
        const auto saved = r.events("saved");
        if (c.savedAtTitle) {
            ASSERT_FALSE(saved.empty());
            EXPECT_LT(saved[0].num("tick"), r.events("play").at(0).num("tick"));
        }
    }
}

TEST(Leaving, EscOnTheTitleScreenDuringPlayAndAfterAGame) {
    const int64_t start = StartWithFirstBallAt332();
    // A best time no first game beats, so the rings follow the hit without a beep.
    const std::string record("\x09\0\0\0", 4);
    const int64_t hit = UntouchedGameOverTick(start, record);
    struct Case {
        const char* name;
        std::string items;
        bool played;
        bool endPrinted;
    };
    const Case cases[] = {
        {"title", "key 12 esc\nend 500\n", false, false},
        {"play", "key 5 space\nkey 30 esc\nend 500\n", true, true},
        {"after a game", "key 5 space\nkey " + std::to_string(hit + 2) + " esc\nend 500\n", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunDemo(DemoText(std::to_string(start), "none", c.items), {}, record);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.events("play").size(), c.played ? 1u : 0u);
        EXPECT_EQ(r.events("title").size(), 1u);
        EXPECT_EQ(r.out.find("ended at tick 500"), std::string::npos) << r.out;
        const PngImage img = ReadPng(r.dir + "/final.png");
        // "END" at row 15, column 38: the cell (296,224) holds the brown E on black.
        bool brown = false;
        for (int y = 224; y < 240; ++y)
            for (int x = 296; x < 304; ++x) brown = brown || Pixel(img, x, y) == 6;
        EXPECT_EQ(brown, c.endPrinted);
        if (!c.played) {
            // Esc on the title screen still hops and erases the grid before the end.
            EXPECT_EQ(Pixel(img, 250, 100), 0);
            EXPECT_EQ(Pixel(img, 287 + 12, 350 + 11), 0);
        }
    }
}

TEST(GameOver, OnlyTheKeyReadInTheRainbowHalfCanEndTheProgram) {
    const int64_t start = StartWithFirstBallAt332();
    // A high record, so no beep: the rings start at once after the hit.
    const std::string record("\x09\0\0\0", 4);
    const int64_t hit = UntouchedGameOverTick(start, record);
    // The rainbow half waits ticks hit+1..hit+4 (the hit sound first waits for an edge), the
    // light-blue half hit+5..hit+8. A key in the light-blue half ends the wait unread.
    struct Case {
        int64_t at;
        bool ends;
    };
    for (const Case c : {Case{hit + 3, true}, Case{hit + 7, false}}) {
        SCOPED_TRACE(c.at);
        RunResult r =
            RunDemo(DemoText(std::to_string(start), "none",
                             "key 5 space\nkey " + std::to_string(c.at) + " esc\nend 300\n"),
                    {}, record);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.events("title").size(), c.ends ? 1u : 2u);
        EXPECT_EQ(r.out.find("ended at tick 300") != std::string::npos, !c.ends) << r.out;
    }
}

TEST(Replay, TheSameDemoGivesByteIdenticalShotsTraceAndSound) {
    const int64_t start = StartWithFirstBallAt332();
    const std::string demo =
        DemoText(std::to_string(start), "none", "key 5 space\nkey 40 right\nkey 80 x\nend 200\n");
    RunResult a = RunDemo(demo, {"--audio-out", "a.wav", "--shot-every", "25"});
    RunResult b = RunDemo(demo, {"--audio-out", "a.wav", "--shot-every", "25"});
    EXPECT_EQ(ReadFile(a.dir + "/trace.jsonl"), ReadFile(b.dir + "/trace.jsonl"));
    EXPECT_EQ(ReadFile(a.dir + "/a.wav"), ReadFile(b.dir + "/a.wav"));
    for (int t = 25; t <= 200; t += 25) {
        char name[32];
        std::snprintf(name, sizeof name, "/tick-%06d.png", t);
        EXPECT_EQ(ReadFile(a.dir + name), ReadFile(b.dir + name)) << t;
    }
}

TEST(Midnight, AGameAcrossMidnightKeepsCounting) {
    // Midnight comes two seconds after the start, during the first game.
    RunResult r = RunDemo(DemoText("23:59:58", "none", "key 5 space\nend 300\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    double previous = 0;
    for (const auto& f : r.frames()) {
        const double s = std::stod(f.at("clockSeconds"));
        EXPECT_GE(s, previous);
        previous = s;
    }
    EXPECT_EQ(r.frames().back().at("secondsText"), "02.0");
}

}  // namespace
}  // namespace naj::testing

namespace naj::testing {
namespace {

TEST(Play, TheLastArrowReadBeforeAHitSteersTheNextGamesFirstFrame) {
    const int64_t start = StartWithFirstBallAt332();
    // The first game is hit in its 37th frame; a right arrow entering the queue during the
    // 36th frame's wait is read at that frame's end and never cleared.
    RunResult first = RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 300\n"));
    const int64_t play = first.events("play").at(0).num("tick");
    const std::string items =
        "key 5 space\nkey " + std::to_string(play + 36) + " right\nkey 100 x\nkey 140 x\nend 400\n";
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", items));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.events("play").size(), 2u);
    const int64_t secondPlay = r.events("play")[1].num("tick");
    std::vector<TraceLine> second;
    for (const auto& f : r.frames())
        if (f.num("tick") > secondPlay) second.push_back(f);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0].num("faceVelocity"), 10);  // no key pressed in this game
    EXPECT_EQ(second[0].num("faceX"), 287);
    EXPECT_EQ(second[1].num("faceX"), 297);
}

}  // namespace
}  // namespace naj::testing

namespace naj::testing {
namespace {

TEST(Leaving, CtrlBreakEndsTheProgramAtTheNextKeyRead) {
    const int64_t start = StartWithFirstBallAt332();
    // During play the frame reads a key every tick: the program ends at the tick of the break.
    RunResult play =
        RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nbreak 30\nend 300\n"));
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(play.out, "ended at tick 30\n");
    EXPECT_EQ(play.events("play").size(), 1u);
    // On the title screen nothing reads a key until one is pressed; then the game ends at the
    // read after the hop, without a game.
    RunResult title =
        RunDemo(DemoText(std::to_string(start), "none", "break 3\nkey 40 space\nend 300\n"));
    ASSERT_EQ(title.status, 0) << title.err;
    EXPECT_TRUE(title.events("play").empty());
    EXPECT_NE(title.out.find("ended at tick"), std::string::npos);
    EXPECT_EQ(title.out.find("ended at tick 300"), std::string::npos) << title.out;
}

TEST(Replay, TheEndOfADemoComesInTheFirstWaitAfterItsTick) {
    const int64_t start = StartWithFirstBallAt332();
    // The frame that returns at tick 30 is played to its end before the run stops there.
    RunResult r = RunDemo(DemoText(std::to_string(start), "none", "key 5 space\nend 30\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.frames().empty());
    EXPECT_EQ(r.frames().back().num("tick"), 30);
    EXPECT_EQ(r.out, "ended at tick 30\n");
}

}  // namespace
}  // namespace naj::testing
