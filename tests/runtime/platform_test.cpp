// The services' rules of time: waits counted in edges, the one-second event with its pause,
// the note-string and beep waits, the clock readout, the random numbers and the end of a run.
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "backends/headless/headless_backend.h"
#include "base/error.h"
#include "support/fake_speaker.h"
#include "support/run_program.h"
#include "support/slow_clock.h"

namespace naj {
namespace {

class PlatformTest : public ::testing::Test {
  protected:
    explicit PlatformTest(int64_t startNanos = TickEdgeNanos(100000)) {
        backend_ = std::make_unique<HeadlessBackend>(startNanos);
        p_ = std::make_unique<Platform>(*backend_, scratch_.path() + "/NAJ.CAS");
    }
    int64_t ticks() const { return p_->ticksSinceStart(); }

    testing::ScratchDir scratch_;
    std::unique_ptr<HeadlessBackend> backend_;
    std::unique_ptr<Platform> p_;
};

TEST_F(PlatformTest, DelayWaitsForItsRoundedNumberOfEdges) {
    struct Case {
        double seconds;
        int64_t edges;
    };
    // 0.028 s and 0.035 s round to one tick, 0.2 s to 4 (3.64), 0.5 s to 9 (9.10).
    for (const Case c :
         {Case{0.028, 1}, Case{0.035, 1}, Case{0.2, 4}, Case{0.5, 9}, Case{0, 0}, Case{1.0, 18}}) {
        const int64_t before = ticks();
        p_->Delay(c.seconds);
        EXPECT_EQ(ticks() - before, c.edges) << c.seconds;
    }
}

TEST_F(PlatformTest, DelayReturnsAtTheNextEdgeWhereverItIsCalled) {
    p_->Delay(0.028);
    const int64_t edge = backend_->Now();
    // Ten milliseconds before an edge the frame delay waits ten milliseconds.
    backend_->WaitUntil(edge + TickEdgeNanos(100002) - TickEdgeNanos(100001) - 10000000);
    p_->Delay(0.028);
    EXPECT_EQ(backend_->Now() - edge, TickEdgeNanos(100002) - TickEdgeNanos(100001));
}

TEST_F(PlatformTest, WaitsOutsideTheirRangeAreRefused) {
    for (double s : {-0.001, 86400.5, 1e9}) {
        try {
            p_->Delay(s);
            ADD_FAILURE() << s;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), kIllegalCall);
            EXPECT_NE(std::string(e.what()).find("Delay"), std::string::npos);
        }
    }
}

TEST_F(PlatformTest, TheEventRunsEvery18EdgesAndResumesItsCountdownAfterAPause) {
    int runs = 0;
    p_->SetTickHandler(1, [&] { ++runs; });
    EXPECT_EQ(p_->secondEvent().interval(), 18);
    p_->Delay(2);  // switched off: nothing counts
    EXPECT_EQ(runs, 0);
    p_->EnableTicks();
    for (int i = 0; i < 17; ++i) p_->Delay(0.028);
    EXPECT_EQ(runs, 0);
    p_->Delay(0.028);
    EXPECT_EQ(runs, 1);
    // On after 10 edges, off, on again: it runs after 8 more.
    for (int i = 0; i < 10; ++i) p_->Delay(0.028);
    p_->DisableTicks();
    p_->Delay(3);
    p_->EnableTicks();
    for (int i = 0; i < 7; ++i) p_->Delay(0.028);
    EXPECT_EQ(runs, 1);
    p_->Delay(0.028);
    EXPECT_EQ(runs, 2);
}

TEST_F(PlatformTest, TheEventNeverNestsAndAPeriodDuringItsRunWaitsForItsEnd) {
    int runs = 0, depth = 0, deepest = 0;
    p_->SetTickHandler(1, [&] {
        ++runs;
        deepest = std::max(deepest, ++depth);
        // A handler that waits across a whole period.
        if (runs == 1) p_->Delay(1.1);
        --depth;
    });
    p_->EnableTicks();
    p_->Delay(1.0);  // 18 edges: the first run, whose own wait completes the next period
    EXPECT_EQ(runs, 1);
    p_->KeyWaiting();  // the next safe point after the handler returned
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(deepest, 1);
}

