// A player for generated demos: plays the real game headless, choosing keys from what each frame
// shows, and writes down every key with the tick at which it entered the queue. The demo it gives
// then replays the same session in the real program.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "game/game.h"

namespace naj {

struct AutoplayPlan {
    int64_t startTick = 654321;         // time of day at start, as a tick count
    std::optional<std::string> record;  // NAJ.CAS at start
    int games = 3;                      // games to play before Esc
    int64_t maxTicks = 200000;          // Esc at the next chance after this
    bool dodge = true;                  // steer away from balls that threaten the face
    double randomKeysPerFrame = 0;      // chance of a random extra key in a frame
    uint32_t seed = 1;
    int64_t titleWait = 20;     // ticks on the title screen before a key
    int64_t gameOverWait = 30;  // ticks on the game-over screen before a key
};

// Plays the plan and returns the demo, with its end at the tick the program ended.
Demo Autoplay(const AutoplayPlan& plan, const std::string& scratchRecordPath);

}  // namespace naj
