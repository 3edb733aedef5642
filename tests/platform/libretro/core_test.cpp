// The libretro core in a small frontend of the tests' own: the core is loaded with dlopen and
// driven through its C interface with scripted keys and pad, and every frame and sample it gives
// is kept. Its frames are the headless shots of the same moments, its samples the headless WAV's,
// its trace the headless trace; the best time lives in its save RAM; a state saved part way and
// loaded in a fresh core goes on to the same game; reset starts over; and loading, unloading and
// loading again starts no thread and leaves nothing behind (the sanitizers' build checks memory).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/libretro/libretro_api.h"
#include "platform/picture/png_writer.h"
#include "platform/surface.h"
#include "support/child_process.h"
#include "support/libretro_frontend.h"
#include "support/run_program.h"

namespace naj::testing {
namespace {

namespace fs = std::filesystem;

// The first game of the autoplayer's long demo, to its game over, its best time and the next
// title screen.
std::string ShortDemo() {
    std::istringstream in(ReadFile(std::string(NAJCAS_SOURCE_DIR) + "/bench/long.demo"));
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("end ", 0) == 0) continue;
        if (line.rfind("key ", 0) == 0 && std::stoll(line.substr(4)) > 2690) continue;
        text += line + "\n";
    }
    return text + "end 2700\n";
}

struct Headless {
    std::string trace;
    std::vector<int16_t> samples;
    std::string dir;
};

// The same demo headless, with a shot at every tick.
Headless RunHeadless(const ScratchDir& scratch, const std::string& demo, bool shots) {
    const std::string dir = scratch.path();
    std::ofstream(dir + "/demo.txt") << demo;
    std::vector<std::string> args = {"--play",      "demo.txt",    "--headless", "--trace",
                                     "trace.jsonl", "--audio-out", "sound.wav"};
    if (shots) args.insert(args.end(), {"--shots", "shots", "--shot-every", "1"});
    const ChildResult r = RunChild(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    Headless h;
    h.trace = ReadFile(dir + "/trace.jsonl");
    const std::string wav = ReadFile(dir + "/sound.wav");
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        h.samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                                 static_cast<uint8_t>(wav[i + 1]) << 8));
    }
    h.dir = dir;
    return h;
}

// The lines of a trace before tick `until`.
std::string Before(const std::string& trace, int64_t until) {
    std::istringstream in(trace);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (std::stoll(line.substr(std::strlen("{\"tick\":"))) < until) kept += line + "\n";
    }
    return kept;
}

class ScopedTrace {
  public:
    explicit ScopedTrace(const std::string& path) : path_(path) {
        ::setenv("NAJCAS_LIBRETRO_TRACE", path.c_str(), 1);
    }
    ~ScopedTrace() { ::unsetenv("NAJCAS_LIBRETRO_TRACE"); }
    std::string Read() const { return ReadFile(path_); }

  private:
    std::string path_;
};

TEST(LibretroCore, ADemoAsContentGivesTheHeadlessFramesSoundAndTrace) {
    ScratchDir scratch;
    const std::string demo = ShortDemo();
    const Headless headless = RunHeadless(scratch, demo, true);
    const ScopedTrace trace(scratch.path() + "/core.jsonl");
    size_t compared = 0, frames = 0;
    {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(&demo));
        while (!core.f().shutdown && frames < 20000) {
            core.f().run();
            ++frames;
            int64_t ticks = 0;
            bool atEdge = false;
            core.Moment(ticks, atEdge);
            // The frame shows what the game presented before it waits for the next edge: the
            // headless shot of that edge. (A wait for a moment between two edges, as a sound's,
            // has no shot.)
            if (!atEdge || core.f().shutdown) continue;
            const PngImage shot = ReadPng(headless.dir + "/shots/tick-" + [&] {
                char n[32];
                std::snprintf(n, sizeof n, "%06lld", static_cast<long long>(ticks + 1));
                return std::string(n);
            }() + ".png");
            size_t differ = 0;
            for (int i = 0; i < kFrameWords; ++i) {
                const Rgb c = shot.palette[shot.indices[static_cast<size_t>(i)]];
                const uint32_t want = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
                if ((core.f().frame[static_cast<size_t>(i)] & 0xFFFFFF) != want) ++differ;
            }
            ASSERT_EQ(differ, 0u) << "frame " << frames << ", tick " << ticks;
            ++compared;
        }
        EXPECT_TRUE(core.f().shutdown);
        core.f().unloadGame();
        // Most frames show a still picture: the frontend shows it again.
        EXPECT_GT(core.f().duplicates, core.f().frames / 2);
        EXPECT_TRUE(core.f().channelsAlike);
        // The sound of every frame is the WAV's of the same time, to the sample.
        const std::vector<int16_t>& got = core.f().left;
        ASSERT_GT(got.size(), 48000u * 60);
        EXPECT_LE(got.size(), headless.samples.size() + 800);
        const size_t common = std::min(got.size(), headless.samples.size());
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(common),
                               headless.samples.begin()));
    }
    EXPECT_GT(compared, frames * 9 / 10);
    EXPECT_EQ(trace.Read(), headless.trace);
}