TEST_F(PlatformTest, ForegroundNotesReturnTenSoundTicksBeforeTheirEndBackgroundAtOnce) {
    // The speaker has been idle since the start: the click first waits for an edge, then
    // returns once 6 of its 16 sounding ticks have passed.
    p_->PlayNoteString("O5C64");
    const int64_t edge = TickEdgeNanos(100001) - TickEdgeNanos(100000);
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(backend_->Now(), edge + SoundTicksToNanos(6));
    // Background: the two notes are queued; the call waits only for the edge an idle speaker
    // needs.
    p_->Delay(1);
    const int64_t before = ticks();
    p_->PlayNoteString("MBO6C64O1C16");
    EXPECT_EQ(ticks(), before + 1);
    const int64_t queuedAt = backend_->Now();
    // The beep follows the hit sound in the queue and holds the game for 8 edges.
    p_->Beep();
    EXPECT_EQ(ticks(), before + 1 + 8);
    p_->Delay(1);
    ASSERT_EQ(backend_->playedTones().size(), 4u);
    const auto& t = backend_->playedTones();
    EXPECT_EQ(t[1].startNanos, queuedAt);
    EXPECT_EQ(t[2].startNanos, t[1].endNanos());
    EXPECT_EQ(t[3].startNanos, t[2].endNanos());
    EXPECT_EQ(t[3].tone, (Tone{1492, 144, 0}));
}

TEST_F(PlatformTest, EndProgramLetsTheQueuedTonesPlayFirst) {
    p_->PlayNoteString("MBO1C4");  // half a second of sound in the background
    const int64_t queued = backend_->Now();
    EXPECT_THROW(p_->EndProgram(), ProgramEnd);
    EXPECT_GE(backend_->Now(), queued + SoundTicksToNanos(291 - 36));
    EXPECT_TRUE(backend_->finished());
}

TEST_F(PlatformTest, RandomNumbersFollowTheirSeed) {
    p_->Randomize(0.0);
    EXPECT_EQ(p_->Random(), 0);
    EXPECT_DOUBLE_EQ(p_->Random(), 0.031379939522594213);
    EXPECT_DOUBLE_EQ(p_->Random(), 0.8610484669916332);
    p_->Randomize(1.0);
    EXPECT_EQ(p_->Random(), 0.240234375);
}

TEST(Clock, TheTimeOfDayMovesInWholeTicksAndFallsBackAtMidnight) {
    struct Case {
        int64_t startNanos;
        int64_t edges;
        double seconds;
    };
    const Case cases[] = {
        {50000000, 0, 0.0},                  // 00:00:00.05 is still tick 0
        {50000000, 1, 0.05492549321979919},  // one tick later
        {TickEdgeNanos(kTicksPerDay - 1), 0, static_cast<double>(kTicksPerDay - 1) * kTickSeconds},
        {TickEdgeNanos(kTicksPerDay - 1), 1, 0.0},  // midnight
        {TickEdgeNanos(kTicksPerDay - 1), 2, kTickSeconds},
    };
    for (const Case& c : cases) {
        TickClock clock(c.startNanos);
        for (int64_t i = 0; i < c.edges; ++i) clock.AdvanceOneEdge();
        EXPECT_DOUBLE_EQ(clock.ClockSeconds(), c.seconds);
    }
    // Edges are 65536/1193180 s apart to the nanosecond, with no drift over a day.
    EXPECT_EQ(TickEdgeNanos(1193180), 65536LL * kNanosPerSecond);
    for (int64_t k : {0LL, 1LL, 17LL, 1573039LL}) EXPECT_EQ(TickAt(TickEdgeNanos(k)), k);
}

TEST(SlowMachine, EdgesThatPassOutsideAWaitAreCountedAtTheNextCall) {
    struct Late : PlatformObserver {
        std::vector<std::pair<int64_t, int64_t>> late;  // tick, call
        int64_t outside = 0;
        void PassedLate(int64_t tick, int64_t call) override { late.emplace_back(tick, call); }
        void EdgePassed(int64_t, bool inWait) override { outside += !inWait; }
    } seen;
    // Each service call takes 30 ms: by the fourth call two edges have passed unseen, the first
    // at the second call (60 ms), the second at the fourth (120 ms).
    testing::SlowClock backend(30000000);
    Platform p(backend, "/nonexistent/NAJ.CAS");
    p.AddObserver(&seen);
    for (int i = 0; i < 4; ++i) p.KeyWaiting();
    EXPECT_EQ(p.ticksSinceStart(), 2);
    EXPECT_EQ(seen.outside, 2);
    EXPECT_EQ(seen.late, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 4}}));
}

