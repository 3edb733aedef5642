// The window back end on SDL's dummy video and audio drivers: no display is needed, the events
// are pushed into SDL's queue as a window would deliver them. Builds without the window back end
// leave this file empty.
#ifdef NAJCAS_HAVE_SDL

#include "backends/sdl/sdl_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "backends/input/held_keys.h"
#include "backends/picture/png_writer.h"
#include "runtime/clock.h"
#include "runtime/keys.h"
#include "runtime/surface.h"
#include "support/files.h"

namespace naj {
namespace {

namespace fs = std::filesystem;

const std::string kRight("\0M", 2);
const std::string kLeft("\0K", 2);
constexpr int64_t kMs = 1000000;

void PushKey(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushFocusLost(SDL_Window* window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

std::string Title(const SdlBackend& b) {
    return SDL_GetWindowTitle(b.window());
}

// A scratch directory that is also the current directory while the test runs, since screenshots
// land in the current directory.
class SdlBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        backend_.reset();
        fs::current_path(previous_);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }

    SdlBackend& Open(const SdlOptions& options = {}) {
        std::string error;
        backend_ = SdlBackend::Create(options, error);
        EXPECT_TRUE(backend_) << error;
        if (!backend_) throw std::runtime_error("no backend: " + error);
        return *backend_;
    }

    testing::ScratchDir scratch_{"najcas-sdl"};
    const fs::path dir_ = scratch_.path();
    fs::path previous_;
    std::unique_ptr<SdlBackend> backend_;
};

TEST_F(SdlBackendTest, WithoutADisplayCreateFailsWithOneLine) {
    setenv("SDL_VIDEODRIVER", "no-such-display", 1);
    std::string error;
    EXPECT_EQ(SdlBackend::Create(SdlOptions{}, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(SdlBackendTest, WaitUntilReturnsNoEarlierThanTheDeadline) {
    SdlBackend& b = Open();
    EXPECT_TRUE(b.RealTime());
    // Deadlines that fall in the coarse wait, in the fine sleep, and that have passed already.
    for (const int64_t ahead : {30 * kMs, 3 * kMs, kMs / 2, int64_t{0}, -5 * kMs}) {
        SCOPED_TRACE(ahead);
        const int64_t deadline = b.Now() + ahead;
        b.WaitUntil(deadline);
        EXPECT_GE(b.Now(), deadline);
    }
    // Run time counts from the start; the start is a time of day.
    EXPECT_GE(b.StartNanosSinceMidnight(), 0);
    EXPECT_LT(b.StartNanosSinceMidnight(), kNanosPerDay);
}

TEST_F(SdlBackendTest, KeysPressedBetweenEdgesEnterTheQueueAtTheNextEdge) {
    SdlBackend& b = Open();
    std::vector<std::string> codes;
    PushKey(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    PushKey(SDLK_KP_4, SDL_SCANCODE_KP_4);                     // the keypad's left arrow
    PushKey(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, true);  // a repeat of a held key
    b.WaitUntil(b.Now() + kMs);  // the wait takes the events; they are handed over at an edge
    b.TakeKeys(1, codes);
    EXPECT_EQ(codes, (std::vector<std::string>{kRight, kLeft, kRight}));
    // Handed over once: the next edge brings nothing new.
    codes.clear();
    b.TakeKeys(2, codes);
    EXPECT_TRUE(codes.empty());
}

TEST_F(SdlBackendTest, HotkeysStayWithTheWindowCtrlBreakIsABreakAndCtrlCQuits) {
    SdlBackend& b = Open();
    std::vector<std::string> codes;
    ScreenSurface surface;
    SetGraphicsMode(surface);
    b.Present(surface, true);
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // full screen on
    PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // and off again
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL);
    PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    b.TakeKeys(1, codes);
    EXPECT_EQ(codes, std::vector<std::string>{"\x1B"});
    EXPECT_TRUE(b.TakeBreak());
    EXPECT_FALSE(b.TakeBreak());  // reported once
    EXPECT_FALSE(b.QuitRequested());
    // Ctrl+C ends the program at once, wherever the game is waiting.
    PushKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
    codes.clear();
    b.TakeKeys(2, codes);
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(b.QuitRequested());
}

TEST_F(SdlBackendTest, PrintScreenSavesWhatWasPresented) {
    SdlBackend& b = Open();
    ScreenSurface surface;
    SetGraphicsMode(surface);
    DrawLine(surface, Point{10, 20}, Point{29, 39}, 12, LineForm::FilledBox);
    PlotPoint(surface, 639, 479, 9);
    b.Present(surface, true);
    // Drawn after the present: not on the screen yet, so not in the shot.
    PlotPoint(surface, 0, 0, 15);
    b.Present(surface, false);
    PushKey(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
    std::vector<std::string> codes;
    b.TakeKeys(1, codes);
    EXPECT_TRUE(codes.empty());

    fs::path shot;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) shot = e.path();
    ASSERT_FALSE(shot.empty()) << "no screenshot written";
    const std::string name = shot.filename().string();
    // najcas-YYYYMMDD-HHMMSS.png
    EXPECT_EQ(name.size(), std::string("najcas-20240101-120000.png").size()) << name;
    EXPECT_EQ(name.rfind("najcas-", 0), 0u) << name;
    const PngImage png = ReadPng(shot.string());
    ASSERT_EQ(png.width, kScreenWidth);
    ASSERT_EQ(png.height, kScreenHeight);
    EXPECT_EQ(png.indices[20 * kScreenWidth + 10], 12);
    EXPECT_EQ(png.indices[39 * kScreenWidth + 29], 12);
    EXPECT_EQ(png.indices[479 * kScreenWidth + 639], 9);
    EXPECT_EQ(png.indices[0], 0);

    // A second shot in the same second does not overwrite the first.
    PushKey(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
    b.TakeKeys(2, codes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(SdlBackendTest, ClosingTheWindowOrATerminatingSignalAsksToQuit) {
    {
        SdlBackend& b = Open();
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        b.WaitUntil(b.Now() + 50 * kMs);
        EXPECT_TRUE(b.QuitRequested());
        backend_.reset();
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        SdlBackend& b = Open();
        EXPECT_FALSE(b.QuitRequested());
        std::raise(sig);
        EXPECT_TRUE(b.QuitRequested());
        // The wait ends at once rather than at its deadline an hour away.
        b.WaitUntil(b.Now() + 3600 * kNanosPerSecond);
        backend_.reset();
    }
}

TEST_F(SdlBackendTest, APlayedDemoStartsAtItsTimeOfDay) {
    SdlOptions options;
    options.startOfDay = 36000 * kNanosPerSecond;  // 10:00:00
    SdlBackend& b = Open(options);
    EXPECT_EQ(b.StartNanosSinceMidnight(), *options.startOfDay);
    EXPECT_GE(b.Now(), 0);
    EXPECT_LT(b.Now(), kNanosPerSecond);
}

// A played demo's run time is the demo's: it moves only in waits, to their deadlines, which the
// real clock paces; a stall between two waits passes no time the game would see.
TEST_F(SdlBackendTest, APlayedDemoRunsOnItsOwnClockPacedByTheRealOne) {
    SdlOptions options;
    options.startOfDay = 36000 * kNanosPerSecond;
    options.playingDemo = true;
    // The demo's pace starts when the window opens, so the first wait is measured from before.
    const int64_t wallBefore = MonotonicNanos();
    SdlBackend& b = Open(options);
    EXPECT_FALSE(b.RealTime());
    EXPECT_TRUE(b.EscEndsDemo());
    EXPECT_EQ(b.StartNanosSinceMidnight(), *options.startOfDay);
    EXPECT_EQ(b.Now(), 0);
    b.WaitUntil(30 * kMs);
    EXPECT_EQ(b.Now(), 30 * kMs);
    EXPECT_GE(MonotonicNanos() - wallBefore, 30 * kMs);
    const timespec stall{0, static_cast<long>(150 * kMs)};
    nanosleep(&stall, nullptr);
    EXPECT_EQ(b.Now(), 30 * kMs);
    // After the stall the demo goes on at its pace: the next wait is a whole one.
    // (The wait to 40 ms ends at once, late, and its pace starts afresh where it ended: after
    // this reading.)
    const int64_t wallNext = MonotonicNanos();
    b.WaitUntil(40 * kMs);
    EXPECT_EQ(b.Now(), 40 * kMs);
    b.WaitUntil(60 * kMs);
    EXPECT_EQ(b.Now(), 60 * kMs);
    EXPECT_GE(MonotonicNanos() - wallNext, 20 * kMs);
}

// Today's run is a live session whose clock starts at the day's start: run time is real time,
// the time of day the game sees starts there, and the title names the day.
TEST_F(SdlBackendTest, TodaysRunIsLiveFromTheDaysStartAndTheTitleNamesTheDay) {
    SdlOptions options;
    options.startOfDay = 86399 * kNanosPerSecond;
    options.todaysRun = "2026-12-31";
    SdlBackend& b = Open(options);
    EXPECT_TRUE(b.RealTime());
    EXPECT_EQ(b.StartNanosSinceMidnight(), 86399 * kNanosPerSecond);
    EXPECT_EQ(Title(b),
              "NAJ \xC4\x8C"
              "AS \xE2\x80\x94 today's run, 2026-12-31");
    // Live: run time goes on by itself, outside any wait.
    const int64_t before = b.Now();
    const timespec pause{0, static_cast<long>(20 * kMs)};
    nanosleep(&pause, nullptr);
    EXPECT_GE(b.Now() - before, 20 * kMs);
}

TEST_F(SdlBackendTest, TheSpeakerTakesTheTonesWithOrWithoutADevice) {
    struct Case {
        const char* name;
        bool mute;
        bool playingDemo;
    } cases[] = {
        {"dummy sound device", false, false},
        {"muted", true, false},
        {"a played demo on the dummy sound device", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mute = c.mute;
        SdlOptions options;
        options.mute = mute;
        options.playingDemo = c.playingDemo;
        SdlBackend& b = Open(options);
        EXPECT_EQ(b.hasSound(), !mute);
        const int64_t start = b.Now();
        Speaker& speaker = b.speaker();
        ASSERT_TRUE(speaker.tones().Push(ScheduledTone{Tone{564, 16, 2}, start}));
        ASSERT_TRUE(speaker.tones().Push(ScheduledTone{Tone{9039, 63, 9}, start + 31 * kMs}));
        // Played tones leave the queue; the device's thread may need a while to come round. The
        // platform tells the speaker where the clock stands after each wait.
        for (int i = 0; i < 500 && !speaker.tones().empty(); ++i) {
            b.WaitUntil(b.Now() + 10 * kMs);
            speaker.Reached(b.Now());
        }
        EXPECT_TRUE(speaker.tones().empty());
        EXPECT_GE(speaker.latencyNanos(), 0);
        b.Finish(0, 1);
        backend_.reset();
    }
}

// The clock stops at a pause and goes on from where it stood: the game finds itself where it was
// when the pause began, however long it lasted.
TEST_F(SdlBackendTest, PauseStopsTheClockUntilAKeyWhichTheGameNeverSees) {
    SdlBackend& b = Open();
    std::string pausedTitle;
    constexpr int64_t kPaused = 60 * kMs;
    // The player, while the game stands paused: looks at the title, waits, presses a key.
    std::thread player([&] {
        while (!b.paused()) std::this_thread::yield();
        pausedTitle = Title(b);
        const timespec ts{0, static_cast<long>(kPaused)};
        nanosleep(&ts, nullptr);
        PushKey(SDLK_x, SDL_SCANCODE_X);
    });
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    const int64_t wallBefore = MonotonicNanos();
    const int64_t runBefore = b.Now();
    std::vector<std::string> codes;
    b.TakeKeys(1, codes);  // pauses here, at an edge taking its keys
    const int64_t runAfter = b.Now();
    const int64_t wallAfter = MonotonicNanos();
    player.join();
    EXPECT_FALSE(b.paused());
    EXPECT_TRUE(codes.empty());
    EXPECT_NE(pausedTitle.find("paused"), std::string::npos) << pausedTitle;
    EXPECT_EQ(Title(b).find("paused"), std::string::npos) << Title(b);
    EXPECT_LE(runAfter - runBefore, wallAfter - wallBefore - kPaused);
}

TEST_F(SdlBackendTest, WhatEndsAPauseAndWhatDoesNot) {
    const std::string kY("y");
    // Modifiers alone do not end a pause, and neither do the window's hotkeys; the first key
    // with a code does, and the key after it is the game's.
    SdlBackend& b = Open();
    ScreenSurface surface;
    SetGraphicsMode(surface);
    b.Present(surface, true);
    std::vector<std::string> codes;
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PushKey(SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL);     // a screenshot, still paused
    PushKey(SDLK_x, SDL_SCANCODE_X, KMOD_NONE, true);  // a repeat of a key held into the pause
    PushKey(SDLK_x, SDL_SCANCODE_X);
    PushKey(SDLK_y, SDL_SCANCODE_Y);
    b.TakeKeys(1, codes);
    EXPECT_EQ(codes, std::vector<std::string>{kY});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // Losing the focus pauses as the Pause key does, unless the player said otherwise.
    for (const bool focusPause : {true, false}) {
        SCOPED_TRACE(focusPause ? "focus pause" : "no focus pause");
        SdlOptions options;
        options.focusPause = focusPause;
        backend_.reset();
        SdlBackend& c = Open(options);
        PushFocusLost(c.window());
        PushKey(SDLK_y, SDL_SCANCODE_Y);
        codes.clear();
        c.WaitUntil(c.Now() + kMs);
        c.TakeKeys(1, codes);
        EXPECT_EQ(codes, focusPause ? std::vector<std::string>{} : std::vector<std::string>{kY});
    }

    // Ctrl+Break ends a pause and breaks; closing the window ends it and quits.
    backend_.reset();
    SdlBackend& d = Open();
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL);
    d.TakeKeys(1, codes);
    EXPECT_TRUE(d.TakeBreak());
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    d.WaitUntil(d.Now() + 3600 * kNanosPerSecond);
    EXPECT_TRUE(d.QuitRequested());
}

TEST_F(SdlBackendTest, TheTitleSaysADemoPlaysAndNamesAScreenshotForAMoment) {
    SdlOptions options;
    options.playingDemo = true;
    SdlBackend& b = Open(options);
    const std::string plain = Title(b);
    EXPECT_NE(plain.find("demo"), std::string::npos) << plain;
    ScreenSurface surface;
    SetGraphicsMode(surface);
    b.Present(surface, true);
    PushKey(SDLK_F5, SDL_SCANCODE_F5, KMOD_RCTRL);
    ::testing::internal::CaptureStdout();
    std::vector<std::string> codes;
    b.TakeKeys(1, codes);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(codes.empty());
    fs::path shot;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) shot = e.path();
    ASSERT_FALSE(shot.empty()) << "no screenshot written";
    const std::string name = shot.filename().string();
    EXPECT_NE(Title(b).find(name), std::string::npos) << Title(b);
    EXPECT_NE(Title(b).find("demo"), std::string::npos) << Title(b);
    EXPECT_NE(said.find(name), std::string::npos) << said;
    // The name goes from the title after a moment.
    b.WaitUntil(b.Now() + 2100 * kMs);
    b.TakeKeys(2, codes);
    EXPECT_EQ(Title(b), plain);
}

TEST_F(SdlBackendTest, AScaleLargerThanTheDesktopIsReducedToTheLargestThatFits) {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    SDL_Quit();
    // What the back end tells the program, which words it for the player.
    static std::vector<std::array<int, 4>> told;
    told.clear();
    SdlOptions options;
    options.scale = 16;
    options.scaleReduced = [](int asked, int width, int height, int fitting) {
        told.push_back({asked, width, height, fitting});
    };
    SdlBackend& b = Open(options);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(b.window(), &w, &h);
    EXPECT_LE(w, usable.w);
    EXPECT_LE(h, usable.h);
    EXPECT_EQ(w * kScreenHeight, h * kScreenWidth);  // a whole scale still
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (std::array<int, 4>{16, usable.w, usable.h, w / kScreenWidth}));
}

// A gamepad plugged in while the game runs: its buttons and its stick are the keys that start a
// game, steer, leave the rings and end the program.
TEST_F(SdlBackendTest, AGamepadDrivesTheGameWithTheKeysOfTheKeyboard) {
    const std::string kSpace(" ");
    const std::string kEsc("\x1B");
    const std::string kUp("\0H", 2);
    SdlBackend& b = Open();
    std::vector<std::string> codes;
    auto take = [&] {
        codes.clear();
        b.WaitUntil(b.Now() + kMs);
        b.TakeKeys(1, codes);
        return codes;
    };
    // The back end looks for gamepads in its first idle moment.
    b.WaitUntil(b.Now() + 20 * kMs);
    const int device = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    take();
    EXPECT_EQ(b.gamepads(), 1u);
    auto button = [&](SDL_GameControllerButton which, bool down) {
        SDL_JoystickSetVirtualButton(pad, which, down ? 1 : 0);
    };

    // Every face and shoulder button is any key: the space bar. The guide button gives nothing.
    for (const auto face :
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
          SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
          SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}) {
        button(face, true);
        EXPECT_EQ(take(), std::vector<std::string>{kSpace});
        button(face, false);
        EXPECT_EQ(take(), std::vector<std::string>{});
    }
    button(SDL_CONTROLLER_BUTTON_GUIDE, true);
    EXPECT_EQ(take(), std::vector<std::string>{});
    button(SDL_CONTROLLER_BUTTON_GUIDE, false);

    // The D-pad steers; held, it repeats after the delay, let go it stops.
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(take(), std::vector<std::string>{kRight});
    b.WaitUntil(b.Now() + HeldKeys::kRepeatDelay + 2 * HeldKeys::kRepeatPeriod);
    take();
    EXPECT_GE(codes.size(), 1u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kRight), static_cast<long>(codes.size()));
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    take();
    b.WaitUntil(b.Now() + HeldKeys::kRepeatDelay + 2 * HeldKeys::kRepeatPeriod);
    EXPECT_EQ(take(), std::vector<std::string>{});

    // So does the left stick, past the middle's dead zone.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767);
    EXPECT_EQ(take(), std::vector<std::string>{kLeft});
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    EXPECT_EQ(take(), std::vector<std::string>{kUp});
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -6000);  // near the middle
    EXPECT_EQ(take(), std::vector<std::string>{});
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);

    // Start leaves the rings, Back is Esc; a pause ends with any button.
    button(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(take(), std::vector<std::string>{kSpace});
    button(SDL_CONTROLLER_BUTTON_START, false);
    PushKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    std::thread player([&] {
        while (!b.paused()) std::this_thread::yield();
        button(SDL_CONTROLLER_BUTTON_B, true);
    });
    EXPECT_EQ(take(), std::vector<std::string>{});
    player.join();
    button(SDL_CONTROLLER_BUTTON_B, false);
    button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(take(), std::vector<std::string>{kEsc});

    // Unplugged: gone, and nothing stays held.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    take();
    EXPECT_EQ(b.gamepads(), 0u);
}

}  // namespace
}  // namespace naj

#endif  // NAJCAS_HAVE_SDL
