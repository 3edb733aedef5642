// The libretro core in a small frontend of the tests' own: the core is loaded with dlopen and
// driven through its C interface with scripted keys and pad, and every frame and sample it gives
// is kept. Its frames are the headless shots of the same moments, its samples the headless WAV's,
// its trace the headless trace; the best time lives in its save RAM; a state saved part way and
// loaded in a fresh core goes on to the same game; reset starts over; and loading, unloading and
// loading again starts no thread and leaves nothing behind (the sanitizers' build checks memory).
#include <gtest/gtest.h>
#include <libretro.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/picture/png_writer.h"
#include "replay/daily.h"
#include "runtime/surface.h"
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

// At either pacing, 60 frames a second or four frames a tick of the game's clock: every frame
// that ends where the game waits for an edge is that edge's headless shot, the sound is the WAV's
// to the sample and the trace is the headless one. At four a tick every edge ends a frame, four
// frames after the one before.
TEST(LibretroCore, ADemoAsContentGivesTheHeadlessFramesSoundAndTraceAtEitherPacing) {
    ScratchDir scratch;
    const std::string demo = ShortDemo();
    const Headless headless = RunHeadless(scratch, demo, true);
    const struct {
        const char* pacing;
        double framesPerSecond;
        std::set<int> framesATick;
    } cases[] = {
        {"60", 60.0, {3, 4}},
        {"4-a-tick", 4 * 1193180.0 / 65536, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pacing);
        const ScopedTrace trace(scratch.path() + "/core.jsonl");
        size_t compared = 0, frames = 0;
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        core.f().options["najcas_pacing"] = c.pacing;
        ASSERT_TRUE(core.Load(&demo));
        retro_system_av_info av{};
        core.f().avInfo(&av);
        EXPECT_DOUBLE_EQ(av.timing.fps, c.framesPerSecond);
        std::set<int> framesATick;
        int64_t lastTick = 0;
        size_t lastTickFrame = 0;
        while (!core.f().shutdown && frames < 20000) {
            core.f().run();
            ++frames;
            int64_t ticks = 0;
            bool atEdge = false;
            core.Moment(ticks, atEdge);
            ASSERT_LE(ticks, lastTick + 1) << "frame " << frames;
            if (ticks == lastTick + 1) {
                if (lastTick > 0) framesATick.insert(static_cast<int>(frames - lastTickFrame));
                lastTick = ticks;
                lastTickFrame = frames;
            }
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
                const Rgb rgb = shot.palette[shot.indices[static_cast<size_t>(i)]];
                const uint32_t want = uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
                if ((core.f().frame[static_cast<size_t>(i)] & 0xFFFFFF) != want) ++differ;
            }
            ASSERT_EQ(differ, 0u) << "frame " << frames << ", tick " << ticks;
            ++compared;
        }
        EXPECT_TRUE(core.f().shutdown);
        core.f().unloadGame();
        EXPECT_EQ(framesATick, c.framesATick);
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
        EXPECT_GT(compared, frames * 9 / 10);
        EXPECT_EQ(trace.Read(), headless.trace);
    }
}