TEST(ProgramEnd, TheRecordFileNamedByTheGameIsTheConfiguredOne) {
    testing::ScratchDir dir;
    HeadlessBackend backend;
    Platform p(backend, dir.path() + "/best");
    p.OpenRecordFile("NAJ.CAS", 4);
    p.CloseRecordFile();
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/best"));
}

// A demo's clock lines pass edges where the run the demo was kept from passed them: a late line on
// entry to its clock reading, a wait line at the end of the device wait of its reading.
TEST(ClockInput, DemoLinesPassEdgesAtTheirServiceCalls) {
    struct Seen : PlatformObserver {
        std::vector<std::string> events;
        void PassedLate(int64_t tick, int64_t call) override {
            events.push_back("late " + std::to_string(tick) + " " + std::to_string(call));
        }
        void WaitedLonger(int64_t tick, int64_t call) override {
            events.push_back("wait " + std::to_string(tick) + " " + std::to_string(call));
        }
    } seen;
    Demo demo;
    demo.clock = {{DemoClock::Kind::Late, 4, 3, 0}, {DemoClock::Kind::Wait, 20, 4, 0}};
    HeadlessBackend backend;
    Platform p(backend, "/nonexistent/NAJ.CAS", &demo);
    p.AddObserver(&seen);
    p.SetGraphicsMode();
    p.KeyWaiting();
    p.PlotPoint(1, 1, 15);  // drawing reads no clock, and is not counted
    p.KeyWaiting();
    EXPECT_EQ(p.ticksSinceStart(), 0);
    p.KeyWaiting();  // reading 3
    EXPECT_EQ(p.ticksSinceStart(), 4);
    p.Beep();  // reading 4: an idle speaker waits for an edge, then 8 edges, then to edge 20
    EXPECT_EQ(p.ticksSinceStart(), 20);
    p.Beep();  // no line: idle again, an edge and 8 more
    EXPECT_EQ(p.ticksSinceStart(), 29);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"late 4 3", "wait 20 4"}));
}

// On a real clock, a speaker heard late makes the waits for a sound longer, and says so.
TEST(ClockInput, ALateSpeakerMakesTheForegroundWaitLonger) {
    struct LateSpeaker : testing::SlowClock {
        LateSpeaker() : SlowClock(0) {
            sound.latency = [] { return int64_t{60000000}; };  // 60 ms
        }
        Speaker& speaker() override { return sound; }
        testing::FakeSpeaker sound;
    } backend;
    struct Seen : PlatformObserver {
        std::vector<std::pair<int64_t, int64_t>> waits;
        void WaitedLonger(int64_t tick, int64_t call) override { waits.emplace_back(tick, call); }
    } seen;
    Platform p(backend, "/nonexistent/NAJ.CAS");
    p.AddObserver(&seen);
    // The click starts on edge 1 and returns about 10 ms later; heard 60 ms late, the wait goes
    // on past edge 2.
    p.PlayNoteString("O5C64");
    EXPECT_EQ(p.ticksSinceStart(), 2);
    EXPECT_EQ(seen.waits, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}}));
}

