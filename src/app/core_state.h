// A saved state of the libretro core: the session so far as a demo, the frame the frontend had
// reached and the tick the game had passed then. Loading one plays the session again, unheard, to
// that frame. Its text is sealed by its last line, which gives the length of what comes before it
// and that text's CRC-32: a state cut short or changed anywhere is refused, never played as a
// different session.
//
//   najcas-state 3      # 2: a state of an earlier core, without pace and clears
//   frame 1200          # frames run (retro_run calls), counted from 1
//   tick 364            # the tick edges the game had passed at the end of that frame
//   pace 4-a-tick       # only for frames of a quarter tick each; none: 60 frames a second
//   clears 4 9          # the clears of the screen up to the game's first title and up to the
//                       # frame (none before that title): where a load may leave pictures
//                       # undrawn; a load checks them, so wrong ones cost time, not exactness
//   najcas-demo 1       # the session so far (see demo_text.h)
//   start 10:00:00
//   record 0000e801
//   key 45 space
//   sum 102 5c1d2e3f    # bytes before this line, and their CRC-32 as 8 hex digits
//
// The frontend's buffer may hold zero bytes after the state, and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backends/libretro/libretro_backend.h"
#include "runtime/demo.h"

namespace naj {

// The clears of the screen in a session, counted from 1: the last before its first title screen
// (the game's own start, before which its images are drawn) and the last of all so far.
struct ScreenClears {
    int64_t gameStart = 0;
    int64_t last = 0;
    bool operator==(const ScreenClears&) const = default;
};

struct CoreState {
    int64_t frame = 0;
    int64_t tick = 0;
    libretro::Pacing pacing = libretro::Pacing::Sixty;  // how the frames cut the run's time
    std::optional<ScreenClears> clears;
    Demo session;
};

std::string FormatCoreState(const CoreState& state);

// The state in `bytes`, or a Refusal that says why not: a state of an older version of the core,
// one cut short or damaged, a number that is not read whole, or a frame or tick that its session
// cannot have reached (so that no state makes a load take longer than its session's play).
CoreState ParseCoreState(std::string_view bytes);

}  // namespace naj