// The options come in the second version of the interface, each in its category, in English
// and, where the player's locale is Slovenian, in Slovenian too; a frontend of the first version
// gets the plain list.
TEST(LibretroCore, TheOptionsAreDeclaredInTheirCategoriesInEnglishAndSlovenian) {
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"najcas_volume", "sound"}, {"najcas_pacing", "frames"}, {"najcas_daily", "game"}};
    const struct {
        const char* name;
        const char* lang;
        unsigned version;
        const char* language;
        const char* label;  // one of the menu's words
    } cases[] = {
        {"English", "C.UTF-8", 2, "en", "Volume"},
        {"Slovenian", "sl_SI.UTF-8", 2, "en+sl", "Glasnost"},
        {"the first interface", "sl_SI.UTF-8", 0, "first", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* kept = std::getenv("LANG");
        const std::string before = kept ? kept : "";
        ::setenv("LANG", c.lang, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        Core core(NAJCAS_LIBRETRO_CORE, c.version);
        if (kept) {
            ::setenv("LANG", before.c_str(), 1);
        } else {
            ::unsetenv("LANG");
        }
        ASSERT_TRUE(core.ok()) << core.f().error;
        EXPECT_EQ(core.f().optionsLanguage, c.language);
        if (c.version >= 2) {
            EXPECT_EQ(core.f().optionKeys, keys);
            EXPECT_EQ(core.f().categories, (std::vector<std::string>{"sound", "frames", "game"}));
            const auto& labels = core.f().optionLabels;
            EXPECT_NE(std::find(labels.begin(), labels.end(), c.label), labels.end());
        } else {
            ASSERT_EQ(core.f().optionKeys.size(), 3u);
        }
    }
}

// The volume scales the samples the frontend is given, from the next frame on; at 100% they are
// the game's own.
TEST(LibretroCore, TheVolumeScalesTheSoundFromTheNextFrame) {
    const std::string demo = ShortDemo();
    auto play = [&](const char* volume, int changeAt, const char* changeTo) {
        Core core(NAJCAS_LIBRETRO_CORE);
        EXPECT_TRUE(core.ok()) << core.f().error;
        core.f().options["najcas_volume"] = volume;
        EXPECT_TRUE(core.Load(&demo));
        for (int frame = 0; frame < 600; ++frame) {
            if (frame == changeAt) {
                core.f().options["najcas_volume"] = changeTo;
                core.f().optionsChanged = true;
            }
            core.f().run();
        }
        core.f().unloadGame();
        return core.f().left;
    };
    const std::vector<int16_t> whole = play("100%", -1, "");
    ASSERT_EQ(whole.size(), 600u * 800);
    ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t v) { return v != 0; }));
    const struct {
        const char* volume;
        int changeAt;
        const char* changeTo;
    } cases[] = {{"50%", -1, ""}, {"0%", -1, ""}, {"100%", 300, "30%"}, {"a lot", -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + " " + c.changeTo);
        const std::vector<int16_t> got = play(c.volume, c.changeAt, c.changeTo);
        ASSERT_EQ(got.size(), whole.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const bool changed = c.changeAt >= 0 && i >= static_cast<size_t>(c.changeAt) * 800;
            const std::string volume = changed ? c.changeTo : c.volume;
            // A value not offered is the default, 100%.
            const int percent = volume == "a lot" ? 100 : std::stoi(volume);
            const int want = static_cast<int>(std::lround(whole[i] * percent / 100.0));
            ASSERT_EQ(got[i], want) << "sample " << i;
        }
    }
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
    // The state is the session so far as a demo, before the line that seals it: played
    // headless, the same game.
    const size_t demoStart = state.find("najcas-demo");
    const size_t sealStart = state.rfind("\nsum ");
    ASSERT_NE(demoStart, std::string::npos) << state;
    ASSERT_NE(sealStart, std::string::npos) << state;
    std::string demo = state.substr(demoStart, sealStart + 1 - demoStart);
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

