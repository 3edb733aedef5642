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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "runtime/clock.h"
#include "runtime/demo.h"

namespace naj {

// The longest demo file read; a longer one is refused before it is read whole.
inline constexpr size_t kMaxDemoBytes = size_t{16} << 20;
// The longest run a demo may describe, in days of the clock: a leap year. A run that long is far
// from any limit of the clock's arithmetic (run times in nanoseconds reach 3.2e16 of the 9.2e18
// they may).
inline constexpr int64_t kLongestDemoDays = 366;
// The last tick a key, late, wait, break or end line may name.
inline constexpr int64_t kLastDemoTick = kTicksPerDay * kLongestDemoDays;
// The last clock reading a late or wait line may name: one reading every ten nanoseconds for
// kLongestDemoDays, more than any machine makes.
inline constexpr int64_t kLastDemoReading = kLongestDemoDays * kNanosPerDay / 10;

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
