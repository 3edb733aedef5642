// The libretro core's cost, in the project's own frontend: each retro_run of ten minutes of live
// play (keys and pad scripted as a player's), its median and 99th percentile, and the time a
// state saved after those ten minutes takes to load in a fresh core (it plays the session again
// at full speed to its frame, leaving undrawn what a later clear wipes).
// Frames are asked for back to back, or with PACE_MS milliseconds between them, as a frontend
// that waits for the display asks for them (the game's thread then sleeps between frames).
// The play goes on, untimed and back to back, to the longest of STATE_MINUTES (1,10,60 by
// default), and the states saved after each of them are loaded too: the load against the
// session's length. Each load is the median of five, each in a fresh core.
// Then the states of sessions that stood at their title screen for IDLE_MINUTES (a list, 10,60 by
// default), made as the core makes them: how long each takes to load against the play it stands
// for; and how long a state that no session can have reached takes to be refused.
//   najcas_libretro_bench [CORE.so] [MINUTES] [PACE_MS] [IDLE_MINUTES,...] [STATE_MINUTES,...]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/clock.h"
#include "support/libretro_frontend.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// A state's text sealed as the core seals it: its length and its CRC-32.
std::string Sealed(const std::string& body) {
    char sum[16];
    std::snprintf(
        sum, sizeof sum, "%08lx",
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return body + "sum " + std::to_string(body.size()) + " " + sum + "\n";
}

// The state of a session started at midnight that has stood at its title screen, with no key,
// for `frames` frames: the tick is the last edge passed by the end of that frame.
std::string IdleState(int64_t frames) {
    const int64_t end = frames * naj::kNanosPerSecond / 60;
    int64_t tick = end / naj::TickEdgeNanos(1);
    while (naj::TickEdgeNanos(tick + 1) <= end) ++tick;
    while (naj::TickEdgeNanos(tick) > end) --tick;
    return Sealed("najcas-state 2\nframe " + std::to_string(frames) + "\ntick " +
                  std::to_string(tick) + "\nnajcas-demo 1\nstart 0\nrecord none\n");
}

// Milliseconds a fresh core takes over loading `state`, and whether it loaded it.
double LoadMs(const char* path, const std::string& state, bool& loaded) {
    naj::testing::Core fresh(path);
    if (!fresh.ok() || !fresh.Load(nullptr)) return -1;
    const auto t0 = Clock::now();
    loaded = fresh.f().unserialize(state.data(), state.size());
    const double ms = Micros(Clock::now() - t0) / 1000;
    fresh.f().run();
    fresh.f().unloadGame();
    return ms;
}

// The median of five loads, each in a fresh core; whether every one loaded.
double MedianLoadMs(const char* path, const std::string& state, bool& loaded) {
    std::vector<double> ms;
    loaded = true;
    for (int i = 0; i < 5; ++i) {
        bool one = false;
        ms.push_back(LoadMs(path, state, one));
        loaded = loaded && one;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::vector<int> Minutes(const char* list) {
    std::vector<int> minutes;
    for (const char* p = list; *p;) {
        char* end = nullptr;
        minutes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        if (end == p) break;
        p = *end == ',' ? end + 1 : end;
    }
    return minutes;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : NAJCAS_LIBRETRO_CORE;
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 10;
    const int paceMs = argc > 3 ? std::atoi(argv[3]) : 0;
    const std::vector<int> idleMinutes = Minutes(argc > 4 ? argv[4] : "10,60");
    const std::vector<int> stateMinutes = Minutes(argc > 5 ? argv[5] : "1,10,60");
    const int frames = minutes * 60 * 60;
    int allFrames = frames;
    for (const int m : stateMinutes) allFrames = std::max(allFrames, m * 60 * 60);
    std::string state;
    std::vector<std::string> states(stateMinutes.size());
    std::vector<double> costs;
    costs.reserve(static_cast<size_t>(frames));
    {
        naj::testing::Core core(path);
        if (!core.ok() || !core.Load(nullptr)) {
            std::fprintf(stderr, "najcas_libretro_bench: %s: %s\n", path, core.f().error.c_str());
            return 1;
        }
        // The frontend's own work (copying the frame, playing the sound) is not the core's.
        core.f().keepSound = false;
        core.f().keepPicture = false;
        for (int frame = 0; frame < allFrames; ++frame) {
            if (frame == frames) state = core.State();
            for (size_t k = 0; k < stateMinutes.size(); ++k) {
                if (frame == stateMinutes[k] * 60 * 60) states[k] = core.State();
            }
            PlayFrame(core, frame);
            if (frame >= frames) {
                core.f().run();
                continue;
            }
            if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
            const auto t0 = Clock::now();
            core.f().run();
            costs.push_back(Micros(Clock::now() - t0));
        }
        if (allFrames == frames) state = core.State();
        for (size_t k = 0; k < stateMinutes.size(); ++k) {
            if (allFrames == stateMinutes[k] * 60 * 60) states[k] = core.State();
        }
        core.f().unloadGame();
    }
    std::sort(costs.begin(), costs.end());
    const double median = costs[costs.size() / 2];
    const double p99 = costs[costs.size() * 99 / 100];

    bool loaded = false;
    const double loadMs = MedianLoadMs(path, state, loaded);
    if (!loaded) {
        std::fprintf(stderr, "najcas_libretro_bench: the state did not load\n");
        return 1;
    }
    std::printf(
        "libretro: %d frames (%d min of play, %s): retro_run median %.1f us, p99 %.1f us; "
        "a state of %zu bytes loads in %.1f ms\n",
        frames, minutes,
        paceMs > 0 ? ("one every " + std::to_string(paceMs) + " ms").c_str() : "back to back",
        median, p99, state.size(), loadMs);

    for (size_t k = 0; k < stateMinutes.size(); ++k) {
        bool playLoaded = false;
        const double ms = MedianLoadMs(path, states[k], playLoaded);
        std::printf(
            "libretro: a state after %d min of play (%zu bytes): %s in %.1f ms (%.0f x its play)\n",
            stateMinutes[k], states[k].size(), playLoaded ? "loaded" : "REFUSED", ms,
            stateMinutes[k] * 60000.0 / ms);
    }
    for (const int m : idleMinutes) {
        bool idleLoaded = false;
        const double ms = LoadMs(path, IdleState(int64_t{m} * 60 * 60), idleLoaded);
        std::printf(
            "libretro: a state of %d min at the title screen: %s in %.1f ms (%.0f x its play)\n", m,
            idleLoaded ? "loaded" : "REFUSED", ms, m * 60000.0 / ms);
    }
    // The frame of more than a year, at the start of the session.
    const std::string past =
        Sealed("najcas-state 2\nframe 2302930560\ntick 0\nnajcas-demo 1\nstart 0\nrecord none\n");
    bool pastLoaded = false;
    const double pastMs = LoadMs(path, past, pastLoaded);
    std::printf("libretro: a state of %zu bytes at frame 2302930560: %s in %.3f ms\n", past.size(),
                pastLoaded ? "LOADED" : "refused", pastMs);
    return 0;
}