// A sound device that has not yet taken a sound (a sink waking up) plays it later: the click's
// foreground wait lasts until it has been heard, and so does the end of the program for the tones
// queued; a device that never wakes holds the game for three seconds at most, and a closed window
// ends the program at once.
TEST(ClockInput, ASleepingSoundDeviceIsWaitedFor) {
    constexpr int64_t kMs = 1000000;
    // Once awake, it plays what was due from where it stood: a sound is heard as late as the
    // device woke, and its latency.
    struct SleepingDevice : testing::SlowClock {
        explicit SleepingDevice(int64_t wakes) : SlowClock(0), wakes_(wakes) {
            sound.latency = [this] { return 20 * kMs + (awake() ? wakes_ : 0); };
            sound.taken = [this](int64_t t) { return awake() && HeadlessBackend::Now() >= t; };
        }
        bool awake() { return HeadlessBackend::Now() >= wakes_; }
        Speaker& speaker() override { return sound; }
        bool QuitRequested() override { return closed; }
        testing::FakeSpeaker sound;
        int64_t wakes_;
        bool closed = false;
    };
    struct Seen : PlatformObserver {
        std::vector<std::pair<int64_t, int64_t>> waits;
        void WaitedLonger(int64_t tick, int64_t call) override { waits.emplace_back(tick, call); }
    };
    const int64_t never = INT64_MAX;
    // The click starts on edge 1 (54.9 ms) and is done, for the game, 10.3 ms later.
    const struct {
        const char* name;
        int64_t wakes;
        int64_t clickHeardBy;  // run time at which the foreground call returns, at the least
        int64_t ticks;         // the tick it returns on
    } cases[] = {
        {"awake", 0, 85 * kMs, 1},
        {"wakes after a second", 1000 * kMs, 1085 * kMs, 19},
        {"never wakes", never, 3065 * kMs, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepingDevice device(c.wakes);
        Seen seen;
        Platform p(device, "/nonexistent/NAJ.CAS");
        p.AddObserver(&seen);
        p.PlayNoteString("O5C64");
        EXPECT_GE(device.Now(), c.clickHeardBy);
        EXPECT_LT(device.Now(), c.clickHeardBy + 10 * kMs);
        EXPECT_EQ(p.ticksSinceStart(), c.ticks);
        using Waits = std::vector<std::pair<int64_t, int64_t>>;
        const Waits longer = c.ticks > 1 ? Waits{{c.ticks, 1}} : Waits{};
        EXPECT_EQ(seen.waits, longer);
    }

    // The hit sound queued in the background at the start (on edge 1, for 154.5 ms), and the
    // program ended at once.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the window closed" : "Esc");
        SleepingDevice device(1000 * kMs);
        Platform p(device, "/nonexistent/NAJ.CAS");
        p.PlayNoteString("MBO6C64O1C16");
        device.closed = closed;
        EXPECT_THROW(p.EndProgram(), ProgramEnd);
        if (closed) {
            EXPECT_LT(device.Now(), 1000 * kMs);  // not for the device
        } else {
            EXPECT_GE(device.Now(), 1229 * kMs);
            EXPECT_LT(device.Now(), 1240 * kMs);
        }
    }
}