// A frontend that asks for the size of a state once, before the game has begun, and saves every
// state into a buffer of that size (as Kodi does): the states of a session fit, and load.
TEST(LibretroCore, AStateFitsTheRoomAskedForBeforeTheGameBegan) {
    Core core(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(core.ok()) << core.f().error;
    ASSERT_TRUE(core.Load(nullptr));
    const size_t room = core.f().serializeSize();
    for (int frame = 0; frame < 2400; ++frame) {
        PlayFrame(core, frame);
        core.f().run();
    }
    const std::string exact = core.State();
    ASSERT_FALSE(exact.empty());
    ASSERT_GT(room, exact.size());
    std::string inRoom(room, 'x');
    ASSERT_TRUE(core.f().serialize(inRoom.data(), inRoom.size()));
    EXPECT_EQ(inRoom.substr(0, exact.size()), exact);
    EXPECT_EQ(inRoom.find_first_not_of('\0', exact.size()), std::string::npos);
    core.f().unloadGame();

    Core fresh(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(fresh.ok()) << fresh.f().error;
    ASSERT_TRUE(fresh.Load(nullptr));
    ASSERT_TRUE(fresh.f().unserialize(inRoom.data(), inRoom.size()));
    EXPECT_EQ(fresh.State(), exact);
    fresh.f().unloadGame();
}

// The state's text sealed as the core seals it, by its length and its CRC-32 (zlib's here).
std::string Sealed(const std::string& body) {
    char sum[16];
    std::snprintf(
        sum, sizeof sum, "%08lx",
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return body + "sum " + std::to_string(body.size()) + " " + sum + "\n";
}

// A state keeps the pacing it was saved at (a line of its own at four frames a tick, none at 60):
// loaded at that pacing it goes on to the same game; at the other, which would cut its time
// elsewhere, it is refused in plain words.
TEST(LibretroCore, AStateKeepsItsPacing) {
    ScratchDir scratch;
    for (const char* pacing : {"60", "4-a-tick"}) {
        SCOPED_TRACE(pacing);
        const std::string other = std::string(pacing) == "60" ? "4-a-tick" : "60";
        std::string state, whole;
        {
            const ScopedTrace trace(scratch.path() + "/a.jsonl");
            Core core(NAJCAS_LIBRETRO_CORE);
            ASSERT_TRUE(core.ok()) << core.f().error;
            core.f().options["najcas_pacing"] = pacing;
            ASSERT_TRUE(core.Load(nullptr));
            for (int frame = 0; frame < 2400; ++frame) {
                if (frame == 1300) state = core.State();
                PlayFrame(core, frame);
                core.f().run();
            }
            core.f().unloadGame();
            whole = trace.Read();
        }
        EXPECT_EQ(state.find("\npace 4-a-tick\n") != std::string::npos, other == "60");
        {
            const ScopedTrace trace(scratch.path() + "/b.jsonl");
            Core core(NAJCAS_LIBRETRO_CORE);
            ASSERT_TRUE(core.ok()) << core.f().error;
            core.f().options["najcas_pacing"] = pacing;
            ASSERT_TRUE(core.Load(nullptr));
            ASSERT_TRUE(core.f().unserialize(state.data(), state.size()));
            for (int frame = 1300; frame < 2400; ++frame) {
                PlayFrame(core, frame);
                core.f().run();
            }
            core.f().unloadGame();
            EXPECT_EQ(trace.Read(), whole);
        }
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        core.f().options["najcas_pacing"] = other;
        ASSERT_TRUE(core.Load(nullptr));
        core.f().run();
        EXPECT_FALSE(core.f().unserialize(state.data(), state.size()));
        ASSERT_EQ(core.f().messages.size(), 1u);
        EXPECT_EQ(core.f().messages[0].rfind("The state cannot be loaded: it was saved at ", 0), 0u)
            << core.f().messages[0];
        core.f().unloadGame();
    }
}

// A pacing chosen in the options takes effect where the game starts again, and the frontend is
// told the new frame rate before that game's first frame.
TEST(LibretroCore, ANewPacingTakesEffectWhenTheGameStartsAgain) {
    Core core(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(core.ok()) << core.f().error;
    ASSERT_TRUE(core.Load(nullptr));
    retro_system_av_info av{};
    core.f().avInfo(&av);
    EXPECT_EQ(av.timing.fps, 60.0);
    for (int frame = 0; frame < 100; ++frame) core.f().run();
    core.f().options["najcas_pacing"] = "4-a-tick";
    core.f().optionsChanged = true;
    core.f().run();
    EXPECT_EQ(core.f().framesPerSecond, 0.0);
    core.f().reset();
    core.f().run();
    EXPECT_DOUBLE_EQ(core.f().framesPerSecond, 4 * 1193180.0 / 65536);
    // Four frames a tick from there on.
    int64_t first = 0, last = 0;
    bool atEdge = false;
    core.Moment(first, atEdge);
    for (int frame = 0; frame < 400; ++frame) core.f().run();
    core.Moment(last, atEdge);
    EXPECT_EQ(last - first, 100);
    core.f().unloadGame();
}

// The start line of a state's session, "start ..." (empty if it has none).
std::string StartLine(const std::string& state) {
    const size_t at = state.find("\nstart ");
    if (at == std::string::npos) return {};
    return state.substr(at + 1, state.find('\n', at + 1) - at - 1);
}

// Today's UTC day, as the core takes it when a session starts.
int64_t UtcToday() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return UtcDayOf(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// "Today's run" on: a new game without content starts its clock at the day's start, so its
// session (the demo a state holds) starts there, and the frontend is told which day it is. Off,
// or with a demo as content, the session starts where it always does. The option is read where a
// game starts: switched on in play it waits for the restart.
TEST(LibretroCore, TodaysRunStartsTheSessionAtTheDaysStart) {
    const std::string demo = ShortDemo();
    const std::string demoStart = StartLine("\n" + demo);
    ASSERT_FALSE(demoStart.empty());
    const struct {
        const char* name;
        const char* option;
        bool content;
        bool switchedOnInPlay;  // "on" from frame 50, then a reset at frame 100
        bool daily;             // whether the session at the end is today's run
    } cases[] = {
        {"on", "on", false, false, true},
        {"off", "off", false, false, false},
        {"not offered", "sometimes", false, false, false},
        {"on with a demo", "on", true, false, false},
        {"switched on in play", "off", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        core.f().options["najcas_daily"] = c.option;
        const int64_t dayBefore = UtcToday();
        ASSERT_TRUE(core.Load(c.content ? &demo : nullptr));
        std::string startBeforeReset;
        for (int frame = 0; frame < 150; ++frame) {
            if (c.switchedOnInPlay && frame == 50) {
                core.f().options["najcas_daily"] = "on";
                core.f().optionsChanged = true;
            }
            if (c.switchedOnInPlay && frame == 100) {
                startBeforeReset = StartLine(core.State());
                EXPECT_TRUE(core.f().messages.empty());
                core.f().reset();
            }
            core.f().run();
        }
        const int64_t dayAfter = UtcToday();
        const std::string start = StartLine(core.State());
        core.f().unloadGame();
        // A session begun at midnight UTC may be either day's.
        std::vector<std::string> todays;
        for (int64_t day = dayBefore; day <= dayAfter; ++day)
            todays.push_back("start " + DailyStartText(day));
        auto isTodays = [&](const std::string& line) {
            return std::find(todays.begin(), todays.end(), line) != todays.end();
        };
        EXPECT_EQ(isTodays(start), c.daily) << start;
        if (c.content) {
            EXPECT_EQ(start, demoStart);
        }
        if (c.switchedOnInPlay) {
            EXPECT_FALSE(isTodays(startBeforeReset)) << startBeforeReset;
        }
        if (c.daily) {
            ASSERT_EQ(core.f().messages.size(), 1u);
            const std::string& said = core.f().messages[0];
            EXPECT_TRUE(said == "Today's run, " + DayText(CivilFromDays(dayBefore)) ||
                        said == "Today's run, " + DayText(CivilFromDays(dayAfter)))
                << said;
        } else {
            EXPECT_TRUE(core.f().messages.empty()) << core.f().messages[0];
        }
    }
}

// Two players of today's run who press the same keys play the same game: the same balls fall.
TEST(LibretroCore, TodaysRunGivesEveryPlayerTheSameBalls) {
    ScratchDir scratch;
    std::vector<std::string> traces;
    const int64_t day = UtcToday();
    for (int player = 0; player < 2; ++player) {
        const ScopedTrace trace(scratch.path() + "/core" + std::to_string(player) + ".jsonl");
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        core.f().options["najcas_daily"] = "on";
        ASSERT_TRUE(core.Load(nullptr));
        for (int frame = 0; frame < 1500; ++frame) {
            PlayFrame(core, frame);
            core.f().run();
        }
        core.f().unloadGame();
        traces.push_back(trace.Read());
    }
    if (UtcToday() != day) GTEST_SKIP() << "the two players played on either side of midnight";
    ASSERT_NE(traces[0].find("\"event\":\"play\""), std::string::npos) << traces[0].substr(0, 2000);
    EXPECT_EQ(traces[0], traces[1]);
}

// A state saved anywhere (in the game's start, at a title screen, in play, at the rings, in a
// later game) and loaded in a fresh core shows the very pictures the session showed from there:
// the pictures its replay leaves undrawn are the ones a later clear of the screen wipes.
TEST(LibretroCore, AStateLoadedAnywhereShowsThePicturesItsSessionShowed) {
    const std::vector<int> at = {3, 15, 25, 200, 345, 700, 1000, 1500, 2100, 2600};
    std::map<int, std::string> states;
    std::map<int, std::vector<uint32_t>> pictures;  // after frames n + 1 and n + 2
    {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        for (int frame = 0; frame <= at.back() + 1; ++frame) {
            if (std::find(at.begin(), at.end(), frame) != at.end()) states[frame] = core.State();
            PlayFrame(core, frame);
            core.f().run();
            pictures[frame] = core.f().frame;
        }
        core.f().unloadGame();
    }
    for (const int n : at) {
        SCOPED_TRACE("a state of frame " + std::to_string(n));
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        core.f().run();
        ASSERT_TRUE(core.f().unserialize(states[n].data(), states[n].size()));
        for (int frame = n; frame <= n + 1; ++frame) {
            PlayFrame(core, frame);
            core.f().run();
            EXPECT_TRUE(core.f().frame == pictures[frame]) << "frame " << frame + 1;
        }
        core.f().unloadGame();
    }
}

// The clears a state names are checked as it loads: a state whose clears are wrong (made by hand,
// or by another core) loads to the very pictures of its session all the same, only slower.
TEST(LibretroCore, AStateWithWrongClearsShowsThePicturesItsSessionShowed) {
    const int n = 2100;
    std::string state;
    std::vector<uint32_t> picture;
    {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        for (int frame = 0; frame <= n; ++frame) {
            if (frame == n) state = core.State();
            PlayFrame(core, frame);
            core.f().run();
        }
        picture = core.f().frame;
        core.f().unloadGame();
    }
    state.resize(state.find('\0'));
    const size_t at = state.find("\nclears ");
    ASSERT_NE(at, std::string::npos) << state;
    const size_t end = state.find('\n', at + 1);
    long long gameStart = 0, last = 0;
    ASSERT_EQ(std::sscanf(state.c_str() + at, "\nclears %lld %lld", &gameStart, &last), 2);
    ASSERT_GT(last, gameStart + 1);
    auto with = [&](const std::string& line) {
        return Sealed(state.substr(0, at + 1) + line +
                      state.substr(end + 1, state.rfind("sum ") - end - 1));
    };
    auto clears = [](long long a, long long b) {
        return "clears " + std::to_string(a) + " " + std::to_string(b) + "\n";
    };
    const struct {
        const char* name;
        std::string state;
    } cases[] = {
        {"as saved", with(clears(gameStart, last))},
        {"none", with("")},
        {"a last clear too late", with(clears(gameStart, last + 1))},
        {"a last clear too early", with(clears(gameStart, last - 1))},
        {"the game's start too early", with(clears(gameStart - 1, last))},
        {"the game's start too late", with(clears(gameStart + 1, last))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        ASSERT_TRUE(core.f().unserialize(c.state.data(), c.state.size()));
        PlayFrame(core, n);
        core.f().run();
        EXPECT_TRUE(core.f().frame == picture);
        core.f().unloadGame();
    }
}

// A state as the frontend keeps it (its text and the zero byte after it), cut at every length and
// changed at a thousand random bytes: the core refuses it, or plays the very session saved, and
// the session it was playing goes on untouched when it refuses.
TEST(LibretroCore, AStateCutShortOrChangedIsRefusedOrPlaysTheSavedSession) {
    std::string state;
    {
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        for (int frame = 0; frame < 1200; ++frame) {
            PlayFrame(core, frame);
            core.f().run();
        }
        state = core.State();
        core.f().unloadGame();
    }
    const size_t textSize = state.find('\0');
    ASSERT_NE(textSize, std::string::npos);
    ASSERT_NE(state.find("\nkey "), std::string::npos) << state;

    Core core(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(core.ok()) << core.f().error;
    ASSERT_TRUE(core.Load(nullptr));
    ASSERT_TRUE(core.f().unserialize(state.data(), state.size()));
    ASSERT_EQ(core.State(), state);
    auto tryLoad = [&](const std::string& bytes) {
        const bool loaded = core.f().unserialize(bytes.data(), bytes.size());
        EXPECT_EQ(core.State(), state) << (loaded ? "loaded" : "refused");
        return loaded;
    };

    std::vector<size_t> loadedPrefixes;
    for (size_t n = 0; n < state.size(); ++n) {
        if (tryLoad(state.substr(0, n))) loadedPrefixes.push_back(n);
    }
    // Only the whole text loads, with or without its zero byte.
    EXPECT_EQ(loadedPrefixes, std::vector<size_t>{textSize});

    std::mt19937 random(30);
    int loadedChanges = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string changed = state;
        const size_t at = std::uniform_int_distribution<size_t>(0, state.size() - 1)(random);
        const int by = std::uniform_int_distribution<int>(1, 255)(random);
        changed[at] = static_cast<char>(static_cast<uint8_t>(changed[at]) ^ by);
        if (tryLoad(changed)) ++loadedChanges;
    }
    EXPECT_EQ(loadedChanges, 0);
    core.f().unloadGame();
}

// States whose seal is whole but whose numbers are not read whole, or whose frame and tick the
// session cannot have reached (so that no state makes a load longer than its session's play), and
// the states of the first cores, which carry no seal: refused with a word in the log.
TEST(LibretroCore, AStateItsSessionCannotHaveReachedIsRefused) {
    const std::string session = "najcas-demo 1\nstart 0\nrecord none\n";
    auto state = [&](const std::string& frame, const std::string& tick,
                     const std::string& more = "") {
        return Sealed("najcas-state 2\nframe " + frame + "\ntick " + tick + "\n" + session + more);
    };
    // Frame 100 ends 1.667 s after the start, between edges 30 (1.648 s) and 31 (1.703 s).
    const struct {
        const char* name;
        std::string bytes;
        const char* logged;  // nullptr: loads
    } cases[] = {
        {"where the session stood", state("100", "30"), nullptr},
        {"of this core, with its clears",
         Sealed("najcas-state 3\nframe 100\ntick 30\nclears 3 3\n" + session), nullptr},
        {"an exponent", state("1e2", "30"), "bad frame"},
        {"a leading zero", state("0100", "30"), "bad frame"},
        {"a sign", state("+100", "30"), "bad frame"},
        {"a tick of another number", state("100", "3O"), "bad tick"},
        {"an edge the frame had passed", state("100", "29"), "is not where"},
        {"an edge the frame had not reached", state("100", "31"), "is not where"},
        {"the frame of a year and more", state("2302930560", "30"), "is not where"},
        {"a tick past any session", state("100", "575732641"), "past the last tick"},
        {"a key after the tick", state("100", "30", "key 31 space\n"), "goes on past"},
        {"an end before the tick", state("100", "30", "end 20\n"), "ended at tick 20"},
        {"no seal", "najcas-state 2\nframe 100\ntick 30\n" + session, "cut short"},
        {"a seal of another length",
         "najcas-state 2\nframe 100\ntick 30\n" + session + "sum 12 00000000\n", "does not match"},
        {"bytes after the seal", state("100", "30") + std::string(1, '\0') + "x", "zero byte"},
        {"a state of the first cores", "najcas-state 1\nframe 100\n" + session, "older version"},
        // At four frames a tick, frame 120 ends at edge 30 of a session started at midnight.
        {"a pace of another core",
         Sealed("najcas-state 3\nframe 100\ntick 30\npace 5-a-tick\n" + session), "unknown pace"},
        {"four frames a tick, at a frame its tick cannot have",
         Sealed("najcas-state 3\nframe 120\ntick 29\npace 4-a-tick\n" + session), "is not where"},
        {"clears out of order",
         Sealed("najcas-state 3\nframe 100\ntick 30\nclears 5 3\n" + session), "not in the order"},
        {"a clear of no number", Sealed("najcas-state 3\nframe 100\ntick 30\nclears 2\n" + session),
         "no last clear"},
        {"four frames a tick, in a core at 60",
         Sealed("najcas-state 3\nframe 120\ntick 30\npace 4-a-tick\n" + session),
         "saved at 4 frames a tick"},
        {"not a state", "hello\n", "not a state"},
    };
    Core core(NAJCAS_LIBRETRO_CORE);
    ASSERT_TRUE(core.ok()) << core.f().error;
    ASSERT_TRUE(core.Load(nullptr));
    core.f().run();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.f().log.clear();
        const bool loaded = core.f().unserialize(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(loaded, c.logged == nullptr);
        if (c.logged) {
            ASSERT_EQ(core.f().log.size(), 1u);
            EXPECT_NE(core.f().log[0].find("The state cannot be loaded: "), std::string::npos);
            EXPECT_NE(core.f().log[0].find(c.logged), std::string::npos) << core.f().log[0];
        } else {
            EXPECT_EQ(core.State().rfind("najcas-state 3\nframe 100\ntick 30\n", 0), 0u);
        }
        core.f().run();
    }
    core.f().unloadGame();
}

// What the player must know is said in plain words on the screen, through the frontend's newer
// message interface or its first one: what is wrong with a state or a content, a word of it quoted
// as a line of text (at most 80 bytes of it, every byte that is no UTF-8 character written out).
TEST(LibretroCore, AStateOrContentThatCannotBeUsedIsShownInPlainWords) {
    const std::string png("\x89PNG\r\n\x1a\n\xff\xfe\0\0", 12);
    const std::string longState = "najcas-state " + std::string(200, '\xc3');
    const struct {
        const char* name;
        bool content;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"a picture as a state", false, png,
         "The state cannot be loaded: not a state of this core (it begins \"\\x89PNG\\x0d\")"},
        {"a state of a later core", false, longState,
         "The state cannot be loaded: unsupported state version \"najcas-state " +
             [] {
                 std::string escaped;
                 for (int i = 0; i < 67; ++i) escaped += "\\xc3";
                 return escaped;
             }() +
             "\"... (213 bytes) (this core reads najcas-state 2 and najcas-state 3)"},
        {"a state cut short", false, "najcas-state 2\nframe 1\n",
         "The state cannot be loaded: the state is cut short"},
        {"a picture as the content", true, png,
         "The content cannot be played: content.demo:1: bad header: the first line must be "
         "\"najcas-demo 1\""},
    };
    for (const unsigned version : {1u, 0u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", message interface " + std::to_string(version));
            Core core(NAJCAS_LIBRETRO_CORE);
            ASSERT_TRUE(core.ok()) << core.f().error;
            core.f().messageVersion = version;
            if (c.content) {
                EXPECT_FALSE(core.Load(&c.bytes));
            } else {
                ASSERT_TRUE(core.Load(nullptr));
                core.f().run();
                EXPECT_FALSE(core.f().unserialize(c.bytes.data(), c.bytes.size()));
                core.f().run();
                core.f().unloadGame();
            }
            EXPECT_EQ(core.f().messages, std::vector<std::string>{c.shown});
        }
    }
}

// The trace is checked as --trace is: one that cannot be written, or would be the content being
// played, is refused with a word in the log, the content stays as it was and the game is played.
TEST(LibretroCore, ATraceThatCannotBeWrittenIsRefusedAndTheGamePlays) {
    ScratchDir scratch;
    const std::string demo = ShortDemo();
    const std::string content = scratch.path() + "/short.demo";
    std::ofstream(content) << demo;
    const struct {
        const char* name;
        std::string trace;
        const char* logged;
    } cases[] = {
        {"the content itself", content, "is the content being played"},
        {"in a missing folder", scratch.path() + "/none/t.jsonl", "No such file"},
        {"a folder", scratch.path(), "irectory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTrace trace(c.trace);
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(&demo, content.c_str()));
        for (int frame = 0; frame < 120; ++frame) core.f().run();
        int64_t ticks = 0;
        bool atEdge = false;
        core.Moment(ticks, atEdge);
        EXPECT_GT(ticks, 30);
        core.f().unloadGame();
        std::string logged;
        for (const std::string& line : core.f().log) logged += line;
        EXPECT_NE(logged.find("NAJCAS_LIBRETRO_TRACE: " + c.trace + ": "), std::string::npos)
            << logged;
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_NE(logged.find("without a trace"), std::string::npos) << logged;
        EXPECT_EQ(ReadFile(content), demo);
    }
}

// The RetroPad is the way to play by default, every button that does something is labelled, and
// the first port offers the keyboard alone too: then the pad is not read, so that keys the
// frontend also binds to it count once, and the keyboard still plays.
TEST(LibretroCore, ThePadIsLabelledAndTheKeyboardAlonePlaysWithoutIt) {
    ScratchDir scratch;
    const struct {
        const char* name;
        bool keyboardAlone;
        bool key;  // the space bar typed, else Y on the pad
        bool plays;
    } cases[] = {
        {"Y on the RetroPad", false, false, true},
        {"Y with the keyboard alone", true, false, false},
        {"the space bar with the keyboard alone", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTrace trace(scratch.path() + "/core.jsonl");
        Core core(NAJCAS_LIBRETRO_CORE);
        ASSERT_TRUE(core.ok()) << core.f().error;
        ASSERT_TRUE(core.Load(nullptr));
        const std::vector<std::pair<std::string, unsigned>> devices = {
            {"RetroPad", RETRO_DEVICE_JOYPAD}, {"Keyboard", RETRO_DEVICE_KEYBOARD}};
        EXPECT_EQ(core.f().devices, devices);
        for (const unsigned id :
             {RETRO_DEVICE_ID_JOYPAD_A, RETRO_DEVICE_ID_JOYPAD_B, RETRO_DEVICE_ID_JOYPAD_X,
              RETRO_DEVICE_ID_JOYPAD_Y, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R,
              RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_R2, RETRO_DEVICE_ID_JOYPAD_START,
              RETRO_DEVICE_ID_JOYPAD_SELECT, RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN,
              RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT}) {
            const auto& labels = core.f().labels;
            EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                                    [&](const Frontend::Label& l) {
                                        return l.device == RETRO_DEVICE_JOYPAD && l.id == id &&
                                               !l.text.empty();
                                    }),
                      1)
                << "button " << id;
        }
        if (c.keyboardAlone) core.f().setPortDevice(0, RETRO_DEVICE_KEYBOARD);
        // At the title screen, which takes any key.
        for (int frame = 0; frame < 200; ++frame) {
            core.f().buttons.fill(0);
            core.f().buttons[RETRO_DEVICE_ID_JOYPAD_Y] = !c.key && frame == 100;
            if (c.key && frame == 100) core.Key(RETROK_SPACE);
            core.f().run();
        }
        core.f().unloadGame();
        EXPECT_EQ(trace.Read().find("\"event\":\"play\"") != std::string::npos, c.plays);
    }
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
