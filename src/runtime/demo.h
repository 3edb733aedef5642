// The inputs of a run from outside, as a demo holds them: the start time of day, the record
// file's bytes at start, the keys with the ticks at which they enter the queue, and the moments at
// which a live clock moved where a virtual one would not have. The platform replays them; the
// demo's text (replay/demo_text.h) is the form they are kept in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace naj {

struct DemoKey {
    int64_t tick;      // ticks since the start
    std::string code;  // the key code of 1 or 2 bytes
    int line;          // where it stands in the file (0 for keys not read from one)
};

// A moment where the clock moved on its own: at clock reading `call` it had reached `tick`. Late:
// the edges came outside a wait (a slow frame, a stalled process) and are passed on entry to the
// call. Wait: a wait that depends on a device (the sound really heard) went on until that tick.
struct DemoClock {
    enum class Kind { Late, Wait };
    Kind kind;
    int64_t tick;
    int64_t call;
    int line;  // where it stands in the file (0 when not read from one)
    bool operator==(const DemoClock& o) const {
        return kind == o.kind && tick == o.tick && call == o.call;
    }
};

struct Demo {
    // Time of day at start. A tick count k means the instant of edge k after midnight.
    int64_t startNanosSinceMidnight = 0;
    // The record file's bytes at start; nullopt when there is no file.
    std::optional<std::string> record;
    std::vector<DemoKey> keys;  // ticks never decrease
    // Tick at which the run ends, as closing the window does: in the first wait once the clock
    // has reached it. Without it the run ends when the game does.
    std::optional<int64_t> endTick;
    // Tick at which Ctrl+Break was noticed: the program ends at its next key read or print.
    std::optional<int64_t> breakTick;
    std::vector<DemoClock> clock;  // ticks never decrease, calls increase
};

}  // namespace naj