// Someone watching a demo in a window ends it with Esc at the next wait, whether the window's
// clock is live or paced by the demo; the demo's own keys go on meanwhile. A replay on a virtual
// clock never takes keys from the keyboard.
TEST(DemoInput, EscTypedWhileADemoPlaysInAWindowEndsTheRun) {
    struct Typist : testing::SlowClock {
        Typist(bool realTime, bool escEndsDemo)
            : SlowClock(0), realTime_(realTime), escEndsDemo_(escEndsDemo) {}
        bool RealTime() const override { return realTime_; }
        bool EscEndsDemo() const override { return escEndsDemo_; }
        void TakeKeys(int64_t tick, std::vector<std::string>& codes) override {
            if (tick == 5) codes.push_back("\x1B");
            if (tick == 6) codes.push_back("q");
        }
        bool realTime_;
        bool escEndsDemo_;
    };
    struct Case {
        const char* name;
        bool realTime;
        bool escEndsDemo;
    } cases[] = {
        {"a window on the real clock", true, true},
        {"a window on the clock the demo paces", false, true},
        {"a virtual clock", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typist backend(c.realTime, c.escEndsDemo);
        Demo demo;
        demo.keys = {{3, "a", 0}, {40, "b", 0}};
        Platform p(backend, "/nonexistent/NAJ.CAS", &demo);
        std::string read;
        bool ended = false;
        try {
            for (int i = 0; i < 20; ++i) {
                p.Delay(1.0 / 18.2);
                while (p.KeyWaiting()) read += p.ReadKey();
            }
        } catch (const ProgramEnd&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.escEndsDemo);
        EXPECT_EQ(p.ticksSinceStart(), c.escEndsDemo ? 5 : 20);
        EXPECT_EQ(read, "a");  // never the typed keys
    }
}

// A session picked up where it stood (a saved state) plays the demo of the session so far up to
// its tick and the keyboard from the next: the keys typed while the demo's part plays are not the
// session's, nor are the demo's keys and Ctrl+Break after it. Esc from the keyboard is then a key
// like any other.
TEST(DemoInput, ASessionPickedUpTakesTheDemoUpToItsTickAndTheKeyboardAfter) {
    struct Typist : HeadlessBackend {
        void TakeKeys(int64_t tick, std::vector<std::string>& codes) override {
            tick_ = tick;
            if (tick == 5) codes.push_back("x");
            if (tick == 11) codes.push_back("y");
            if (tick == 14) codes.push_back("\x1B");
        }
        bool TakeBreak() override { return tick_ == 16; }
        int64_t tick_ = 0;
    };
    struct Breaks : PlatformObserver {
        void BreakNoticed(int64_t tick) override { at = tick; }
        int64_t at = -1;
    };
    const struct {
        const char* name;
        std::optional<int64_t> liveAfter;
        std::string read;
        int64_t breakAt;  // Ctrl+Break ends the program at its next key read
    } cases[] = {
        {"the demo played whole", std::nullopt, "ab", 12},
        {"picked up at tick 10", 10, "aby\x1B", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Typist backend;
        Demo demo;
        demo.keys = {{3, "a", 0}, {10, "b", 0}, {12, "c", 0}};
        demo.breakTick = 12;
        Breaks breaks;
        Platform p(backend, "/nonexistent/NAJ.CAS", &demo, nullptr, c.liveAfter);
        p.AddObserver(&breaks);
        std::string read;
        try {
            for (int i = 0; i < 20; ++i) {
                p.Delay(1.0 / 18.2);
                while (p.KeyWaiting()) read += p.ReadKey();
            }
        } catch (const ProgramEnd&) {
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(breaks.at, c.breakAt);
    }
}

// A back end that sees no picture after a clear (a saved state's session played again), and
// hears when one left undrawn is needed.
struct UnseenBackend : HeadlessBackend {
    bool DrawsAfterClear(int64_t clears) override { return clears < undrawnFrom; }
    void UndrawnPictureNeeded() override { ++needed; }
    int64_t undrawnFrom = 1;
    int needed = 0;
};

// Every drawing operation marks the blocks it drew in, so a display that compares only those
// misses no pixel; and left undrawn, it moves the drawing state (the last point, the text cursor)
// exactly as it does drawn, and touches no pixel.
TEST(PlatformDrawing, EachOperationMarksWhereItDrewAndUndrawnMovesTheStateAlike) {
    static const uint16_t kGlyph[] = {0x8001, 0, 0x00FF, 0};
    static const uint16_t kBlank[] = {0, 0};
    static int16_t image[4 + 8 * 4 * 2];
    // `drawsUnseen`: one of the rare operations, which draw on a picture no one sees.
    const struct {
        const char* name;
        void (*op)(Platform&);
        bool drawsUnseen = false;
    } cases[] = {
        {"a point", [](Platform& p) { p.PlotPoint(5, 470, 3); }},
        {"a line from the last point",
         [](Platform& p) {
             p.DrawLine(std::nullopt, {630, 2});
         }},
        {"a box",
         [](Platform& p) {
             p.DrawLine(Point{100, 100}, {40, 300}, 2, LineForm::Box);
         }},
        {"a filled box partly off the screen",
         [](Platform& p) {
             p.DrawLine(Point{600, 400}, {700, 500}, 4, LineForm::FilledBox);
         }},
        {"a styled line",
         [](Platform& p) {
             p.DrawLine(Point{10, 10}, {200, 13}, 5, {}, 0xF0F0);
         }},
        {"a glyph across two blocks", [](Platform& p) { p.DrawGlyph(20, 200, kGlyph, 3, 14); }},
        {"a glyph at the right edge", [](Platform& p) { p.DrawGlyph(630, 470, kGlyph, 4, 9); }},
        {"a glyph with no bit set", [](Platform& p) { p.DrawGlyph(30, 20, kBlank, 2, 9); }},
        {"a circle", [](Platform& p) { p.DrawCircle(320, 240, 50.4, 15); }},
        {"a circle's radii", [](Platform& p) { p.DrawCircle(100, 400, 30, 12, -0.5, -2.0); }},
        {"a circle of radius 0.4", [](Platform& p) { p.DrawCircle(639, 0, 0.4, 11); }},
        {"a fill inside a box",
         [](Platform& p) {
             p.DrawLine(Point{400, 100}, {500, 150}, 9, LineForm::Box);
             p.FloodFill(450, 120, 10, 9);
         }},
        {"an image put",
         [](Platform& p) {
             p.DrawLine(Point{0, 0}, {7, 7}, 6, LineForm::FilledBox);
             p.CaptureSprite(0, 0, 7, 7, image);
             p.PutSprite(600, 440, image, PutAction::Xor);
         }},
        {"text",
         [](Platform& p) {
             p.SetTextCursor(30, 78);
             p.PrintText("END");
             p.PrintNewline();
         },
         true},
        {"a shape string",
         [](Platform& p) {
             p.PlotPoint(561, 462);
             p.RunShapeString("C15F2E3");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessBackend seen;
        Platform drawn(seen);
        UnseenBackend unseen;
        Platform undrawn(unseen);
        for (Platform* p : {&drawn, &undrawn}) {
            p->SetGraphicsMode();
            p->DrawLine(Point{0, 300}, {639, 310}, 7, LineForm::FilledBox);
            p->PlotPoint(50, 60);
            // Presented: nothing is marked.
            p->Delay(0.028);
            ASSERT_TRUE(p->surface().drawn.empty());
        }
        // The drawn: every pixel that changed lies in a block marked.
        const auto before = std::make_unique<ScreenSurface>(drawn.surface());
        c.op(drawn);
        const ScreenSurface& after = drawn.surface();
        size_t changed = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (after.at(x, y) == before->at(x, y)) continue;
                ++changed;
                const uint32_t band = after.drawn.bands[static_cast<size_t>(y / 8)];
                ASSERT_TRUE(band >> (x / 32) & 1) << x << "," << y;
            }
        }
        // The undrawn, from a clear that its back end does not show.
        undrawn.ClearScreen();
        drawn.ClearScreen();
        const auto cleared = std::make_unique<ScreenSurface>(undrawn.surface());
        c.op(drawn);
        c.op(undrawn);
        const DrawingState& a = drawn.surface().state;
        const DrawingState& b = undrawn.surface().state;
        EXPECT_EQ(b.lastPoint, a.lastPoint);
        EXPECT_EQ(b.textRow, a.textRow);
        EXPECT_EQ(b.textColumn, a.textColumn);
        EXPECT_EQ(b.drawColour, a.drawColour);
        EXPECT_EQ(b.penColour, a.penColour);
        // The operations of every frame touch nothing.
        if (!c.drawsUnseen) {
            EXPECT_EQ(undrawn.surface().pixels, cleared->pixels);
        }
        EXPECT_EQ(unseen.needed, 0);
    }
}

// An image captured from a picture left undrawn, put where the picture is seen again, is told to
// the back end (the picture is not the run's); captured again once seen, it is the run's.
TEST(PlatformDrawing, AnImageCapturedUndrawnAndPutSeenIsTold) {
    static int16_t image[4 + 8 * 4 * 2];
    static int16_t other[4 + 8 * 4 * 2];
    UnseenBackend backend;
    backend.undrawnFrom = 2;
    Platform p(backend);
    p.SetGraphicsMode();
    p.ClearScreen();  // 1: seen
    p.CaptureSprite(0, 0, 7, 7, other);
    p.ClearScreen();                     // 2: unseen
    p.CaptureSprite(0, 0, 7, 7, image);  // the cleared screen: known still
    p.PutSprite(10, 10, image, PutAction::Copy);
    p.CaptureSprite(0, 0, 7, 7, image);  // after a put left undrawn: stale
    backend.undrawnFrom = 100;
    p.ClearScreen();  // 3: seen
    p.PutSprite(10, 10, other, PutAction::Copy);
    EXPECT_EQ(backend.needed, 0);
    p.PutSprite(10, 10, image, PutAction::Copy);
    EXPECT_EQ(backend.needed, 1);
    p.CaptureSprite(0, 0, 7, 7, image);
    p.PutSprite(10, 10, image, PutAction::Copy);
    EXPECT_EQ(backend.needed, 1);
}

}  // namespace
}  // namespace naj

namespace naj {
namespace {

// Edges passed many at once count the one-second event down as the same edges one by one do:
// from every point of its countdown, for runs shorter than it, reaching it, and over several
// periods; switched off it stands.
TEST(SecondEventEdges, ManyAtOnceCountAsOneByOne) {
    for (const bool enabled : {true, false}) {
        for (int64_t before = 0; before < 20; ++before) {
            for (const int64_t n : {1, 2, 5, 16, 17, 18, 19, 35, 36, 37, 100, 1000}) {
                SCOPED_TRACE(std::to_string(before) + " edges in, then " + std::to_string(n) +
                             (enabled ? "" : ", switched off"));
                SecondEvent once;
                SecondEvent many;
                for (SecondEvent* e : {&once, &many}) {
                    e->SetTickHandler(1, [] {});
                    e->EnableTicks();
                    for (int64_t i = 0; i < before; ++i) e->OnEdge();
                    e->RunPending();
                    if (!enabled) e->DisableTicks();
                }
                for (int64_t i = 0; i < n; ++i) once.OnEdge();
                many.OnEdges(n);
                EXPECT_EQ(many.countdown(), once.countdown());
                EXPECT_EQ(many.pending(), once.pending());
            }
        }
    }
}

}  // namespace
}  // namespace naj
