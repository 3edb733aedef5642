// The board's rules of time: which day's run a session belongs to, and whether a ticket shows
// it was played live. Times are milliseconds of UTC since 1970.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace naj::board {

// Runs of a day arrive that day or in the hour after it.
inline constexpr int64_t kDailyGraceMs = 3600 * 1000;

// The day ("YYYY-MM-DD") of the run a session belongs to when its start is that day's start and
// it arrived at `arrivalMs`; nullopt when it belongs to none.
std::optional<std::string> DailyOf(int64_t startNanosSinceMidnight, int64_t arrivalMs);

// The UTC day of `ms`, as days since 1970-01-01.
int64_t DayOf(int64_t ms);
// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string IsoTime(int64_t ms);

// A session of `sessionNanos` on its own clock that arrived `elapsedMs` after its ticket was
// issued was played live when the two agree: the session may have started a little after the
// ticket, and its sending may take a while; it cannot have taken less time than it lasted, nor
// much more.
inline constexpr int64_t kLiveEarlyMs = 2000;  // the clocks of the two ends may differ so much
inline constexpr int64_t kLiveLateMs = 30000;  // asking for the ticket, sending, retrying
bool PlayedLive(int64_t sessionNanos, int64_t elapsedMs);

}  // namespace naj::board
