// The libretro core's cost, in the project's own frontend: each retro_run of ten minutes of live
// play (keys and pad scripted as a player's), its median and 99th percentile, and the time a
// state saved after those ten minutes takes to load in a fresh core (it plays the session again
// at full speed to its frame).
// Frames are asked for back to back, or with PACE_MS milliseconds between them, as a frontend
// that waits for the display asks for them (the game's thread then sleeps between frames).
//   najcas_libretro_bench [CORE.so] [MINUTES] [PACE_MS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/libretro_frontend.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : NAJCAS_LIBRETRO_CORE;
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 10;
    const int paceMs = argc > 3 ? std::atoi(argv[3]) : 0;
    const int frames = minutes * 60 * 60;
    std::string state;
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
        for (int frame = 0; frame < frames; ++frame) {
            PlayFrame(core, frame);
            if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
            const auto t0 = Clock::now();
            core.f().run();
            costs.push_back(Micros(Clock::now() - t0));
        }
        state = core.State();
        core.f().unloadGame();
    }
    std::sort(costs.begin(), costs.end());
    const double median = costs[costs.size() / 2];
    const double p99 = costs[costs.size() * 99 / 100];

    naj::testing::Core fresh(path);
    if (!fresh.ok() || !fresh.Load(nullptr)) return 1;
    const auto t0 = Clock::now();
    const bool loaded = fresh.f().unserialize(state.data(), state.size());
    const double loadMs = Micros(Clock::now() - t0) / 1000;
    fresh.f().run();
    fresh.f().unloadGame();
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
    return 0;
}
