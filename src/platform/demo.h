// Demo files: the start time of day, the record file's bytes at start, the keys with the ticks
// at which they enter the queue, and the moments at which a live clock moved where a virtual one
// would not have, one item a line. Everything a run depends on from outside, so a demo replays
// exactly.
//
//   najcas-demo 1
//   start 10:00:00     # HH:MM:SS[.fraction] or a whole tick count since midnight
//   record 00000000    # the record file's bytes in hex, "none" (no file) or "empty" (0 bytes)
//   key 37 right       # enters the queue when the clock reaches tick 37 after the start
//   late 41 1830       # the clock reached tick 41 outside a wait, seen at clock reading 1830
//   wait 44 2107       # the wait of clock reading 2107 lasted until tick 44 (the sound device)
//   break 40           # Ctrl+Break, noticed at tick 40 (optional)
//   end 2000           # the run ends in its first wait at tick 2000 (optional)
//
// Clock readings are the service calls that read the clock or wait on it (ClockSeconds,
// KeyWaiting, ReadKey, Delay, PlayNoteString, Beep), counted from 1 in the order the game makes
// them; a run that has had the same inputs so far has made the same readings, so the count names
// the same moment in a replay.
//
// Bounds, so that no demo makes a replay's work or memory grow without end: a file is at most
// kMaxDemoBytes (16 MiB), a tick at most kLastDemoTick (366 days of the clock, 575,732,640
// ticks), a clock reading at most kLastDemoReading (one every ten nanoseconds for 366 days).
// Anything past them is refused with the line and the bound. A message quotes at most the first
// 80 bytes of a word, its control bytes written as \xNN.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"

namespace naj {

// The longest demo file read; a longer one is refused before it is read whole.
inline constexpr size_t kMaxDemoBytes = size_t{16} << 20;
// The last tick a key, late, wait, break or end line may name: 366 days of the clock. A run that
// long is far from any limit of the clock's arithmetic (run times in nanoseconds reach 3.2e16 of
// the 9.2e18 they may).
inline constexpr int64_t kLastDemoTick = kTicksPerDay * 366;
// The last clock reading a late or wait line may name: one reading every ten nanoseconds for 366
// days, more than any machine makes.
inline constexpr int64_t kLastDemoReading = int64_t{366} * 86400 * 100000000;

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

// A malformed demo: "<file>:<line>: <what is wrong>". Refused before the run, as a bad option is.
class DemoError : public Refusal {
  public:
    using Refusal::Refusal;
};

Demo ParseDemo(std::string_view text, const std::string& fileName);
// A file that cannot be read: "<path>: cannot read: <reason>"; one longer than kMaxDemoBytes is
// refused with its size after reading no more than that.
Demo LoadDemo(const std::string& path);
// The text of a demo, such that ParseDemo gives it back: its items in the order of their ticks.
// Each comment (tick, text) becomes a "# text" line before the first item at or after its tick.
std::string FormatDemo(const Demo& demo,
                       const std::vector<std::pair<int64_t, std::string>>& comments = {});

}  // namespace naj