TEST(LibretroCore, ALiveGameIsItsSessionsDemoAndKeepsTheBestTimeInSaveRam) {
    ScratchDir scratch;
    const ScopedTrace trace(scratch.path() + "/core.jsonl");
    std::string state;
    int64_t ticks = 0;
    std::string saveRam;
    {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        EXPECT_EQ(core.SaveRam(), std::string(4, '\0'));
        for (int frame = 0; frame < 3000; ++frame) {
            PlayFrame(core, frame);
            core.f().run();
        }
        bool atEdge = false;
        core.Moment(ticks, atEdge);
        state = core.State();
        saveRam = core.SaveRam();
        core.f().unloadGame();
    }
    const std::string live = trace.Read();
    // The game was played and its time saved: the save RAM holds it as NAJ.CAS does.
    const size_t saved = live.find("\"event\":\"saved\"");
    ASSERT_NE(saved, std::string::npos) << live.substr(0, 2000);
    EXPECT_NE(saveRam, std::string(4, '\0'));
    // The state is the session so far as a demo: played headless, the same game.
    const size_t demoStart = state.find("najcas-demo");
    ASSERT_NE(demoStart, std::string::npos) << state;
    std::string demo = state.substr(demoStart, state.find('\0') - demoStart);
    demo += "end " + std::to_string(ticks + 50) + "\n";
    const Headless headless = RunHeadless(scratch, demo, false);
    EXPECT_EQ(Before(live, ticks), Before(headless.trace, ticks));
    // Loaded again with that save RAM, the title shows the best time and a shorter game keeps it.
    {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        std::memcpy(core.f().memoryData(RETRO_MEMORY_SAVE_RAM), saveRam.data(), 4);
        for (int frame = 0; frame < 100; ++frame) core.f().run();
        const std::string s = core.State();
        // The session starts from the record in the save RAM.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", static_cast<uint8_t>(saveRam[0]),
                      static_cast<uint8_t>(saveRam[1]), static_cast<uint8_t>(saveRam[2]),
                      static_cast<uint8_t>(saveRam[3]));
        EXPECT_NE(s.find(std::string("record ") + hex), std::string::npos) << s;
        EXPECT_EQ(core.SaveRam(), saveRam);
        core.f().unloadGame();
    }
}

TEST(LibretroCore, AStateLoadedInAFreshCoreGoesOnToTheSameGame) {
    ScratchDir scratch;
    std::string state;
    std::string whole;
    {
        const ScopedTrace trace(scratch.path() + "/a.jsonl");
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        for (int frame = 0; frame < 2400; ++frame) {
            if (frame == 1200) state = core.State();
            PlayFrame(core, frame);
            core.f().run();
        }
        core.f().unloadGame();
        whole = trace.Read();
    }
    ASSERT_FALSE(state.empty());
    {
        const ScopedTrace trace(scratch.path() + "/b.jsonl");
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        ASSERT_TRUE(core.f().unserialize(state.data(), state.size()));
        for (int frame = 1200; frame < 2400; ++frame) {
            PlayFrame(core, frame);
            core.f().run();
        }
        core.f().unloadGame();
        EXPECT_EQ(trace.Read(), whole);
    }
    // A state that is not one is refused, and the core plays on.
    Core core(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(core.ok()) << core.f().error;
    ASSERT_TRUE(core.Load(nullptr));
    const std::string bad = "najcas-state 1\nframe x\n";
    EXPECT_FALSE(core.f().unserialize(bad.data(), bad.size()));
    core.f().run();
    core.f().unloadGame();
}

TEST(LibretroCore, ResetStartsTheProgramOver) {
    ScratchDir scratch;
    const ScopedTrace trace(scratch.path() + "/core.jsonl");
    Core core(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(core.ok()) << core.f().error;
    ASSERT_TRUE(core.Load(nullptr));
    for (int frame = 0; frame < 300; ++frame) {
        PlayFrame(core, frame);
        core.f().run();
    }
    int64_t before = 0;
    bool atEdge = false;
    core.Moment(before, atEdge);
    EXPECT_GT(before, 50);
    core.f().reset();
    core.f().run();
    int64_t after = 0;
    core.Moment(after, atEdge);
    EXPECT_LT(after, 3);
    for (int frame = 0; frame < 60; ++frame) core.f().run();
    core.f().unloadGame();
    // The run after the reset is a new one from its start screen.
    EXPECT_EQ(trace.Read().rfind("{\"tick\":", 0), 0u);
    EXPECT_EQ(trace.Read().find("\"event\":\"play\""), std::string::npos);
}

size_t Threads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The threads once a thread that has been joined is gone from the system's list too, which it
// leaves a moment after it has ended.
size_t ThreadsOnceSettled(size_t expected) {
    for (int i = 0; i < 500 && Threads() != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Threads();
}

TEST(LibretroCore, LoadingUnloadingAndLoadingAgainStartsNoThread) {
    const size_t threads = Threads();
    for (int round = 0; round < 3; ++round) {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        for (int frame = 0; frame < 30; ++frame) core.f().run();
        // The game runs on the frontend's thread, as a coroutine: no thread of its own.
        EXPECT_EQ(Threads(), threads);
        core.f().unloadGame();
        EXPECT_EQ(ThreadsOnceSettled(threads), threads);
        ASSERT_TRUE(core.Load(nullptr));
        core.f().run();
        // Deinit without an unload ends the game too.
    }
    EXPECT_EQ(ThreadsOnceSettled(threads), threads);
}

}  // namespace
}  // namespace naj::testing
